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
      [--by-type]
--by-type splits both RMS figures by kind: bonds by element pair and bond
order (hydrogen bonds apart), angles by centre element and its number of
neighbours, each with its share of the total squared deviation and the mean
signed deviation (ours minus MMFF94).
"""

import argparse
import math
import os
import sys
import tempfile

from build3d_common import (DravinRun, all_finite, clashes, mmff_deviations, open_chain_records,
                            parallel_map, rms, stereo_agreement)
from rdkit import Chem

# Re-exported for older callers that take the ring-free selection from here.
__all__ = ["open_chain_records"]


def bond_kind(mol, i, j):
    """"C-H", "C=O", "C~N" (aromatic), ... with the elements in ascending order."""
    a, b = mol.GetAtomWithIdx(i), mol.GetAtomWithIdx(j)
    symbols = sorted((a.GetSymbol(), b.GetSymbol()), key=lambda s: Chem.GetPeriodicTable().GetAtomicNumber(s))
    order = mol.GetBondBetweenAtoms(i, j).GetBondType()
    mark = {Chem.BondType.SINGLE: "-", Chem.BondType.DOUBLE: "=", Chem.BondType.TRIPLE: "#",
            Chem.BondType.AROMATIC: "~"}.get(order, "?")
    return symbols[0] + mark + symbols[1]


def angle_kind(mol, centre):
    atom = mol.GetAtomWithIdx(centre)
    return "%s(%d)" % (atom.GetSymbol(), atom.GetDegree())


def evaluate(item):
    """Everything judged of one built molecule (runs in a pool worker)."""
    smiles, name, block = item
    ours = Chem.MolFromMolBlock(block, removeHs=False, sanitize=True)
    if ours is None:
        return name, None
    if not all_finite(ours):
        return name, {"finite": False}
    wanted, found, why = stereo_agreement(smiles, ours)
    result = {"finite": True, "wanted": wanted, "found": found, "why": why,
              "clashes": clashes(ours), "bonds": None, "angles": None}
    dev = mmff_deviations(ours)
    if dev is not None:
        result["bonds"] = [(bond_kind(ours, i, j), d0, d1) for i, j, d0, d1 in dev[0]]
        result["angles"] = [(angle_kind(ours, c), a0, a1) for _, c, _, a0, a1 in dev[1]]
    return name, result


def by_kind(rows, unit, total, limit):
    """Lines of the per-kind table: count, RMS, share of the squared sum, mean
    signed deviation, our mean and MMFF94's mean."""
    groups = {}
    for kind, ours, mmff in rows:
        groups.setdefault(kind, []).append((ours, mmff))
    lines = []
    for kind, values in groups.items():
        squares = sum((o - m) ** 2 for o, m in values)
        n = len(values)
        lines.append((squares, "  %-10s %6d  RMS %8.4f %s  share %5.1f %%  mean(ours-MMFF) %+8.4f  "
                      "ours %8.3f  MMFF %8.3f" %
                      (kind, n, math.sqrt(squares / n), unit, 100.0 * squares / max(total, 1e-300),
                       sum(o - m for o, m in values) / n, sum(o for o, _ in values) / n,
                       sum(m for _, m in values) / n)))
    return [text for _, text in sorted(lines, reverse=True)[:limit]]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--dravin", default="build/cli/dravin")
    parser.add_argument("--smiles", default="../shared/datasets/smiles-dev.smi")
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--worst", type=int, default=5, help="list this many worst molecules")
    parser.add_argument("--by-type", action="store_true", help="split the RMS figures by kind")
    args = parser.parse_args()
    if not os.path.isfile(args.smiles):
        sys.exit("no SMILES set at %s" % args.smiles)
    records = open_chain_records(args.smiles)
    with tempfile.TemporaryDirectory() as scratch:
        try:
            run = DravinRun(args.dravin, records, scratch, jobs=args.jobs)
        except RuntimeError as e:
            sys.exit(str(e))

    items = [(smiles, name, run.blocks[name]) for smiles, name in records if name in run.blocks]
    results = dict(parallel_map(evaluate, items, args.jobs))

    wanted = found = 0
    stereo_problems = []
    bond_rows = []
    angle_rows = []
    per_molecule = []
    clash_list = []
    not_finite = 0
    unreadable = 0
    for smiles, name in records:
        if name not in results:
            continue
        r = results[name]
        if r is None:
            unreadable += 1
            continue
        if not r["finite"]:
            not_finite += 1
            continue
        wanted += r["wanted"]
        found += r["found"]
        if r["wanted"] != r["found"]:
            stereo_problems.append((name, r["why"]))
        if r["bonds"] is not None:
            bond_rows += r["bonds"]
            angle_rows += r["angles"]
            per_molecule.append((rms([(a0 - a1) ** 2 for _, a0, a1 in r["angles"]]),
                                 rms([(d0 - d1) ** 2 for _, d0, d1 in r["bonds"]]), name))
        for c in r["clashes"]:
            clash_list.append((name,) + c)

    total = len(records)
    converted = len(results) - unreadable
    length_squares = [(d0 - d1) ** 2 for _, d0, d1 in bond_rows]
    angle_squares = [(a0 - a1) ** 2 for _, a0, a1 in angle_rows]
    print("open-chain molecules:        %d" % total)
    print("converted:                   %d (%.1f %%)" % (converted, 100.0 * converted / max(total, 1)))
    if unreadable:
        print("written but unreadable:      %d" % unreadable)
    print("configurations kept:         %d of %d (%d molecules differ)" %
          (found, wanted, len(stereo_problems)))
    if bond_rows:
        print("bond length RMS vs MMFF94:   %.4f A over %d bonds" % (rms(length_squares), len(bond_rows)))
        print("bond angle RMS vs MMFF94:    %.2f deg over %d angles" % (rms(angle_squares), len(angle_rows)))
        hydrogen = [(d0 - d1) ** 2 for kind, d0, d1 in bond_rows if kind.startswith("H")]
        heavy = [(d0 - d1) ** 2 for kind, d0, d1 in bond_rows if not kind.startswith("H")]
        print("  bonds to hydrogen:         %.4f A over %d" % (rms(hydrogen), len(hydrogen)))
        print("  bonds between heavy atoms: %.4f A over %d" % (rms(heavy), len(heavy)))
    print("heavy-atom clashes < 2.0 A:  %d pairs in %d molecules" %
          (len(clash_list), len({c[0] for c in clash_list})))
    print("non-finite coordinates:      %d molecules" % not_finite)
    for name, why in run.failures[:args.worst]:
        print("  failed %s: %s" % (name, why))
    for name, why in stereo_problems[:args.worst]:
        print("  stereo %s: %s" % (name, why))
    for a, b, name in sorted(per_molecule, reverse=True)[:args.worst]:
        print("  geometry %s: angle RMS %.2f deg, length RMS %.4f A" % (name, a, b))
    for c in clash_list[:args.worst]:
        print("  clash %s: atoms %d-%d at %.2f A" % c)
    if args.by_type and bond_rows:
        print("bond lengths by kind (A), largest share of the squared deviation first:")
        for line in by_kind(bond_rows, "A", sum(length_squares), 25):
            print(line)
        print("bond angles by centre (deg), largest share first:")
        for line in by_kind(angle_rows, "deg", sum(angle_squares), 15):
            print(line)


if __name__ == "__main__":
    main()
