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

With a folder of SVG pictures of the same run, the wedges, hashes, wavy and
crossed bonds drawn in each picture must be those of its SD record: the same
bonds, narrow ends and kinds, so the picture shows the configurations RDKit
reads from the SD file.

usage: rdkit_oracle.py INPUT.smi OUTPUT.sdf OUTPUT.mol2 ERRORS.tsv [SVG_FOLDER]
Records listed in ERRORS.tsv (failed conversions) are skipped. Exits 1 with
a list of differences, 0 when every record agrees.
"""
import os
import re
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


SD_KINDS = {(1, 1): "wedge", (1, 6): "hash", (1, 4): "wavy", (2, 3): "either"}
SVG_BOND = re.compile(r'<g class="bond" data-atoms="(\d+) (\d+)" data-order="(\d)"'
                      r'(?: data-stereo="(\w+)")?>\n(<desc>either</desc>)?')


def sd_marks(block):
    """(narrow end, other end, kind) of every stereo-marked bond of an SD record."""
    lines = block.split("\n")
    counts = lines[3]
    atoms, bonds = int(counts[0:3]), int(counts[3:6])
    marks = set()
    for line in lines[4 + atoms:4 + atoms + bonds]:
        a, b, order = int(line[0:3]), int(line[3:6]), int(line[6:9])
        stereo = int(line[9:12]) if len(line) >= 12 and line[9:12].strip() else 0
        kind = SD_KINDS.get((order, stereo))
        if kind == "either":
            marks.add((min(a, b), max(a, b), kind))
        elif kind:
            marks.add((a, b, kind))
    return marks


def svg_marks(text):
    marks = set()
    for a, b, order, stereo, either in SVG_BOND.findall(text):
        a, b = int(a), int(b)
        if stereo:
            marks.add((a, b, stereo))
        elif either:
            marks.add((min(a, b), max(a, b), "either"))
    return marks


def compare_pictures(folder, converted, blocks):
    """Differences between the stereo marks of each SD record and its picture."""
    problems = []
    files = {}
    for entry in os.listdir(folder):
        number = entry.split("-", 1)[0]
        if number.isdigit() and entry.endswith(".svg"):
            files[int(number)] = os.path.join(folder, entry)
    for (number, _, name), block in zip(converted, blocks):
        if number not in files:
            problems.append(f"SVG record {number} {name}: no picture")
            continue
        with open(files[number]) as f:
            drawn = svg_marks(f.read())
        written = sd_marks(block)
        if drawn != written:
            problems.append(f"SVG record {number} {name}: marks {sorted(drawn)} "
                            f"instead of the SD file's {sorted(written)}")
    return problems


def main():
    smi, sdf, mol2, errors = sys.argv[1:5]
    pictures = sys.argv[5] if len(sys.argv) > 5 else None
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
    compared = "SDF and MOL2"
    if pictures:
        problems += compare_pictures(pictures, converted, sd_blocks(sdf))
        compared += " and SVG"
    for p in problems:
        print(p)
    print(f"{len(converted)} records compared in {compared}, {len(problems)} differences")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
