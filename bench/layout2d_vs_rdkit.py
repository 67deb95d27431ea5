#!/usr/bin/python3
"""2D throughput of `dravin 2d` (SMILES in, SD file out) against RDKit's
Compute2DCoords plus SDWriter in one Python process, over the same SMILES
set, each on one core, in one run. Prints molecules per second of both, from
wall-clock time and from CPU time (user + system, which a busy machine
disturbs less), and the ratio ours / RDKit's; with --jobs 2 also ours with two
workers.

Run from the project root after a build:
  python3 bench/layout2d_vs_rdkit.py [--dravin build/cli/dravin]
      [--smiles ../shared/datasets/smiles-dev.smi] [--repeat 3] [--jobs 1 2]
"""

import argparse
import os
import resource
import subprocess
import sys
import tempfile
import time

RDKIT_BODY = r"""
import sys, time, resource
from rdkit import Chem, RDLogger
from rdkit.Chem import rdDepictor
RDLogger.DisableLog("rdApp.*")
path, out = sys.argv[1], sys.argv[2]
lines = [l.split() for l in open(path) if l.strip() and not l.startswith("#")]
r0 = resource.getrusage(resource.RUSAGE_SELF)
t0 = time.perf_counter()
writer = Chem.SDWriter(out)
done = 0
for fields in lines:
    mol = Chem.MolFromSmiles(fields[0])
    if mol is None:
        continue
    if len(fields) > 1:
        mol.SetProp("_Name", fields[1])
    rdDepictor.Compute2DCoords(mol)
    writer.write(mol)
    done += 1
writer.close()
t1 = time.perf_counter()
r1 = resource.getrusage(resource.RUSAGE_SELF)
cpu = (r1.ru_utime - r0.ru_utime) + (r1.ru_stime - r0.ru_stime)
print(done, t1 - t0, cpu)
"""


def count_records(path):
    with open(path) as f:
        return sum(1 for line in f if line.strip() and not line.startswith("#"))


def one_core(command):
    """Pins a command to one core where taskset exists."""
    if os.path.exists("/usr/bin/taskset"):
        return ["/usr/bin/taskset", "-c", "0"] + command
    return command


def run_ours(dravin, smiles, jobs, work):
    out = os.path.join(work, "ours.sdf")
    errors = os.path.join(work, "errors.tsv")
    command = [dravin, "2d", "-q", "-j", str(jobs), smiles, "-o", out, "--errors", errors]
    if jobs == 1:
        command = one_core(command)
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    result = subprocess.run(command)
    seconds = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if result.returncode not in (0, 1):
        sys.exit(f"dravin 2d ended with status {result.returncode}")
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    with open(errors) as f:
        failed = max(sum(1 for _ in f) - 1, 0)
    return seconds, cpu, failed


def run_rdkit(smiles, work):
    out = os.path.join(work, "rdkit.sdf")
    result = subprocess.run(one_core(["/usr/bin/python3", "-c", RDKIT_BODY, smiles, out]),
                            capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit("RDKit run failed: " + result.stderr.strip())
    done, seconds, cpu = result.stdout.split()
    return int(done), float(seconds), float(cpu)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--dravin", default="build/cli/dravin")
    parser.add_argument("--smiles", default="../shared/datasets/smiles-dev.smi")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--jobs", type=int, nargs="+", default=[1])
    args = parser.parse_args()
    if not os.path.isfile(args.smiles):
        print(f"SMILES set {args.smiles} not found; nothing measured")
        return 0
    total = count_records(args.smiles)
    print(f"{args.smiles}: {total} molecules, best of {args.repeat}")
    with tempfile.TemporaryDirectory() as work:
        rd_wall = rd_cpu = None
        rd_done = 0
        ours = {jobs: (None, None, 0) for jobs in args.jobs}
        # Interleaved, so that both see the same load on a shared machine.
        for _ in range(args.repeat):
            rd_done, seconds, cpu = run_rdkit(args.smiles, work)
            rd_wall = seconds if rd_wall is None else min(rd_wall, seconds)
            rd_cpu = cpu if rd_cpu is None else min(rd_cpu, cpu)
            for jobs in args.jobs:
                seconds, cpu, failed = run_ours(args.dravin, args.smiles, jobs, work)
                wall, best_cpu, _ = ours[jobs]
                ours[jobs] = (seconds if wall is None else min(wall, seconds),
                              cpu if best_cpu is None else min(best_cpu, cpu), failed)
        print(f"{'program':14} {'wall s':>8} {'mol/s':>8} {'cpu s':>8} {'mol/cpu-s':>10} {'failed':>6}")
        print(f"{'rdkit':14} {rd_wall:>8.2f} {total / rd_wall:>8.1f} {rd_cpu:>8.2f} "
              f"{total / rd_cpu:>10.1f} {total - rd_done:>6}")
        for jobs in args.jobs:
            wall, cpu, failed = ours[jobs]
            print(f"{'dravin -j ' + str(jobs):14} {wall:>8.2f} {total / wall:>8.1f} {cpu:>8.2f} "
                  f"{total / cpu:>10.1f} {failed:>6}")
        wall1, cpu1, _ = ours[args.jobs[0]]
        print(f"ratio ours/rdkit (-j {args.jobs[0]}): wall {rd_wall / wall1:.2f}, cpu {rd_cpu / cpu1:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
