#!/usr/bin/python3
"""Speed of `dravin 3d -j 1` beside RDKit's ETKDGv3 single-conformer embedding
on the open-chain molecules of a SMILES set, and the peak memory of the run.

Ours: one run of `dravin 3d -j 1` over all molecules (SDF to a scratch file),
wall-clock time, best of --repeat runs. RDKit: for every molecule AddHs and
EmbedMolecule with ETKDGv3 (random seed 42), in this process, timed around
the embedding loop only. The ratio is RDKit's time over ours. Peak memory is
the largest resident set of the front end and its worker (getrusage of the
waited-for children, so the parent process counts too).

Run from the project root with Debian's Python (it has RDKit):
  /usr/bin/python3 bench/build3d_speed.py [--dravin build/cli/dravin]
      [--smiles ../shared/datasets/smiles-dev.smi] [--repeat 3]
"""

import argparse
import os
import resource
import subprocess
import sys
import tempfile
import time

from rdkit import Chem, RDLogger
from rdkit.Chem import AllChem

RDLogger.DisableLog("rdApp.*")


def open_chain_records(path):
    records = []
    with open(path) as f:
        for line in f:
            fields = line.split()
            if not fields or fields[0].startswith("#"):
                continue
            mol = Chem.MolFromSmiles(fields[0])
            if mol is None or mol.GetRingInfo().NumRings() > 0:
                continue
            records.append((fields[0], fields[1] if len(fields) > 1 else "m%d" % len(records)))
    return records


def time_ours(dravin, smi, scratch, repeat):
    best = None
    written = 0
    for _ in range(repeat):
        out = os.path.join(scratch, "out.sdf")
        start = time.perf_counter()
        run = subprocess.run([dravin, "3d", smi, "-o", out, "-j", "1", "-q"],
                             capture_output=True, text=True)
        elapsed = time.perf_counter() - start
        if run.returncode not in (0, 1):
            sys.exit("dravin 3d failed: %s" % run.stderr.strip())
        with open(out) as f:
            written = sum(1 for line in f if line.startswith("$$$$"))
        best = elapsed if best is None else min(best, elapsed)
    return best, written


def time_rdkit(records):
    mols = [Chem.AddHs(Chem.MolFromSmiles(s)) for s, _ in records]
    params = AllChem.ETKDGv3()
    params.randomSeed = 42
    embedded = 0
    start = time.perf_counter()
    for mol in mols:
        if AllChem.EmbedMolecule(mol, params) == 0:
            embedded += 1
    return time.perf_counter() - start, embedded


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--dravin", default="build/cli/dravin")
    parser.add_argument("--smiles", default="../shared/datasets/smiles-dev.smi")
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()
    if not os.path.isfile(args.smiles):
        sys.exit("no SMILES set at %s" % args.smiles)
    records = open_chain_records(args.smiles)
    with tempfile.TemporaryDirectory() as scratch:
        smi = os.path.join(scratch, "open_chain.smi")
        with open(smi, "w") as f:
            for smiles, name in records:
                f.write("%s %s\n" % (smiles, name))
        ours, written = time_ours(args.dravin, smi, scratch, args.repeat)
    peak_kib = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    rdkit, embedded = time_rdkit(records)
    print("molecules:                   %d open-chain" % len(records))
    print("dravin 3d -j 1:              %.3f s (%d written, best of %d)" % (ours, written, args.repeat))
    print("RDKit ETKDGv3 EmbedMolecule: %.3f s (%d embedded)" % (rdkit, embedded))
    print("ratio RDKit / dravin:        %.1f" % (rdkit / ours if ours > 0 else float("inf")))
    print("peak resident memory:        %.1f MiB (front end and worker)" % (peak_kib / 1024.0))


if __name__ == "__main__":
    main()
