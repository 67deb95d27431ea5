#!/usr/bin/python3
"""Quality of the 2D layout over a SMILES set, beside RDKit's Compute2DCoords.

For every molecule both drawings are measured the same way, in units of the
drawing's median bond length:
  close pairs  pairs of atoms not bonded to each other closer than 0.5
  crossings    pairs of bonds without a common atom whose segments intersect
  spread       standard deviation of the bond lengths
and the totals are printed. Only molecules both programs could draw count.

Run from the project root with Debian's Python (it has RDKit):
  /usr/bin/python3 bench/layout2d_quality.py [--depict BUILD/tools/depict2d]
      [--smiles ../shared/datasets/smiles-dev.smi] [--worst 10]
"""

import argparse
import os
import subprocess
import sys
import tempfile

import numpy as np


def read_ours(path):
    """Parses depict2d --coords output into {line: (xy, bonds)}."""
    result = {}
    with open(path) as f:
        lines = f.read().split("\n")
    i = 0
    while i < len(lines):
        fields = lines[i].split()
        i += 1
        if not fields or fields[0] != "MOL":
            continue
        line_no, n_atoms, n_bonds, status = int(fields[1]), int(fields[3]), int(fields[4]), int(fields[5])
        if status == 0:
            continue
        xy = np.array([[float(v) for v in lines[i + k].split()[:2]] for k in range(n_atoms)])
        i += n_atoms
        bonds = [tuple(int(v) - 1 for v in lines[i + k].split()[:2]) for k in range(n_bonds)]
        i += n_bonds
        result[line_no] = (xy, bonds)
    return result


def segments_cross(p1, p2, q1, q2, eps=1e-9):
    def orient(a, b, c):
        v = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])
        return 0 if abs(v) < eps else (1 if v > 0 else -1)

    def within(a, b, p):
        return (min(a[0], b[0]) - eps <= p[0] <= max(a[0], b[0]) + eps and
                min(a[1], b[1]) - eps <= p[1] <= max(a[1], b[1]) + eps)

    o1, o2, o3, o4 = orient(p1, p2, q1), orient(p1, p2, q2), orient(q1, q2, p1), orient(q1, q2, p2)
    if o1 * o2 < 0 and o3 * o4 < 0:
        return True
    return ((o1 == 0 and within(p1, p2, q1)) or (o2 == 0 and within(p1, p2, q2)) or
            (o3 == 0 and within(q1, q2, p1)) or (o4 == 0 and within(q1, q2, p2)))


def measure(xy, bonds):
    """(close pairs, crossings, bond-length spread, min distance) of one drawing."""
    n = len(xy)
    if n < 2 or not bonds:
        return 0, 0, 0.0, 0.0
    lengths = np.array([np.hypot(*(xy[a] - xy[b])) for a, b in bonds])
    unit = float(np.median(lengths)) or 1.0
    diff = xy[:, None, :] - xy[None, :, :]
    dist = np.sqrt((diff ** 2).sum(axis=2)) / unit
    bonded = np.zeros((n, n), dtype=bool)
    for a, b in bonds:
        bonded[a, b] = bonded[b, a] = True
    upper = np.triu(np.ones((n, n), dtype=bool), 1)
    close = int(((dist < 0.5) & upper & ~bonded).sum())
    min_distance = float(dist[upper].min())
    crossings = 0
    lo = np.minimum(xy[[a for a, _ in bonds]], xy[[b for _, b in bonds]])
    hi = np.maximum(xy[[a for a, _ in bonds]], xy[[b for _, b in bonds]])
    for i in range(len(bonds)):
        a1, b1 = bonds[i]
        for j in range(i + 1, len(bonds)):
            a2, b2 = bonds[j]
            if a1 in (a2, b2) or b1 in (a2, b2):
                continue
            if (hi[j] < lo[i]).any() or (lo[j] > hi[i]).any():
                continue
            if segments_cross(xy[a1], xy[b1], xy[a2], xy[b2]):
                crossings += 1
    spread = float(np.std(lengths / unit))
    return close, crossings, spread, min_distance


def rdkit_drawings(smiles_path):
    from rdkit import Chem, RDLogger
    from rdkit.Chem import AllChem
    RDLogger.DisableLog("rdApp.*")
    result = {}
    with open(smiles_path) as f:
        for line_no, line in enumerate(f, 1):
            fields = line.split()
            if not fields:
                continue
            mol = Chem.MolFromSmiles(fields[0])
            if mol is None:
                continue
            AllChem.Compute2DCoords(mol)
            conf = mol.GetConformer()
            xy = np.array([[conf.GetAtomPosition(i).x, conf.GetAtomPosition(i).y]
                           for i in range(mol.GetNumAtoms())])
            bonds = [(b.GetBeginAtomIdx(), b.GetEndAtomIdx()) for b in mol.GetBonds()]
            result[line_no] = (xy, bonds)
    return result


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--depict", default=os.path.join(root, "build", "tools", "depict2d"))
    parser.add_argument("--smiles", default=os.path.join(root, "..", "shared", "datasets", "smiles-dev.smi"))
    parser.add_argument("--worst", type=int, default=0, help="list the N worst of our drawings")
    args = parser.parse_args()
    if not os.path.exists(args.depict):
        sys.exit("no depict2d at %s (build the target depict2d, or pass --depict)" % args.depict)
    if not os.path.exists(args.smiles):
        sys.exit("no SMILES set at %s" % args.smiles)

    with tempfile.TemporaryDirectory() as tmp:
        coords = os.path.join(tmp, "coords.txt")
        subprocess.run([args.depict, "--coords", coords, args.smiles], check=True)
        ours = read_ours(coords)
    theirs = rdkit_drawings(args.smiles)
    common = sorted(set(ours) & set(theirs))

    totals = {"dravin": [0, 0, 0.0, 0, 0], "rdkit": [0, 0, 0.0, 0, 0]}
    per_molecule = []
    for line_no in common:
        row = []
        for name, drawings in (("dravin", ours), ("rdkit", theirs)):
            close, crossings, spread, min_distance = measure(*drawings[line_no])
            t = totals[name]
            t[0] += close
            t[1] += crossings
            t[2] += spread
            t[3] += 1 if (close or crossings) else 0
            t[4] += 1 if min_distance < 0.3 and len(drawings[line_no][0]) > 1 else 0
            row.append((close, crossings, spread))
        per_molecule.append((line_no, row))

    print("molecules drawn: dravin %d, rdkit %d, compared %d (of %s)" %
          (len(ours), len(theirs), len(common), os.path.basename(args.smiles)))
    print("%-8s %12s %10s %14s %22s %18s" %
          ("", "close pairs", "crossings", "mean spread", "molecules with either", "min dist < 0.3"))
    for name in ("dravin", "rdkit"):
        t = totals[name]
        print("%-8s %12d %10d %14.4f %22d %18d" % (name, t[0], t[1], t[2] / max(len(common), 1), t[3], t[4]))
    if args.worst:
        per_molecule.sort(key=lambda r: (-(r[1][0][1] * 10 + r[1][0][0]), r[0]))
        print("\nworst dravin drawings (line: close, crossings | rdkit close, crossings):")
        for line_no, row in per_molecule[:args.worst]:
            print("  %5d: %3d %3d | %3d %3d" % (line_no, row[0][0], row[0][1], row[1][0], row[1][1]))


if __name__ == "__main__":
    main()
