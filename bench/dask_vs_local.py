#!/usr/bin/python3
"""`dravin 3d -j 2` on one machine beside dravin.dask on a local Dask cluster
of two worker processes (one thread each, as dravin.dask.local_cluster
starts them: statistical profiler off, Dask's housekeeping at a slower pace), on the same molecules: molecules
per second for both and the overhead ratio of the cluster (its wall time over
the local runner's; the target is within 15 %).

The cluster is started once before the timed runs (its start is reported
apart); each round runs both sides, alternating which goes first, so a drift
of the machine's load falls on both alike. CPU time counts user + system of
every process taking part: for the local runner the executable and its
workers; for the cluster this process (client, scheduler and the nannies) and each
Dask worker process with the worker processes it keeps for converting
(dravin.dask.process_cpu). The load average is printed with
each run (the machine may be shared). The outputs of both sides are compared
record for record.

Run from the project root after `make python`:
  /usr/bin/python3 bench/dask_vs_local.py [--dravin build/cli/dravin]
      [--smiles ../shared/datasets/smiles-speed.smi] [--limit 10000]
      [--rounds 3] [--partition-size N]
"""

import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
STAGED = os.path.abspath(os.path.join(HERE, "..", "build", "python"))
if os.path.isdir(os.path.join(STAGED, "dravin")):
    sys.path.insert(0, STAGED)
    # The cluster's worker processes import the package too.
    os.environ["PYTHONPATH"] = STAGED + os.pathsep + os.environ.get("PYTHONPATH", "")

import dravin.dask  # noqa: E402
from distributed import Client  # noqa: E402


def own_cpu():
    own = resource.getrusage(resource.RUSAGE_SELF)
    return own.ru_utime + own.ru_stime


def children_cpu():
    children = resource.getrusage(resource.RUSAGE_CHILDREN)
    return children.ru_utime + children.ru_stime


def load():
    return "load %.2f %.2f %.2f" % os.getloadavg()


def run_local(dravin_cli, smiles, folder):
    out = os.path.join(folder, "local.sdf")
    cpu = children_cpu()
    start = time.perf_counter()
    done = subprocess.run([dravin_cli, "3d", "-q", "-j", "2", smiles, "-o", out,
                           "--errors", os.path.join(folder, "local.tsv")])
    wall = time.perf_counter() - start
    if done.returncode not in (0, 1):
        sys.exit(f"dravin failed with status {done.returncode}")
    return wall, children_cpu() - cpu, out


def run_dask(client, smiles, folder, partition_size):
    out = os.path.join(folder, "dask")
    before = client.run(dravin.dask.process_cpu)
    cpu = own_cpu()
    start = time.perf_counter()
    summary = dravin.dask.convert([smiles], out, client=client, partition_size=partition_size)
    wall = time.perf_counter() - start
    after = client.run(dravin.dask.process_cpu)
    client_cpu = own_cpu() - cpu
    workers_cpu = sum(after[w] - before.get(w, 0.0) for w in after)
    return wall, client_cpu + workers_cpu, client_cpu, out, summary


def joined_parts(folder):
    names = sorted(n for n in os.listdir(folder) if n.startswith("part-"))
    chunks = []
    for name in names:
        with open(os.path.join(folder, name), "rb") as f:
            chunks.append(f.read())
    return b"".join(chunks)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--dravin", default=os.path.join(HERE, "..", "build", "cli", "dravin"))
    parser.add_argument("--smiles",
                        default=os.path.join(HERE, "..", "..", "shared", "datasets",
                                             "smiles-speed.smi"))
    parser.add_argument("--limit", type=int, default=10000)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--partition-size", type=int,
                        help="records per task (default: sized by dravin.dask.plan)")
    ns = parser.parse_args()

    folder = tempfile.mkdtemp(prefix="dravin-dask-bench-")
    try:
        smiles = os.path.join(folder, "input.smi")
        with open(ns.smiles, "rb") as f, open(smiles, "wb") as out:
            for k, line in enumerate(f):
                if k >= ns.limit:
                    break
                out.write(line)
        start = time.perf_counter()
        if ns.partition_size:
            parts = dravin.dask.scan([smiles], ns.partition_size)
        else:
            parts = dravin.dask.plan([smiles], 2)
        count = sum(p.count for p in parts)
        scan_seconds = time.perf_counter() - start
        size = os.path.getsize(smiles)
        print(f"{count} molecules of {ns.smiles}; {len(parts)} partitions of "
              f"{', '.join(str(p.count) for p in parts)}; {load()}")
        print(f"client scan of record boundaries: {scan_seconds:.3f} s for {size / 1e6:.2f} MB "
              f"({count / scan_seconds:.0f} records/s, {size / 1e6 / scan_seconds:.1f} MB/s)")

        start = time.perf_counter()
        cluster = dravin.dask.local_cluster(2)
        client = Client(cluster)
        client.wait_for_workers(2)
        # Each worker loads the library once; the first call pays for it.
        client.run(lambda: __import__("dravin")._dravin.run(["3d", "--format", "sdf"],
                                                              "smiles", "C", ""))
        print(f"cluster start (2 workers, library loaded): {time.perf_counter() - start:.2f} s")

        local_walls, dask_walls, local_cpus, dask_cpus = [], [], [], []
        try:
            for r in range(ns.rounds):
                order = ("local", "dask") if r % 2 == 0 else ("dask", "local")
                for side in order:
                    if side == "local":
                        wall, cpu, out = run_local(ns.dravin, smiles, folder)
                        local_walls.append(wall)
                        local_cpus.append(cpu)
                        print(f"round {r + 1} dravin 3d -j 2: {wall:.2f} s wall, {cpu:.2f} s CPU, "
                              f"{count / wall:.1f} molecules/s; {load()}")
                    else:
                        wall, cpu, client_cpu, dask_out, summary = run_dask(
                            client, smiles, folder, ns.partition_size)
                        dask_walls.append(wall)
                        dask_cpus.append(cpu)
                        times = [p["seconds"] for p in summary["partitions"]]
                        print(f"round {r + 1} dask (2 workers): {wall:.2f} s wall, {cpu:.2f} s "
                              f"CPU ({client_cpu:.2f} s client, scheduler and nannies), "
                              f"{count / wall:.1f} molecules/s; {len(times)} partitions "
                              f"{min(times):.2f}-{max(times):.2f} s; {load()}")
                with open(os.path.join(folder, "local.sdf"), "rb") as f:
                    same = f.read() == joined_parts(dask_out)
                print(f"round {r + 1} outputs identical: {same}")
        finally:
            client.close()
            cluster.close()

        out_size = os.path.getsize(os.path.join(folder, "local.sdf"))
        print(f"output: {out_size / 1e6:.2f} MB of SD, {out_size / count / 1e3:.2f} kB per molecule")
        local_wall, dask_wall = statistics.median(local_walls), statistics.median(dask_walls)
        local_cpu, dask_cpu = statistics.median(local_cpus), statistics.median(dask_cpus)
        ratios = [d / l for d, l in zip(dask_walls, local_walls)]
        print(f"median dravin 3d -j 2: {count / local_wall:.1f} molecules/s "
              f"({local_wall:.2f} s wall, {local_cpu:.2f} s CPU)")
        print(f"median dask 2 workers: {count / dask_wall:.1f} molecules/s "
              f"({dask_wall:.2f} s wall, {dask_cpu:.2f} s CPU)")
        print(f"overhead ratio dask/local: wall {dask_wall / local_wall:.3f} "
              f"(rounds: {', '.join(f'{x:.3f}' for x in ratios)}), "
              f"CPU {dask_cpu / local_cpu:.3f}")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
