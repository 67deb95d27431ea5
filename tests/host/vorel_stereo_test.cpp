// Stereo descriptors: storing, reading back, the permutation parity of
// bubblesort and the reading that a connection-table conversion performs.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "galyxbase/any.h"
#include "support/host_compound.h"
#include "vorel/compound.h"
#include "vorel/property_manager.h"
#include "vorel/stereo.h"

namespace {

using host_compound::buildCompound;
using Vorel::Stereo::Parity;

// Counts the pairs i < j with values[i] > values[j] by checking every pair; equal values are not
// counted, so ties add nothing. For example {3, 1, 2} has the pairs (3, 1) and (3, 2), giving 2.
// The tests use this count as the reference for the number of exchanges that bubblesort reports.
unsigned inversions(const std::vector<int>& values) {
  unsigned count = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    for (std::size_t j = i + 1; j < values.size(); ++j) count += values[i] > values[j] ? 1 : 0;
  }
  return count;
}

// The loop starts from the sorted order because std::next_permutation then visits all 24 orders of
// four values exactly once before it returns false.
TEST(VorelBubblesort, CountsExchangesOfEveryPermutationOfFour) {
  std::vector<int> permutation = {1, 2, 3, 4};
  do {
    // bubblesort sorts in place, so it is given a copy; the loop needs permutation unchanged to
    // step to the next order.
    std::vector<int> values = permutation;
    const unsigned count = Vorel::Stereo::bubblesort(values);
    EXPECT_EQ(count, inversions(permutation));
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
  } while (std::next_permutation(permutation.begin(), permutation.end()));
}

TEST(VorelBubblesort, ParityMatchesInversionsForRandomListsWithTies) {
  // The fixed seed makes the 200 random rounds the same on every run.
  std::mt19937 random(5);
  for (int round = 0; round < 200; ++round) {
    // Lengths run from 0 to 8, so empty and one-element lists occur among the rounds.
    std::vector<int> values(random() % 9);
    // Values lie in -3..2, so a list of up to eight values almost always has repeats; this checks
    // that equal neighbours are not counted as exchanges.
    for (int& v : values) v = static_cast<int>(random() % 6) - 3;
    // The unsorted input is kept because bubblesort overwrites values with the sorted list.
    const std::vector<int> original = values;
    const unsigned count = Vorel::Stereo::bubblesort(values);
    EXPECT_EQ(count, inversions(original));
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
  }
  std::vector<int> empty;
  // An empty list needs no exchanges.
  EXPECT_EQ(Vorel::Stereo::bubblesort(empty), 0u);
  std::vector<int> reversed = {4, 3, 2, 1};
  EXPECT_EQ(Vorel::Stereo::bubblesort(reversed) % 2, 0u);  // 6 exchanges
}

// The parity a connection-table conversion reads from a compound: atoms are
// numbered fragment by fragment in group order (1-based); the stored group's
// numbers are sorted with bubblesort; an even count gives parity value 1.
std::vector<unsigned> conversionNumbers(const Vorel::Compound& compound) {
  // The groups of this fragment property list the atoms in the order that the conversion numbers
  // them.
  const Vorel::PropertyKey fragments =
      Vorel::PropertyManager::instance().getCalculablePropertyKey("M_G_FRAGMENTS", "", "");
  // Any atom that is in no fragment group keeps the number 0.
  std::vector<unsigned> number(compound.nAtom(), 0);
  unsigned next = 0;
  for (const Vorel::Group& group : compound.getGroups(fragments)) {
    // The pre-increment makes the first atom 1, and the count carries on across fragments. If a
    // one-atom fragment is listed first, it takes 1 and the next fragment starts at 2, whatever
    // the atoms' indexes are.
    for (auto it = group.beginAtom(); it != group.endAtom(); ++it) number[it->index()] = ++next;
  }
  return number;
}

// Returns 0 when the atom has no tetrahedral descriptor. Otherwise it returns 1 for an even number
// of exchanges and 2 for an odd number; the tests compare this with the integer value of the
// stored Parity.
int conversionCentreParity(const Vorel::Atom& atom) {
  // The numbers are rebuilt from the owning compound on every call, so they match the compound's
  // current fragment groups.
  const std::vector<unsigned> number = conversionNumbers(atom.compound());
  const GalyxBase::Any* value = atom.searchProperty(Vorel::Stereo::A_G_TETRAHEDRAL());
  if (value == nullptr) return 0;
  // Only the first group of the stored container is read.
  const Vorel::Group& group = value->value<Vorel::GroupContainer>().front();
  if (group.nAtom() != 4) return 0;  // the conversion ignores other sizes
  std::vector<int> list;
  for (auto it = group.beginAtom(); it != group.endAtom(); ++it) {
    list.push_back(static_cast<int>(number[it->index()]));
  }
  // For example, conversion numbers {2, 1, 3, 4} need one exchange, which is odd and gives 2; {1,
  // 2, 3, 4} need none and give 1.
  return Vorel::Stereo::bubblesort(list) % 2 == 0 ? 1 : 2;
}

int conversionBondParity(const Vorel::SigmaSys& bond) {
  const std::vector<unsigned> number = conversionNumbers(bond.compound());
  const GalyxBase::Any* value = bond.searchProperty(Vorel::Stereo::B_G_EZ());
  if (value == nullptr) return 0;
  const Vorel::Group& group = value->value<Vorel::GroupContainer>().front();
  // An empty place, meaning a null atom, is given UINT_MAX, so a missing substituent compares
  // above every numbered atom.
  const auto at = [&](std::size_t place) {
    const Vorel::Atom* a = group.atom(place);
    return a != nullptr ? number[a->index()] : UINT_MAX;
  };
  // Numbers (3, 7 | 2, 9) give true on both sides, so 1. Numbers (3, 7 | 9, 2) give true against
  // false, so 2. With empty places, (4, UINT_MAX | 5, UINT_MAX) gives 1.
  return (at(0) < at(1)) == (at(2) < at(3)) ? 1 : 2;  // 0x8000 cis -> 1, 0x10000 trans -> 2
}

TEST(VorelStereo, TetrahedralDescriptorsRoundTrip) {
  // Bromochlorofluoromethane with its atoms in several index orders; a second
  // fragment placed first shifts the conversion numbers away from the indexes.
  struct Case {
    const char* name;
    std::unique_ptr<Vorel::Compound> compound;
    // Index of the atom that carries the descriptor.
    unsigned centre;
  };
  // Each Case owns its compound through a unique_ptr, so the array cannot be copied and the loop
  // below binds each case by reference.
  Case cases[] = {
      {"centre first", buildCompound({{6}, {1}, {9}, {17}, {35}}, {{0, 1}, {0, 2}, {0, 3}, {0, 4}}),
       0},
      {"centre last, bonds out of order",
       buildCompound({{35}, {9}, {1}, {17}, {6}}, {{4, 3}, {4, 0}, {4, 2}, {4, 1}}), 4},
      {"centre in the middle after a water",
       buildCompound({{8}, {17}, {6}, {35}, {1}, {9}}, {{2, 5}, {2, 1}, {2, 4}, {2, 3}}), 2},
      {"three heavy neighbours", buildCompound({{6}, {6}, {8}, {7}}, {{0, 1}, {0, 2}, {0, 3}}), 0},
  };
  for (Case& c : cases) {
    // Both parities are set one after the other on the same compound; the second set replaces the
    // first descriptor.
    for (const Parity parity : {Parity::anticlockwise, Parity::clockwise}) {
      SCOPED_TRACE(std::string(c.name) +
                   (parity == Parity::clockwise ? " clockwise" : " anticlockwise"));
      Vorel::Atom& centre = c.compound->atom(c.centre);
      Vorel::Stereo::set(centre, parity);
      EXPECT_EQ(Vorel::Stereo::get(centre), parity);
      const Vorel::Group& group = centre.getGroup(Vorel::Stereo::A_G_TETRAHEDRAL());
      // The stored group lists each neighbour of the centre, so its size equals the neighbour
      // count: three for the last case and four for the others.
      EXPECT_EQ(group.nAtom(), centre.nNeighbors());
      for (auto it = group.beginAtom(); it != group.endAtom(); ++it) {
        // Every atom in the group must be bonded directly to the centre.
        EXPECT_NE(centre.getBondWith(*it), nullptr);
      }
      // Only the last case has three neighbours; the conversion reads groups of four only.
      if (centre.nNeighbors() == 4) {
        EXPECT_EQ(conversionCentreParity(centre), static_cast<int>(parity));
      } else {
        EXPECT_EQ(conversionCentreParity(centre), 0);  // groups of three are not read
      }
    }
    // Setting unknown clears the descriptor, and get then reports unknown rather than a stale
    // parity.
    Vorel::Stereo::set(c.compound->atom(c.centre), Parity::unknown);
    EXPECT_EQ(Vorel::Stereo::get(c.compound->atom(c.centre)), Parity::unknown);
  }
}

TEST(VorelStereo, DoubleBondDescriptorsRoundTrip) {
  struct Case {
    const char* name;
    std::unique_ptr<Vorel::Compound> compound;
    // Index of the double bond within the compound's sigma systems.
    unsigned bond;
  };
  Case cases[] = {
      // 2-butene without hydrogens: one substituent per end.
      {"2-butene", buildCompound({{6}, {6}, {6}, {6}}, {{0, 1}, {1, 2, 2}, {2, 3}}), 1},
      // The same with explicit hydrogens: two substituents per end.
      {"2-butene with hydrogens",
       buildCompound({{6}, {6}, {6}, {6}, {1}, {1}}, {{0, 1}, {1, 2, 2}, {2, 3}, {1, 4}, {2, 5}}),
       1},
      // Bond stored from the higher atom, substituents with descending indexes.
      {"reversed bond",
       buildCompound({{1}, {9}, {6}, {6}, {17}, {1}}, {{3, 2, 2}, {3, 0}, {3, 1}, {2, 5}, {2, 4}}),
       0},
      // An imine: the nitrogen end has one substituent (the lone pair is implicit).
      {"imine", buildCompound({{6}, {7}, {6}, {8}, {1}}, {{0, 1, 2}, {1, 2}, {0, 3}, {0, 4}}), 0},
      // After a separate fragment that takes the first conversion numbers.
      {"after a chloride",
       buildCompound({{6}, {17, -1}, {6}, {6}, {6}}, {{0, 2}, {2, 3, 2}, {3, 4}}), 1},
  };
  for (Case& c : cases) {
    for (const Parity parity : {Parity::cis, Parity::trans}) {
      SCOPED_TRACE(std::string(c.name) + (parity == Parity::cis ? " cis" : " trans"));
      Vorel::SigmaSys& bond = c.compound->sigmaSys(c.bond);
      Vorel::Stereo::set(bond, parity);
      EXPECT_EQ(Vorel::Stereo::get(bond), parity);
      // Whatever index order a case uses, the numbering that the conversion reads must yield the
      // parity that was stored.
      EXPECT_EQ(conversionBondParity(bond), static_cast<int>(parity));
      const Vorel::Group& group = bond.getGroup(Vorel::Stereo::B_G_EZ());
      // The group always has four places, even when an end has only one substituent; the unused
      // places hold null atoms and are skipped below.
      ASSERT_EQ(group.size(), 4u);
      // Places 0 and 1 sit on the first atom, 2 and 3 on the second.
      for (std::size_t place = 0; place < 4; ++place) {
        const Vorel::Atom* a = group.atom(place);
        if (a == nullptr) continue;
        const Vorel::Atom& end = place < 2 ? bond.firstAtom() : bond.secondAtom();
        EXPECT_NE(end.getBondWith(*a), nullptr) << place;
      }
    }
  }
}

TEST(VorelStereo, CisMeansTheLowestSubstituentsShareASide) {
  // 1,2-dichloro-1-fluoroethene: Cl0, F1 on C2; Cl3, H4 on C5 (bond C2=C5).
  auto compound =
      buildCompound({{17}, {9}, {6}, {17}, {1}, {6}}, {{2, 0}, {2, 1}, {2, 5, 2}, {5, 3}, {5, 4}});
  // Bond 2 is the third bond listed, C2=C5.
  Vorel::SigmaSys& bond = compound->sigmaSys(2);
  Vorel::Stereo::set(bond, Parity::cis);
  const Vorel::Group& group = bond.getGroup(Vorel::Stereo::B_G_EZ());
  // Places 0 and 2 are cis: the two chlorines (lowest index at each end).
  EXPECT_EQ(group.atom(0)->index(), 0u);
  EXPECT_EQ(group.atom(2)->index(), 3u);
  Vorel::Stereo::set(bond, Parity::trans);
  // After trans, place 2 holds H4, so the chlorine at C5 has moved out of the place that is cis to
  // place 0.
  EXPECT_EQ(bond.getGroup(Vorel::Stereo::B_G_EZ()).atom(2)->index(), 4u);
}

TEST(VorelStereo, NonStereoElementsAreRejectedWithTheirIdent) {
  // Ethane with explicit hydrogens on C1, and ethene / formaldehyde for bonds.
  auto ethane = buildCompound({{6}, {6}, {1}, {1}, {1}}, {{0, 1}, {0, 2}, {0, 3}, {0, 4}});
  auto ethylidene = buildCompound({{6}, {6}, {1}, {1}, {6}}, {{0, 1, 2}, {0, 2}, {0, 3}, {1, 4}});
  auto formaldehyde = buildCompound({{6}, {8}, {1}, {1}}, {{0, 1, 2}, {0, 2}, {0, 3}});
  auto amine = buildCompound({{7}, {6}, {6}, {1}}, {{0, 1}, {0, 2}, {0, 3}});

  struct AtomCase {
    const char* name;
    Vorel::Atom& atom;
    const char* what;
  };
  const AtomCase atoms[] = {
      {"three hydrogens", ethane->atom(0), "C1 is not a stereo center"},
      {"one neighbour", ethane->atom(1), "C2 is not a stereo center"},
      {"three neighbours with a hydrogen", amine->atom(0), "N1 is not a stereo center"},
  };
  for (const AtomCase& c : atoms) {
    SCOPED_TRACE(c.name);
    // Each atom here fails the candidate check, and the set below is expected to throw for the
    // same atom.
    EXPECT_FALSE(Vorel::Stereo::isStereoCenterCandidate(c.atom));
    try {
      Vorel::Stereo::set(c.atom, Parity::anticlockwise);
      // This line is reached only when set did not throw.
      FAIL() << "no exception";
    } catch (const Vorel::Stereo::NotAStereoCenterException& e) {
      EXPECT_STREQ(e.what(), c.what);
    }
    // A rejected set must leave no tetrahedral descriptor on the atom.
    EXPECT_EQ(c.atom.searchProperty(Vorel::Stereo::A_G_TETRAHEDRAL()), nullptr);
  }

  struct BondCase {
    const char* name;
    Vorel::SigmaSys& bond;
    const char* what;
  };
  const BondCase bonds[] = {
      {"single bond", ethane->sigmaSys(0), "C1-C2 is not a stereo bond"},
      {"two hydrogens at one end", ethylidene->sigmaSys(0), "C1=C2 is not a stereo bond"},
      {"an end without substituents", formaldehyde->sigmaSys(0), "C1=O2 is not a stereo bond"},
  };
  for (const BondCase& c : bonds) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(Vorel::Stereo::isStereoBondCandidate(c.bond));
    try {
      Vorel::Stereo::set(c.bond, Parity::cis);
      FAIL() << "no exception";
    } catch (const Vorel::Stereo::NotAStereoBondException& e) {
      EXPECT_STREQ(e.what(), c.what);
    }
  }
}

TEST(VorelStereo, MalformedStoredDescriptorsAreReported) {
  auto compound = buildCompound({{6}, {9}, {17}, {35}, {1}}, {{0, 1}, {0, 2}, {0, 3}, {0, 4}});
  Vorel::Atom& centre = compound->atom(0);
  // A group of only two atoms is stored, which is the wrong size for a tetrahedral descriptor, so
  // get fails with OperationFailedException.
  centre.setProperty(Vorel::Stereo::A_G_TETRAHEDRAL(),
                     Vorel::GroupContainerAny(Vorel::GroupContainer(
                         {Vorel::Group({&compound->atom(1), &compound->atom(2)})})));
  EXPECT_THROW(Vorel::Stereo::get(centre), GalyxBase::OperationFailedException);
  // Replacing the property with a scalar makes get fail on the type instead; the exception reports
  // both type names.
  centre.setProperty(Vorel::Stereo::A_G_TETRAHEDRAL(), GalyxBase::ScalarAny<int>(1));
  try {
    Vorel::Stereo::get(centre);
    FAIL() << "no exception";
  } catch (const GalyxBase::WrongTypeException& e) {
    EXPECT_EQ(e.givenType(), "Int");
    EXPECT_EQ(e.expectedType(), "GroupContainer");
  }
}

TEST(VorelStereo, DescriptorsFallAwayWithAStructuralChange) {
  auto compound = buildCompound({{6}, {9}, {17}, {35}, {1}}, {{0, 1}, {0, 2}, {0, 3}, {0, 4}});
  Vorel::Stereo::set(compound->atom(0), Parity::clockwise);
  // A structural change drops stored descriptors, so get then reports unknown rather than
  // throwing.
  compound->notifyStructuralChange();
  EXPECT_EQ(Vorel::Stereo::get(compound->atom(0)), Parity::unknown);
}

}  // namespace
