#!/usr/bin/python3
"""Reference stereo descriptors from RDKit for the plug-in tests.

Reads one SMILES per line from standard input and writes one line per SMILES:
  <heavy-atom symbols joined by spaces> TAB <centres> TAB <double bonds>
or "-" when RDKit cannot read it. Atoms are given by their 0-based index among
the heavy atoms; "H" stands for the hydrogen on the atom concerned (explicit
or implicit, at most one where it matters). A centre with four neighbours is
written "c:n1 n2 n3 n4", its neighbours ordered so that seen from n1 the
other three run anticlockwise. A double bond with cis/trans stereo is written
"b-e:s1 s2 k": s1 a substituent of b, s2 one of e, k "c" when they are cis
and "t" when trans. Items are separated by commas.
"""
import sys

from rdkit import Chem, RDLogger

RDLogger.DisableLog("rdApp.*")


def name(mol, index):
    return "H" if mol.GetAtomWithIdx(index).GetAtomicNum() == 1 else str(index)


def centres(mol):
    out = []
    for atom in mol.GetAtoms():
        tag = atom.GetChiralTag()
        if tag not in (Chem.ChiralType.CHI_TETRAHEDRAL_CW, Chem.ChiralType.CHI_TETRAHEDRAL_CCW):
            continue
        neighbours = [b.GetOtherAtomIdx(atom.GetIdx()) for b in atom.GetBonds()]
        if len(neighbours) != 4:
            continue
        if tag == Chem.ChiralType.CHI_TETRAHEDRAL_CW:
            neighbours[2], neighbours[3] = neighbours[3], neighbours[2]
        out.append("%d:%s" % (atom.GetIdx(), " ".join(name(mol, n) for n in neighbours)))
    return out


def double_bonds(mol):
    out = []
    for bond in mol.GetBonds():
        stereo = bond.GetStereo()
        if stereo not in (Chem.BondStereo.STEREOCIS, Chem.BondStereo.STEREOTRANS):
            continue
        first, second = list(bond.GetStereoAtoms())
        out.append("%d-%d:%s %s %s" % (bond.GetBeginAtomIdx(), bond.GetEndAtomIdx(),
                                       name(mol, first), name(mol, second),
                                       "c" if stereo == Chem.BondStereo.STEREOCIS else "t"))
    return out


def main():
    for line in sys.stdin:
        mol = Chem.MolFromSmiles(line.strip())
        if mol is None:
            print("-")
            continue
        symbols = " ".join(a.GetSymbol() for a in mol.GetAtoms())
        mol = Chem.AddHs(mol)
        Chem.SetBondStereoFromDirections(mol)
        print("%s\t%s\t%s" % (symbols, ",".join(centres(mol)), ",".join(double_bonds(mol))))


if __name__ == "__main__":
    main()
