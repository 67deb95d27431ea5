"""Molfile hydrogens that only carry a configuration are drawn as wedges at
their centre, not as atoms, and the configuration survives.

Each case is a molecule whose stereo centres carry an explicit hydrogen with
the wedge or hash on the bond to it (the way many drawing programs write
them). The hydrogens are numbered first, last, or right after their centre,
since a configuration refers to the ligands in ascending number. For every
record `dravin 2d` writes, RDKit must read the same tetrahedral
configurations as from the input molfile, and the record must keep only the
hydrogens the case expects (an isotope-labelled hydrogen is an atom in its
own right). With `--hydrogens keep` every hydrogen stays an atom. The SVG
picture must draw no hydrogen as an atom either.

usage: stereo_hydrogens_oracle.py DRAVIN
Exits 77 without RDKit, 1 with a list of differences, 0 when all agree.
"""
import os
import re
import subprocess
import sys
import tempfile

try:
    from rdkit import Chem, RDLogger
    from rdkit.Chem import rdDepictor
except ImportError:
    print("SKIPPED: RDKit for /usr/bin/python3 is not installed")
    sys.exit(77)

RDLogger.DisableLog("rdApp.*")

# (name, SMILES with the stereo hydrogens written in brackets, hydrogens left
# as atoms in the default output)
CASES = [
    ("amino_alcohol", "C[C@]([H])(N)O", 0),
    ("threonine", "C[C@@]([H])(O)[C@]([H])(N)C(=O)O", 0),
    ("ring_pair", "C[C@]1([H])CCCC[C@@]1([H])O", 0),
    ("phenylalanine", "N[C@@]([H])(Cc1ccccc1)C(=O)O", 0),
    ("allylic", "C/C=C/[C@@]([H])(O)CC", 0),
    ("menthol", "CC(C)[C@@]1([H])CC[C@@]([H])(C)C[C@]1([H])O", 0),
    ("deuterium_kept", "[2H][C@](C)(N)O", 1),
]

ORDERS = ("first", "last", "after_centre")


def configurations(mol):
    """Canonical isomeric SMILES without hydrogens as atoms (RDKit keeps
    isotope-labelled ones)."""
    return Chem.MolToSmiles(Chem.RemoveHs(mol), isomericSmiles=True)


def stereo_hydrogens(mol):
    """Indices of the hydrogens (isotopes included) bonded to a stereo
    centre."""
    found = []
    for atom in mol.GetAtoms():
        if atom.GetAtomicNum() != 1 or atom.GetDegree() != 1:
            continue
        centre = atom.GetNeighbors()[0]
        if centre.GetChiralTag() != Chem.ChiralType.CHI_UNSPECIFIED:
            found.append(atom.GetIdx())
    return found


def renumbered(mol, order):
    hydrogens = stereo_hydrogens(mol)
    heavy = [a.GetIdx() for a in mol.GetAtoms() if a.GetIdx() not in hydrogens]
    if order == "first":
        new = hydrogens + heavy
    elif order == "last":
        new = heavy + hydrogens
    else:
        new = []
        for i in heavy:
            new.append(i)
            new.extend(h for h in hydrogens if mol.GetAtomWithIdx(h).GetNeighbors()[0].GetIdx() == i)
    return Chem.RenumberAtoms(mol, new)


def molblock_with_hydrogen_wedges(mol):
    """V2000 block whose only wedges are on the stereo hydrogens' bonds,
    each drawn from its centre, wedge or hash as the configuration needs."""
    hydrogens = set(stereo_hydrogens(mol))
    block = Chem.MolToMolBlock(mol, includeStereo=False, kekulize=True)
    lines = block.split("\n")
    counts = lines[3]
    n_atoms, n_bonds = int(counts[0:3]), int(counts[3:6])
    head = lines[: 4 + n_atoms]
    # Property lines (isotopes, charges) between the bonds and "M  END".
    properties = [l for l in lines[4 + n_atoms + n_bonds:] if l.startswith("M  ") and l != "M  END"]
    bonds = []
    wedge_at = []
    for bond in mol.GetBonds():
        a, b = bond.GetBeginAtomIdx(), bond.GetEndAtomIdx()
        if b in hydrogens or a in hydrogens:
            centre, h = (a, b) if b in hydrogens else (b, a)
            wedge_at.append(len(bonds))
            bonds.append([centre + 1, h + 1, 1, 0])
        else:
            line = lines[4 + n_atoms + len(bonds)]
            bonds.append([int(line[0:3]), int(line[3:6]), int(line[6:9]), 0])
    assert len(bonds) == n_bonds
    target = configurations(mol)
    # Every wedge/hash choice until RDKit reads the molecule's configurations.
    for mask in range(1 << len(wedge_at)):
        for k, at in enumerate(wedge_at):
            bonds[at][3] = 6 if mask >> k & 1 else 1
        text = "\n".join(head + ["%3d%3d%3d%3d" % tuple(b) for b in bonds] + properties + ["M  END", ""])
        read = Chem.MolFromMolBlock(text, removeHs=False)
        if read is not None and configurations(read) == target:
            return text
    raise RuntimeError("no wedge choice gives the configurations of " + Chem.MolToSmiles(mol))


def hydrogen_atoms(mol):
    return sum(1 for a in mol.GetAtoms() if a.GetAtomicNum() == 1)


def main():
    dravin = sys.argv[1]
    differences = []
    with tempfile.TemporaryDirectory() as work:
        sdf = os.path.join(work, "in.sdf")
        expected = []
        with open(sdf, "w") as out:
            for name, smiles, left in CASES:
                params = Chem.SmilesParserParams()
                params.removeHs = False
                mol = Chem.MolFromSmiles(smiles, params)
                rdDepictor.Compute2DCoords(mol)
                for order in ORDERS:
                    m = renumbered(mol, order)
                    block = molblock_with_hydrogen_wedges(m)
                    title = f"{name}_{order}"
                    out.write(title + block[block.index("\n"):] + "$$$$\n")
                    expected.append((title, configurations(m), left, hydrogen_atoms(m)))
        runs = {}
        for mode in ("default", "keep"):
            path = os.path.join(work, f"{mode}.sdf")
            command = [dravin, "2d", "-q", sdf, "-o", path]
            if mode == "keep":
                command += ["--hydrogens", "keep"]
            subprocess.run(command, check=True)
            runs[mode] = [m for m in Chem.SDMolSupplier(path, removeHs=False)]
        pictures = os.path.join(work, "pictures") + "/"
        subprocess.run([dravin, "2d", "-q", sdf, "-o", pictures], check=True)
        for k, (title, target, left, all_h) in enumerate(expected):
            for mode, hydrogens in (("default", left), ("keep", all_h)):
                mol = runs[mode][k] if k < len(runs[mode]) else None
                if mol is None:
                    differences.append(f"{title} ({mode}): record not readable")
                    continue
                if configurations(mol) != target:
                    differences.append(f"{title} ({mode}): {configurations(mol)} instead of {target}")
                if hydrogen_atoms(mol) != hydrogens:
                    differences.append(
                        f"{title} ({mode}): {hydrogen_atoms(mol)} hydrogen atoms instead of {hydrogens}")
            svg_files = [f for f in os.listdir(pictures) if title in f]
            if len(svg_files) != 1:
                differences.append(f"{title}: {len(svg_files)} pictures")
                continue
            with open(os.path.join(pictures, svg_files[0])) as f:
                svg = f.read()
            # A hydrogen drawn as an atom is a label "H" of its own, an
            # isotope number before it (counts such as "OH" or "H2N" are part
            # of the heteroatom's label).
            labels = [re.sub(r"<[^>]+>", "", t) for t in re.findall(r"<text[^>]*>(.*?)</text>", svg)]
            drawn = sum(1 for t in labels if re.fullmatch(r"\d*H", t))
            if drawn != left:
                differences.append(f"{title}: {drawn} hydrogens drawn as atoms instead of {left}")
    for line in differences:
        print(line)
    print(f"{len(expected)} records, {len(differences)} differences")
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())
