"""Batches in worker processes: results in input order, a failing molecule
gives a Failure in its place and the rest succeed, crashes and hangs of a
worker fail only their molecule."""
import os

import pytest

import dravin
from conftest import Chem, coordinates, needs_rdkit

BATCH = [
    "CCO ethanol",
    "c1ccccc1 benzene",
    "C((C broken",
    "CC(=O)O acetic",
    "C(C)(C)(C)(C)(C)C overloaded",
    "N#N nitrogen",
    "C[C@H](N)C(=O)O alanine",
]
FAILING = {2: "broken", 4: "overloaded"}


def heavy_elements(record):
    return sorted(e for e in coordinates(record)[0] if e != "H")


@pytest.mark.parametrize("jobs", [1, 2])
def test_failures_take_their_place_and_the_rest_succeed_in_order(jobs):
    results = list(dravin.embed_many(BATCH, jobs=jobs))
    assert len(results) == len(BATCH)
    for index, (item, result) in enumerate(zip(BATCH, results)):
        smiles, name = item.split()
        if index in FAILING:
            assert isinstance(result, dravin.Failure)
            assert (result.index, result.name) == (index, FAILING[index])
            single = None
            try:
                dravin.embed(item)
            except dravin.DravinError as exc:
                single = exc
            assert single is not None and result.reason == single.reason
            assert type(result.error) is type(single)
        else:
            assert isinstance(result, str), result
            assert result.splitlines()[0] == name
            # The same text as a single call: workers run the same library.
            assert result == dravin.embed(item)


def test_generator_input_chunks_and_progress():
    smiles = ["C" * (1 + k % 7) + "O" for k in range(150)]
    seen = []
    results = list(dravin.embed_many((s for s in smiles), jobs=2,
                                     progress=lambda done, total: seen.append((done, total))))
    assert len(results) == len(smiles)
    for s, record in zip(smiles, results):
        assert heavy_elements(record) == sorted(s)
    assert seen and seen[-1] == (150, None)
    assert [d for d, _ in seen] == sorted(d for d, _ in seen)


def test_unreadable_item_is_a_failure_too():
    results = list(dravin.embed_many(["CCO", 3.5, "CCN"], jobs=1))
    assert isinstance(results[1], dravin.Failure) and results[1].index == 1
    assert not results[1]
    assert [heavy_elements(results[0]), heavy_elements(results[2])] == [
        ["C", "C", "O"], ["C", "C", "N"]]


@pytest.mark.parametrize("fault,reason", [("crash", "worker crashed"), ("hang", "timed out")])
def test_crashing_or_hanging_worker_fails_only_its_molecule(monkeypatch, fault, reason):
    # The front end's test hook makes the worker abort or sleep on that name.
    monkeypatch.setenv("DRAVIN_CLI_FAULT", f"{fault}:victim")
    items = ["CCO first", "CCC victim", "CCN last"]
    results = list(dravin.embed_many(items, jobs=1, timeout=1.0))
    assert isinstance(results[1], dravin.Failure)
    assert results[1].name == "victim" and results[1].reason.startswith(reason)
    assert isinstance(results[1].error, dravin.DravinCalculationError)
    assert results[0].splitlines()[0] == "first" and results[2].splitlines()[0] == "last"


@needs_rdkit
def test_mols_in_give_mols_out_with_their_properties():
    mols = []
    for k, smiles in enumerate(["OCC", "C1CC1", "c1ccncc1"]):
        mol = Chem.MolFromSmiles(smiles)
        mol.SetProp("_Name", f"m{k}")
        mol.SetIntProp("row", k)
        mols.append(mol)
    results = list(dravin.embed_many(mols, jobs=2, conformers=2))
    for k, (source, result) in enumerate(zip(mols, results)):
        assert isinstance(result, Chem.Mol)
        assert result.GetProp("_Name") == f"m{k}" and result.GetIntProp("row") == k
        n = source.GetNumAtoms()
        assert [a.GetAtomicNum() for a in list(result.GetAtoms())[:n]] == \
            [a.GetAtomicNum() for a in source.GetAtoms()]
        assert result.GetConformer().HasProp("relative_energy")


def test_progress_true_drives_a_tqdm_bar_when_tqdm_is_importable(monkeypatch):
    import sys
    import types

    bars = []

    class FakeBar:
        def __init__(self, total=None, unit=None):
            self.total, self.n, self.closed = total, 0, False
            bars.append(self)

        def update(self, step):
            self.n += step

        def close(self):
            self.closed = True

    module = types.ModuleType("tqdm.auto")
    module.tqdm = FakeBar
    monkeypatch.setitem(sys.modules, "tqdm", types.ModuleType("tqdm"))
    monkeypatch.setitem(sys.modules, "tqdm.auto", module)
    results = list(dravin.embed_many(["CCO", "CCN", "CCC"], jobs=2, progress=True))
    assert len(results) == 3
    assert len(bars) == 1 and bars[0].total == 3 and bars[0].n == 3 and bars[0].closed
