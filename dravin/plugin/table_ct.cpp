// An atom and bond table as the core's current connection table.
#include "dravin/plugin/table_ct.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "dravin/ct/ct.h"
#include "dravin/misc/misc.h"
#include "dravin/prep/valence.h"
#include "dravin/rwbuff/rsmiles.h"

namespace Dravin {

using namespace Implementation;

namespace {

// Set through orBondFlagsOneSided, so only one end's record of a wedged bond carries the mark.
constexpr std::uint32_t kWedgeUp = 0x20;    // bond stereo 1 at the narrow end
constexpr std::uint32_t kWedgeDown = 0x40;  // bond stereo 6 at the narrow end
// Table order 4 means aromatic: such a bond goes in as a single bond plus aromatic flags, and
// covabo() later assigns its Kekulé order.
constexpr int kAromaticOrder = 4;

/// Table atoms (0-based) in fragment order: parts in the order of their
/// lowest atom, ascending within each; the order the core's fragment
/// numbering keeps.
std::vector<int> fragment_order(const InspectInput& input) {
  // Table atoms in bonds are 1-based; the adjacency lists are 0-based, hence the -1.
  const std::size_t n = input.atoms.size();
  std::vector<std::vector<int>> adjacent(n);
  for (const InspectInputBond& b : input.bonds) {
    adjacent[static_cast<std::size_t>(b.a - 1)].push_back(b.b - 1);
    adjacent[static_cast<std::size_t>(b.b - 1)].push_back(b.a - 1);
  }
  std::vector<int> part(n, -1);
  int parts = 0;
  // Flood fill from each unassigned atom in ascending order, so part numbers follow each part's
  // lowest atom. Example: 4 atoms, bonds 1-3 and 2-4, give parts {0,2} and {1,3} and order
  // 0,2,1,3.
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
  // One pass over all atoms per part keeps the atoms ascending within each part.
  for (int p = 0; p < parts; ++p) {
    for (std::size_t i = 0; i < n; ++i) {
      if (part[i] == p) order.push_back(static_cast<int>(i));
    }
  }
  return order;
}

}  // namespace

bool installTableCT(const InspectInput& input, std::string& error, std::vector<int>* ct_number) {
  const int n = static_cast<int>(input.atoms.size());
  std::vector<int> degree(static_cast<std::size_t>(n), 0);
  // Every table bond counts here, a doubled bond included, so a duplicate can trip the neighbour
  // limit before the duplicate check runs.
  for (const InspectInputBond& b : input.bonds) {
    ++degree[static_cast<std::size_t>(b.a - 1)];
    ++degree[static_cast<std::size_t>(b.b - 1)];
  }
  for (int i = 0; i < n; ++i) {
    const InspectInputAtom& a = input.atoms[static_cast<std::size_t>(i)];
    // Only real elements 1 to 104 convert; anything else is reported as a query or pseudo atom by
    // its symbol.
    if (a.element < 1 || a.element > 104) {
      error = "atom " + std::to_string(i + 1) + ": query or pseudo atom '" + a.symbol +
              "' cannot be converted";
      return false;
    }
    if (degree[static_cast<std::size_t>(i)] > kMaxNeighbours) {
      error = "atom " + std::to_string(i + 1) + " has more than " + std::to_string(kMaxNeighbours) +
              " bonds";
      return false;
    }
  }
  const std::vector<int> order = fragment_order(input);
  std::vector<int> number(static_cast<std::size_t>(n), 0);
  // number maps table index to 1-based CT number; with order 0,2,1,3 it becomes 1,3,2,4.
  for (int k = 0; k < n; ++k)
    number[static_cast<std::size_t>(order[static_cast<std::size_t>(k)])] = k + 1;

  // The old CT is released before any bond is checked, so a later false return leaves currentCT
  // partly built.
  releaseCurrentCT();
  // At least one atom is allocated even for an empty table, while nAtoms stays 0.
  _CT* ct = newCT(std::max(n, 1));
  currentCT = ct;
  ct->nAtoms = n;
  // Copies at most sizeof name - 1 characters, so a longer name is cut short.
  std::strncpy(ct->name, input.name.c_str(), sizeof ct->name - 1);
  ct->fillHydrogens = 0;
  for (int i = 0; i < n; ++i) {
    const InspectInputAtom& src = input.atoms[static_cast<std::size_t>(i)];
    CTAtom& a = atomOf(ct, number[static_cast<std::size_t>(i)]);
    // The record is zeroed first, so flags, neighbours and coordinates start empty.
    std::memset(&a, 0, sizeof a);
    a.number = number[static_cast<std::size_t>(i)];
    a.element = src.element;
    a.charge = src.charge;
    a.mass = src.mass;
    // Any nonzero radical value becomes 1.
    a.radical = src.radical != 0 ? 1 : 0;
    a.nHydrogens = src.implicit_h;
  }
  bool aromatic = false;
  for (const InspectInputBond& b : input.bonds) {
    const int x = number[static_cast<std::size_t>(b.a - 1)];
    const int y = number[static_cast<std::size_t>(b.b - 1)];
    // A neighbour place found for y in x's record means this pair was already bonded by an earlier
    // table bond.
    if (neighbourPlace(ct, x, y) >= 0) {
      error = "atoms " + std::to_string(b.a) + " and " + std::to_string(b.b) + " are bonded twice";
      return false;
    }
    // Places were checked above; a bond of an atom to itself is left out.
    (void)setBond(x, y, b.order == kAromaticOrder ? 1 : b.order);
    // Aromatic bonds and both their atoms are flagged, and `aromatic` asks for a Kekulé structure
    // after all bonds are in.
    if (b.order == kAromaticOrder) {
      aromatic = true;
      orBondFlags(x, y, kBondAromatic);
      atomOf(ct, x).atomFlags |= kAtomAromatic;
      atomOf(ct, y).atomFlags |= kAtomAromatic;
    }
    if (b.stereo == 1) orBondFlagsOneSided(x, y, kWedgeUp);
    if (b.stereo == 6) orBondFlagsOneSided(x, y, kWedgeDown);
  }
  // Fragments are made once every bond is set; covabo() returning 0 means no Kekulé structure was
  // found.
  makeFragments();
  if (aromatic && covabo() == 0) {
    error = "aromatic bonds without a Kekulé structure";
    return false;
  }
  // Free electrons come after the Kekulé step so they are derived from the final bond orders.
  deriveFreeElectrons();
  // Any other dimension leaves both coordinate arrays as they were.
  if (input.dimension == 3 || input.dimension == 2) {
    const int width = input.dimension;
    double* xyz = static_cast<double*>(
        Calloc(static_cast<std::size_t>(std::max(n, 1)) * width, sizeof(double)));
    for (int i = 0; i < n; ++i) {
      const InspectInputAtom& src = input.atoms[static_cast<std::size_t>(i)];
      // Rows are placed by CT number, so coordinates follow the fragment order; width is 2 or 3
      // doubles per atom.
      double* p =
          xyz + static_cast<std::ptrdiff_t>(number[static_cast<std::size_t>(i)] - 1) * width;
      p[0] = src.x;
      p[1] = src.y;
      if (width == 3) p[2] = src.z;
    }
    // Only the array of the input's dimension is freed and replaced; the other stays as it was.
    std::free(width == 3 ? coords3D : coords2D);
    (width == 3 ? coords3D : coords2D) = xyz;
  }
  // Explicit hydrogens go behind the table's atoms, so `number` still maps table atoms correctly
  // afterwards.
  if (input.add_hydrogens) makeHydrogensExplicit();
  if (ct_number != nullptr) *ct_number = number;
  return true;
}

}  // namespace Dravin
