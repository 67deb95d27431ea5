#!/usr/bin/python3
"""Coverage of the torsion-angle library over the shared SMILES sets.

For every bond that the 3D builder examines for torsion types (open chain,
both atoms trigonal or tetrahedral with 2 to 4 neighbours, one with more than
one heavy neighbour) the quadruples a-i-j-b are typed with our own SYBYL
typing, exactly as the builder forms them, and looked up in the code index of
dravin/data/torsionlib_table.cpp:

- exact: some quadruple's seven-byte key (no position generalised) has a
  library entry;
- generalised: the first match comes from replacing 1 to 4 positions by
  their group codes;
- configured: a double bond with a defined cis/trans configuration (takes the
  "Z-sp2-sp2" or "E-sp2-sp2" entry by rule);
- generic: nothing matches, the bond falls back to a generic entry; split
  into bonds whose quadruples all end in a hydrogen (no key is formed: a
  terminal NH3+ or OH whose hydrogens the SMILES writes) and bonds whose keys
  match no entry at any generalisation level.

Typing comes from `dravin inspect` (--dravin PATH, or cli/dravin in the build
folder --build DIR, default build/), else from the typing dump
tools/torsion_library/inspect_types.cpp (target torsion_inspect_types), or
from a file of JSON lines (--types FILE); both give the same records.

--sets names the SMILES files measured (under ../shared/datasets unless a
path is given; default the development and speed sets); --charged measures
their charged forms at pH 7 (the rules of tools/torsion_library/protonate.py,
RDKit needed); --generic-pairs N lists the N most frequent central bond
types (i type, bond, j type) among the bonds that fall back to a generic
entry.

Usage (from the project root):  /usr/bin/python3 bench/torsion_coverage.py
Last line: exact_key_coverage=<fraction>
"""

import argparse
import glob
import json
import os
import subprocess
import sys
from collections import Counter

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tools", "torsion_library"))
import tatypes  # noqa: E402

SETS = ["smiles-dev.smi", "smiles-speed.smi"]
TABLE = os.path.join(ROOT, "dravin", "data", "torsionlib_table.cpp")


def records(args):
    if args.types:
        with open(args.types) as f:
            for line in f:
                yield json.loads(line)
        return
    shared = os.path.join(ROOT, "..", "shared", "datasets")
    paths = [name if os.sep in name else os.path.join(shared, name) for name in args.sets]
    if not all(os.path.exists(p) for p in paths):
        sys.exit("shared SMILES sets not found under ../shared/datasets; nothing measured")
    text = "".join(open(p).read() for p in paths)
    if args.charged:
        import protonate  # noqa: E402 - needs RDKit, only for charged forms
        text = protonate.charged_lines(text)
    dravin = args.dravin or os.path.join(ROOT, args.build, "cli", "dravin")
    if os.path.exists(dravin):
        cmd = [dravin, "inspect", "-j", "1", "-q", "-"]
    else:
        candidates = [os.path.join(ROOT, args.build, "tools", "torsion_library", "torsion_inspect_types")]
        candidates += sorted(glob.glob(os.path.join(ROOT, "build*", "tools", "torsion_library", "torsion_inspect_types")))
        found = [c for c in candidates if os.path.exists(c)]
        if not found:
            sys.exit("no typing: build the target torsion_inspect_types or give --dravin/--types")
        cmd = [found[0]]
    out = subprocess.run(cmd, input=text, capture_output=True, text=True, check=False).stdout
    for line in out.splitlines():
        if line.strip().startswith("{"):
            yield json.loads(line)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--types", help="typing JSON lines")
    parser.add_argument("--dravin", help="dravin executable (inspect command)")
    parser.add_argument("--build", default="build", help="build folder with torsion_inspect_types")
    parser.add_argument("--table", default=TABLE, help="generated table to measure")
    parser.add_argument("--sets", nargs="+", default=SETS, help="SMILES files measured")
    parser.add_argument("--charged", action="store_true", help="measure the charged forms at pH 7")
    parser.add_argument("--generic-pairs", type=int, default=0,
                        help="list this many central bond types of the generic fall-backs")
    args = parser.parse_args()
    keys = tatypes.read_index_keys(args.table)
    tally = Counter()
    generic_pairs = Counter()
    molecules = 0
    for record in records(args):
        if not record.get("ok"):
            continue
        molecules += 1
        mol = tatypes.MoleculeTypes(record)
        for i, j in mol.examined_bonds():
            tally["examined"] += 1
            if mol.bond[(i, j)].get("cistrans", "none") != "none":
                tally["configured"] += 1
                continue
            quads = [q.key for q in mol.quadruples(i, j)]
            if any(k in keys for k in quads):
                tally["exact"] += 1
                continue
            if any(g in keys for level in (1, 2, 3, 4) for k in quads
                   for g in tatypes.generalised_keys(k, level)):
                tally["generalised"] += 1
                continue
            tally["generic"] += 1
            if not quads:
                # Every quadruple ends in a hydrogen (a terminal NH3+, NH2,
                # OH written with its hydrogens): no key is formed, the
                # generic entry of the hybridisations applies by rule.
                tally["hydrogen_ends"] += 1
                continue
            pair = sorted((tatypes.SYBYL_NAMES.get(mol.types[i], str(mol.types[i])),
                           tatypes.SYBYL_NAMES.get(mol.types[j], str(mol.types[j]))))
            generic_pairs[f"{pair[0]}-{pair[1]}"] += 1
    n = max(1, tally["examined"])
    print(f"molecules={molecules} examined_bonds={tally['examined']} index_keys={len(keys)}")
    print(f"configured_double_bonds={tally['configured']} ({tally['configured'] / n:.4f})")
    print(f"generalised_match={tally['generalised']} ({tally['generalised'] / n:.4f})")
    for pair, count in generic_pairs.most_common(args.generic_pairs):
        print(f"  generic {pair}: {count}")
    print(f"generic_hydrogen_ends_only={tally['hydrogen_ends']} ({tally['hydrogen_ends'] / n:.4f})")
    unmatched = tally["generic"] - tally["hydrogen_ends"]
    print(f"generic_unmatched_keys={unmatched} ({unmatched / n:.4f})")
    print(f"generic_share={tally['generic'] / n:.4f}")
    print(f"exact_key_coverage={tally['exact'] / n:.4f}")


if __name__ == "__main__":
    main()
