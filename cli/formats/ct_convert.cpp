// Molecule record <-> core connection table.
#include "cli/formats/ct_convert.h"

#include <cstring>

#include "dravin/misc/misc.h"
#include "dravin/prep/valence.h"
#include "dravin/rwbuff/rsmiles.h"

namespace Dravin::Cli {

using namespace Implementation;

namespace {

constexpr std::uint32_t kWedgeUp = 0x20;    // bond stereo 1 at the narrow end
constexpr std::uint32_t kWedgeDown = 0x40;  // bond stereo 6 at the narrow end

/// Record atoms (0-based) in fragment order: parts in the order of their
/// lowest atom, ascending within each; the order the core's fragment
/// numbering keeps.
std::vector<int> fragment_order(const Molecule& mol) {
  const std::size_t n = mol.atoms.size();
  std::vector<std::vector<int>> adjacent(n);
  for (const MolBond& b : mol.bonds) {
    adjacent[static_cast<std::size_t>(b.a - 1)].push_back(b.b - 1);
    adjacent[static_cast<std::size_t>(b.b - 1)].push_back(b.a - 1);
  }
  std::vector<int> part(n, -1);
  int parts = 0;
  for (std::size_t s = 0; s < n; ++s) {
    if (part[s] >= 0) continue;
    std::vector<int> stack{static_cast<int>(s)};
    part[s] = parts;
    while (!stack.empty()) {
      const int a = stack.back();
      stack.pop_back();
      for (int b : adjacent[static_cast<std::size_t>(a)]) {
        if (part[static_cast<std::size_t>(b)] < 0) {
          part[static_cast<std::size_t>(b)] = parts;
          stack.push_back(b);
        }
      }
    }
    ++parts;
  }
  std::vector<int> order;
  order.reserve(n);
  for (int p = 0; p < parts; ++p) {
    for (std::size_t i = 0; i < n; ++i) {
      if (part[i] == p) order.push_back(static_cast<int>(i));
    }
  }
  return order;
}

/// True when atom `end` has a neighbour other than `other` that is no
/// hydrogen.
bool has_heavy_substituent(const _CT* ct, int end, int other) {
  const CTAtom& a = atomOf(ct, end);
  for (int k = 0; k < kMaxNeighbours && a.nbr[k] != 0; ++k) {
    if (a.nbr[k] != other && atomOf(ct, a.nbr[k]).element != 1) return true;
  }
  return false;
}

}  // namespace

bool installMoleculeCT(const Molecule& mol, bool add_hydrogens, std::string& error,
                       std::vector<int>* ct_number) {
  const int n = static_cast<int>(mol.atoms.size());
  std::vector<int> degree(static_cast<std::size_t>(n), 0);
  for (const MolBond& b : mol.bonds) {
    ++degree[static_cast<std::size_t>(b.a - 1)];
    ++degree[static_cast<std::size_t>(b.b - 1)];
  }
  for (int i = 0; i < n; ++i) {
    const MolAtom& a = mol.atoms[static_cast<std::size_t>(i)];
    if (a.element < 1 || a.element > 104) {
      error = "atom " + std::to_string(i + 1) + ": query or pseudo atom '" + atomSymbol(a) +
              "' cannot be converted";
      return false;
    }
    if (degree[static_cast<std::size_t>(i)] > kMaxNeighbours) {
      error = "atom " + std::to_string(i + 1) + " has more than " + std::to_string(kMaxNeighbours) +
              " bonds";
      return false;
    }
  }
  const std::vector<int> order = fragment_order(mol);
  std::vector<int> number(static_cast<std::size_t>(n), 0);
  for (int k = 0; k < n; ++k)
    number[static_cast<std::size_t>(order[static_cast<std::size_t>(k)])] = k + 1;

  releaseCurrentCT();
  _CT* ct = newCT(std::max(n, 1));
  currentCT = ct;
  ct->nAtoms = n;
  std::strncpy(ct->name, mol.name.c_str(), sizeof ct->name - 1);
  ct->fillHydrogens = 0;
  for (int i = 0; i < n; ++i) {
    const MolAtom& src = mol.atoms[static_cast<std::size_t>(i)];
    CTAtom& a = atomOf(ct, number[static_cast<std::size_t>(i)]);
    std::memset(&a, 0, sizeof a);
    a.number = number[static_cast<std::size_t>(i)];
    a.element = src.element;
    a.charge = src.charge;
    a.mass = src.mass;
    a.radical = src.radical != 0 ? 1 : 0;
    a.nHydrogens = implicitHydrogens(mol, i + 1);
  }
  bool aromatic = false;
  for (const MolBond& b : mol.bonds) {
    const int x = number[static_cast<std::size_t>(b.a - 1)];
    const int y = number[static_cast<std::size_t>(b.b - 1)];
    if (neighbourPlace(ct, x, y) >= 0) {
      error = "atoms " + std::to_string(b.a) + " and " + std::to_string(b.b) + " are bonded twice";
      return false;
    }
    setBond(x, y, b.order == kBondAromaticCode ? 1 : b.order);
    if (b.order == kBondAromaticCode) {
      aromatic = true;
      orBondFlags(x, y, kBondAromatic);
      atomOf(ct, x).atomFlags |= kAtomAromatic;
      atomOf(ct, y).atomFlags |= kAtomAromatic;
    }
    if (b.stereo == 1) orBondFlagsOneSided(x, y, kWedgeUp);
    if (b.stereo == 6) orBondFlagsOneSided(x, y, kWedgeDown);
  }
  makeFragments();
  if (aromatic && covabo() == 0) {
    error = "aromatic bonds without a Kekulé structure";
    return false;
  }
  deriveFreeElectrons();
  if (mol.dimension == 3 || mol.dimension == 2) {
    const int width = mol.dimension;
    double* xyz = static_cast<double*>(
        Calloc(static_cast<std::size_t>(std::max(n, 1)) * width, sizeof(double)));
    for (int i = 0; i < n; ++i) {
      const MolAtom& src = mol.atoms[static_cast<std::size_t>(i)];
      double* p =
          xyz + static_cast<std::ptrdiff_t>(number[static_cast<std::size_t>(i)] - 1) * width;
      p[0] = src.x;
      p[1] = src.y;
      if (width == 3) p[2] = src.z;
    }
    std::free(width == 3 ? coords3D : coords2D);
    (width == 3 ? coords3D : coords2D) = xyz;
  }
  if (add_hydrogens) makeHydrogensExplicit();
  if (ct_number != nullptr) *ct_number = number;
  return true;
}

Molecule moleculeFromCT(const _CT* ct, const double* xy, const double* xyz) {
  Molecule mol;
  mol.name = ct->name;
  mol.dimension = xyz != nullptr ? 3 : xy != nullptr ? 2 : 0;
  mol.atoms.resize(static_cast<std::size_t>(ct->nAtoms));
  for (int n = 1; n <= ct->nAtoms; ++n) {
    const CTAtom& a = atomOf(ct, n);
    MolAtom& m = mol.atoms[static_cast<std::size_t>(n - 1)];
    m.element = a.element;
    m.charge = a.charge;
    m.mass = a.mass;
    m.radical = a.radical != 0 ? 2 : 0;
    m.hydrogens = a.nHydrogens;
    m.added = (a.atomFlags & kAtomAddedHydrogen) != 0;
    // The CT's tetrahedral parity has the meaning of `configuration`.
    if (a.stereoParity == 1 || a.stereoParity == -1) m.configuration = a.stereoParity;
    if (xyz != nullptr) {
      m.x = xyz[3 * (n - 1)];
      m.y = xyz[3 * (n - 1) + 1];
      m.z = xyz[3 * (n - 1) + 2];
    } else if (xy != nullptr) {
      m.x = xy[2 * (n - 1)];
      m.y = xy[2 * (n - 1) + 1];
    }
    for (int k = 0; k < kMaxNeighbours; ++k) {
      const int b = a.nbr[k];
      if (b == 0) break;
      if (b <= n) continue;
      MolBond bond;
      bond.a = n;
      bond.b = b;
      bond.order = a.bondOrder[k];
      // A chain double bond without a cis/trans descriptor whose ends both
      // carry a heavy substituent is drawn "either", so that no reader takes
      // a configuration from the drawing.
      const std::uint32_t flags = a.bondFlags[k];
      if (bond.order == 2 && (flags & (kBondCis | kBondTrans | kBondRing)) == 0 &&
          has_heavy_substituent(ct, n, b) && has_heavy_substituent(ct, b, n)) {
        bond.stereo = 3;
      }
      mol.bonds.push_back(bond);
    }
  }
  return mol;
}

}  // namespace Dravin::Cli
