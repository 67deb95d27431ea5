// MOL2 writer: the atoms and bonds of a molecule record with the SYBYL types
// the core assigns.
#include "cli/formats/mol2.h"

#include <cstdio>
#include <vector>

#include "cli/formats/ct_convert.h"
#include "dravin/ct/ct.h"
#include "dravin/ct/rings.h"
#include "dravin/data/stdvalues.h"
#include "dravin/plugin/release.h"
#include "dravin/prep/prepare.h"
#include "dravin/prep/prepstate.h"
#include "dravin/prep/sybyl.h"
#include "dravin/prep/valence.h"

namespace Dravin::Cli {

using namespace Implementation;

bool writeMol2(const Molecule& given, std::string& out, std::string& error) {
  loadStandardValues();
  // MOL2 readers take every hydrogen from the atom list.
  Molecule mol = given;
  // Added hydrogens sit at their parent's coordinates, so the atom and bond counts written below
  // include them.
  addExplicitHydrogens(mol);
  std::vector<int> number;
  // number maps each record atom, by zero-based index, to its core atom number, which indexes
  // atom_types and finds bond indices; core state is released on every exit.
  if (!installMoleculeCT(mol, false, error, &number)) {
    release_molecule_state();
    return false;
  }
  buildBondList();
  perceiveRings(1);
  // Bonds and rings must be set up before correct runs; a result of 0 means the core refuses the
  // molecule.
  if (correct(1) == 0) {
    error = "valence check failed";
    release_molecule_state();
    return false;
  }
  prepareGeometry();
  // Atom types are indexed by core atom number starting at 1, hence the extra slot; the bond array
  // keeps at least one entry even with no bonds.
  std::vector<int> atom_types(static_cast<std::size_t>(currentCT->nAtoms) + 1, 0);
  std::vector<int> bond_types(static_cast<std::size_t>(std::max(nBonds, 1)), 0);
  sybylbt(atom_types.data(), bond_types.data());
  // Amine nitrogens are revised only when the core holds 3D coordinates.
  if (coords3D != nullptr) sybchkn(atom_types.data());

  char buf[256];
  out += "@<TRIPOS>MOLECULE\n";
  out += (mol.name.empty() ? std::string("*****") : mol.name) + "\n";
  // Counts line: atoms and bonds of the record with hydrogens added, then one substructure.
  std::snprintf(buf, sizeof buf, "%zu %zu 1 0 0\n", mol.atoms.size(), mol.bonds.size());
  out += buf;
  out += "SMALL\nUSER_CHARGES\n\n@<TRIPOS>ATOM\n";
  std::vector<int> per_element(119, 0);
  for (std::size_t i = 0; i < mol.atoms.size(); ++i) {
    const MolAtom& a = mol.atoms[i];
    const int ct = number[i];
    const std::string symbol = atomSymbol(a);
    // Elements without a SYBYL type of their own (B, Se, ...) are written by
    // their symbol, which readers take as the element, instead of Du.
    std::string type = sybylName(atom_types[static_cast<std::size_t>(ct)]);
    if (type.empty() || (type == "Du" && a.element >= 1)) type = symbol;
    // Atom names number each element separately (C1, C2, O1); element values outside 0..118 share
    // slot 0.
    const int count =
        ++per_element[static_cast<std::size_t>(a.element >= 0 && a.element <= 118 ? a.element : 0)];
    std::snprintf(buf, sizeof buf, "%7zu %-8s %10.4f %10.4f %10.4f %-6s %4d %-6s %8.4f\n", i + 1,
                  (symbol + std::to_string(count)).c_str(), a.x, a.y, a.z, type.c_str(), 1, "UNL1",
                  static_cast<double>(a.charge));
    out += buf;
  }
  out += "@<TRIPOS>BOND\n";
  static const char* const kBondNames[] = {"un", "1", "2", "3", "am", "ar"};
  for (std::size_t k = 0; k < mol.bonds.size(); ++k) {
    const MolBond& b = mol.bonds[k];
    // Record bond ends are 1-based; they are turned into core numbers to find the core bond and
    // its type.
    const int index = bondIndexOf(number[static_cast<std::size_t>(b.a - 1)],
                                  number[static_cast<std::size_t>(b.b - 1)]);
    const int code = index >= 0 ? bond_types[static_cast<std::size_t>(index)] : 0;
    std::snprintf(buf, sizeof buf, "%6zu %5d %5d %s\n", k + 1, b.a, b.b,
                  code >= 0 && code <= 5 ? kBondNames[code] : "un");
    out += buf;
  }
  release_molecule_state();
  return true;
}

}  // namespace Dravin::Cli
