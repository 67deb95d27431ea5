"""RDKit interoperation: an RDKit Mol goes to the library as a molfile (atoms in
its order) and comes back as a new Mol built from the library's SD records,
with the input's properties. Everything here works without RDKit installed
as long as no Mol is passed."""

try:
    from rdkit import Chem
except ImportError:  # the package works on text without RDKit
    Chem = None


def is_mol(item):
    """True for an RDKit Mol (never when RDKit is missing)."""
    return Chem is not None and isinstance(item, Chem.Mol)


def name_of(mol):
    return mol.GetProp("_Name") if mol.HasProp("_Name") else ""


def molfile_of(mol):
    """The molfile of `mol`: its atoms in order, stereo as wedges or 3D
    coordinates (RDKit lays out a molecule without a conformer first)."""
    block = Chem.MolToMolBlock(mol, includeStereo=True, kekulize=True)
    return block if block.endswith("\n") else block + "\n"


def _split_records(text):
    records = []
    for part in text.split("$$$$\n"):
        if part.strip():
            records.append(part)
    return records


def _data_fields(record):
    """The data fields ("> <name>" blocks) of an SD record."""
    fields = {}
    lines = record.split("M  END", 1)[-1].splitlines()
    for i, line in enumerate(lines):
        if line.startswith(">") and "<" in line and i + 1 < len(lines):
            fields[line[line.index("<") + 1:line.rindex(">")]] = lines[i + 1].strip()
    return fields


def _copy_properties(source, target):
    """The molecule-level properties of `source` (with their types and the
    name) onto `target`."""
    for key in source.GetPropNames(includePrivate=False, includeComputed=False):
        value = source.GetProp(key, autoConvert=True) if _has_autoconvert() else source.GetProp(key)
        if isinstance(value, bool):
            target.SetBoolProp(key, value)
        elif isinstance(value, int):
            target.SetIntProp(key, value)
        elif isinstance(value, float):
            target.SetDoubleProp(key, value)
        else:
            target.SetProp(key, str(value))
    if source.HasProp("_Name"):
        target.SetProp("_Name", source.GetProp("_Name"))


_AUTOCONVERT = None


def _has_autoconvert():
    """True when Mol.GetProp takes autoConvert (newer RDKit)."""
    global _AUTOCONVERT
    if _AUTOCONVERT is None:
        probe = Chem.Mol()
        probe.SetIntProp("p", 1)
        try:
            probe.GetProp("p", autoConvert=True)
            _AUTOCONVERT = True
        except TypeError:
            _AUTOCONVERT = False
    return _AUTOCONVERT


def mol_from_records(text, source, three_d, conformers):
    """A new Mol from the library's SD text: the first record's atoms and
    bonds, one conformer per record (with conformer_index and relative_energy
    when `conformers`), the properties of `source`. The atoms of `source`
    must come first and in their order; DravinError otherwise."""
    from . import DravinCalculationError

    records = _split_records(text)
    if not records:
        raise DravinCalculationError("no coordinates returned", name_of(source))
    mol = Chem.MolFromMolBlock(records[0], sanitize=True, removeHs=False)
    if mol is None:
        raise DravinCalculationError("RDKit cannot read the result", name_of(source))
    # The input's atoms keep their places; the library appends added hydrogens.
    n = source.GetNumAtoms()
    same = mol.GetNumAtoms() >= n and all(
        mol.GetAtomWithIdx(i).GetAtomicNum() == source.GetAtomWithIdx(i).GetAtomicNum()
        for i in range(n))
    if not same:
        raise DravinCalculationError("the result's atoms differ from the input's", name_of(source))
    mol.RemoveAllConformers()
    for record in records:
        block = Chem.MolFromMolBlock(record, sanitize=False, removeHs=False)
        if block is None or block.GetNumAtoms() != mol.GetNumAtoms():
            raise DravinCalculationError("RDKit cannot read the result", name_of(source))
        conformer = Chem.Conformer(mol.GetNumAtoms())
        for i, position in enumerate(block.GetConformer().GetPositions()):
            conformer.SetAtomPosition(i, position.tolist())
        conformer.Set3D(three_d)
        if conformers:
            fields = _data_fields(record)
            if "conformer_index" in fields:
                conformer.SetIntProp("conformer_index", int(fields["conformer_index"]))
            if "relative_energy" in fields:
                conformer.SetDoubleProp("relative_energy", float(fields["relative_energy"]))
        mol.AddConformer(conformer, assignId=True)
    if three_d:
        Chem.AssignStereochemistryFrom3D(mol, confId=0)
    _copy_properties(source, mol)
    return mol
