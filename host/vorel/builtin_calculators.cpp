// The framework's own calculators and property descriptions.
#include "vorel/builtin_calculators.h"

#include <algorithm>

#include "galyxbase/any.h"
#include "vorel/charge_logp_calculators.h"
#include "vorel/property_manager.h"

namespace Vorel {

CalcFragments::~CalcFragments() = default;

// Describes the calculator by name and version, with a creator for CalcFragments. It declares the
// one property it sets, M_G_FRAGMENTS, whose default is an empty group container.
CalculatorInfo* CalcFragments::init() {
  auto* info = new CalculatorInfo("CalcFragments", "1.0",
                                  new CalculatorCreatorImpl<CalcFragments>(), nullptr);
  info->setAuthor("Vorel framework");
  info->setDescription("Connected components of a compound");
  info->addPropertyInfo(PropertyInfo("M_G_FRAGMENTS", "", "Fragments of the compound",
                                     GroupContainerAny(GroupContainer()),
                                     Invalidation::onStructuralChange, true));
  return info;
}

// Finds connected components with an iterative depth-first walk over bonds. An atom is marked seen
// when it is pushed, so each atom is pushed once, and seen is indexed by Atom::index(), which must
// run from 0 to nAtom() - 1. With bond 0-2 and atom 1 alone, start 0 pushes 0, pops it, then
// pushes and pops 2, giving {0, 2}. Start 1 forms its own fragment {1}, and start 2 is skipped.
void CalcFragments::calcForCompound(Compound& compound) {
  const std::size_t n = compound.nAtom();
  std::vector<bool> seen(n, false);
  GroupContainer fragments;
  std::vector<Atom*> stack;
  // Fragments come out in order of their lowest atom index, because each new start is the smallest
  // index not yet seen.
  for (std::size_t start = 0; start < n; ++start) {
    if (seen[start]) continue;
    std::vector<Atom*> members;
    seen[start] = true;
    stack.push_back(&compound.atom(start));
    while (!stack.empty()) {
      Atom* a = stack.back();
      stack.pop_back();
      members.push_back(a);
      for (std::size_t k = 0; k < a->nNeighbors(); ++k) {
        Atom& b = a->neighbor(k);
        if (!seen[b.index()]) {
          seen[b.index()] = true;
          stack.push_back(&b);
        }
      }
    }
    // The pop order of the walk is not index order, so the members are sorted.
    std::sort(members.begin(), members.end(),
              [](const Atom* x, const Atom* y) { return x->index() < y->index(); });
    fragments.push_back(Group(std::move(members)));
  }
  // An empty compound stores an empty container.
  compound.setProperty(getMyPropertyKey("M_G_FRAGMENTS"), GroupContainerAny(std::move(fragments)));
}

CalcNeighbors::~CalcNeighbors() = default;

CalculatorInfo* CalcNeighbors::init() {
  auto* info = new CalculatorInfo("CalcNeighbors", "1.0",
                                  new CalculatorCreatorImpl<CalcNeighbors>(), nullptr);
  info->setAuthor("Vorel framework");
  info->setDescription("Bonded neighbours of every atom");
  info->addPropertyInfo(PropertyInfo("A_G_NEIGHBORS", "", "Atoms bonded to the atom",
                                     GroupContainerAny(GroupContainer()),
                                     Invalidation::onStructuralChange, true));
  return info;
}

// Each atom gets a container holding exactly one group: its neighbours, in neighbour order. An
// atom without bonds gets one empty group. The key is looked up once for all atoms.
void CalcNeighbors::calcForCompound(Compound& compound) {
  const PropertyKey& key = getMyPropertyKey("A_G_NEIGHBORS");
  for (auto it = compound.beginAtom(); it != compound.endAtom(); ++it) {
    Group neighbours;
    for (std::size_t k = 0; k < it->nNeighbors(); ++k) neighbours.push_back(&it->neighbor(k));
    it->setProperty(key, GroupContainerAny(GroupContainer({std::move(neighbours)})));
  }
}

// Registers plain property descriptions first, with defaults such as formal charge 0 and bond
// order 1. It then registers the descriptions of four calculators, taken from their init
// functions.
void registerFrameworkProperties(PropertyManager& manager) {
  using GalyxBase::ScalarAny;
  const GroupContainerAny noGroups{GroupContainer()};
  const PropertyInfo infos[] = {
      {"A_FORMALCHARGE", "", "Formal charge", ScalarAny<int>(0), Invalidation::onStructuralChange,
       true},
      {"A_FREEEL", "", "Number of non-bonding electrons", ScalarAny<unsigned>(0),
       Invalidation::onStructuralChange, true},
      {"B_BOORD", "", "Bond order", ScalarAny<unsigned>(1), Invalidation::onStructuralChange, true},
      {"M_NAME", "", "Name of the compound", ScalarAny<std::string>(""), Invalidation::never, true},
      {"M_IDENT", "", "Identifier of the compound", ScalarAny<std::string>(""), Invalidation::never,
       true},
      {"A_LABEL", "", "Label of the atom", ScalarAny<std::string>(""), Invalidation::never, true},
      {"A_G_TETRAHEDRAL", "", "Tetrahedral stereo descriptor", noGroups,
       Invalidation::onStructuralChange, true},
      {"B_G_EZ", "", "Double-bond stereo descriptor", noGroups, Invalidation::onStructuralChange,
       true},
  };
  for (const PropertyInfo& info : infos) manager.registerPropertyInfo(info);
  manager.registerCalculatorInfo(CalcFragments::init());
  manager.registerCalculatorInfo(CalcNeighbors::init());
  manager.registerCalculatorInfo(CalcPartialCharges::init());
  manager.registerCalculatorInfo(CalcAtomicLogP::init());
}

}  // namespace Vorel
