// Symbols, isotope masses and valence-rule hydrogen counts of the front end's
// molecule record.
#include "cli/formats/molecule.h"

#include <array>
#include <cmath>
#include <vector>

#include "dravin/data/elements.h"

namespace Dravin::Cli {

namespace {

// Mass number of the most abundant (or longest-lived) isotope per element,
// 0..118; the values RDKit's periodic table reports.
constexpr std::array<short, 119> kCommonMass = {
    0,   1,   4,   7,   9,   11,  12,  14,  16,  19,  20,  23,  24,  27,  28,  31,  32,
    35,  40,  39,  40,  45,  48,  50,  52,  55,  56,  59,  58,  63,  64,  69,  74,  75,
    80,  79,  84,  85,  88,  89,  90,  93,  98,  97,  102, 103, 106, 107, 114, 115, 120,
    121, 130, 127, 132, 133, 138, 139, 140, 141, 142, 145, 152, 153, 158, 159, 164, 165,
    166, 169, 174, 175, 180, 181, 184, 187, 192, 193, 195, 197, 202, 205, 208, 209, 209,
    210, 211, 223, 223, 227, 232, 231, 238, 236, 238, 241, 243, 247, 249, 252, 257, 258,
    259, 262, 267, 268, 271, 270, 269, 278, 281, 281, 285, 284, 289, 288, 293, 292, 294};

/// Elements whose hydrogens follow the valence rules, and whether they may
/// expand their octet (third period and below).
bool rule_element(int element, bool& expands) {
  switch (element) {
    case 1:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
      expands = false;
      return true;
    case 14:
    case 15:
    case 16:
    case 17:
    case 33:
    case 34:
    case 35:
    case 52:
    case 53:
      expands = true;
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string atomSymbol(const MolAtom& atom) {
  if (!atom.symbol.empty()) return atom.symbol;
  if (atom.element <= 0) return "*";
  return Implementation::elementSymbol(atom.element);
}

int commonIsotopeMass(int element) {
  if (element < 1 || element >= static_cast<int>(kCommonMass.size())) return 0;
  return kCommonMass[static_cast<std::size_t>(element)];
}

int implicitHydrogens(const Molecule& mol, int atom) {
  const MolAtom& a = mol.atoms[static_cast<std::size_t>(atom - 1)];
  if (a.hydrogens >= 0) return a.hydrogens;
  bool expands = false;
  if (a.radical != 0 || !rule_element(a.element, expands)) return 0;
  double sum = 0.0;
  for (const MolBond& b : mol.bonds) {
    if (b.a != atom && b.b != atom) continue;
    sum += b.order == kBondAromaticCode ? 1.5 : b.order;
  }
  const int bonds = static_cast<int>(std::floor(sum));
  // Isoelectronic shift: a charged atom binds like the neutral element with
  // as many valence electrons (N+ like C, O- like F, B- like C).
  const int ve = Implementation::valenceElectrons(a.element) - a.charge;
  if (a.element == 1) return (ve == 1 && bonds == 0) ? 1 : 0;
  if (ve < 1 || ve > 7) return 0;
  int valence = ve <= 4 ? ve : 8 - ve;
  // Third-period atoms expand in steps of two (P 3/5, S 2/4/6, Cl 1/3/5/7)
  // when the bonds already exceed the lowest valence.
  if (expands && ve >= 5) {
    while (valence < bonds && valence + 2 <= ve) valence += 2;
  }
  return valence > bonds ? valence - bonds : 0;
}

void addExplicitHydrogens(Molecule& mol) {
  const int n = static_cast<int>(mol.atoms.size());
  std::vector<int> counts(static_cast<std::size_t>(n));
  for (int i = 1; i <= n; ++i) counts[static_cast<std::size_t>(i - 1)] = implicitHydrogens(mol, i);
  for (int i = 1; i <= n; ++i) {
    mol.atoms[static_cast<std::size_t>(i - 1)].hydrogens = 0;
    for (int k = 0; k < counts[static_cast<std::size_t>(i - 1)]; ++k) {
      MolAtom h;
      h.element = 1;
      h.hydrogens = 0;
      h.added = true;
      const MolAtom& parent = mol.atoms[static_cast<std::size_t>(i - 1)];
      h.x = parent.x;
      h.y = parent.y;
      h.z = parent.z;
      mol.atoms.push_back(h);
      MolBond b;
      b.a = i;
      b.b = static_cast<int>(mol.atoms.size());
      mol.bonds.push_back(b);
    }
  }
}

void removeAddedHydrogens(Molecule& mol) {
  std::vector<int> kept_number(mol.atoms.size() + 1, 0);
  std::vector<MolAtom> atoms;
  for (std::size_t i = 0; i < mol.atoms.size(); ++i) {
    if (mol.atoms[i].added) continue;
    atoms.push_back(mol.atoms[i]);
    atoms.back().hydrogens = -1;
    kept_number[i + 1] = static_cast<int>(atoms.size());
  }
  if (atoms.size() == mol.atoms.size()) return;
  std::vector<MolBond> bonds;
  for (MolBond b : mol.bonds) {
    b.a = kept_number[static_cast<std::size_t>(b.a)];
    b.b = kept_number[static_cast<std::size_t>(b.b)];
    if (b.a != 0 && b.b != 0) bonds.push_back(b);
  }
  mol.atoms = std::move(atoms);
  mol.bonds = std::move(bonds);
}

}  // namespace Dravin::Cli
