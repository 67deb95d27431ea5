#!/usr/bin/python3
"""Speed of `dravin 3d -j 1` beside RDKit's ETKDGv3 single-conformer embedding
on the open-chain molecules of a SMILES set, and the peak memory of the run.

Ours: one run of `dravin 3d -j 1` over all molecules (SDF to a scratch file),
start-up, reading and writing included, best of --repeat runs. RDKit: for
every molecule AddHs and EmbedMolecule with ETKDGv3 (random seed 42), in
this process, timed around the embedding loop only. Both wall-clock and CPU
time (user + system, ours with the worker) are given, and the ratios of
RDKit's time over ours; on a loaded machine the CPU ratio is the fair one.
Peak memory is the largest resident set of the front end and its worker as
/usr/bin/time reports it (the waited-for worker counts).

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

# The same ring-free selection as the quality script (bench/ is on the path
# when this script runs).
from build3d_quality import open_chain_records  # noqa: E402


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def time_ours(dravin, smi, scratch, repeat):
    """Best wall and CPU seconds, records written, peak resident KiB (or None)."""
    best_wall = best_cpu = None
    written = 0
    peak = None
    timer = ["/usr/bin/time", "-f", "maxrss %M"] if os.path.exists("/usr/bin/time") else []
    for _ in range(repeat):
        out = os.path.join(scratch, "out.sdf")
        cpu0 = children_cpu()
        start = time.perf_counter()
        run = subprocess.run(timer + [dravin, "3d", smi, "-o", out, "-j", "1", "-q"],
                             capture_output=True, text=True)
        wall = time.perf_counter() - start
        cpu = children_cpu() - cpu0
        if run.returncode not in (0, 1):
            sys.exit("dravin 3d failed: %s" % run.stderr.strip())
        for line in run.stderr.splitlines():
            if line.startswith("maxrss "):
                peak = max(peak or 0, int(line.split()[1]))
        with open(out) as f:
            written = sum(1 for line in f if line.startswith("$$$$"))
        best_wall = wall if best_wall is None else min(best_wall, wall)
        best_cpu = cpu if best_cpu is None else min(best_cpu, cpu)
    return best_wall, best_cpu, written, peak


def time_rdkit(records):
    mols = [Chem.AddHs(Chem.MolFromSmiles(s)) for s, _ in records]
    params = AllChem.ETKDGv3()
    params.randomSeed = 42
    embedded = 0
    start = time.perf_counter()
    cpu0 = time.process_time()
    for mol in mols:
        if AllChem.EmbedMolecule(mol, params) == 0:
            embedded += 1
    return time.perf_counter() - start, time.process_time() - cpu0, embedded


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
        wall, cpu, written, peak = time_ours(args.dravin, smi, scratch, args.repeat)
    rdkit_wall, rdkit_cpu, embedded = time_rdkit(records)
    ratio = lambda a, b: a / b if b > 0 else float("inf")
    print("molecules:                   %d open-chain" % len(records))
    print("dravin 3d -j 1:              %.3f s wall, %.3f s CPU (%d written, best of %d)" %
          (wall, cpu, written, args.repeat))
    print("RDKit ETKDGv3 EmbedMolecule: %.3f s wall, %.3f s CPU (%d embedded)" %
          (rdkit_wall, rdkit_cpu, embedded))
    print("ratio RDKit / dravin:        %.1f wall, %.1f CPU" %
          (ratio(rdkit_wall, wall), ratio(rdkit_cpu, cpu)))
    if peak is not None:
        print("peak resident memory:        %.1f MiB (front end and worker)" % (peak / 1024.0))


if __name__ == "__main__":
    main()
