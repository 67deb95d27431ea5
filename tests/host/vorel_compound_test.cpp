// Compounds built through the connection table: groups, the connection-table
// view, electron bookkeeping and invalidation on structural change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "galyxbase/any.h"
#include "support/host_compound.h"
#include "vorel/compound.h"
#include "vorel/connection_table.h"
#include "vorel/element.h"
#include "vorel/modifier.h"
#include "vorel/property_manager.h"

namespace {

using GalyxBase::ScalarAny;
using host_compound::buildCompound;
using Vorel::PropertyManager;

// Atom indexes in the group's own iteration order. The tests compare this order, not just
// membership.
std::vector<unsigned> indexesOf(const Vorel::Group& group) {
  std::vector<unsigned> list;
  for (auto it = group.beginAtom(); it != group.endAtom(); ++it) list.push_back(it->index());
  return list;
}

// Fetched once and kept in a static. Since the key is calculable, reading it on a compound makes
// the framework compute the fragment groups.
const Vorel::PropertyKey& fragmentsKey() {
  static const Vorel::PropertyKey key =
      PropertyManager::instance().getCalculablePropertyKey("M_G_FRAGMENTS", "", "");
  return key;
}

// The per-atom counterpart of fragmentsKey: reading it computes each atom's neighbour group.
const Vorel::PropertyKey& neighboursKey() {
  static const Vorel::PropertyKey key =
      PropertyManager::instance().getCalculablePropertyKey("A_G_NEIGHBORS", "", "");
  return key;
}

// Round-trips each symbol through fromSymbol. Number 0 is the "*" entry with no valence electrons.
TEST(VorelElement, TableValues) {
  struct Case {
    int z;
    const char* symbol;
    int valence;
    int period;
  };
  const Case cases[] = {
      {0, "*", 0, 0},    {1, "H", 1, 1},    {2, "He", 2, 1},  {3, "Li", 1, 2},   {5, "B", 3, 2},
      {6, "C", 4, 2},    {7, "N", 5, 2},    {8, "O", 6, 2},   {9, "F", 7, 2},    {10, "Ne", 8, 2},
      {15, "P", 5, 3},   {16, "S", 6, 3},   {17, "Cl", 7, 3}, {21, "Sc", 3, 4},  {26, "Fe", 8, 4},
      {30, "Zn", 12, 4}, {31, "Ga", 3, 4},  {35, "Br", 7, 4}, {53, "I", 7, 5},   {57, "La", 3, 6},
      {70, "Yb", 3, 6},  {71, "Lu", 3, 6},  {72, "Hf", 4, 6}, {80, "Hg", 12, 6}, {82, "Pb", 4, 6},
      {86, "Rn", 8, 6},  {118, "Og", 8, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbol);
    const Vorel::Element e(c.z);
    EXPECT_EQ(e.symbol(), c.symbol);
    EXPECT_EQ(e.nValenceElectrons(), c.valence);
    EXPECT_EQ(e.period(), c.period);
    EXPECT_EQ(Vorel::Element::fromSymbol(c.symbol), e);
  }
  EXPECT_EQ(Vorel::HYDROGEN.atomicNumber(), 1);
  // Atomic numbers outside 0..118 throw.
  EXPECT_THROW(Vorel::Element(119), GalyxBase::OutOfBoundException);
  EXPECT_THROW(Vorel::Element(-1), GalyxBase::OutOfBoundException);
  // Symbol lookup is case-sensitive, so "CL" is rejected.
  EXPECT_THROW(Vorel::Element::fromSymbol("CL"), GalyxBase::OutOfBoundException);
}

TEST(VorelCompound, FragmentsAndNeighboursFollowTheFrameworkOrder) {
  // A chain O1-C2-C3-O5 whose atoms are not contiguous in index order, a
  // chloride between them and a sodium cation after them.
  auto compound = buildCompound({{8}, {6}, {6}, {17, -1}, {8}, {11, 1}}, {{4, 2}, {2, 1}, {1, 0}});
  // Fragments come in order of their lowest atom and list their atoms by ascending index. This
  // holds even though the bonds were added from atom 4 inward.
  const Vorel::GroupContainer& fragments = compound->getGroups(fragmentsKey());
  ASSERT_EQ(fragments.size(), 3u);
  EXPECT_EQ(indexesOf(fragments.at(0)), (std::vector<unsigned>{0, 1, 2, 4}));
  EXPECT_EQ(indexesOf(fragments.at(1)), (std::vector<unsigned>{3}));
  EXPECT_EQ(indexesOf(fragments.at(2)), (std::vector<unsigned>{5}));
  // getGroup returns the first group of the same container, as the identical address shows.
  EXPECT_EQ(&compound->getGroup(fragmentsKey()), &fragments.front());
  // at() checks its bound and throws past the last fragment.
  EXPECT_THROW(fragments.at(3), GalyxBase::OutOfBoundException);

  // Neighbours in the order the bonds were made.
  EXPECT_EQ(indexesOf(compound->atom(2).getGroup(neighboursKey())), (std::vector<unsigned>{4, 1}));
  EXPECT_EQ(indexesOf(compound->atom(1).getGroup(neighboursKey())), (std::vector<unsigned>{2, 0}));
  // An atom without bonds gets an empty neighbour group rather than none.
  EXPECT_EQ(compound->atom(5).getGroup(neighboursKey()).nAtom(), 0u);
  // Computing the neighbours of one atom stores them on every atom.
  for (auto it = compound->beginAtom(); it != compound->endAtom(); ++it) {
    EXPECT_NE(it->searchProperty(neighboursKey()), nullptr) << it->ident();
  }
  // An ident is the element symbol plus the 1-based index, so atom 3 prints as Cl4.
  EXPECT_EQ(compound->getProperty(fragmentsKey()).toString(), "[(O1, C2, C3, O5), (Cl4), (Na6)]");
}

TEST(VorelCompound, ConnectionTableViewGivesChargesAndBondOrders) {
  // Ammonium N(+) with four hydrogens and hydroxide O(-), plus formaldehyde C=O.
  auto compound =
      buildCompound({{7, 1}, {1}, {1}, {1}, {1}, {8, -1}, {1}, {6}, {8}, {1}, {1}},
                    {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {5, 6}, {7, 8, 2}, {7, 9}, {7, 10}});
  // As the checks below show, these flags list bonds without filling hydrogen counts; the second
  // call (true, false) does the reverse.
  const Vorel::CT ct = compound->getCT(Vorel::CT::plain, false, true);
  ASSERT_EQ(ct.atoms.size(), 11u);
  ASSERT_EQ(ct.bonds.size(), 8u);
  EXPECT_EQ(ct.atoms[0].charge, 1);
  EXPECT_EQ(ct.atoms[0].freeElectrons, 0u);
  EXPECT_EQ(ct.atoms[5].charge, -1);
  // Free electrons are valence electrons minus the charge minus the bond orders. Hydroxide: 6 + 1
  // − 1 = 6. Ammonium N: 5 − 1 − 4 = 0. Formaldehyde O: 6 − 2 = 4.
  EXPECT_EQ(ct.atoms[5].freeElectrons, 6u);
  EXPECT_EQ(ct.atoms[8].freeElectrons, 4u);
  EXPECT_EQ(ct.atoms[0].nHydrogens, 0u);  // not asked for
  // Entries come in index order and point back into the compound's own atoms and bonds.
  for (std::size_t i = 0; i < ct.atoms.size(); ++i) EXPECT_EQ(ct.atoms[i].atom->index(), i);
  for (std::size_t i = 0; i < ct.bonds.size(); ++i) {
    SCOPED_TRACE(i);
    const Vorel::SigmaSys& bond = compound->sigmaSys(i);
    EXPECT_EQ(ct.bonds[i].bond, &bond);
    EXPECT_EQ(ct.bonds[i].first, bond.firstAtom().index());
    EXPECT_EQ(ct.bonds[i].second, bond.secondAtom().index());
    EXPECT_EQ(ct.bonds[i].order, bond.order());
  }
  // Bond 5 is the formaldehyde C=O, the sixth bond added.
  EXPECT_EQ(ct.bonds[5].order, 2u);
  EXPECT_EQ(ct.bonds[5].first, 7u);

  const Vorel::PropertyKey xyz = PropertyManager::instance().getReadPropertyKey("A_XYZ");
  compound->atom(7).setProperty(xyz, GalyxBase::DoubleVectorAny({1.0, 2.0, 3.0}));
  // Coordinates are filled only for atoms that carry A_XYZ, which is why atom 8's vector stays
  // empty. nHydrogens counts bonded hydrogen atoms.
  const Vorel::CT full = compound->getCT(Vorel::CT::coordinates3D, true, false);
  EXPECT_TRUE(full.bonds.empty());
  EXPECT_EQ(full.atoms[0].nHydrogens, 4u);
  EXPECT_EQ(full.atoms[7].nHydrogens, 2u);
  EXPECT_EQ(full.atoms[7].coordinates, (std::vector<double>{1.0, 2.0, 3.0}));
  EXPECT_TRUE(full.atoms[8].coordinates.empty());
}

// Charge and free electrons come from the bonds when the drawn charge does not fit. Example:
// neutral N with four single bonds leaves 5 − 4 = 1 electron and no pair, giving +1 and 0 free.
// Neutral B with four bonds gives −1. Charges given explicitly are kept.
TEST(VorelConnectionTable, RectifyCompletesChargesAndFreeElectrons) {
  struct Case {
    const char* name;
    int element;
    int charge;
    std::vector<unsigned> orders;  // bonds from the centre to terminal hydrogens/carbons
    int expectedCharge;
    unsigned expectedFree;
  };
  const Case cases[] = {
      {"ammonium drawn neutral", 7, 0, {1, 1, 1, 1}, 1, 0},
      {"amine", 7, 0, {1, 1, 1}, 0, 2},
      {"oxonium drawn neutral", 8, 0, {1, 1, 1}, 1, 2},
      {"fluoronium drawn neutral", 9, 0, {1, 1}, 1, 4},
      {"ammonium with its charge", 7, 1, {1, 1, 1, 1}, 1, 0},
      {"carbocation", 6, 1, {1, 1, 1}, 1, 0},
      {"carbanion", 6, -1, {1, 1, 1}, -1, 2},
      {"hydroxide", 8, -1, {1}, -1, 6},
      {"borate drawn neutral", 5, 0, {1, 1, 1, 1}, -1, 0},
      {"borane", 5, 0, {1, 1, 1}, 0, 0},
      {"carbene", 6, 0, {1, 1}, 0, 2},
      {"carbon with five bonds keeps its charge", 6, 0, {1, 1, 1, 1, 1}, 0, 0},
      {"sulfur hexafluoride expands its valence", 16, 0, {1, 1, 1, 1, 1, 1}, 0, 0},
      {"sulfone", 16, 0, {2, 2, 1, 1}, 0, 0},
      {"chloride", 17, -1, {}, -1, 8},
      {"nitro nitrogen drawn N(=O)=O", 7, 0, {2, 2, 1}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Vorel::ConnectionTable table(1 + c.orders.size(), c.orders.size());
    table.addAtom(c.element, c.charge);
    for (std::size_t k = 0; k < c.orders.size(); ++k) {
      // Single bonds go to hydrogen and higher orders to oxygen (element 8), so each terminal atom
      // can carry its bond.
      table.addAtom(c.orders[k] == 1 ? 1 : 8, 0);
      table.addBond(0, static_cast<unsigned>(k + 1), c.orders[k]);
    }
    table.rectifyStructure();
    // rectifyStructure alone updates the table entries, before any compound exists.
    EXPECT_EQ(table.atomEntries()[0].charge, c.expectedCharge);
    EXPECT_EQ(table.atomEntries()[0].freeElectrons, c.expectedFree);
    table.createRealCompound();
    // After createRealCompound, the entry's pointer refers to the atom inside the new compound.
    const Vorel::Atom& centre = *table.atomEntries()[0].atom;
    EXPECT_EQ(centre.formalCharge(), c.expectedCharge);
    EXPECT_EQ(centre.freeElectrons(), c.expectedFree);
    // getRealCompound hands the compound over, so this unique_ptr deletes it.
    std::unique_ptr<Vorel::Compound> compound(table.getRealCompound());
    EXPECT_EQ(&compound->atom(0), &centre);
  }
}

TEST(VorelConnectionTable, EntriesPointAtTheNewAtomsAndBonds) {
  Vorel::ConnectionTable table(3, 2);
  // addAtom accepts either an Element or an atomic number.
  table.addAtom(Vorel::Element(6), 0);
  table.addAtom(6, 0);
  table.addAtom(Vorel::Element(8), 0);
  table.addBond(0, 1, 1);
  table.addBond(1, 2, 2);
  table.createRealCompound();  // rectifies on its own
  std::unique_ptr<Vorel::Compound> compound(table.getRealCompound());
  ASSERT_EQ(compound->nAtom(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(table.atomEntries()[i].atom, &compound->atom(i));
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& entry = table.bondEntries()[i];
    EXPECT_EQ(entry.bond, &compound->sigmaSys(i));
    EXPECT_EQ(entry.bond->index(), i);
    EXPECT_EQ(entry.bond->order(), entry.order);
    EXPECT_EQ(entry.bond->firstAtom().index(), entry.first);
  }
  // Rectification happened inside createRealCompound: the double-bonded O has 6 − 2 = 4 free
  // electrons.
  EXPECT_EQ(table.atomEntries()[2].freeElectrons, 4u);
  EXPECT_EQ(compound->atom(1).getBondWith(compound->atom(2)), table.bondEntries()[1].bond);
  EXPECT_EQ(compound->atom(2).getBondWith(compound->atom(1)), table.bondEntries()[1].bond);
  // getBondWith works from either end and returns nullptr for atoms without a shared bond.
  EXPECT_EQ(compound->atom(0).getBondWith(compound->atom(2)), nullptr);
}

TEST(VorelConnectionTable, RejectsBrokenInputAndMisuse) {
  Vorel::ConnectionTable table(2, 1);
  table.addAtom(6, 0);
  table.addAtom(6, 0);
  // Index 2 is past the two atoms added, and orders 0 and 5 are out of range.
  EXPECT_THROW(table.addBond(0, 2, 1), GalyxBase::OutOfBoundException);
  EXPECT_THROW(table.addBond(0, 1, 0), GalyxBase::OutOfBoundException);
  EXPECT_THROW(table.addBond(0, 1, 5), GalyxBase::OutOfBoundException);
  // Self-bonds fail, and so does a second bond between the same pair, whichever atom is named
  // first.
  EXPECT_THROW(table.addBond(1, 1, 1), GalyxBase::OperationFailedException);
  table.addBond(0, 1, 1);
  EXPECT_THROW(table.addBond(1, 0, 2), GalyxBase::OperationFailedException);
  EXPECT_THROW(table.addAtom(200, 0), GalyxBase::OutOfBoundException);
  // The compound can only be fetched after createRealCompound and only once. After creation the
  // table accepts no more atoms.
  EXPECT_THROW(table.getRealCompound(), GalyxBase::OperationFailedException);
  table.createRealCompound();
  EXPECT_THROW(table.createRealCompound(), GalyxBase::OperationFailedException);
  EXPECT_THROW(table.addAtom(6, 0), GalyxBase::OperationFailedException);
  std::unique_ptr<Vorel::Compound> compound(table.getRealCompound());
  EXPECT_THROW(table.getRealCompound(), GalyxBase::OperationFailedException);
}

TEST(VorelCompound, ElectronSystemsListEachSigmaBondWithItsPiSystems) {
  // Acetonitrile-like chain C-C#N plus a C=O: H3C-C(=O)-C#N without hydrogens.
  auto compound = buildCompound({{6}, {6}, {8}, {6}, {7}}, {{0, 1}, {1, 2, 2}, {1, 3}, {3, 4, 3}});
  std::vector<std::string> idents;
  unsigned sigma = 0;
  // Each sigma bond is followed by its pi systems: one for a double bond, two for a triple.
  for (auto it = compound->beginElecSys(); it != compound->endElecSys(); ++it) {
    idents.push_back(it->ident());
    if (const auto* s = dynamic_cast<const Vorel::SigmaSys*>(&*it)) {
      // The sigma bonds met during iteration must carry indexes 0, 1, 2… in that order.
      EXPECT_EQ(s->index(), sigma++);
    }
  }
  EXPECT_EQ(idents, (std::vector<std::string>{"C1-C2", "C2=O3", "pi(C2=O3)", "C2-C4", "C4#N5",
                                              "pi(C4#N5)", "pi(C4#N5)"}));
  // Atom 1 has bond orders 1 + 2 + 1 = 4.
  EXPECT_EQ(compound->atom(1).bondOrderSum(), 4u);
  EXPECT_EQ(compound->atom(4).ident(), "N5");
  EXPECT_EQ(&compound->sigmaSys(1).otherAtom(compound->atom(1)), &compound->atom(2));
  // With 5 atoms and 4 bonds, index 5 and index 4 are both one past the end.
  EXPECT_THROW(compound->atom(5), GalyxBase::OutOfBoundException);
  EXPECT_THROW(compound->sigmaSys(4), GalyxBase::OutOfBoundException);
}

TEST(VorelCompound, StructuralChangeDropsOnlyInvalidatedProperties) {
  auto compound = buildCompound({{6}, {6}, {8}}, {{0, 1}});
  PropertyManager& manager = PropertyManager::instance();
  const Vorel::PropertyKey name = manager.getReadPropertyKey("M_NAME");
  const Vorel::PropertyKey charge = manager.getReadPropertyKey("A_FORMALCHARGE");
  const Vorel::PropertyKey order = manager.getReadPropertyKey("B_BOORD");
  const Vorel::PropertyKey custom = manager.getReadPropertyKey("M_TEST_UNREGISTERED_NOTE");
  compound->setProperty(name, ScalarAny<std::string>("ethane and water"));
  compound->setProperty(custom, ScalarAny<int>(4));
  compound->atom(2).setProperty(charge, ScalarAny<int>(0));
  compound->sigmaSys(0).setProperty(order, ScalarAny<unsigned>(1));
  // Atom 2 has no bond yet, so it is a fragment of its own.
  EXPECT_EQ(compound->getGroups(fragmentsKey()).size(), 2u);
  compound->atom(0).getGroup(neighboursKey());

  {
    // Without notification the edits are batched: nothing is dropped yet.
    Vorel::Modifier modifier(*compound);
    modifier.addBond(compound->atom(1), compound->atom(2));
    // Passing false returns the compound without notifying, so the fragments computed above
    // survive until notifyStructuralChange.
    EXPECT_EQ(modifier.releaseCompound(false), compound.get());
  }
  EXPECT_NE(compound->searchProperty(fragmentsKey()), nullptr);

  compound->notifyStructuralChange();
  EXPECT_EQ(compound->searchProperty(fragmentsKey()), nullptr);
  EXPECT_EQ(compound->atom(0).searchProperty(neighboursKey()), nullptr);
  EXPECT_EQ(compound->atom(2).searchProperty(charge), nullptr);
  EXPECT_EQ(compound->sigmaSys(0).searchProperty(order), nullptr);
  // Only some properties are dropped. M_NAME survives while the computed groups and the other read
  // properties are removed.
  EXPECT_EQ(compound->getProperty(name).toString(), "ethane and water");
  EXPECT_EQ(compound->getProperty(custom).toInt(), 4);  // unregistered: never invalidated
  // Recomputed on the new structure: one fragment now.
  EXPECT_EQ(compound->getGroups(fragmentsKey()).size(), 1u);
}

TEST(VorelModifier, EditsUpdateBondsAndFreeElectronsAndNotifyOnRelease) {
  auto compound = buildCompound({{6}, {6}, {8}}, {{0, 1}, {1, 2}});
  compound->getGroups(fragmentsKey());
  Vorel::Modifier modifier(*compound);
  // Setting the order recomputes free electrons: the O's go from 5 to 4.
  modifier.setBondOrder(compound->sigmaSys(1), 2);
  EXPECT_EQ(compound->atom(2).freeElectrons(), 4u);
  modifier.removeBond(compound->sigmaSys(0));
  ASSERT_EQ(compound->nSigmaSys(), 1u);
  // Removing bond 0 shifts the remaining bond down to index 0.
  EXPECT_EQ(compound->sigmaSys(0).index(), 0u);
  EXPECT_EQ(compound->sigmaSys(0).ident(), "C2=O3");
  EXPECT_EQ(compound->atom(0).nNeighbors(), 0u);
  EXPECT_EQ(compound->atom(0).freeElectrons(), 4u);
  modifier.setFormalCharge(compound->atom(0), -1);
  // With a −1 charge and no bonds, the carbon has 4 + 1 = 5 free electrons.
  EXPECT_EQ(compound->atom(0).freeElectrons(), 5u);
  Vorel::Atom& added = modifier.addAtom(Vorel::Element(1));
  modifier.addBond(added, compound->atom(0));
  EXPECT_EQ(added.index(), 3u);
  int systems = 0;
  for (auto it = compound->beginElecSys(); it != compound->endElecSys(); ++it) ++systems;
  EXPECT_EQ(systems, 3);  // C=O sigma and pi, H-C sigma
  EXPECT_THROW(modifier.addBond(added, added), GalyxBase::OperationFailedException);
  EXPECT_THROW(modifier.setBondOrder(compound->sigmaSys(0), 0), GalyxBase::OutOfBoundException);
  // Passing true notifies, which drops the cached fragments. Afterwards the modifier refuses any
  // further edit or release.
  EXPECT_EQ(modifier.releaseCompound(true), compound.get());
  EXPECT_EQ(compound->searchProperty(fragmentsKey()), nullptr);
  EXPECT_THROW(modifier.addAtom(Vorel::Element(6)), GalyxBase::OperationFailedException);
  EXPECT_THROW(modifier.releaseCompound(true), GalyxBase::OperationFailedException);

  // A modifier of a changed compound that ends without a release notifies too.
  compound->getGroups(fragmentsKey());
  {
    // Destroyed without a release after an edit, the modifier still notifies.
    Vorel::Modifier scoped(*compound);
    scoped.setFormalCharge(compound->atom(0), 0);
  }
  EXPECT_EQ(compound->searchProperty(fragmentsKey()), nullptr);

  // A fresh modifier hands over a new, empty compound.
  Vorel::Modifier fresh;
  std::unique_ptr<Vorel::Compound> empty(fresh.releaseCompound(true));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->nAtom(), 0u);
  EXPECT_TRUE(empty->getGroups(fragmentsKey()).empty());
}

TEST(VorelCompound, AtomsOfAnotherCompoundAreRejected) {
  auto first = buildCompound({{6}}, {});
  auto second = buildCompound({{6}}, {});
  Vorel::Modifier modifier(*first);
  // A bond may only join atoms of the compound being modified.
  EXPECT_THROW(modifier.addBond(first->atom(0), second->atom(0)),
               GalyxBase::OperationFailedException);
  // Ends the modifier without notifying.
  modifier.releaseCompound(false);
}

}  // namespace
