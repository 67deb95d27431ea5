#!/usr/bin/python3
"""Quality of `dravin 3d` on the open-chain molecules of a SMILES set, judged by
RDKit.

The molecules without a ring are written to a scratch file and converted with
`dravin 3d` (hydrogens added). For every molecule converted:
  configurations  RDKit reads our SD record, assigns stereo from the 3D
                  coordinates and must find the tetrahedral centres (CIP
                  labels) and double bonds (E/Z) of the input SMILES
  geometry        RMS deviation of our bond lengths and bond angles (every
                  bond and angle, hydrogens included) from RDKit's MMFF94
                  minimum started from our own structure
  clashes         pairs of heavy atoms closer than 2.0 A that are neither
                  bonded nor 1-3
  finite          every coordinate is a finite number
and the totals are printed with the fraction converted.

Run from the project root with Debian's Python (it has RDKit):
  /usr/bin/python3 bench/build3d_quality.py [--dravin build/cli/dravin]
      [--smiles ../shared/datasets/smiles-dev.smi] [--jobs 2] [--worst 5]
"""

import argparse
import math
import os
import subprocess
import sys
import tempfile

from rdkit import Chem, RDLogger
from rdkit.Chem import AllChem

RDLogger.DisableLog("rdApp.*")


def open_chain_records(path):
    """(smiles, name) of every readable molecule without a ring."""
    records = []
    with open(path) as f:
        for line in f:
            fields = line.split()
            if not fields or fields[0].startswith("#"):
                continue
            mol = Chem.MolFromSmiles(fields[0])
            if mol is None or mol.GetRingInfo().NumRings() > 0:
                continue
            name = fields[1] if len(fields) > 1 else "line%d" % (len(records) + 1)
            records.append((fields[0], name))
    return records


def configurations(mol):
    """CIP labels of tetrahedral centres and E/Z of double bonds, by atom index."""
    Chem.AssignStereochemistry(mol, cleanIt=True, force=True)
    centres = {a.GetIdx(): a.GetProp("_CIPCode") for a in mol.GetAtoms() if a.HasProp("_CIPCode")}
    bonds = {}
    for b in mol.GetBonds():
        stereo = b.GetStereo()
        if stereo in (Chem.BondStereo.STEREOE, Chem.BondStereo.STEREOZ):
            bonds[tuple(sorted((b.GetBeginAtomIdx(), b.GetEndAtomIdx())))] = str(stereo)
    return centres, bonds


def stereo_agreement(smiles, ours):
    """(wanted, found) counts of input configurations that our structure keeps."""
    reference = Chem.MolFromSmiles(smiles)
    want_centres, want_bonds = configurations(reference)
    built = Chem.Mol(ours)
    Chem.AssignStereochemistryFrom3D(built)
    built = Chem.RemoveHs(built, sanitize=False)
    got_centres, got_bonds = configurations(built)
    match = built.GetSubstructMatch(reference, useChirality=False)
    if not match:
        return len(want_centres) + len(want_bonds), 0, "structure differs"
    found = 0
    problems = []
    for atom, label in want_centres.items():
        if got_centres.get(match[atom]) == label:
            found += 1
        else:
            problems.append("atom %d %s/%s" % (atom + 1, label, got_centres.get(match[atom])))
    for (a, b), label in want_bonds.items():
        key = tuple(sorted((match[a], match[b])))
        if got_bonds.get(key) == label:
            found += 1
        else:
            problems.append("bond %d-%d %s/%s" % (a + 1, b + 1, label, got_bonds.get(key)))
    return len(want_centres) + len(want_bonds), found, ", ".join(problems)


def geometry_deviation(ours):
    """Squared deviations of bond lengths (A^2) and angles (deg^2) from MMFF94."""
    mol = Chem.Mol(ours)
    props = AllChem.MMFFGetMoleculeProperties(mol)
    if props is None:
        return None
    field = AllChem.MMFFGetMoleculeForceField(mol, props)
    field.Minimize(maxIts=5000)
    before = ours.GetConformer()
    after = mol.GetConformer()
    lengths = []
    for b in mol.GetBonds():
        i, j = b.GetBeginAtomIdx(), b.GetEndAtomIdx()
        d0 = (before.GetAtomPosition(i) - before.GetAtomPosition(j)).Length()
        d1 = (after.GetAtomPosition(i) - after.GetAtomPosition(j)).Length()
        lengths.append((d0 - d1) ** 2)
    angles = []
    for centre in mol.GetAtoms():
        nbrs = [n.GetIdx() for n in centre.GetNeighbors()]
        c = centre.GetIdx()
        for x in range(len(nbrs)):
            for y in range(x + 1, len(nbrs)):
                a0 = angle(before, nbrs[x], c, nbrs[y])
                a1 = angle(after, nbrs[x], c, nbrs[y])
                angles.append((a0 - a1) ** 2)
    return lengths, angles


def angle(conf, a, c, b):
    u = conf.GetAtomPosition(a) - conf.GetAtomPosition(c)
    v = conf.GetAtomPosition(b) - conf.GetAtomPosition(c)
    cosine = u.DotProduct(v) / max(u.Length() * v.Length(), 1e-12)
    return math.degrees(math.acos(max(-1.0, min(1.0, cosine))))


def clashes(ours):
    """Heavy-atom pairs closer than 2.0 A that are neither bonded nor 1-3."""
    conf = ours.GetConformer()
    topo = Chem.GetDistanceMatrix(ours)
    heavy = [a.GetIdx() for a in ours.GetAtoms() if a.GetAtomicNum() > 1]
    found = []
    for x in range(len(heavy)):
        for y in range(x + 1, len(heavy)):
            i, j = heavy[x], heavy[y]
            if topo[i][j] <= 2:
                continue
            d = (conf.GetAtomPosition(i) - conf.GetAtomPosition(j)).Length()
            if d < 2.0:
                found.append((i + 1, j + 1, d))
    return found


def all_finite(ours):
    conf = ours.GetConformer()
    return all(math.isfinite(v) for p in conf.GetPositions() for v in p)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--dravin", default="build/cli/dravin")
    parser.add_argument("--smiles", default="../shared/datasets/smiles-dev.smi")
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--worst", type=int, default=5, help="list this many worst molecules")
    args = parser.parse_args()
    if not os.path.isfile(args.smiles):
        sys.exit("no SMILES set at %s" % args.smiles)
    records = open_chain_records(args.smiles)
    with tempfile.TemporaryDirectory() as scratch:
        smi = os.path.join(scratch, "open_chain.smi")
        with open(smi, "w") as f:
            for smiles, name in records:
                f.write("%s %s\n" % (smiles, name))
        sdf = os.path.join(scratch, "out.sdf")
        errors = os.path.join(scratch, "errors.tsv")
        run = subprocess.run([args.dravin, "3d", smi, "-o", sdf, "-j", str(args.jobs), "-q",
                              "--errors", errors], capture_output=True, text=True)
        if run.returncode not in (0, 1):
            sys.exit("dravin 3d failed: %s" % run.stderr.strip())
        built = {}
        written = os.path.isfile(sdf) and os.path.getsize(sdf) > 0
        for mol in Chem.SDMolSupplier(sdf, removeHs=False, sanitize=True) if written else []:
            if mol is not None:
                built[mol.GetProp("_Name")] = mol
        failures = []
        with open(errors) as f:
            next(f, None)
            for line in f:
                fields = line.rstrip("\n").split("\t")
                if len(fields) >= 4:
                    failures.append((fields[1], fields[3]))

    wanted = found = 0
    stereo_problems = []
    lengths = []
    angles = []
    per_molecule = []
    clash_list = []
    not_finite = 0
    for smiles, name in records:
        ours = built.get(name)
        if ours is None:
            continue
        if not all_finite(ours):
            not_finite += 1
            continue
        w, f, why = stereo_agreement(smiles, ours)
        wanted += w
        found += f
        if w != f:
            stereo_problems.append((name, why))
        dev = geometry_deviation(ours)
        if dev is not None:
            lengths += dev[0]
            angles += dev[1]
            per_molecule.append((math.sqrt(sum(dev[1]) / max(len(dev[1]), 1)),
                                 math.sqrt(sum(dev[0]) / max(len(dev[0]), 1)), name))
        for c in clashes(ours):
            clash_list.append((name,) + c)

    total = len(records)
    converted = len(built)
    print("open-chain molecules:        %d" % total)
    print("converted:                   %d (%.1f %%)" % (converted, 100.0 * converted / max(total, 1)))
    print("configurations kept:         %d of %d (%d molecules differ)" %
          (found, wanted, len(stereo_problems)))
    if lengths:
        print("bond length RMS vs MMFF94:   %.4f A over %d bonds" %
              (math.sqrt(sum(lengths) / len(lengths)), len(lengths)))
        print("bond angle RMS vs MMFF94:    %.2f deg over %d angles" %
              (math.sqrt(sum(angles) / len(angles)), len(angles)))
    print("heavy-atom clashes < 2.0 A:  %d pairs in %d molecules" %
          (len(clash_list), len({c[0] for c in clash_list})))
    print("non-finite coordinates:      %d molecules" % not_finite)
    for name, why in failures[:args.worst]:
        print("  failed %s: %s" % (name, why))
    for name, why in stereo_problems[:args.worst]:
        print("  stereo %s: %s" % (name, why))
    for a, b, name in sorted(per_molecule, reverse=True)[:args.worst]:
        print("  geometry %s: angle RMS %.2f deg, length RMS %.4f A" % (name, a, b))
    for c in clash_list[:args.worst]:
        print("  clash %s: atoms %d-%d at %.2f A" % c)


if __name__ == "__main__":
    main()
