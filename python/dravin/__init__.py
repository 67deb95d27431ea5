"""Coordinates for molecules from Python: 3D conformations, 2D depictions and
pictures, and the checked connection table, by libdravin.

Every function takes a SMILES text ("CCO", or "CCO ethanol" with a name), a
molfile / SD record, or an RDKit ``Mol`` when RDKit is installed. Text in gives
text out; a ``Mol`` in gives a ``Mol`` out that keeps the atom order of the
input for its atoms and the molecule's properties.

    >>> import dravin
    >>> block = dravin.embed("CC(=O)Oc1ccccc1C(=O)O aspirin")   # SD record, 3D
    >>> picture = dravin.svg("c1ccccc1O phenol")                 # SVG text

Keyword options are named like the options of the ``dravin`` command line
(``hydrogens="add"``, ``precision=4``, ``conformers=5``, ``verbose=True``).

Threads and processes: the library keeps module-wide state, so the calls of
one process are serialised by a process-wide lock; the GIL is released while
the library runs, so other Python threads go on meanwhile. Parallel work comes
from worker processes: ``embed_many(..., jobs=N)``.

Failures raise ``DravinError`` with the library's reason:
``DravinParseError`` when the input cannot be read, ``DravinCalculationError``
when the molecule is read but its coordinates or checks fail.
"""

import json
import os
import sys
from dataclasses import dataclass

# Installed, the package carries its own libdravin beside the extension; the
# host's plug-in loading is pointed at it unless the caller chose another.
_PLUGIN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "libdravin.so")
if os.path.isfile(_PLUGIN) and not os.environ.get("DRAVIN_PLUGIN"):
    os.environ["DRAVIN_PLUGIN"] = _PLUGIN

from . import _dravin  # noqa: E402
from . import _rdkit  # noqa: E402

__all__ = [
    "DravinError",
    "DravinParseError",
    "DravinCalculationError",
    "Failure",
    "embed",
    "depict",
    "svg",
    "inspect",
    "embed_many",
]


class DravinError(Exception):
    """A molecule the library could not handle; ``reason`` is the library's
    text, ``name`` the molecule's name (may be empty)."""

    def __init__(self, reason, name=""):
        super().__init__(reason if not name else f"{name}: {reason}")
        self.reason = reason
        self.name = name


class DravinParseError(DravinError, ValueError):
    """The input could not be read (SMILES syntax, molfile layout, unknown
    atoms)."""


class DravinCalculationError(DravinError, RuntimeError):
    """The molecule was read, but the valence check or the coordinate
    calculation failed, or (in a batch) its worker crashed or timed out."""


# Reasons of the front end that mean the input itself could not be read.
_PARSE_REASONS = ("cannot read", "line ", "query or pseudo atom", "empty input")


def _error_for(reason, name=""):
    reason = reason or "calculation failed"
    if reason.startswith(_PARSE_REASONS):
        return DravinParseError(reason, name)
    return DravinCalculationError(reason, name)


@dataclass(frozen=True)
class Failure:
    """A molecule of a batch that failed: its 0-based place in the input, its
    name and the library's reason. Batches yield it in the molecule's place
    and go on."""

    index: int
    name: str
    reason: str

    @property
    def error(self):
        """The exception a single call would have raised for this molecule."""
        return _error_for(self.reason, self.name)

    def __bool__(self):
        return False


# Options that belong to the command line's batch and output handling; the
# package takes them as function arguments or has no use for them.
_NOT_OPTIONS = {
    "output", "format", "errors", "smiles", "jobs", "timeout", "quiet",
    "progress", "no_progress", "help", "version",
}


def _command_line(command, fmt, options):
    """The front end's command line for `command` with keyword `options`."""
    args = [command]
    if fmt:
        args += ["--format", fmt]
    for key in sorted(options):
        value = options[key]
        if key in _NOT_OPTIONS:
            raise TypeError(f"{key!r} is not an option of this function")
        flag = "--" + key.replace("_", "-")
        if value is None or value is False:
            continue
        if value is True:
            args.append(flag)
        else:
            args += [flag, str(value)]
    return args


def _setup_error(exc):
    text = str(exc)
    if text.startswith("unknown option"):
        return TypeError(text)
    if text.startswith("option "):
        return ValueError(text)
    return DravinError(text)


def _record(item):
    """(kind, text, name) of one input, and the RDKit Mol when it is one."""
    if isinstance(item, str):
        if "M  END" in item or "\n" in item.strip():
            name = item.split("\n", 1)[0].strip()
            text = item if item.endswith("\n") else item + "\n"
            return ("molfile", text, name), None
        parts = item.strip().split(None, 1)
        if not parts:
            return ("smiles", "", ""), None
        return ("smiles", parts[0], parts[1].strip() if len(parts) > 1 else ""), None
    if _rdkit.is_mol(item):
        return ("molfile", _rdkit.molfile_of(item), _rdkit.name_of(item)), item
    raise TypeError(
        f"expected a SMILES or molfile text or an RDKit Mol, not {type(item).__name__}")


def _report(messages, verbose):
    if verbose and messages:
        sys.stderr.write(messages if messages.endswith("\n") else messages + "\n")


def _run(command, fmt, molecule, options):
    """Runs `command` on one molecule in this process; returns the payload
    and the RDKit Mol of the input (or None). Raises DravinError."""
    args = _command_line(command, fmt, options)
    record, mol = _record(molecule)
    try:
        ok, error, payload, messages = _dravin.run(args, *record)
    except _dravin.SetupError as exc:
        raise _setup_error(exc) from None
    _report(messages, options.get("verbose"))
    if not ok:
        raise _error_for(error, record[2])
    return payload, mol


# Each function below is one command of the front end: _run gives it the
# command's output for one molecule, and the function turns that text into
# Python values (text, a dict, an RDKit Mol). A further command binds the same
# way in a few lines, and its batch form like embed_many.


def embed(molecule, **options):
    """3D coordinates: one low-energy conformation, or with ``conformers=N``
    up to N distinct ones.

    Text in: the SD text, one record per conformation (with ``conformers``,
    each carries the data fields conformer_index and relative_energy).
    ``Mol`` in: a new ``Mol`` with every hydrogen as an atom (unless
    ``hydrogens="keep"``), the input's atoms first in their order, its
    properties, and one conformer per conformation; with ``conformers`` each
    conformer carries the properties conformer_index and relative_energy
    (kcal/mol above the lowest).

    Options: ``conformers``, ``hydrogens`` ("add", the default, or "keep"),
    ``precision`` (decimals kept), ``verbose`` (library messages to standard
    error). Serialised by the process-wide lock; releases the GIL while the
    library runs. Raises DravinParseError or DravinCalculationError.
    """
    payload, mol = _run("3d", "sdf", molecule, options)
    if mol is None:
        return payload
    return _rdkit.mol_from_records(payload, mol, three_d=True,
                                   conformers=bool(options.get("conformers")))


def depict(molecule, **options):
    """2D depiction coordinates. Text in: the SD record (molblock) with 2D
    coordinates and wedges for stereo centres. ``Mol`` in: a new ``Mol`` with
    a 2D conformer, atoms and properties as in the input.

    Options: ``hydrogens`` ("keep", the default, or "add"), ``precision``,
    ``verbose``. Serialised by the process-wide lock; releases the GIL while
    the library runs. Raises DravinParseError or DravinCalculationError.
    """
    payload, mol = _run("2d", "sdf", molecule, options)
    if mol is None:
        return payload
    return _rdkit.mol_from_records(payload, mol, three_d=False, conformers=False)


def svg(molecule, **options):
    """The SVG picture (text) of the 2D depiction, titled with the
    molecule's name.

    Options: ``hydrogens``, ``precision``, ``verbose``. Serialised by the
    process-wide lock; releases the GIL while the library runs. Raises
    DravinParseError or DravinCalculationError.
    """
    payload, _ = _run("2d", "svg", molecule, options)
    return payload


def inspect(molecule, **options):
    """The checked and prepared connection table as a dict: "name", "atoms"
    (element, charge, implicit_h, geometry, sybyl, aromatic, ring_sizes,
    stereo, symmetry_class, rank, ...; in the prepared table's order),
    "bonds", "rings" (1-based atom numbers), "fragments" and "messages".

    Options: ``hydrogens`` ("add": every implicit hydrogen as an atom).
    Serialised by the process-wide lock; releases the GIL while the library
    runs. Raises DravinParseError or DravinCalculationError (valence check).
    """
    payload, _ = _run("inspect", None, molecule, options)
    result = json.loads(payload)
    if not result.get("ok"):
        raise _error_for(result.get("error"), result.get("name", ""))
    for key in ("record", "source", "ok", "error"):
        result.pop(key, None)
    return result


def _progress_bar(progress, total):
    """(callback, close) for the progress argument of a batch."""
    if callable(progress):
        return progress, None
    if not progress:
        return None, None
    try:
        from tqdm.auto import tqdm
    except ImportError:
        return None, None
    bar = tqdm(total=total, unit="mol")

    def update(done, _):
        bar.update(done - bar.n)

    return update, bar.close


def embed_many(molecules, jobs=None, timeout=None, progress=False, **options):
    """3D coordinates for many molecules in worker processes; yields one
    result per input in input order, as ``embed`` returns it (text for text,
    ``Mol`` for ``Mol``), or a ``Failure`` (index, name, reason) for a
    molecule that fails, is not readable, crashes its worker or exceeds
    ``timeout``; the batch goes on.

    ``jobs``: worker processes (default: the CPUs this process may use).
    ``timeout``: seconds per molecule (default none). ``progress``: True for
    a tqdm progress bar when tqdm is installed, or a callable
    ``progress(done, total)`` (total is None for inputs without a length).
    Other options as for ``embed``.

    Molecules are read lazily in chunks; each chunk is converted by freshly
    forked workers. A running chunk holds the process-wide lock, so other
    threads' calls wait for it; the GIL is released meanwhile.
    """
    conformers = bool(options.get("conformers"))

    def result(payload, mol):
        if mol is None:
            return payload
        return _rdkit.mol_from_records(payload, mol, True, conformers)

    return _run_many("3d", "sdf", molecules, jobs, timeout, progress, options, result)


def _run_many(command, fmt, molecules, jobs, timeout, progress, options, result):
    """Runs `command` over `molecules` in worker processes (see embed_many);
    `result(payload, mol)` makes each success's value and may raise
    DravinError, which makes it a Failure."""
    if jobs is None:
        jobs = len(os.sched_getaffinity(0)) or 1
    jobs = max(1, int(jobs))
    timeout_ms = 0 if timeout is None else max(1, int(round(float(timeout) * 1000)))
    try:
        total = len(molecules)
    except TypeError:
        total = None
    args = _command_line(command, fmt, options)
    verbose = options.get("verbose")
    callback, close = _progress_bar(progress, total)
    chunk_size = max(64, 32 * jobs)
    done_before = 0

    def run_chunk(chunk):
        # chunk: (index, item) pairs; returns the results in the same order.
        results = [None] * len(chunk)
        records, places, mols = [], [], []
        for k, (index, item) in enumerate(chunk):
            try:
                record, mol = _record(item)
            except Exception as exc:  # unreadable before the library sees it
                results[k] = Failure(index, "", str(exc))
                continue
            records.append(record)
            places.append(k)
            mols.append(mol)

        def chunk_progress(done, _):
            if callback is not None:
                callback(done_before + done, total)

        try:
            outcomes = _dravin.run_batch(args, records, jobs, timeout_ms,
                                         chunk_progress if callback else None)
        except _dravin.SetupError as exc:
            raise _setup_error(exc) from None
        for k, record, mol, (ok, error, payload, messages) in zip(
                places, records, mols, outcomes):
            index = chunk[k][0]
            _report(messages, verbose)
            if not ok:
                results[k] = Failure(index, record[2], error or "calculation failed")
            else:
                try:
                    results[k] = result(payload, mol)
                except DravinError as exc:
                    results[k] = Failure(index, record[2], exc.reason)
        return results

    try:
        chunk = []
        for index, item in enumerate(molecules):
            chunk.append((index, item))
            if len(chunk) == chunk_size:
                yield from run_chunk(chunk)
                done_before += len(chunk)
                chunk = []
        if chunk:
            yield from run_chunk(chunk)
    finally:
        if close is not None:
            close()
