#!/usr/bin/python3
"""Speed of `dravin 3d -j 1` beside RDKit's ETKDGv3 single-conformer embedding
on the open-chain molecules of a SMILES set, and the peak memory of the run.

Both sides get the same molecules (the ring-free selection of
build3d_quality.py), with hydrogens added (ours by the 3d default, RDKit by
AddHs), each over the whole set in one run, best of --repeat runs each.

Ours: one run of `dravin 3d -j 1` over all molecules (SDF to a scratch file),
start-up, reading and writing included. A run over the first molecule alone
gives the fixed start-up cost, and the difference the cost per molecule.
RDKit, in this process: for every molecule MolFromSmiles, AddHs,
EmbedMolecule with ETKDGv3 (random seed 42) and MolToMolBlock; timed around
the embedding alone ("embedding") and around the whole loop from SMILES to
molfile text ("SMILES to SD"), the work our run does too (but without our
process start-up). Both wall-clock and CPU time (user + system, ours with the
worker) are given, and the ratios of RDKit's time over ours; on a loaded
machine the CPU ratio is the fair one. Peak memory is the largest resident
set of the front end and its worker as /usr/bin/time reports it, from one
more, untimed run.

Run from the project root with Debian's Python (it has RDKit):
  /usr/bin/python3 bench/build3d_speed.py [--dravin build/cli/dravin]
      [--smiles ../shared/datasets/smiles-dev.smi] [--repeat 3]
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time

from build3d_common import children_cpu, open_chain_records, write_smiles
from rdkit import Chem
from rdkit.Chem import AllChem


def time_ours(dravin, smi, scratch, repeat):
    """Best wall and CPU seconds and records written. The timed runs go
    without /usr/bin/time, whose own start-up would count as ours."""
    best_wall = best_cpu = None
    written = 0
    for _ in range(repeat):
        out = os.path.join(scratch, "out.sdf")
        cpu0 = children_cpu()
        start = time.perf_counter()
        run = subprocess.run([dravin, "3d", smi, "-o", out, "-j", "1", "-q"],
                             capture_output=True, text=True)
        wall = time.perf_counter() - start
        cpu = children_cpu() - cpu0
        if run.returncode not in (0, 1):
            sys.exit("dravin 3d failed: %s" % run.stderr.strip())
        with open(out) as f:
            written = sum(1 for line in f if line.startswith("$$$$"))
        best_wall = wall if best_wall is None else min(best_wall, wall)
        best_cpu = cpu if best_cpu is None else min(best_cpu, cpu)
    return best_wall, best_cpu, written


def peak_memory(dravin, smi, scratch):
    """Peak resident KiB of one untimed run under /usr/bin/time, or None."""
    if not os.path.exists("/usr/bin/time"):
        return None
    run = subprocess.run(["/usr/bin/time", "-f", "maxrss %M", dravin, "3d", smi, "-o",
                          os.path.join(scratch, "out.sdf"), "-j", "1", "-q"],
                         capture_output=True, text=True)
    for line in run.stderr.splitlines():
        if line.startswith("maxrss "):
            return int(line.split()[1])
    return None


def time_rdkit(records, repeat):
    """Best (wall, CPU) of the embedding alone and of SMILES to SD text, and
    the number embedded."""
    best = {}
    embedded = 0
    for _ in range(repeat):
        params = AllChem.ETKDGv3()
        params.randomSeed = 42
        embed_wall = embed_cpu = 0.0
        embedded = 0
        start, cpu0 = time.perf_counter(), time.process_time()
        for smiles, _ in records:
            mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
            t0, c0 = time.perf_counter(), time.process_time()
            status = AllChem.EmbedMolecule(mol, params)
            embed_wall += time.perf_counter() - t0
            embed_cpu += time.process_time() - c0
            if status == 0:
                embedded += 1
                Chem.MolToMolBlock(mol)
        whole = (time.perf_counter() - start, time.process_time() - cpu0)
        for key, value in (("embed", (embed_wall, embed_cpu)), ("whole", whole)):
            if key not in best:
                best[key] = value
            else:
                best[key] = (min(best[key][0], value[0]), min(best[key][1], value[1]))
    return best["embed"], best["whole"], embedded


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--dravin", default="build/cli/dravin")
    parser.add_argument("--smiles", default="../shared/datasets/smiles-dev.smi")
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()
    if not os.path.isfile(args.smiles):
        sys.exit("no SMILES set at %s" % args.smiles)
    records = open_chain_records(args.smiles)
    if not records:
        sys.exit("no ring-free molecules in %s" % args.smiles)
    with tempfile.TemporaryDirectory() as scratch:
        smi = os.path.join(scratch, "open_chain.smi")
        write_smiles(records, smi)
        first = os.path.join(scratch, "first.smi")
        write_smiles(records[:1], first)
        wall, cpu, written = time_ours(args.dravin, smi, scratch, args.repeat)
        one_wall, one_cpu, _ = time_ours(args.dravin, first, scratch, args.repeat)
        peak = peak_memory(args.dravin, smi, scratch)
    (embed_wall, embed_cpu), (whole_wall, whole_cpu), embedded = time_rdkit(records, args.repeat)
    ratio = lambda a, b: a / b if b > 0 else float("inf")
    n = len(records)
    per_molecule = (cpu - one_cpu) / max(n - 1, 1)
    print("molecules:                   %d open-chain, hydrogens added on both sides" % n)
    print("dravin 3d -j 1:              %.3f s wall, %.3f s CPU (%d written, best of %d)" %
          (wall, cpu, written, args.repeat))
    print("  start-up (first molecule): %.1f ms CPU; each further molecule %.3f ms CPU" %
          (1000 * one_cpu, 1000 * per_molecule))
    print("RDKit ETKDGv3 embedding:     %.3f s wall, %.3f s CPU (%d embedded, best of %d)" %
          (embed_wall, embed_cpu, embedded, args.repeat))
    print("RDKit SMILES to SD:          %.3f s wall, %.3f s CPU (parse, AddHs, embed, molfile)" %
          (whole_wall, whole_cpu))
    print("ratio RDKit / dravin:        %.1f wall, %.1f CPU (embedding alone)" %
          (ratio(embed_wall, wall), ratio(embed_cpu, cpu)))
    print("                             %.1f wall, %.1f CPU (SMILES to SD)" %
          (ratio(whole_wall, wall), ratio(whole_cpu, cpu)))
    print("  per molecule:              RDKit %.3f ms CPU embedding; ours %.3f ms CPU" %
          (1000 * embed_cpu / n, 1000 * per_molecule))
    if peak is not None:
        print("peak resident memory:        %.1f MiB (front end and worker)" % (peak / 1024.0))


if __name__ == "__main__":
    main()
