// Stereo descriptors: storing and reading tetrahedral and double-bond groups.
#include "vorel/stereo.h"

#include <algorithm>
#include <limits>
#include <string>

#include "vorel/property_manager.h"

namespace Vorel {
namespace Stereo {

NotAStereoCenterException::~NotAStereoCenterException() = default;
NotAStereoBondException::~NotAStereoBondException() = default;

// The key is looked up on the first call only and kept in a static; B_G_EZ below works the same
// way.
const PropertyKey& A_G_TETRAHEDRAL() {
  static const PropertyKey key = PropertyManager::instance().getReadPropertyKey("A_G_TETRAHEDRAL");
  return key;
}

const PropertyKey& B_G_EZ() {
  static const PropertyKey key = PropertyManager::instance().getReadPropertyKey("B_G_EZ");
  return key;
}

namespace {

// Neighbours of `atom` other than `except` (null keeps all), in ascending index: the reference
// order that set builds its groups from and that Parity is measured against.
std::vector<Atom*> sorted_neighbours(const Atom& atom, const Atom* except) {
  std::vector<Atom*> list;
  for (std::size_t k = 0; k < atom.nNeighbors(); ++k) {
    Atom& b = atom.neighbor(k);
    if (&b != except) list.push_back(&b);
  }
  std::sort(list.begin(), list.end(),
            [](const Atom* x, const Atom* y) { return x->index() < y->index(); });
  return list;
}

std::size_t hydrogen_count(const std::vector<Atom*>& atoms) {
  return static_cast<std::size_t>(std::count_if(
      atoms.begin(), atoms.end(), [](const Atom* a) { return a->element() == HYDROGEN; }));
}

// An end of a double bond can carry a configuration with one substituent, or
// with two that are not both hydrogen.
bool is_stereo_end(const std::vector<Atom*>& substituents) {
  // Example: one substituent gives true; two with one hydrogen give true; two hydrogens give
  // false, as does a count of zero or more than two.
  if (substituents.size() == 1) return true;
  return substituents.size() == 2 && hydrogen_count(substituents) < 2;
}

// An empty place (null) maps to the largest unsigned value, so it compares after every real atom
// index.
unsigned index_or_max(const Atom* atom) {
  return atom != nullptr ? atom->index() : std::numeric_limits<unsigned>::max();
}

// Only the first group of the container counts; a missing property and an empty container both
// give null, which get reads as unknown.
const Group* stored_group(const ChemObj& object, const PropertyKey& key) {
  const GalyxBase::Any* value = object.searchProperty(key);
  if (value == nullptr) return nullptr;
  const GroupContainer& groups = value->value<GroupContainer>();
  return groups.empty() ? nullptr : &groups.front();
}

}  // namespace

bool isStereoCenterCandidate(const Atom& atom) {
  const std::vector<Atom*> ligands = sorted_neighbours(atom, nullptr);
  if (ligands.size() == 4) return hydrogen_count(ligands) <= 1;
  if (ligands.size() == 3) return hydrogen_count(ligands) == 0;
  return false;
}

bool isStereoBondCandidate(const SigmaSys& bond) {
  if (bond.order() != 2) return false;
  return is_stereo_end(sorted_neighbours(bond.firstAtom(), &bond.secondAtom())) &&
         is_stereo_end(sorted_neighbours(bond.secondAtom(), &bond.firstAtom()));
}

void set(Atom& atom, Parity parity) {
  if (!isStereoCenterCandidate(atom)) {
    throw NotAStereoCenterException(atom.ident() + " is not a stereo center");
  }
  // The candidate check comes first, so removing the descriptor of a non-candidate also throws.
  if (parity == Parity::unknown) {
    atom.removeProperty(A_G_TETRAHEDRAL());
    return;
  }
  std::vector<Atom*> ligands = sorted_neighbours(atom, nullptr);
  // Ascending order is the anticlockwise sense; one exchange turns it.
  if (parity == Parity::clockwise) std::swap(ligands[ligands.size() - 2], ligands.back());
  atom.setProperty(A_G_TETRAHEDRAL(), GroupContainerAny(GroupContainer({Group(ligands)})));
}

void set(SigmaSys& bond, Parity parity) {
  if (!isStereoBondCandidate(bond)) {
    throw NotAStereoBondException(bond.ident() + " is not a stereo bond");
  }
  if (parity == Parity::unknown) {
    bond.removeProperty(B_G_EZ());
    return;
  }
  const std::vector<Atom*> first = sorted_neighbours(bond.firstAtom(), &bond.secondAtom());
  const std::vector<Atom*> second = sorted_neighbours(bond.secondAtom(), &bond.firstAtom());
  // The candidate check guarantees one or two substituents per end, so index 0 exists; a missing
  // second substituent leaves a null place.
  Atom* low1 = first[0];
  Atom* high1 = first.size() > 1 ? first[1] : nullptr;
  Atom* low2 = second[0];
  Atom* high2 = second.size() > 1 ? second[1] : nullptr;
  // Places 0 and 2 are cis: put the low substituent of the second end there
  // for cis, its partner (or the empty place) for trans.
  Group group =
      parity == Parity::cis ? Group({low1, high1, low2, high2}) : Group({low1, high1, high2, low2});
  bond.setProperty(B_G_EZ(), GroupContainerAny(GroupContainer({std::move(group)})));
}

Parity get(const Atom& atom) {
  const Group* group = stored_group(atom, A_G_TETRAHEDRAL());
  if (group == nullptr) return Parity::unknown;
  // The group must have three or four places, and its atom count must equal its size.
  if ((group->size() != 3 && group->size() != 4) || group->nAtom() != group->size()) {
    throw GalyxBase::OperationFailedException("Tetrahedral stereo group of " +
                                              std::to_string(group->nAtom()) + " atoms at " +
                                              atom.ident());
  }
  std::vector<int> order;
  for (auto it = group->beginAtom(); it != group->endAtom(); ++it) {
    order.push_back(static_cast<int>(it->index()));
  }
  // The exchange count needed to sort the stored indices is the parity of the stored order against
  // ascending: even gives anticlockwise. Example: 3,5,9,7 takes one exchange, so clockwise.
  return bubblesort(order) % 2 == 0 ? Parity::anticlockwise : Parity::clockwise;
}

Parity get(const SigmaSys& bond) {
  const Group* group = stored_group(bond, B_G_EZ());
  if (group == nullptr) return Parity::unknown;
  if (group->size() != 4) {
    throw GalyxBase::OperationFailedException("Double-bond stereo group of " +
                                              std::to_string(group->size()) + " places at " +
                                              bond.ident());
  }
  // Each end is read as ascending or not; equal senses put both low substituents on places 0 and
  // 2. Example: {1,4,null,6} has the first end ascending and the second not, so trans.
  const bool firstAscending = index_or_max(group->atom(0)) < index_or_max(group->atom(1));
  const bool secondAscending = index_or_max(group->atom(2)) < index_or_max(group->atom(3));
  return firstAscending == secondAscending ? Parity::cis : Parity::trans;
}

unsigned bubblesort(std::vector<int>& values) {
  unsigned exchanges = 0;
  // Each pass carries the largest remaining value to position end-1, so the range shrinks by one;
  // a pass without a swap ends early. Each swap removes one inversion, so 2,3,1 returns 2; equal
  // values are never exchanged.
  for (std::size_t end = values.size(); end > 1; --end) {
    bool swapped = false;
    for (std::size_t i = 0; i + 1 < end; ++i) {
      if (values[i] > values[i + 1]) {
        std::swap(values[i], values[i + 1]);
        ++exchanges;
        swapped = true;
      }
    }
    if (!swapped) break;
  }
  return exchanges;
}

}  // namespace Stereo
}  // namespace Vorel
