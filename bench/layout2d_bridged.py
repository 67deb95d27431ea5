#!/usr/bin/python3
"""Bridged and caged ring systems in 2D, ours beside RDKit's Compute2DCoords.

Collects every molecule of the shared SMILES sets whose ring system has a
bridge (RDKit counts bridgehead atoms: two rings sharing more than one bond),
without duplicates, draws each with depict2d and with RDKit, and prints per
program the molecules with a bond crossing, with a close pair (atoms not
bonded closer than 0.5 median bond) and with either, measured the same way
as bench/layout2d_quality.py. Molecules only one program can draw are left
out.

Run from the project root with Debian's Python (it has RDKit):
  /usr/bin/python3 bench/layout2d_bridged.py [--depict BUILD/tools/depict2d]
      [--sets ../shared/datasets/smiles-dev.smi ...] [--worst 10]
"""

import argparse
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from layout2d_quality import measure, rdkit_drawings, read_ours  # noqa: E402


def bridged_subset(paths):
    from rdkit import Chem, RDLogger
    from rdkit.Chem import rdMolDescriptors
    RDLogger.DisableLog("rdApp.*")
    seen = set()
    out = []
    for path in paths:
        if not os.path.exists(path):
            print(f"(set {path} not found, skipped)")
            continue
        with open(path) as f:
            for line in f:
                fields = line.split()
                if not fields or fields[0].startswith("#"):
                    continue
                mol = Chem.MolFromSmiles(fields[0])
                if mol is None or rdMolDescriptors.CalcNumBridgeheadAtoms(mol) == 0:
                    continue
                key = Chem.MolToSmiles(mol)
                if key in seen:
                    continue
                seen.add(key)
                out.append((fields[0], fields[1] if len(fields) > 1 else os.path.basename(path)))
    return out


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    shared = os.path.join(root, "..", "shared", "datasets")
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--depict", default=os.path.join(root, "build", "tools", "depict2d"))
    parser.add_argument("--sets", nargs="+",
                        default=[os.path.join(shared, n) for n in
                                 ("smiles-dev.smi", "crystal-dev.smi", "smiles-speed.smi")])
    parser.add_argument("--worst", type=int, default=0, help="list the N worst of our drawings")
    args = parser.parse_args()
    if not os.path.exists(args.depict):
        sys.exit("no depict2d at %s (build the target depict2d, or pass --depict)" % args.depict)
    subset = bridged_subset(args.sets)
    if not subset:
        print("no bridged molecules found (shared sets absent?)")
        return 0
    with tempfile.TemporaryDirectory() as tmp:
        smi = os.path.join(tmp, "bridged.smi")
        with open(smi, "w") as f:
            for smiles, name in subset:
                f.write(f"{smiles} {name}\n")
        coords = os.path.join(tmp, "coords.txt")
        subprocess.run([args.depict, "--coords", coords, smi], check=True,
                       stdout=subprocess.DEVNULL)
        ours = read_ours(coords)
        theirs = rdkit_drawings(smi)
    common = sorted(set(ours) & set(theirs))
    counts = {"dravin": [0, 0, 0], "rdkit": [0, 0, 0]}
    rows = []
    for line_no in common:
        row = []
        for name, drawings in (("dravin", ours), ("rdkit", theirs)):
            close, crossings, _, _ = measure(*drawings[line_no])
            c = counts[name]
            c[0] += 1 if crossings else 0
            c[1] += 1 if close else 0
            c[2] += 1 if (close or crossings) else 0
            row.append((close, crossings))
        rows.append((line_no, row))
    print(f"bridged molecules: {len(subset)} collected, {len(common)} drawn by both")
    print("%-8s %22s %24s %18s" % ("", "molecules w/ crossing", "molecules w/ close pair", "with either"))
    for name in ("dravin", "rdkit"):
        c = counts[name]
        print("%-8s %22d %24d %18d" % (name, c[0], c[1], c[2]))
    only_ours = sum(1 for _, r in rows if (r[0][0] or r[0][1]) and not (r[1][0] or r[1][1]))
    only_theirs = sum(1 for _, r in rows if (r[1][0] or r[1][1]) and not (r[0][0] or r[0][1]))
    print(f"flawed only in ours: {only_ours}; only in RDKit's: {only_theirs}")
    if args.worst:
        rows.sort(key=lambda r: (-(r[1][0][1] * 10 + r[1][0][0]), r[0]))
        print("\nworst dravin drawings (SMILES: close, crossings | rdkit close, crossings):")
        for line_no, row in rows[:args.worst]:
            print("  %s: %3d %3d | %3d %3d" % (subset[line_no - 1][0], row[0][0], row[0][1],
                                               row[1][0], row[1][1]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
