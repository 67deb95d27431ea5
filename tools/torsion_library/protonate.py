"""Charged forms of neutral molecules by simple rules for water at pH 7.

Acids lose their proton: carboxylic, sulfonic and sulfuric acids, and every
OH on a phosphorus with a P=O (phosphates, phosphonates and phosphinates
count as fully deprotonated: their second pKa lies near 6.5 or below);
tetrazoles lose the ring NH. Bases gain one: amidines and guanidines on the
imine nitrogen, and aliphatic amines (nitrogen with single bonds to carbon
or hydrogen only, none of them to an aromatic atom, a multiple bond, a
carbonyl-like carbon or a nitrile). Of two amines three bonds apart or
closer (piperazine, ethylenediamine) only the first in atom order is
protonated, the second pKa of such pairs lying below 7.

Used by generate.py (charged forms of the speed set) and by
bench/torsion_coverage.py (charged forms of a set measured).
"""

from rdkit import Chem

# Acidic hydrogens: a pattern and the place in it of the atom (oxygen or
# ring nitrogen) that loses the proton.
ACID_SMARTS = [
    ("[CX3](=[OX1])[OX2H1]", 2),            # carboxylic acid
    ("[SX4](=[OX1])(=[OX1])[OX2H1]", 3),    # sulfonic acid, sulfuric half ester
    ("[PX4](=[OX1])[OX2H1]", 2),            # phosphoric, phosphonic, phosphinic acid
    ("[nH1]1:n:n:n:c:1", 0),                # 1H-tetrazole
    ("[nH1]1:n:n:c:n:1", 0),                # 2H-tetrazole
]

# A nitrogen that a base rule may protonate is neither bonded to a
# heteroatom nor acylated, sulfonylated or cyanated.
_NOT_DEACTIVATED = "!$(N-[#7,#8,#15,#16]);!$(N-C=[O,S]);!$(N-C#N)"

# The imine nitrogen of an amidine or guanidine (the carbon not aromatic and
# without oxygen or sulfur, the imine nitrogen not on an aromatic atom).
AMIDINE_SMARTS = (
    f"[NX2;+0;{_NOT_DEACTIVATED};!$(N-a)]=[CX3;!$(C-[#8,#16])]"
    f"-[NX3;+0;{_NOT_DEACTIVATED}]"
)

# Aliphatic amine nitrogen: three single bonds to sp3 carbons or hydrogens.
AMINE_SMARTS = "[NX3;+0;!$(N~[!#6;!#1]);!$(N-[#6;!X4])]"

# Bases closer than this many bonds to one already protonated stay neutral.
MIN_BASE_SEPARATION = 4

_acids = [(Chem.MolFromSmarts(s), place) for s, place in ACID_SMARTS]
_amidine = Chem.MolFromSmarts(AMIDINE_SMARTS)
_amine = Chem.MolFromSmarts(AMINE_SMARTS)


def _set_charge(mol, index, charge, h_change):
    atom = mol.GetAtomWithIdx(index)
    hydrogens = atom.GetTotalNumHs()
    atom.SetFormalCharge(charge)
    atom.SetNumExplicitHs(max(0, hydrogens + h_change))
    atom.SetNoImplicit(True)


def protonate(mol):
    """The charged form of `mol` (a new molecule in the same atom order), or
    None when it cannot be sanitised. A molecule that already carries a
    charge is returned unchanged: its form was chosen by whoever wrote it."""
    if any(a.GetFormalCharge() != 0 for a in mol.GetAtoms()):
        return Chem.Mol(mol)
    rw = Chem.RWMol(mol)
    acids = sorted({match[place] for pattern, place in _acids for match in mol.GetSubstructMatches(pattern)})
    for site in acids:
        _set_charge(rw, site, -1, -1)
    # Amidines and guanidines first (the stronger bases), then amines, each
    # in atom order.
    candidates = sorted({m[0] for m in mol.GetSubstructMatches(_amidine)})
    candidates += sorted({m[0] for m in mol.GetSubstructMatches(_amine)})
    distance = Chem.GetDistanceMatrix(mol)
    protonated = []
    for site in candidates:
        if any(distance[site][p] < MIN_BASE_SEPARATION for p in protonated):
            continue
        _set_charge(rw, site, 1, 1)
        protonated.append(site)
    out = rw.GetMol()
    try:
        Chem.SanitizeMol(out)
    except Exception:  # noqa: BLE001 - a form RDKit rejects is left out
        return None
    return out


def protonate_smiles(smiles):
    """Charged SMILES of `smiles` (atom order kept), or None when it cannot
    be read or charged."""
    mol = Chem.MolFromSmiles(smiles)
    if mol is None:
        return None
    out = protonate(mol)
    if out is None:
        return None
    return Chem.MolToSmiles(out, canonical=False)


def charged_lines(text):
    """The lines of a SMILES file with each molecule replaced by its charged
    form (name and further fields kept); a molecule that cannot be read or
    charged keeps its line, so that record numbers stay those of the file."""
    out = []
    for line in text.splitlines():
        parts = line.split(None, 1)
        if not parts:
            out.append(line)
            continue
        charged = protonate_smiles(parts[0])
        if charged is None:
            out.append(line)
        else:
            out.append(charged + (" " + parts[1] if len(parts) > 1 else ""))
    return "\n".join(out) + "\n"
