#!/usr/bin/python3
"""dravin.embed_many beside RDKit's ETKDGv3 from Python, on the same molecules
in one run: 3D coordinates with every hydrogen for each SMILES of a set,
returned as RDKit Mols on both sides.

Ours: dravin.embed_many(mols, jobs=N) over RDKit Mols read from the SMILES
(so both sides start from the same Mol and end with a Mol; the conversion to
and from molfiles counts as ours). RDKit: AddHs and EmbedMolecule with
ETKDGv3 (random seed 42) for each Mol, in a multiprocessing pool of the same
N processes. Wall-clock and CPU time (this process and its children, user +
system) are given for both, and RDKit's time over ours; on a loaded machine
the CPU ratio is the fairer one. Failures are counted on both sides.

Run from the project root after `make python` (or `make install-python`):
  /usr/bin/python3 bench/python_embed_many.py [--smiles ../shared/datasets/crystal-dev.smi]
      [--jobs 2] [--limit N]
"""

import argparse
import multiprocessing
import os
import resource
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
STAGED = os.path.join(HERE, "..", "build", "python")
if os.path.isdir(os.path.join(STAGED, "dravin")):
    sys.path.insert(0, STAGED)

import dravin  # noqa: E402
from rdkit import Chem, RDLogger  # noqa: E402
from rdkit.Chem import AllChem  # noqa: E402

RDLogger.DisableLog("rdApp.*")


def cpu_seconds():
    own = resource.getrusage(resource.RUSAGE_SELF)
    children = resource.getrusage(resource.RUSAGE_CHILDREN)
    return own.ru_utime + own.ru_stime + children.ru_utime + children.ru_stime


def etkdg(smiles):
    """3D Mol by ETKDGv3, None when RDKit fails."""
    mol = Chem.MolFromSmiles(smiles)
    if mol is None:
        return None
    mol = Chem.AddHs(mol)
    params = AllChem.ETKDGv3()
    params.randomSeed = 42
    if AllChem.EmbedMolecule(mol, params) != 0:
        return None
    return mol


def read_smiles(path, limit):
    rows = []
    with open(path) as f:
        for line in f:
            parts = line.split()
            if parts and not parts[0].startswith("#"):
                rows.append((parts[0], parts[1] if len(parts) > 1 else ""))
    return rows[:limit] if limit else rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--smiles", default=os.path.join(HERE, "..", "..", "shared", "datasets",
                                                         "crystal-dev.smi"))
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--limit", type=int, default=0, help="first N molecules only")
    args = parser.parse_args()
    if not os.path.isfile(args.smiles):
        sys.exit(f"no data set at {args.smiles} (the shared data sets are missing)")

    rows = read_smiles(args.smiles, args.limit)
    mols = []
    for smiles, name in rows:
        mol = Chem.MolFromSmiles(smiles)
        if mol is not None:
            mol.SetProp("_Name", name)
            mols.append((smiles, mol))

    cpu0, start = cpu_seconds(), time.perf_counter()
    ours = list(dravin.embed_many([m for _, m in mols], jobs=args.jobs))
    our_wall, our_cpu = time.perf_counter() - start, cpu_seconds() - cpu0
    our_failed = sum(1 for r in ours if isinstance(r, dravin.Failure))

    cpu0, start = cpu_seconds(), time.perf_counter()
    with multiprocessing.Pool(args.jobs) as pool:
        theirs = pool.map(etkdg, [s for s, _ in mols], chunksize=8)
    rd_wall, rd_cpu = time.perf_counter() - start, cpu_seconds() - cpu0
    rd_failed = sum(1 for r in theirs if r is None)

    print(f"molecules: {len(mols)} from {args.smiles}, jobs {args.jobs}")
    print(f"dravin.embed_many : wall {our_wall:8.2f} s  cpu {our_cpu:8.2f} s  failed {our_failed}")
    print(f"RDKit ETKDGv3     : wall {rd_wall:8.2f} s  cpu {rd_cpu:8.2f} s  failed {rd_failed}")
    print(f"ratio RDKit/dravin: wall {rd_wall / our_wall:.2f}  cpu {rd_cpu / our_cpu:.2f}")


if __name__ == "__main__":
    main()
