#!/usr/bin/python3
"""Soak of the dravin batch runner: many SMILES through `dravin 2d -j 2
--timeout` while the test-only fault hook crashes some workers and hangs
others. Checks that nothing is lost or reordered: every input record is
either written (SD records in input order) or listed in the errors file with
the expected reason, converted + failed = input, and the summary line agrees.

Run from the project root after a build (takes minutes; not part of ctest):
  python3 bench/cli_soak.py [--dravin build/cli/dravin] [--count 100000]
      [--smiles ../shared/datasets/smiles-dev.smi] [--crash-every 997]
      [--hang-every 4999] [--timeout 2000]
Exit status 0 when every check holds, 1 otherwise, 77 without the data set.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import time


def read_smiles(path):
    out = []
    with open(path) as f:
        for line in f:
            parts = line.split()
            if parts and not parts[0].startswith("#"):
                out.append(parts[0])
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--dravin", default="build/cli/dravin")
    parser.add_argument("--smiles", default="../shared/datasets/smiles-dev.smi")
    parser.add_argument("--count", type=int, default=100000)
    parser.add_argument("--crash-every", type=int, default=997)
    parser.add_argument("--hang-every", type=int, default=4999)
    parser.add_argument("--timeout", type=int, default=2000)
    parser.add_argument("--jobs", type=int, default=2)
    args = parser.parse_args()
    if not os.path.isfile(args.smiles):
        print(f"skipped: {args.smiles} not found")
        return 77
    pool = read_smiles(args.smiles)
    names = [f"m{k}" for k in range(1, args.count + 1)]
    crash = {n for k, n in enumerate(names, 1) if k % args.crash_every == 0}
    hang = {n for k, n in enumerate(names, 1) if k % args.hang_every == 0 and n not in crash}
    faults = ",".join([f"crash:{n}" for n in sorted(crash)] + [f"hang:{n}" for n in sorted(hang)])
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        smi = os.path.join(tmp, "in.smi")
        with open(smi, "w") as f:
            for k, name in enumerate(names):
                f.write(f"{pool[k % len(pool)]} {name}\n")
        out = os.path.join(tmp, "out.sdf")
        err = os.path.join(tmp, "errors.tsv")
        env = dict(os.environ, DRAVIN_CLI_FAULT=faults)
        start = time.time()
        run = subprocess.run([args.dravin, "2d", "-j", str(args.jobs), "--timeout",
                              str(args.timeout), smi, "-o", out, "--errors", err],
                             env=env, capture_output=True, text=True)
        seconds = time.time() - start
        written = []
        with open(out) as f:
            expect_name = True
            for line in f:
                if expect_name:
                    written.append(line.rstrip("\n"))
                    expect_name = False
                if line.startswith("$$$$"):
                    expect_name = True
        failed = {}
        with open(err) as f:
            next(f)
            for line in f:
                fields = line.rstrip("\n").split("\t")
                failed[fields[1]] = fields[3]
        index = {n: k for k, n in enumerate(names)}
        positions = [index.get(n, -1) for n in written]
        if -1 in positions:
            failures.append("an SD record with a name that is no input's")
        if positions != sorted(positions):
            failures.append("SD records out of input order")
        if len(written) + len(failed) != args.count:
            failures.append(f"converted {len(written)} + failed {len(failed)} != input {args.count}")
        if set(written) & set(failed):
            failures.append("records both written and failed")
        for n in crash:
            if not failed.get(n, "").startswith("worker crashed"):
                failures.append(f"{n}: expected a worker crash, got {failed.get(n)!r}")
        for n in hang:
            if failed.get(n) != f"timed out after {args.timeout} ms":
                failures.append(f"{n}: expected a time-out, got {failed.get(n)!r}")
        summary = re.search(r"(\d+) converted, (\d+) failed", run.stderr)
        if not summary or (int(summary.group(1)), int(summary.group(2))) != (len(written), len(failed)):
            failures.append("summary line disagrees with the files")
        if run.returncode not in (0, 1):
            failures.append(f"exit status {run.returncode}")
    print(f"{args.count} records, {len(crash)} crashes and {len(hang)} hangs injected: "
          f"{len(written)} converted, {len(failed)} failed "
          f"({len(failed) - len(crash) - len(hang)} by the molecules themselves), {seconds:.1f} s")
    for f in failures[:20]:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
