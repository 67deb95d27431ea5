"""RDKit reads what dravin writes: every SDF and MOL2 record of a run over a
SMILES file must parse and describe the input molecule as RDKit reads it.

SDF records must give the same molecule: connectivity, bond orders after
aromaticity perception, formal charges, hydrogen counts and the
configuration of every tetrahedral centre, read from the wedges of the new
drawing (double-bond configurations follow from the layout's coordinates and
are left aside). MOL2 records, whose aromatic bonds RDKit's MOL2 reader cannot always
resolve (five-membered heteroaromatic rings) and whose formal charges it
derives by its own rules from the atom types, must give the same atoms,
hydrogens included, with the same bonds between them, and the charges
written in their charge column must be the input's: the same charged
elements with the same charges.

usage: rdkit_oracle.py INPUT.smi OUTPUT.sdf OUTPUT.mol2 ERRORS.tsv
Records listed in ERRORS.tsv (failed conversions) are skipped. Exits 1 with
a list of differences, 0 when every record agrees.
"""
import sys

from rdkit import Chem, RDLogger

RDLogger.DisableLog("rdApp.*")


def canonical(mol):
    """Canonical SMILES with tetrahedral but without double-bond stereo;
    hydrogens as counts."""
    mol = Chem.Mol(mol)
    for bond in mol.GetBonds():
        bond.SetStereo(Chem.BondStereo.STEREONONE)
        if bond.GetBondDir() in (Chem.BondDir.EITHERDOUBLE,):
            bond.SetBondDir(Chem.BondDir.NONE)
    return Chem.MolToSmiles(mol, isomericSmiles=True)


def graph_key(mol):
    """Canonical SMILES of the bare graph: every atom explicit, neutral and
    non-aromatic, every bond single."""
    rw = Chem.RWMol(mol)
    for atom in rw.GetAtoms():
        atom.SetFormalCharge(0)
        atom.SetIsAromatic(False)
        atom.SetNoImplicit(True)
        atom.SetNumExplicitHs(0)
        atom.SetNumRadicalElectrons(0)
    for bond in rw.GetBonds():
        bond.SetBondType(Chem.BondType.SINGLE)
        bond.SetIsAromatic(False)
    return Chem.MolToSmiles(rw, isomericSmiles=False, canonical=True)


def formal_charges(mol):
    """Sorted (element, charge) of the charged atoms of an input molecule."""
    return sorted((a.GetSymbol(), a.GetFormalCharge()) for a in mol.GetAtoms() if a.GetFormalCharge())


def written_charges(mol):
    """The same from the charge column of a MOL2 record."""
    out = []
    for a in mol.GetAtoms():
        q = round(a.GetDoubleProp("_TriposPartialCharge")) if a.HasProp("_TriposPartialCharge") else 0
        if q:
            out.append((a.GetSymbol(), q))
    return sorted(out)


def input_records(path):
    records = []
    with open(path) as f:
        for line in f:
            text = line.strip()
            if not text or text.startswith("#"):
                continue
            parts = text.split(None, 1)
            records.append((parts[0], parts[1] if len(parts) > 1 else ""))
    return records


def failed_numbers(path):
    with open(path) as f:
        next(f)
        return {int(line.split("\t", 1)[0]) for line in f if line.strip()}


def sd_blocks(path):
    with open(path) as f:
        text = f.read()
    return [b + "$$$$\n" for b in text.split("$$$$\n") if b.strip()]


def mol2_blocks(path):
    with open(path) as f:
        text = f.read()
    parts = text.split("@<TRIPOS>MOLECULE")
    return ["@<TRIPOS>MOLECULE" + p for p in parts[1:]]


def main():
    smi, sdf, mol2, errors = sys.argv[1:5]
    inputs = input_records(smi)
    failed = failed_numbers(errors)
    converted = [(n + 1, s, name) for n, (s, name) in enumerate(inputs) if n + 1 not in failed]
    problems = []
    for label, blocks, reader in (
        ("SDF", sd_blocks(sdf), lambda b: Chem.MolFromMolBlock(b)),
        ("MOL2", mol2_blocks(mol2), lambda b: Chem.MolFromMol2Block(b, sanitize=False, removeHs=False,
                                                                     cleanupSubstructures=False)),
    ):
        if len(blocks) != len(converted):
            problems.append(f"{label}: {len(blocks)} records for {len(converted)} converted inputs")
            continue
        for (number, text, name), block in zip(converted, blocks):
            expected = Chem.MolFromSmiles(text)
            if expected is None:
                continue  # RDKit cannot read the input itself: nothing to compare
            mol = reader(block)
            if mol is None:
                problems.append(f"{label} record {number} {name}: RDKit cannot read it")
                continue
            if label == "MOL2":
                want_graph = graph_key(Chem.AddHs(expected))
                got_graph = graph_key(mol)
                if got_graph != want_graph:
                    problems.append(f"{label} record {number} {name}: atoms and bonds {got_graph} "
                                    f"instead of {want_graph}")
                elif written_charges(mol) != formal_charges(expected):
                    problems.append(f"{label} record {number} {name}: charges {written_charges(mol)} "
                                    f"instead of {formal_charges(expected)}")
                continue
            try:
                got = canonical(mol)
            except Exception as e:  # sanitisation refused
                problems.append(f"{label} record {number} {name}: {e}")
                continue
            want = canonical(expected)
            if got != want:
                problems.append(f"{label} record {number} {name}: {got} instead of {want}")
    for p in problems:
        print(p)
    print(f"{len(converted)} records compared in SDF and MOL2, {len(problems)} differences")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
