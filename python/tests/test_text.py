"""Text in, text out: SMILES to 3D and 2D SD records, SVG and the inspected
connection table, with RDKit as the oracle of what the records say, and the
dravin executable as the oracle of failure reasons."""
import math

import pytest

import dravin
from conftest import Chem, cli_reasons, coordinates, needs_rdkit

# Molecules with the configurations a round trip must keep: centres, double
# bonds, rings, charges, several fragments.
ROUND_TRIP = [
    ("ethanol", "CCO"),
    ("L-alanine", "C[C@H](N)C(=O)O"),
    ("two centres", "C[C@@H](O)[C@H](N)CC"),
    ("E double bond", "C/C=C/CC"),
    ("Z double bond", r"C/C=C\C(=O)O"),
    ("menthol", "CC(C)[C@@H]1CC[C@@H](C)C[C@H]1O"),
    ("aromatic N", "c1ccncc1C(=O)N"),
    ("zwitterion", "C[N+](C)(C)CC(=O)[O-]"),
    ("salt", "C[NH3+].[Cl-]"),
]


def canonical(mol):
    return Chem.MolToSmiles(Chem.RemoveHs(mol), isomericSmiles=True)


@needs_rdkit
@pytest.mark.parametrize("name,smiles", ROUND_TRIP, ids=[c[0] for c in ROUND_TRIP])
def test_embed_round_trip_keeps_molecule_and_configurations(name, smiles):
    block = dravin.embed(f"{smiles} {name}")
    assert block.splitlines()[0] == name
    mol = Chem.MolFromMolBlock(block, removeHs=False)
    assert mol is not None
    assert mol.GetConformer().Is3D()
    Chem.AssignStereochemistryFrom3D(mol)
    assert canonical(mol) == canonical(Chem.MolFromSmiles(smiles))
    # Every hydrogen is an atom by default, and bonds have sensible lengths.
    assert all(a.GetNumImplicitHs() == 0 for a in mol.GetAtoms())
    conf = mol.GetConformer()
    for bond in mol.GetBonds():
        d = (conf.GetAtomPosition(bond.GetBeginAtomIdx())
             - conf.GetAtomPosition(bond.GetEndAtomIdx())).Length()
        assert 0.9 < d < 1.9, (bond.GetBeginAtomIdx(), bond.GetEndAtomIdx(), d)


@needs_rdkit
@pytest.mark.parametrize("name,smiles", ROUND_TRIP, ids=[c[0] for c in ROUND_TRIP])
def test_depict_round_trip_keeps_molecule_and_configurations(name, smiles):
    block = dravin.depict(smiles)
    mol = Chem.MolFromMolBlock(block)
    assert mol is not None
    assert not mol.GetConformer().Is3D()
    assert canonical(mol) == canonical(Chem.MolFromSmiles(smiles))


def test_embed_without_rdkit_gives_3d_record_with_hydrogens():
    elements, xyz = coordinates(dravin.embed("CCO"))
    assert sorted(elements) == sorted(["C", "C", "O"] + ["H"] * 6)
    assert any(abs(z) > 0.1 for _, _, z in xyz)
    heavy, _ = coordinates(dravin.embed("CCO", hydrogens="keep"))
    assert heavy == ["C", "C", "O"]


def test_precision_option_rounds_coordinates():
    _, xyz = coordinates(dravin.embed("CCO", precision=1))
    for value in (v for atom in xyz for v in atom):
        assert math.isclose(value, round(value, 1), abs_tol=1e-9)


def test_conformers_give_records_with_ascending_relative_energies():
    text = dravin.embed("C1CCCCCCC1O", conformers=4)
    records = [r for r in text.split("$$$$\n") if r.strip()]
    assert 2 <= len(records) <= 4
    energies = []
    for k, record in enumerate(records, 1):
        lines = record.splitlines()
        assert lines[lines.index("> <conformer_index>") + 1] == str(k)
        energies.append(float(lines[lines.index("> <relative_energy>") + 1]))
    assert energies[0] == 0.0
    assert energies == sorted(energies)


def test_svg_is_a_picture_titled_with_the_name():
    picture = dravin.svg("c1ccccc1O phenol")
    assert picture.lstrip().startswith(("<?xml", "<svg"))
    assert picture.rstrip().endswith("</svg>")
    assert "phenol" in picture


def test_inspect_describes_the_prepared_table():
    result = dravin.inspect("c1ccncc1 pyridine")
    assert result["name"] == "pyridine"
    assert [a["element"] for a in result["atoms"]].count("N") == 1
    assert all(a["aromatic"] for a in result["atoms"])
    assert [sorted(r) for r in result["rings"]] == [[1, 2, 3, 4, 5, 6]]
    assert len(dravin.inspect("CCO", hydrogens="add")["atoms"]) == 9


def test_molfile_text_in_gives_text_out():
    block = dravin.depict("C[C@H](N)O")
    again = dravin.embed(block)
    elements, _ = coordinates(again)
    assert sorted(e for e in elements if e != "H") == ["C", "C", "N", "O"]


# Inputs that must fail cleanly with the library's reason, and how they fail.
PARSE, CALC = "parse", "calculation"
HOSTILE = [
    ("C((C", PARSE),
    ("CC)C", PARSE),
    ("[Xe", PARSE),
    ("C%", PARSE),
    ("Q", PARSE),
    ("[*]CC", PARSE),
    ("c1cccc1", PARSE),
    ("[C@@@@@@@H]", PARSE),
    ("C1" * 50, PARSE),
    ("C" + "(" * 5000, PARSE),
    ("\x00\x01\x02", PARSE),
    ("", PARSE),
    ("C(C)(C)(C)(C)(C)C", CALC),
    ("C=C=C=C=C=C=C=C=C=C=C=C=C#C#C", CALC),
    ("[Na+].[Cl-]" * 200, CALC),
    ("C" * 16001, CALC),  # beyond the atom limit of a conversion
]
KINDS = {PARSE: dravin.DravinParseError, CALC: dravin.DravinCalculationError}


@pytest.fixture(scope="module")
def cli_failures():
    """The executable's reasons for the inputs it can take on its command line."""
    return cli_reasons("3d", [s for s, _ in HOSTILE if s and "\x00" not in s])


@pytest.mark.parametrize("smiles,kind", HOSTILE, ids=range(len(HOSTILE)))
def test_hostile_smiles_raises_dravin_error_with_the_reason(smiles, kind, cli_failures):
    with pytest.raises(KINDS[kind]) as raised:
        dravin.embed(smiles)
    reason = raised.value.reason
    assert reason and "\n" not in reason
    if kind == PARSE:
        assert reason.startswith("cannot read SMILES: ")
    if cli_failures is not None and smiles in cli_failures:
        assert reason == cli_failures[smiles]
    # The interpreter and the library are still fine.
    assert dravin.embed("C").count("$$$$") == 1


def test_parse_error_reason_names_the_column():
    with pytest.raises(dravin.DravinParseError) as parse:
        dravin.embed("CC)C named")
    assert parse.value.reason == "cannot read SMILES: General error while interpreting this " \
        "character (column 3)"
    assert parse.value.name == "named"
    assert isinstance(parse.value, ValueError)


def test_options_are_checked_like_the_command_line():
    with pytest.raises(TypeError):
        dravin.embed("CCO", no_such_option=1)
    with pytest.raises(ValueError, match="precision"):
        dravin.embed("CCO", precision=99)
    with pytest.raises(TypeError):
        dravin.embed("CCO", jobs=2)
    with pytest.raises(TypeError):
        dravin.embed(42)
