"""Converting libraries of millions of molecules on a Dask cluster.

    >>> from distributed import Client
    >>> import dravin.dask
    >>> client = Client("tcp://scheduler:8786")
    >>> summary = dravin.dask.convert(["s3://bucket/library.smi"], "s3://bucket/out",
    ...                               client=client)

The client reads each input once to find where its records begin and end
(SMILES lines, or SD records ended by "$$$$"), and cuts it into partitions of
``partition_size`` records (by default sized from the number of records and
of worker threads, at most 1000, and smaller towards the end of the run so
that the last wave of tasks is short): a partition is a fixed range of one file (its
first record, its count, and the bytes that hold them), so it always holds
the same records whichever worker runs it and however often.

Each partition is one Dask task. The worker reads the partition's bytes
(local paths or any ``fsspec`` URL the workers can read), and converts its
records in processes forked from the worker process on its first partition
and kept for the next ones: the library is loaded once per worker process
and its children share it, no partition pays for a fork, and a molecule that
crashes the library kills only its child, so it fails alone with the reason
"worker crashed (signal ...)" as in the ``dravin`` executable, while the Dask
worker goes on (the child is replaced). The kept children hold none of the
worker's sockets or files and end with the worker process. The records of
one partition go in input order to ``part-00000.sdf``, ``part-00001.sdf`` ...
in ``output_dir``, each written to a temporary name and renamed when
complete: a partition rerun after the loss of a worker writes the same file
again, so no record is lost or written twice.

The client merges the failures of every partition into ``errors.tsv``
(record, name, input, reason: the columns of ``dravin --errors``) and
writes ``summary.json`` (converted, failed, time of each partition) into
``output_dir``. Concatenating the part files in name order gives the output
of ``dravin 3d`` on the same inputs, record for record.

One partition runs at a time in a worker process (the library keeps
process-wide state); it is converted by as many forked children as the
worker has threads. Start workers with ``dask worker --nworkers N
--nthreads 1`` (one process per core) or with ``--nthreads N`` (one process,
N children per partition).
"""

import json
import os
import re
import resource
import sys
import time
import uuid

try:
    import fsspec
    from fsspec.core import url_to_fs
except ImportError:  # reported by convert and main, which need it
    fsspec = url_to_fs = None

from . import _command_line, _dravin, _setup_error

__all__ = ["convert", "scan", "plan", "run_partition", "local_cluster", "process_cpu", "Partition",
           "main"]

# The per-molecule time limit of the 3D command when none is given: the
# dravin executable's default, so both give the same failures.
_DEFAULT_TIMEOUT_3D = 60.0

# Commands whose output per record is SD text.
_SD_COMMANDS = ("3d", "2d")

_GZIP_MAGIC = b"\x1f\x8b"
_MOL2_HEADER = b"@<TRIPOS>MOLECULE"
_MISSING = ("dravin.dask needs Dask, Distributed and fsspec (Debian: python3-dask "
            "python3-distributed python3-fsspec)")
_BLOCK = 1 << 22
_SNIFF_BYTES = 1 << 20


class Partition:
    """A fixed range of records of one input: ``count`` records starting
    with record ``first_number`` (1-based over all inputs), held by bytes
    ``start`` to ``end`` (None: to the end) of the decompressed text of
    ``url``, whose first line is line ``first_line`` of the file."""

    __slots__ = ("index", "url", "label", "kind", "compression", "start", "end",
                 "first_line", "first_number", "count")

    def __init__(self, index, url, label, kind, compression, start, end, first_line,
                 first_number, count):
        self.index = index
        self.url = url
        self.label = label
        self.kind = kind
        self.compression = compression
        self.start = start
        self.end = end
        self.first_line = first_line
        self.first_number = first_number
        self.count = count

    def __getstate__(self):
        return {k: getattr(self, k) for k in self.__slots__}

    def __setstate__(self, state):
        for k, v in state.items():
            setattr(self, k, v)

    def __repr__(self):
        return (f"Partition({self.index}, {self.label!r}, records {self.first_number}.."
                f"{self.first_number + self.count - 1}, bytes {self.start}..{self.end})")


def _open(url, compression):
    return fsspec.open(url, "rb", compression=compression)


def _input_kind(url):
    """(kind, compression) of an input: gzip data by their magic bytes (the
    kind then from the name without ".gz"), MOL2 refused as the dravin
    executable refuses it."""
    with _open(url, None) as f:
        magic = f.read(2)
    compression = "gzip" if magic == _GZIP_MAGIC else None
    name = url
    if compression and name.lower().endswith(".gz"):
        name = name[:-3]
    with _open(url, compression) as f:
        head = f.read(_SNIFF_BYTES)
    if name.lower().endswith(".mol2") or head.startswith(_MOL2_HEADER):
        raise ValueError(_mol2_refusal(url))
    return _dravin.sniff_kind(name, head), compression


def _mol2_refusal(label):
    return (f"cannot read {label}: MOL2 input is not supported; convert it to SD or SMILES "
            "first (for example with Open Babel: obabel in.mol2 -O in.sdf)")


def _lines(f):
    """(line with its end, body without it) of a binary file, split at LF,
    CR or CR LF as the dravin executable splits them."""
    carry = b""
    while True:
        block = f.read(_BLOCK)
        if not block:
            break
        pieces = (carry + block).splitlines(keepends=True)
        # The last piece may continue in the next block (a CR may be the
        # first half of CR LF).
        carry = pieces.pop()
        if carry.endswith(b"\n"):
            pieces.append(carry)
            carry = b""
        for line in pieces:
            yield line, line.rstrip(b"\r\n")
    if carry:
        yield carry, carry.rstrip(b"\r\n")


def scan(inputs, partition_size, first_index=0):
    """The partitions of `inputs` (paths or fsspec URLs, in order), each of
    at most `partition_size` records of one input; record numbers run over
    all inputs. Reads each input once, from start to end."""
    if isinstance(inputs, (str, os.PathLike)):
        inputs = [inputs]
    partition_size = int(partition_size)
    if partition_size < 1:
        raise ValueError("partition_size must be at least 1")
    partitions = []
    number = 1
    for url in inputs:
        url = os.fspath(url)
        kind, compression = _input_kind(url)
        state = {"start": 0, "first_line": 1, "count": 0}

        def cut(end, next_line):
            if state["count"]:
                partitions.append(Partition(first_index + len(partitions), url, url, kind,
                                            compression, state["start"], end,
                                            state["first_line"], number - state["count"],
                                            state["count"]))
            state.update(start=end, first_line=next_line, count=0)

        position = 0
        line_number = 0
        in_record = False  # an SD record has begun (some line since the last "$$$$")
        has_content = False
        after_lf = True
        with _open(url, compression) as f:
            for line, body in _lines(f):
                line_number += 1
                position += len(line)
                if after_lf and body.startswith(_MOL2_HEADER):
                    raise ValueError(_mol2_refusal(url))
                after_lf = line.endswith(b"\n")
                complete = False
                if kind == "smiles":
                    text = body.strip()
                    complete = bool(text) and not text.startswith(b"#")
                else:
                    blank = not body.strip()
                    if body.startswith(b"$$$$"):
                        # A record of only "$$$$" after white space is an
                        # empty separator, not a record.
                        complete = has_content or body.strip() != b"$$$$"
                        in_record = has_content = False
                        if not complete:
                            continue
                    else:
                        in_record = True
                        has_content = has_content or not blank
                if complete:
                    number += 1
                    state["count"] += 1
                    if state["count"] == partition_size:
                        cut(position, line_number + 1)
            if kind == "molfile" and in_record and has_content:
                number += 1
                state["count"] += 1
        # The last partition of a file reaches to its end.
        cut(None, line_number + 1)
    return partitions


# Automatic partitions: the inputs are cut into units of _UNIT records, and
# units of one input are joined into partitions of up to _MAX_PARTITION
# records, about _WAVES partitions per worker slot; towards the end of the run
# partitions shrink so that each holds at most a 1/(2 x slots) share of what
# is left, so the last wave is short and no worker waits long for the
# others to finish.
_UNIT = 25
_MAX_PARTITION = 1000
_WAVES = 4


def plan(inputs, slots):
    """Partitions of `inputs` for a cluster of `slots` worker threads: sized
    from the number of records and slots (at most 1000 records), smaller
    towards the end so that the last wave is short. Reads each input once."""
    return _join_units(scan(inputs, _UNIT), slots)


def _join_units(units, slots):
    """Partitions of up to _MAX_PARTITION records made of consecutive
    `units` (of scan) of one input, as `plan` sizes them."""
    slots = max(1, int(slots))
    total = sum(u.count for u in units)
    size = min(_MAX_PARTITION, max(_UNIT, total // (slots * _WAVES)))
    partitions = []
    left = total
    group = []

    def close():
        if group:
            first, last = group[0], group[-1]
            partitions.append(Partition(len(partitions), first.url, first.label, first.kind,
                                        first.compression, first.start, last.end,
                                        first.first_line, first.first_number,
                                        sum(u.count for u in group)))
            group.clear()

    target = 0
    for unit in units:
        # A unit continues the group only where the group's last one ended
        # (a file's last unit reaches to its end, None).
        if group and (group[-1].end is None or unit.start != group[-1].end):
            close()
        if not group:
            target = min(size, max(_UNIT, -(-left // (2 * slots))))
        group.append(unit)
        left -= unit.count
        if sum(u.count for u in group) >= target:
            close()
    close()
    return partitions


def _part_name(index, partitions):
    width = max(5, len(str(max(partitions - 1, 0))))
    return f"part-{index:0{width}d}.sdf"


_PART_RE = re.compile(r"part-\d{5,}\.sdf(\.tmp-[0-9a-f]+)?$")


def _write_atomic(fs, path, data):
    """Writes `data` to `path` so that readers see the whole file or none:
    a temporary file in the same folder, then a rename (which replaces the
    file of an earlier attempt of the same partition)."""
    temporary = f"{path}.tmp-{uuid.uuid4().hex}"
    if "file" in _protocols(fs):
        with open(temporary, "wb") as f:
            f.write(data)
            f.flush()
            os.fsync(f.fileno())
        os.replace(temporary, path)
        return
    with fs.open(temporary, "wb") as f:
        f.write(data)
    fs.mv(temporary, path)


def _protocols(fs):
    protocol = fs.protocol
    return (protocol,) if isinstance(protocol, str) else tuple(protocol)


def _worker_jobs():
    """Children per partition: the threads of this Dask worker (partitions
    of one worker process run one at a time, see the module's text)."""
    try:
        from distributed import get_worker

        return max(1, int(get_worker().state.nthreads))
    except Exception:
        try:
            from distributed import get_worker

            return max(1, int(get_worker().nthreads))
        except Exception:
            return 1


def _pool_cpu():
    """{process id: CPU seconds (user + system)} of the worker processes this
    process keeps for converting (they are collected, and so counted by
    getrusage, only when they end)."""
    tick = os.sysconf("SC_CLK_TCK")
    times = {}
    for pid in _dravin.pool_pids():
        try:
            with open(f"/proc/{pid}/stat", "rb") as f:
                fields = f.read().rsplit(b")", 1)[1].split()
        except OSError:
            continue
        times[pid] = (int(fields[11]) + int(fields[12])) / tick
    return times


def process_cpu():
    """CPU seconds (user + system) used so far by this process, its collected
    children and the worker processes it keeps for converting."""
    own = resource.getrusage(resource.RUSAGE_SELF)
    children = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (own.ru_utime + own.ru_stime + children.ru_utime + children.ru_stime +
            sum(_pool_cpu().values()))


def _run_partition(partition, output_dir, partitions, args, timeout_ms, jobs):
    """Converts one partition on a worker and writes its part file; returns
    its counts, its failures and its times."""
    wall = time.perf_counter()
    # A worker process replaced during the partition is counted by getrusage
    # for its whole life, less what it had used before (counted here).
    cpu = -process_cpu()
    with _open(partition.url, partition.compression) as f:
        f.seek(partition.start)
        data = f.read() if partition.end is None else f.read(partition.end - partition.start)
    count, output, failures = _dravin.run_slice(args, data, partition.kind, partition.label,
                                                partition.first_line, partition.first_number,
                                                jobs or _worker_jobs(), timeout_ms)
    del data
    if count != partition.count:
        raise RuntimeError(
            f"{partition.label} changed since it was read: records {partition.first_number}.."
            f"{partition.first_number + partition.count - 1} now hold {count} records")
    fs, folder = url_to_fs(os.fspath(output_dir))
    _write_atomic(fs, folder.rstrip("/") + "/" + _part_name(partition.index, partitions), output)
    cpu += process_cpu()
    try:
        from distributed import get_worker

        worker = get_worker().address
    except Exception:
        worker = ""
    return {
        "index": partition.index,
        "input": partition.label,
        "first_record": partition.first_number,
        "count": partition.count,
        "converted": partition.count - len(failures),
        "failed": len(failures),
        "failures": failures,
        "seconds": time.perf_counter() - wall,
        "cpu_seconds": cpu,
        "worker": worker,
    }


def run_partition(partition, output_dir, partitions, command="3d", timeout=None, jobs=1,
                  **options):
    """Converts one `partition` (of `scan`) in this process and its forked
    children and writes its part file into `output_dir`; `partitions` is the
    number of partitions of the run (it sets the width of the part files'
    numbers). Returns the partition's counts, failures (record, name, input,
    reason; bytes) and times. What ``convert`` runs on each Dask worker, for
    other engines that run Python per partition (Spark's ``mapPartitions``).
    """
    if command not in _SD_COMMANDS:
        raise ValueError(f"command must be one of {', '.join(_SD_COMMANDS)}, not {command!r}")
    args = _command_line(command, "sdf", options)
    if timeout is None:
        timeout = _DEFAULT_TIMEOUT_3D if command == "3d" else 0
    timeout_ms = max(1, int(round(float(timeout) * 1000))) if timeout else 0
    return _run_partition(partition, output_dir, partitions, args, timeout_ms, jobs)


# Dask settings of the local cluster: the workers' statistical profiler off
# (it samples every thread 100 times a second, which costs CPU beside the
# library's and tells nothing about it), and the event loop's health tick,
# the nannies' memory watch and the system monitor at a slower pace than
# Dask's 20 ms, 100 ms and 500 ms: between them they cost an idle cluster of
# two workers about 7 % of a core, a third of that at these intervals, and
# a conversion needs none of them finer.
_LOCAL_CLUSTER_CONFIG = {
    "distributed.worker.profile.enabled": False,
    "distributed.admin.tick.interval": "1s",
    "distributed.worker.memory.monitor-interval": "1s",
    "distributed.admin.system-monitor.interval": "2s",
}


def local_cluster(workers=None):
    """A ``distributed.LocalCluster`` of `workers` worker processes (default:
    one per core this process may use) with one thread each, as
    ``convert`` and ``dravin 3d --dask local`` start it, with the Dask
    settings of ``_LOCAL_CLUSTER_CONFIG`` (for workers started with ``dask
    worker``, set them in the environment:
    DASK_DISTRIBUTED__WORKER__PROFILE__ENABLED=False,
    DASK_DISTRIBUTED__ADMIN__TICK__INTERVAL=1s,
    DASK_DISTRIBUTED__WORKER__MEMORY__MONITOR_INTERVAL=1s,
    DASK_DISTRIBUTED__ADMIN__SYSTEM_MONITOR__INTERVAL=2s)."""
    import dask
    from distributed import LocalCluster

    workers = workers or len(os.sched_getaffinity(0)) or 1
    with dask.config.set(_LOCAL_CLUSTER_CONFIG):
        return LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                            dashboard_address=None)


def _tsv_field(text):
    """`text` (bytes) made safe for one TSV field."""
    return re.sub(rb"[\t\r\n]", b" ", text)


def _check_options(args):
    """Sets the command up in this process, so that a wrong option is
    reported here before any task is sent."""
    try:
        _dravin.run(args, "smiles", "C", "")
    except _dravin.SetupError as exc:
        raise _setup_error(exc) from None


def _remove_stale_parts(fs, folder):
    """Part files of an earlier run into the same folder (which may have
    had more partitions) and temporary files of interrupted attempts."""
    try:
        names = fs.ls(folder, detail=False)
    except FileNotFoundError:
        return
    for name in names:
        if _PART_RE.match(name.rstrip("/").rsplit("/", 1)[-1]):
            fs.rm(name)


def convert(inputs, output_dir, command="3d", client=None, partition_size=None, timeout=None,
            jobs=None, errors=None, progress=None, **options):
    """Converts the molecules of `inputs` (SMILES or SD files: local paths
    or fsspec URLs the workers can read) with the Dask cluster of `client`
    and writes ``part-00000.sdf`` ... (records in input order),
    ``errors.tsv`` and ``summary.json`` into `output_dir` (a folder path or
    URL the workers can write; created when missing).

    ``command``: "3d" (default) or "2d". ``client``: a ``distributed.Client``;
    None uses the current default client, or starts a local cluster with one
    worker process per core for this call. ``partition_size``: records per
    task (default None: sized by ``plan`` from the records and the cluster's
    threads, at most 1000, smaller towards the end). ``timeout``: seconds per molecule (3D: 60 like the dravin
    executable; 0 none). ``jobs``: forked children per partition (default:
    the worker's thread count). ``errors``: a further local path for the
    failures TSV. ``progress``: a callable ``progress(done, total)`` called
    with records done after each partition. Other keyword options as for
    ``dravin.embed`` (``hydrogens``, ``precision``, ``conformers``).

    Returns the summary: ``inputs`` (records read), ``converted``,
    ``failed``, ``seconds``, ``partitions`` (per partition: file, input,
    first_record, count, converted, failed, seconds, cpu_seconds, worker).
    Raises when a partition cannot be read or written (after the task's
    retries) or the inputs cannot be read.
    """
    if fsspec is None:
        raise ImportError(_MISSING)
    args = options.pop("_args", None)
    if command not in _SD_COMMANDS:
        raise ValueError(f"command must be one of {', '.join(_SD_COMMANDS)}, not {command!r}")
    if args is None:
        args = _command_line(command, "sdf", options)
    _check_options(args)
    if timeout is None:
        timeout = _DEFAULT_TIMEOUT_3D if command == "3d" else 0
    timeout_ms = max(1, int(round(float(timeout) * 1000))) if timeout else 0

    started = time.perf_counter()
    # Inputs are read before any cluster starts: an unreadable one is
    # reported at once.
    units = scan(inputs, _UNIT if partition_size is None else partition_size)
    own_cluster = None
    if client is None:
        from distributed import Client, default_client

        try:
            client = default_client()
        except ValueError:
            own_cluster = local_cluster()
            client = Client(own_cluster)
    try:
        partitions = units
        if partition_size is None:
            partitions = _join_units(units, sum(client.nthreads().values()))
        total = sum(p.count for p in partitions)
        fs, folder = url_to_fs(os.fspath(output_dir))
        fs.makedirs(folder, exist_ok=True)
        _remove_stale_parts(fs, folder)
        output_url = os.fspath(output_dir)
        results = _run_on_cluster(client, partitions, output_url, args, timeout_ms, jobs,
                                  progress, total)
    finally:
        if own_cluster is not None:
            client.close()
            own_cluster.close()
    # Temporary files of attempts lost with their worker.
    for name in fs.ls(folder, detail=False):
        if re.search(r"\.sdf\.tmp-[0-9a-f]+$", name):
            fs.rm(name)

    failures = sorted(row for r in results for row in r["failures"])
    converted = sum(r["converted"] for r in results)
    failed = sum(r["failed"] for r in results)
    if converted + failed != total or len(failures) != failed:
        raise RuntimeError(f"partition results do not add up: {converted} converted + "
                           f"{failed} failed for {total} records")
    # The columns and bytes of `dravin --errors`.
    table = b"record\tname\tinput\treason\n" + b"".join(
        b"%d\t%s\t%s\t%s\n" % (number, _tsv_field(name), _tsv_field(source), _tsv_field(reason))
        for number, name, source, reason in failures)
    with fs.open(folder.rstrip("/") + "/errors.tsv", "wb") as f:
        f.write(table)
    if errors:
        with open(errors, "wb") as f:
            f.write(table)
    summary = {
        "command": command,
        "inputs": total,
        "converted": converted,
        "failed": failed,
        "seconds": time.perf_counter() - started,
        "partitions": [
            {"file": _part_name(r["index"], len(partitions)),
             **{k: r[k] for k in ("input", "first_record", "count", "converted", "failed",
                                  "seconds", "cpu_seconds", "worker")}}
            for r in results
        ],
    }
    with fs.open(folder.rstrip("/") + "/summary.json", "w") as f:
        json.dump(summary, f, indent=1)
        f.write("\n")
    return summary


def _run_on_cluster(client, partitions, output_url, args, timeout_ms, jobs, progress, total):
    """Runs every partition as one task; the results by partition index."""
    from distributed import as_completed

    run = uuid.uuid4().hex[:12]
    futures = [
        client.submit(_run_partition, p, output_url, len(partitions), args, timeout_ms, jobs,
                      key=f"dravin-partition-{run}-{p.index}", pure=False, retries=2)
        for p in partitions
    ]
    results = [None] * len(partitions)
    done = 0
    try:
        for future, result in as_completed(futures, with_results=True):
            results[result["index"]] = result
            done += result["count"]
            if progress is not None:
                progress(done, total)
    except BaseException:
        client.cancel(futures)
        raise
    return results


def _summary_line(command, summary, workers):
    seconds = summary["seconds"]
    rate = summary["inputs"] / seconds if seconds > 0 else 0.0
    return (f"dravin {command}: {summary['converted']} converted, {summary['failed']} failed, "
            f"{seconds:.2f} s, {rate:.1f} molecules/s ({len(summary['partitions'])} partitions, "
            f"{workers} Dask workers)")


def main(argv=None):
    """The Dask form of the dravin executable (``dravin 3d --dask ADDRESS``
    hands over to it): --scheduler ADDRESS|local, --command, --output
    FOLDER, --errors FILE, --timeout-ms MS, --partition-size N (default:
    sized by plan), --workers N
    (local cluster), --quiet, --arg=TEXT (each a command-line word of the
    command's own options), then -- and the inputs. Exit status as the
    executable's: 0 all converted, 1 some failed, 2 usage or run error."""
    import argparse

    parser = argparse.ArgumentParser(prog="dravin --dask")
    parser.add_argument("--scheduler", required=True)
    parser.add_argument("--command", default="3d")
    parser.add_argument("--output", required=True)
    parser.add_argument("--errors")
    parser.add_argument("--timeout-ms", type=int)
    parser.add_argument("--partition-size", type=int)
    parser.add_argument("--workers", type=int)
    parser.add_argument("--quiet", action="store_true")
    parser.add_argument("--arg", action="append", default=[])
    parser.add_argument("inputs", nargs="+")
    ns = parser.parse_args(argv)
    try:
        from distributed import Client
    except ImportError:
        Client = None
    if Client is None or fsspec is None:
        sys.stderr.write(f"dravin: {_MISSING}\n")
        return 2
    cluster = None
    try:
        if ns.scheduler == "local":
            cluster = local_cluster(ns.workers)
            client = Client(cluster)
        else:
            client = Client(ns.scheduler, timeout=30)
        try:
            timeout = None if ns.timeout_ms is None else ns.timeout_ms / 1000.0
            args = [ns.command, "--format", "sdf", *ns.arg]
            summary = convert(ns.inputs, ns.output, command=ns.command, client=client,
                              partition_size=ns.partition_size, timeout=timeout,
                              errors=ns.errors, _args=args)
            workers = len(client.scheduler_info().get("workers", {}))
        finally:
            client.close()
    except (OSError, ValueError, TypeError, RuntimeError) as exc:
        sys.stderr.write(f"dravin: {exc}\n")
        return 2
    finally:
        if cluster is not None:
            cluster.close()
    if not ns.quiet:
        sys.stderr.write(_summary_line(ns.command, summary, workers) + "\n")
    return 1 if summary["failed"] else 0


if __name__ == "__main__":
    from dravin import dask as _module

    sys.exit(_module.main())
