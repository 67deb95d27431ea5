"""Converting on a Dask cluster: partitions read the same records as the
dravin executable reads from the whole file; a real cluster (a scheduler and
two worker processes on the loopback address, started and ended here) gives
the executable's output record for record, keeps every record exactly once
when a worker process is killed in the middle of the run, and lets a
molecule that crashes the library fail alone."""
import gzip
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

import pytest

try:
    import distributed
    import fsspec  # noqa: F401
except ImportError as exc:
    pytest.skip(f"Dask cluster tests need python3-dask, python3-distributed and python3-fsspec "
                f"(Debian packages; {exc})", allow_module_level=True)

import dravin
import dravin.dask

ROOT = Path(__file__).resolve().parents[2]
DEV_SET = ROOT.parent / "shared" / "datasets" / "smiles-dev.smi"
CLI = os.environ.get("DRAVIN_CLI")
# The name the fault hook of the worker processes crashes the library on.
CRASH_NAME = "dask-crash-probe"

needs_cli = pytest.mark.skipif(not CLI or not os.path.isfile(CLI),
                               reason="the dravin executable is unknown (DRAVIN_CLI unset)")


def run_cli(args, env=None):
    return subprocess.run([CLI, *args], capture_output=True, env=env, timeout=900)


def records(data):
    """SD text (bytes) split into records."""
    return [r + b"$$$$\n" for r in data.split(b"$$$$\n") if r.strip()]


def parts_of(folder):
    names = sorted(n for n in os.listdir(folder) if n.startswith("part-"))
    assert all(n.endswith(".sdf") for n in names), names
    return names, b"".join(Path(folder, n).read_bytes() for n in names)


def assert_same_records(got, want):
    got_records, want_records = records(got), records(want)
    assert len(got_records) == len(want_records)
    for k, (g, w) in enumerate(zip(got_records, want_records)):
        assert g == w, f"record {k + 1} differs"
    assert got == want


# ---------------------------------------------------------------------------
# Partitions against the executable's reading of whole files, in this process.

SMILES_TEXT = (b"# a library\r\nCCO ethanol\n\nc1ccccc1 benzene\rC((C broken\r\n  \n"
               b"CC(=O)O  acetic acid \n#CC comment\nN#N nitrogen\nC[C@H](N)C(=O)O")
SD_RECORD = (b"{name}\n  dravin\n\n  2  1  0  0  0  0  0  0  0  0999 V2000\n"
             b"    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
             b"    1.5000    0.0000    0.0000 O   0  0  0  0  0  0  0  0  0  0  0  0\n"
             b"  1  2  1  0\nM  END\n")
SD_TEXT = (SD_RECORD.replace(b"{name}", b"methanol") + b"$$$$\n" + b"  \r\n$$$$\r\n"
           + SD_RECORD.replace(b"{name}", b"second").replace(b"\n", b"\r\n") + b"$$$$\n"
           + b"\n" + SD_RECORD.replace(b"{name}", b"after blank") + b"$$$$\n"
           + b"garbage\n$$$$\n"
           + SD_RECORD.replace(b"{name}", b"last, no end"))


def convert_here(inputs, folder, partition_size, command="2d"):
    """The partitions of `inputs` converted in this process one by one, as
    the workers convert them; (part files joined, errors TSV bytes)."""
    args = dravin._command_line(command, "sdf", {})
    parts = dravin.dask.scan(inputs, partition_size)
    fs = fsspec.filesystem("file")
    fs.makedirs(folder, exist_ok=True)
    failures = []
    for p in parts:
        result = dravin.dask._run_partition(p, folder, len(parts), args, 0, 1)
        assert (result["count"], result["converted"] + result["failed"]) == (p.count, p.count)
        failures += result["failures"]
    table = b"record\tname\tinput\treason\n" + b"".join(
        b"%d\t%s\t%s\t%s\n" % row for row in sorted(failures))
    return parts_of(folder)[1], table, parts


@needs_cli
@pytest.mark.parametrize("kind", ["smi", "sdf", "smi.gz", "sdf.gz"])
def test_partitions_hold_the_records_the_executable_reads(tmp_path, kind):
    # Mixed line ends (LF, CR, CR LF), blank and comment lines, empty SD
    # separators, a last record without its end: every partition size gives
    # the executable's records, numbers, sources and outputs.
    text = SMILES_TEXT if kind.startswith("smi") else SD_TEXT
    path = tmp_path / f"input.{kind}"
    path.write_bytes(gzip.compress(text) if kind.endswith(".gz") else text)
    second = tmp_path / "second.smi"
    second.write_bytes(b"CC ethane\nC1CC1 cyclopropane\n")
    inputs = [str(path), str(second)]
    want = run_cli(["2d", "-q", "-j", "1", *inputs, "-o", str(tmp_path / "want.sdf"),
                    "--errors", str(tmp_path / "want.tsv")])
    assert want.returncode in (0, 1), want.stderr
    want_sdf = (tmp_path / "want.sdf").read_bytes()
    want_errors = (tmp_path / "want.tsv").read_bytes()
    total = len(records(want_sdf)) + want_errors.count(b"\n") - 1
    for size in (1, 2, 3, 100):
        got_sdf, got_errors, parts = convert_here(inputs, tmp_path / f"out{size}", size)
        assert sum(p.count for p in parts) == total
        assert all(p.count <= size for p in parts)
        assert got_sdf == want_sdf, f"partition size {size}"
        assert got_errors == want_errors, f"partition size {size}"


@pytest.mark.parametrize("slots", [1, 2, 16])
def test_planned_partitions_cover_the_inputs_and_shrink_towards_the_end(tmp_path, slots):
    # The development set twice and a small file between: partitions hold
    # the bytes and records a fixed cut gives, never span two inputs, are at
    # most 1000 records, and the last ones are short.
    small = tmp_path / "small.smi"
    small.write_bytes(SMILES_TEXT)
    inputs = [str(DEV_SET), str(small), str(DEV_SET)]
    parts = dravin.dask.plan(inputs, slots)
    singles = dravin.dask.scan(inputs, 1)
    assert [p.index for p in parts] == list(range(len(parts)))
    assert sum(p.count for p in parts) == len(singles)
    assert max(p.count for p in parts) <= 1000
    k = 0
    for p in parts:
        mine = singles[k:k + p.count]
        k += p.count
        assert {s.url for s in mine} == {p.url}
        assert (p.start, p.first_line, p.first_number) == (
            mine[0].start, mine[0].first_line, mine[0].first_number)
        # A file's last partition reaches to its end.
        last_of_file = k == len(singles) or singles[k].start == 0
        assert p.end == (None if last_of_file else mine[-1].end)
    total = len(singles)
    left = total
    for p in parts:
        # Each partition holds at most a 1/(2 slots) share of what was left,
        # rounded up to whole units of 25 records.
        assert p.count < max(25, -(-left // (2 * slots))) + 25, p
        left -= p.count
    assert parts[-1].count <= max(25, total // (8 * slots))


def test_urls_as_input_and_output_folder(tmp_path):
    # fsspec URLs for the input and for the output folder of the parts.
    path = tmp_path / "input.smi"
    path.write_bytes(SMILES_TEXT)
    url = "file://" + str(path)
    out = tmp_path / "out"
    first, _, parts = convert_here([url], out, 1)
    assert len(parts) == 6
    memory = "memory://dravin-test-out"
    for p in dravin.dask.scan([url], 4):
        dravin.dask.run_partition(p, memory, 2, command="2d")
    fs = fsspec.filesystem("memory")
    names = sorted(n.rsplit("/", 1)[-1] for n in fs.ls("/dravin-test-out", detail=False))
    assert names == ["part-00000.sdf", "part-00001.sdf"]
    joined = b"".join(fs.cat(f"/dravin-test-out/{n}") for n in names)
    assert joined == first
    fs.rm("/dravin-test-out", recursive=True)


def test_unreadable_inputs_are_refused_before_any_task(tmp_path):
    mol2 = tmp_path / "ligand.mol2"
    mol2.write_text("@<TRIPOS>MOLECULE\nx\n")
    with pytest.raises(ValueError, match="MOL2 input is not supported"):
        dravin.dask.scan([str(mol2)], 10)
    with pytest.raises(FileNotFoundError):
        dravin.dask.scan([str(tmp_path / "missing.smi")], 10)
    with pytest.raises(ValueError, match="partition_size"):
        dravin.dask.scan([str(mol2)], 0)
    with pytest.raises(ValueError, match="command"):
        dravin.dask.convert([str(mol2)], str(tmp_path / "o"), command="surface")
    with pytest.raises(TypeError, match="unknown option"):
        dravin.dask.convert([str(mol2)], str(tmp_path / "o"), colour="red")


# ---------------------------------------------------------------------------
# The worker processes a Dask worker keeps from one partition to the next,
# here kept by this process.


def process_state(pid):
    """The state letter of process `pid` ("Z": ended, not yet collected), or
    None when there is no such process."""
    try:
        with open(f"/proc/{pid}/stat", "rb") as f:
            fields = f.read().rsplit(b")", 1)[1].split()
    except OSError:
        return None
    return fields[0].decode()


def parent_of(pid):
    with open(f"/proc/{pid}/stat", "rb") as f:
        return int(f.read().rsplit(b")", 1)[1].split()[1])


# The kept workers of a Dask worker (a lambda: the extension's functions do
# not pickle).
KEPT_PIDS = lambda: __import__("dravin")._dravin.pool_pids()  # noqa: E731


def slice_of(lines):
    return ("\n".join(lines) + "\n").encode()


@pytest.fixture
def fresh_pool(monkeypatch):
    """No kept worker before the test (so that workers forked in it see the
    fault hook's variable) and none left after it."""
    monkeypatch.setenv("DRAVIN_CLI_FAULT", f"crash:{CRASH_NAME}")
    dravin._dravin.close_pool()
    yield
    dravin._dravin.close_pool()


def test_kept_workers_serve_partition_after_partition(fresh_pool):
    args = dravin._command_line("2d", "sdf", {})
    assert dravin._dravin.pool_pids() == []
    first = dravin._dravin.run_slice(args, slice_of(["CCO ethanol", "c1ccccc1 benzene"]),
                                     "smiles", "a.smi", 1, 1, 2, 0)
    pids = dravin._dravin.pool_pids()
    assert len(pids) == 2 and os.getpid() not in pids
    assert all(parent_of(pid) == os.getpid() for pid in pids)
    second = dravin._dravin.run_slice(args, slice_of(["N#N", "CC(=O)O acetic"]), "smiles",
                                      "a.smi", 3, 3, 2, 0)
    assert dravin._dravin.pool_pids() == pids
    # The joined output is that of the records one by one.
    for got, lines in ((first, ["CCO ethanol", "c1ccccc1 benzene"]),
                       (second, ["N#N", "CC(=O)O acetic"])):
        count, output, failures = got
        assert (count, failures) == (2, [])
        want = b""
        for line in lines:
            smiles, _, name = line.partition(" ")
            want += dravin._dravin.run(args, "smiles", smiles, name)[2].encode()
        assert output == want
    # Another command line gets workers of its own.
    dravin._dravin.run_slice(dravin._command_line("3d", "sdf", {}), slice_of(["CC"]), "smiles",
                             "b.smi", 1, 1, 2, 0)
    assert not set(dravin._dravin.pool_pids()) & set(pids)
    for pid in pids:
        assert process_state(pid) is None, pid
    dravin._dravin.close_pool()
    assert dravin._dravin.pool_pids() == []


def test_kept_worker_crashed_mid_partition_is_replaced_and_the_molecule_fails_alone(fresh_pool):
    args = dravin._command_line("2d", "sdf", {})
    dravin._dravin.run_slice(args, slice_of(["C warm"]), "smiles", "w.smi", 1, 1, 1, 0)
    before = dravin._dravin.pool_pids()
    lines = ["CCO ethanol", "c1ccccc1 benzene", f"CCCN {CRASH_NAME}", "C((C broken",
             "N#N nitrogen", "CC(C)C isobutane"]
    count, output, failures = dravin._dravin.run_slice(args, slice_of(lines), "smiles", "in.smi",
                                                       5, 11, 1, 0)
    assert count == 6
    assert [(f[0], f[1]) for f in failures] == [(13, CRASH_NAME.encode()), (14, b"broken")]
    assert failures[0][2] == b"CCCN"
    assert failures[0][3].startswith(b"worker crashed (signal 6")
    # The records after the crash were converted by the crashed worker's
    # successor, in their places.
    assert len(records(output)) == 4
    assert records(output)[2].startswith(b"nitrogen")
    after = dravin._dravin.pool_pids()
    assert len(after) == 1 and after != before
    assert process_state(before[0]) is None
    count, output, failures = dravin._dravin.run_slice(args, slice_of(["CC ethane"]), "smiles",
                                                       "in.smi", 20, 30, 1, 0)
    assert (count, failures) == (1, []) and dravin._dravin.pool_pids() == after


def test_no_kept_worker_outlives_its_dask_worker(tmp_path):
    # A local cluster of one worker process converts two partitions on the
    # same kept workers; once the cluster is closed none of them is left.
    path = tmp_path / "lib.smi"
    path.write_text("CCO ethanol\nc1ccccc1 benzene\nN#N nitrogen\nCC ethane\n")
    cluster = dravin.dask.local_cluster(1)
    try:
        with distributed.Client(cluster) as client:
            dravin.dask.convert([str(path)], str(tmp_path / "a"), command="2d", client=client,
                                partition_size=2)
            first = client.run(KEPT_PIDS)
            dravin.dask.convert([str(path)], str(tmp_path / "b"), command="2d", client=client,
                                partition_size=2)
            second = client.run(KEPT_PIDS)
            worker_pids = client.run(os.getpid)
            (address, pids), = second.items()
            assert parent_of(pids[0]) == worker_pids[address]
    finally:
        cluster.close()
    assert first == second
    assert len(pids) == 1
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline and process_state(pids[0]) not in (None, "Z"):
        time.sleep(0.1)
    assert process_state(pids[0]) in (None, "Z")
    assert process_state(worker_pids[address]) in (None, "Z")


# ---------------------------------------------------------------------------
# A real cluster.


def _stop(process):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


@pytest.fixture(scope="module")
def cluster():
    """A scheduler and two worker processes (one thread each, under their
    nannies) on 127.0.0.1; the workers crash the library on CRASH_NAME."""
    folder = tempfile.mkdtemp(prefix="dravin-dask-")
    scheduler_file = os.path.join(folder, "scheduler.json")
    env = dict(os.environ, DRAVIN_CLI_FAULT=f"crash:{CRASH_NAME}")
    processes = [subprocess.Popen(
        [sys.executable, "-m", "distributed.cli.dask_scheduler", "--host", "127.0.0.1",
         "--port", "0", "--no-dashboard", "--scheduler-file", scheduler_file],
        cwd=folder, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)]
    client = None
    try:
        for _ in range(600):
            if os.path.exists(scheduler_file) and os.path.getsize(scheduler_file) > 0:
                break
            time.sleep(0.1)
        for k in range(2):
            processes.append(subprocess.Popen(
                [sys.executable, "-m", "distributed.cli.dask_worker", "--scheduler-file",
                 scheduler_file, "--host", "127.0.0.1", "--nthreads", "1", "--nworkers", "1",
                 "--no-dashboard", "--local-directory", os.path.join(folder, f"worker{k}"),
                 "--name", f"worker{k}"],
                cwd=folder, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        client = distributed.Client(scheduler_file=scheduler_file, timeout=120)
        client.wait_for_workers(2, timeout=300)
        yield client
    finally:
        if client is not None:
            client.close()
        for process in reversed(processes):
            _stop(process)
        shutil.rmtree(folder, ignore_errors=True)


@pytest.fixture(scope="module")
def dev_reference(tmp_path_factory):
    """`dravin 3d -j 2` on the development set: (SD bytes, errors bytes)."""
    if not DEV_SET.is_file():
        pytest.skip(f"{DEV_SET} not found")
    if not CLI or not os.path.isfile(CLI):
        pytest.skip("the dravin executable is unknown (DRAVIN_CLI unset)")
    folder = tmp_path_factory.mktemp("reference")
    done = run_cli(["3d", "-q", "-j", "2", str(DEV_SET), "-o", str(folder / "ref.sdf"),
                    "--errors", str(folder / "ref.tsv")])
    assert done.returncode in (0, 1), done.stderr
    return (folder / "ref.sdf").read_bytes(), (folder / "ref.tsv").read_bytes()


def check_summary(folder, summary, total):
    assert summary["inputs"] == total
    assert summary["converted"] + summary["failed"] == total
    on_disk = json.loads(Path(folder, "summary.json").read_text())
    assert (on_disk["converted"], on_disk["failed"]) == (summary["converted"], summary["failed"])
    assert sum(p["count"] for p in on_disk["partitions"]) == total
    assert all(p["seconds"] > 0 and p["worker"] for p in on_disk["partitions"])
    assert not [n for n in os.listdir(folder) if ".tmp-" in n]


def test_cluster_gives_the_output_of_the_local_runner(cluster, dev_reference, tmp_path):
    want_sdf, want_errors = dev_reference
    summary = dravin.dask.convert([str(DEV_SET)], str(tmp_path), client=cluster,
                                  partition_size=300)
    names, got = parts_of(tmp_path)
    assert len(names) == 8
    assert_same_records(got, want_sdf)
    assert (tmp_path / "errors.tsv").read_bytes() == want_errors
    check_summary(tmp_path, summary, 2196)
    # Both workers took part.
    assert len({p["worker"] for p in summary["partitions"]}) == 2


def test_a_worker_killed_mid_run_loses_and_repeats_no_record(cluster, dev_reference, tmp_path):
    want_sdf, want_errors = dev_reference
    pids = cluster.run(os.getpid)
    outcome = {}

    def run():
        try:
            outcome["summary"] = dravin.dask.convert([str(DEV_SET)], str(tmp_path),
                                                     client=cluster, partition_size=100)
        except BaseException as exc:  # reported by the test below
            outcome["error"] = exc

    thread = threading.Thread(target=run)
    thread.start()
    # Kill a worker process while it converts a partition, once some parts
    # are written and many are still to come.
    victim = None
    deadline = time.monotonic() + 600
    while victim is None and time.monotonic() < deadline and thread.is_alive():
        written = [n for n in os.listdir(tmp_path) if n.endswith(".sdf")]
        busy = [address for address, tasks in cluster.processing().items() if tasks]
        if len(written) >= 2 and busy:
            victim = busy[0]
            os.kill(pids[victim], signal.SIGKILL)
            parts_at_kill = len(written)
        else:
            time.sleep(0.05)
    thread.join(timeout=900)
    assert victim is not None, "the run ended before a worker could be killed"
    assert parts_at_kill < 22
    assert "error" not in outcome, outcome.get("error")
    names, got = parts_of(tmp_path)
    assert len(names) == 22
    assert_same_records(got, want_sdf)
    assert (tmp_path / "errors.tsv").read_bytes() == want_errors
    check_summary(tmp_path, outcome["summary"], 2196)
    # The nanny starts a new worker process in place of the killed one.
    cluster.wait_for_workers(2, timeout=300)


def small_library(folder):
    lines = ["CCO ethanol", "c1ccccc1 benzene", "C((C broken", "CC(=O)O acetic",
             f"CCCN {CRASH_NAME}", "N#N nitrogen", "C[C@H](N)C(=O)O alanine",
             "C1CCCCC1 cyclohexane", "OC1CCCCC1 cyclohexanol", "CC(C)C isobutane"]
    path = Path(folder, "small.smi")
    path.write_text("\n".join(lines) + "\n")
    return path


@needs_cli
def test_a_molecule_that_crashes_the_library_fails_alone(cluster, tmp_path):
    path = small_library(tmp_path)
    pids = cluster.run(os.getpid)
    out = tmp_path / "out"
    summary = dravin.dask.convert([str(path)], str(out), client=cluster, partition_size=3)
    # The executable with the same fault hook is the oracle.
    env = dict(os.environ, DRAVIN_CLI_FAULT=f"crash:{CRASH_NAME}")
    done = run_cli(["3d", "-q", "-j", "2", str(path), "-o", str(tmp_path / "want.sdf"),
                    "--errors", str(tmp_path / "want.tsv")], env=env)
    assert done.returncode == 1, done.stderr
    errors = (out / "errors.tsv").read_text().splitlines()
    assert errors[0] == "record\tname\tinput\treason"
    reasons = {row.split("\t")[1]: row.split("\t")[3] for row in errors[1:]}
    assert set(reasons) == {"broken", CRASH_NAME}
    assert reasons[CRASH_NAME].startswith("worker crashed (signal 6")
    assert (out / "errors.tsv").read_bytes() == (tmp_path / "want.tsv").read_bytes()
    assert parts_of(out)[1] == (tmp_path / "want.sdf").read_bytes()
    assert (summary["converted"], summary["failed"]) == (8, 2)
    check_summary(out, summary, 10)
    # No Dask worker died: the crash stayed in its forked child, and the
    # workers' kept processes are their own children.
    assert cluster.run(os.getpid) == pids
    for address, kept in cluster.run(KEPT_PIDS).items():
        assert len(kept) <= 1
        assert all(parent_of(pid) == pids[address] for pid in kept)
    # A second run into the same folder with fewer partitions leaves no part
    # file of the first behind.
    summary = dravin.dask.convert([str(path)], str(out), client=cluster, partition_size=5)
    names, joined = parts_of(out)
    assert names == ["part-00000.sdf", "part-00001.sdf"]
    assert joined == (tmp_path / "want.sdf").read_bytes()


@needs_cli
def test_command_line_hands_over_to_the_cluster(cluster, tmp_path):
    path = small_library(tmp_path)
    address = cluster.scheduler.address
    done = run_cli(["3d", "--dask", address, "--partition-size", "4", "--hydrogens", "keep",
                    str(path), "-o", str(tmp_path / "out"), "--errors",
                    str(tmp_path / "errors.tsv")])
    assert done.returncode == 1, done.stderr
    assert b"8 converted, 2 failed" in done.stderr
    env = dict(os.environ, DRAVIN_CLI_FAULT=f"crash:{CRASH_NAME}")
    want = run_cli(["3d", "-q", "--hydrogens", "keep", str(path), "-o",
                    str(tmp_path / "want.sdf"), "--errors", str(tmp_path / "want.tsv")], env=env)
    assert want.returncode == 1
    assert parts_of(tmp_path / "out")[1] == (tmp_path / "want.sdf").read_bytes()
    assert (tmp_path / "errors.tsv").read_bytes() == (tmp_path / "want.tsv").read_bytes()
    assert (tmp_path / "out" / "errors.tsv").read_bytes() == (tmp_path / "want.tsv").read_bytes()


@needs_cli
@pytest.mark.parametrize("args, message", [
    (["--smiles", "CCO"], b"not --smiles or '-'"),
    (["-"], b"not --smiles or '-'"),
    (["IN"], b"needs -o FOLDER"),
    (["IN", "-o", "x", "-j", "2"], b"option -j sets the workers of --dask local"),
    (["IN", "-o", "x", "-f", "mol2"], b"writes SD files"),
])
def test_command_line_refuses_what_a_cluster_cannot_do(tmp_path, args, message):
    path = small_library(tmp_path)
    args = [str(path) if a == "IN" else a for a in args]
    done = run_cli(["3d", "--dask", "tcp://127.0.0.1:1", *args])
    assert done.returncode == 2
    assert message in done.stderr
    done = run_cli(["3d", "--partition-size", "5", str(path)])
    assert done.returncode == 2 and b"belongs to --dask" in done.stderr


@needs_cli
def test_command_line_local_cluster_takes_names_as_they_are(tmp_path):
    # `--dask local` starts a cluster of this machine; the interpreter gets an
    # argument vector, so shell syntax in a file name stays part of the name.
    path = small_library(tmp_path)
    odd = tmp_path / "lib $(touch hacked); 'x'.smi"
    path.rename(odd)
    done = subprocess.run([CLI, "3d", "-q", "--dask", "local", "-j", "2", "--partition-size", "4",
                           str(odd), "-o", str(tmp_path / "out")],
                          capture_output=True, timeout=900, cwd=tmp_path)
    assert done.returncode == 1, done.stderr
    assert not (tmp_path / "hacked").exists()
    want = run_cli(["3d", "-q", str(odd), "-o", str(tmp_path / "want.sdf"), "--errors",
                    str(tmp_path / "want.tsv")])
    assert want.returncode == 1
    assert parts_of(tmp_path / "out")[1] == (tmp_path / "want.sdf").read_bytes()
    assert (tmp_path / "out" / "errors.tsv").read_bytes() == (tmp_path / "want.tsv").read_bytes()
    summary = json.loads((tmp_path / "out" / "summary.json").read_text())
    assert (summary["converted"], summary["failed"]) == (9, 1)
