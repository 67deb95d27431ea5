#!/usr/bin/python3
"""Throughput of the dravin front end: molecules per second of `dravin 2d`
(and `dravin 3d` once it exists) over a SMILES set with one and with two
worker processes, best of several runs, output to SDF in a scratch folder.

Run from the project root after a build:
  python3 bench/cli_throughput.py [--dravin build/cli/dravin]
      [--smiles ../shared/datasets/smiles-dev.smi] [--jobs 1 2] [--repeat 3]
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time


def count_records(path):
    with open(path) as f:
        return sum(1 for line in f if line.strip() and not line.startswith("#"))


def available_commands(dravin):
    """The commands the loaded library can run ('3d' needs its 3D calculator)."""
    commands = ["2d"]
    probe = subprocess.run([dravin, "3d", "-q", "--smiles", "C"], capture_output=True, text=True)
    if probe.returncode != 2:
        commands.append("3d")
    return commands


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--dravin", default="build/cli/dravin")
    parser.add_argument("--smiles", default="../shared/datasets/smiles-dev.smi")
    parser.add_argument("--jobs", type=int, nargs="+", default=[1, 2])
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()
    if not os.path.isfile(args.smiles):
        print(f"SMILES set {args.smiles} not found")
        return 1
    total = count_records(args.smiles)
    print(f"{args.smiles}: {total} molecules")
    print(f"{'command':8} {'jobs':>4} {'seconds':>8} {'mol/s':>8} {'failed':>6}")
    with tempfile.TemporaryDirectory() as work:
        out = os.path.join(work, "out.sdf")
        errors = os.path.join(work, "errors.tsv")
        for command in available_commands(args.dravin):
            for jobs in args.jobs:
                best = None
                failed = 0
                for _ in range(args.repeat):
                    start = time.perf_counter()
                    result = subprocess.run([args.dravin, command, "-q", "-j", str(jobs), args.smiles,
                                             "-o", out, "--errors", errors])
                    seconds = time.perf_counter() - start
                    if result.returncode not in (0, 1):
                        print(f"dravin {command} ended with status {result.returncode}")
                        return 1
                    with open(errors) as f:
                        failed = sum(1 for _ in f) - 1
                    best = seconds if best is None else min(best, seconds)
                print(f"{command:8} {jobs:>4} {best:>8.2f} {total / best:>8.1f} {failed:>6}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
