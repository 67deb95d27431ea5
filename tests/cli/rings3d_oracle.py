"""RDKit judges what `dravin 3d` builds for ring systems.

Mode `systems INPUT.smi OUTPUT.sdf ERRORS.tsv`: every record (bridged,
caged, spiro, four-membered and fused systems) must have been converted; its
structure read back by RDKit must be the input molecule with the input's
configurations (canonical isomeric SMILES equal); no two heavy atoms closer
than 2.0 Angstrom unless bonded or 1-3; and, where RDKit can set up MMFF94 for
it, every bond within 0.1 Angstrom and every angle within 12 degrees of the
same structure minimised by MMFF94 for its ring bonds between saturated
atoms and the angles between ring bonds (closed rings of near-standard shape).

Mode `conformers OUTPUT.sdf`: the records of `dravin 3d --conformers N` over
methylcyclohexane and N-methylpiperidine. Per molecule: at least three
conformers, relative energies starting at 0 and never falling, every pair
distinct (RMSD over all atoms after the best symmetry-aware alignment above
0.1 Angstrom), the first a chair with the substituent equatorial and among
the others a chair with it axial (ring flip for the carbon, nitrogen
inversion for the amine) and a non-chair (boat or twist).

Exits 1 with the differences, 0 when everything holds.
"""
import math
import sys

import numpy as np
from rdkit import Chem, RDLogger
from rdkit.Chem import AllChem, rdMolAlign
from rdkit.Chem import rdMolTransforms as T

RDLogger.DisableLog("rdApp.*")


def read_sdf(path):
    return [m for m in Chem.SDMolSupplier(path, removeHs=False) if m is not None]


def read_smiles(path):
    out = []
    for line in open(path):
        fields = line.split()
        if len(fields) >= 2 and not fields[0].startswith("#"):
            out.append((fields[0], fields[1]))
    return out


def canonical(mol):
    return Chem.MolToSmiles(Chem.RemoveHs(mol), isomericSmiles=True)


def close_contacts(mol):
    conf = mol.GetConformer()
    dm = Chem.GetDistanceMatrix(mol)
    heavy = [a.GetIdx() for a in mol.GetAtoms() if a.GetAtomicNum() > 1]
    bad = []
    for x in range(len(heavy)):
        for y in range(x + 1, len(heavy)):
            i, j = heavy[x], heavy[y]
            if dm[i][j] <= 2:
                continue
            d = (conf.GetAtomPosition(i) - conf.GetAtomPosition(j)).Length()
            if d < 2.0:
                bad.append("%d-%d %.2f" % (i + 1, j + 1, d))
    return bad


def mmff_departures(mol):
    """Ring bonds off by more than 0.1 A and angles between ring bonds by
    more than 12 degrees from the MMFF94-minimised copy; None when MMFF94
    cannot type the molecule."""
    props = AllChem.MMFFGetMoleculeProperties(mol)
    if props is None:
        return None
    relaxed = Chem.Mol(mol)
    field = AllChem.MMFFGetMoleculeForceField(relaxed, AllChem.MMFFGetMoleculeProperties(relaxed))
    if field is None:
        return None
    field.Minimize(maxIts=2000)
    ours, ref = mol.GetConformer(), relaxed.GetConformer()
    bad = []
    for b in mol.GetBonds():
        # Ring bonds between saturated atoms: the closure of the ring (the
        # lengths of conjugated bonds come from the bond-length table).
        if not b.IsInRing() or any(
                x.GetHybridization() != Chem.HybridizationType.SP3 for x in (b.GetBeginAtom(), b.GetEndAtom())):
            continue
        i, j = b.GetBeginAtomIdx(), b.GetEndAtomIdx()
        d0 = (ours.GetAtomPosition(i) - ours.GetAtomPosition(j)).Length()
        d1 = (ref.GetAtomPosition(i) - ref.GetAtomPosition(j)).Length()
        if abs(d0 - d1) > 0.1:
            bad.append("bond %d-%d %.2f/%.2f" % (i + 1, j + 1, d0, d1))
    for a in mol.GetAtoms():
        nbrs = [n.GetIdx() for n in a.GetNeighbors()
                if mol.GetBondBetweenAtoms(a.GetIdx(), n.GetIdx()).IsInRing()]
        for p in range(len(nbrs)):
            for q in range(p + 1, len(nbrs)):
                t0 = T.GetAngleDeg(ours, nbrs[p], a.GetIdx(), nbrs[q])
                t1 = T.GetAngleDeg(ref, nbrs[p], a.GetIdx(), nbrs[q])
                if abs(t0 - t1) > 12.0:
                    bad.append("angle %d-%d-%d %.0f/%.0f" % (nbrs[p] + 1, a.GetIdx() + 1, nbrs[q] + 1, t0, t1))
    return bad


def systems(smi, sdf, errors):
    problems = []
    failed = [line.split("\t")[1] for line in open(errors).read().splitlines()[1:] if line.strip()]
    for name in failed:
        problems.append("%s: not converted" % name)
    built = {m.GetProp("_Name"): m for m in read_sdf(sdf)}
    for smiles, name in read_smiles(smi):
        if name in failed:
            continue
        mol = built.get(name)
        if mol is None:
            problems.append("%s: no record RDKit can read" % name)
            continue
        Chem.AssignStereochemistryFrom3D(mol)
        want = canonical(Chem.MolFromSmiles(smiles))
        # Centres the input leaves open are left open in the comparison.
        reference = Chem.MolFromSmiles(smiles)
        got = Chem.RemoveHs(mol)
        open_centres = {c[0] for c in Chem.FindMolChiralCenters(reference, includeUnassigned=True,
                                                                  useLegacyImplementation=False)
                        if c[1] == "?"}
        if open_centres:
            match = got.GetSubstructMatch(reference)
            for idx in open_centres:
                if match:
                    got.GetAtomWithIdx(match[idx]).SetChiralTag(Chem.ChiralType.CHI_UNSPECIFIED)
        have = Chem.MolToSmiles(got, isomericSmiles=True)
        if have != want:
            problems.append("%s: configurations differ: %s built, %s wanted" % (name, have, want))
        contacts = close_contacts(mol)
        if contacts:
            problems.append("%s: heavy atoms too close: %s" % (name, ", ".join(contacts[:5])))
        departures = mmff_departures(mol)
        if departures:
            problems.append("%s: far from MMFF94: %s" % (name, ", ".join(departures[:5])))
    return problems


def ring_torsions(mol, ring):
    conf = mol.GetConformer()
    n = len(ring)
    return [T.GetDihedralDeg(conf, ring[k], ring[(k + 1) % n], ring[(k + 2) % n], ring[(k + 3) % n])
            for k in range(n)]


def is_chair(torsions):
    return all(abs(t) > 30 for t in torsions) and all(
        torsions[k] * torsions[(k + 1) % len(torsions)] < 0 for k in range(len(torsions)))


def axial(mol, ring, atom, substituent):
    conf = mol.GetConformer()
    pts = np.array([list(conf.GetAtomPosition(i)) for i in ring])
    normal = np.linalg.svd(pts - pts.mean(0))[2][2]
    v = np.array(list(conf.GetAtomPosition(substituent))) - np.array(list(conf.GetAtomPosition(atom)))
    return abs(np.dot(v, normal)) / np.linalg.norm(v) > 0.7


def conformers(sdf):
    problems = []
    groups = {}
    for mol in read_sdf(sdf):
        groups.setdefault(mol.GetProp("_Name"), []).append(mol)
    if len(groups) < 2:
        problems.append("expected two molecules, got %d" % len(groups))
    for name, mols in groups.items():
        if len(mols) < 3:
            problems.append("%s: %d conformers" % (name, len(mols)))
            continue
        energies = [float(m.GetProp("relative_energy")) for m in mols]
        if energies[0] != 0.0 or any(b < a for a, b in zip(energies, energies[1:])):
            problems.append("%s: energies not ascending from 0: %s" % (name, energies))
        for p in range(len(mols)):
            for q in range(p + 1, len(mols)):
                rms = rdMolAlign.GetBestRMS(Chem.Mol(mols[p]), Chem.Mol(mols[q]))
                if rms <= 0.1:
                    problems.append("%s: conformers %d and %d alike (RMSD %.3f)" % (name, p + 1, q + 1, rms))
        shapes = []
        for m in mols:
            ring = list(m.GetRingInfo().AtomRings()[0])
            atom, sub = next((a.GetIdx(), n.GetIdx()) for a in m.GetAtoms() if a.GetIdx() in ring
                             for n in a.GetNeighbors() if n.GetIdx() not in ring and n.GetAtomicNum() > 1)
            chair = is_chair(ring_torsions(m, ring))
            shapes.append(("chair" if chair else "other", "axial" if axial(m, ring, atom, sub) else "equatorial"))
        if shapes[0] != ("chair", "equatorial"):
            problems.append("%s: first conformer is %s" % (name, shapes[0]))
        if ("chair", "axial") not in shapes[1:]:
            problems.append("%s: no chair with the substituent axial: %s" % (name, shapes))
        if not any(s[0] == "other" for s in shapes):
            problems.append("%s: no boat or twist: %s" % (name, shapes))
    return problems


def main():
    if sys.argv[1] == "systems":
        problems = systems(sys.argv[2], sys.argv[3], sys.argv[4])
    else:
        problems = conformers(sys.argv[2])
    for p in problems:
        print(p)
    if problems:
        sys.exit(1)
    print("all checks hold")


if __name__ == "__main__":
    main()
