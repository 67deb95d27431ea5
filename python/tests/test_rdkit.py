"""RDKit Mol in, RDKit Mol out: the input's atoms keep their order, the
molecule keeps its properties, 3D results carry every hydrogen and their
configurations, conformers carry relative energies."""
import pytest

import dravin
from conftest import Chem, needs_rdkit

pytestmark = needs_rdkit

# Inputs written so that RDKit's atom order differs from a canonical one.
MOLECULES = [
    ("alanine", "OC(=O)[C@@H](N)C"),
    ("ibuprofen", "CC(C)Cc1ccc(cc1)[C@H](C)C(=O)O"),
    ("E-ene", "Cl/C=C/Br"),
    ("charged", "[O-][N+](=O)c1ccc(N)cc1"),
    ("cyclohexane", "C1CC[C@H](O)C[C@@H]1N"),
]


def source_mol(name, smiles):
    mol = Chem.MolFromSmiles(smiles)
    mol.SetProp("_Name", name)
    mol.SetProp("supplier", "ACME 42")
    mol.SetIntProp("batch", 7)
    mol.SetDoubleProp("pIC50", 6.25)
    return mol


def heavy_graph(mol, n):
    """Elements, charges and bonds among the first n atoms."""
    atoms = [(a.GetAtomicNum(), a.GetFormalCharge()) for a in list(mol.GetAtoms())[:n]]
    bonds = sorted(tuple(sorted((b.GetBeginAtomIdx(), b.GetEndAtomIdx())))
                   for b in mol.GetBonds()
                   if b.GetBeginAtomIdx() < n and b.GetEndAtomIdx() < n)
    return atoms, bonds


def check_properties(source, result):
    assert result.GetProp("_Name") == source.GetProp("_Name")
    assert result.GetProp("supplier") == "ACME 42"
    assert result.GetIntProp("batch") == 7
    assert result.GetDoubleProp("pIC50") == pytest.approx(6.25)


@pytest.mark.parametrize("name,smiles", MOLECULES, ids=[m[0] for m in MOLECULES])
def test_embed_mol_keeps_order_properties_and_configurations(name, smiles):
    source = source_mol(name, smiles)
    result = dravin.embed(source)
    assert isinstance(result, Chem.Mol)
    n = source.GetNumAtoms()
    assert heavy_graph(result, n) == heavy_graph(source, n)
    assert result.GetNumAtoms() == Chem.AddHs(source).GetNumAtoms()
    assert all(a.GetAtomicNum() == 1 for a in list(result.GetAtoms())[n:])
    assert result.GetNumConformers() == 1 and result.GetConformer().Is3D()
    check_properties(source, result)
    assert Chem.MolToSmiles(Chem.RemoveHs(result)) == Chem.MolToSmiles(source)
    # The centres in atom order, not only the canonical text.
    Chem.AssignStereochemistry(source, cleanIt=True, force=True)
    want = {i: c for i, c in Chem.FindMolChiralCenters(source, useLegacyImplementation=True)}
    got = {i: c for i, c in Chem.FindMolChiralCenters(result, useLegacyImplementation=True)}
    assert got == want


def test_embed_mol_with_explicit_hydrogens_keeps_them_in_place():
    source = Chem.AddHs(source_mol("alanine", "OC(=O)[C@@H](N)C"))
    result = dravin.embed(source)
    n = source.GetNumAtoms()
    assert result.GetNumAtoms() == n
    assert heavy_graph(result, n) == heavy_graph(source, n)


def test_embed_mol_from_3d_input_keeps_its_configuration():
    first = dravin.embed(source_mol("menthol", "CC(C)[C@@H]1CC[C@@H](C)C[C@H]1O"))
    again = dravin.embed(first)
    assert Chem.MolToSmiles(Chem.RemoveHs(again)) == Chem.MolToSmiles(Chem.RemoveHs(first))
    check_properties(first, again)


def test_conformers_carry_relative_energies():
    # A ring of eight has several distinct conformations.
    source = source_mol("cyclooctanol", "C1CCCCCCC1O")
    result = dravin.embed(source, conformers=5)
    count = result.GetNumConformers()
    assert 2 <= count <= 5
    energies = [c.GetDoubleProp("relative_energy") for c in result.GetConformers()]
    assert energies[0] == 0.0 and energies == sorted(energies)
    assert [c.GetIntProp("conformer_index") for c in result.GetConformers()] == \
        list(range(1, count + 1))
    check_properties(source, result)
    first, second = [c.GetPositions() for c in list(result.GetConformers())[:2]]
    assert abs(first - second).max() > 0.1


@pytest.mark.parametrize("name,smiles", MOLECULES, ids=[m[0] for m in MOLECULES])
def test_depict_mol_keeps_order_properties_and_configurations(name, smiles):
    source = source_mol(name, smiles)
    result = dravin.depict(source)
    n = source.GetNumAtoms()
    assert result.GetNumAtoms() == n
    assert heavy_graph(result, n) == heavy_graph(source, n)
    assert not result.GetConformer().Is3D()
    assert Chem.MolToSmiles(result) == Chem.MolToSmiles(source)
    check_properties(source, result)


def test_svg_and_inspect_take_a_mol():
    source = source_mol("alanine", "OC(=O)[C@@H](N)C")
    assert "</svg>" in dravin.svg(source)
    table = dravin.inspect(source)
    assert table["name"] == "alanine"
    assert sorted(a["element"] for a in table["atoms"]) == ["C", "C", "C", "N", "O", "O"]
