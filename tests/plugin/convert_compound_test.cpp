// convertCompound: fragment renumbering, neighbour limits, free electrons of
// charged atoms, stereo descriptors to parities and cis/trans bits, texts,
// and the module state on success and failure.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/misc/misc.h"
#include "dravin/plugin/convert.h"
#include "galyxbase/exceptions.h"
#include "plugin/plugin_fixture.h"
#include "vorel/property_manager.h"
#include "vorel/stereo.h"

namespace {

using Dravin::Implementation::_CT;
using Dravin::Implementation::atomOf;
using Dravin::Implementation::currentCT;
using Dravin::Implementation::kBondCis;
using Dravin::Implementation::kBondTrans;
using plugin_test::buildCompound;

/// A converted CT, released with cleanupCT at the end of the scope.
struct Converted {
  // Converts at construction, with for3D true unless told otherwise, and passes the CT to
  // cleanupCT in the destructor, so the CT is released even when an ASSERT ends the test early.
  explicit Converted(const Vorel::Compound& compound, bool for3D = true)
      : ct(Dravin::convertCompound(compound, for3D)) {}
  ~Converted() { Dravin::cleanupCT(ct); }
  // Copying is deleted because two copies would hand the same CT to cleanupCT twice.
  Converted(const Converted&) = delete;
  Converted& operator=(const Converted&) = delete;
  _CT* ct;
};

// Collects the neighbour numbers of CT atom n in stored order, stopping at the first zero or after
// six places; in the first test atom 3 gives {1, 2}.
std::vector<int> neighboursOf(const _CT* ct, int n) {
  std::vector<int> out;
  for (int k = 0; k < 6 && atomOf(ct, n).nbr[k] != 0; ++k) out.push_back(atomOf(ct, n).nbr[k]);
  return out;
}

// Stores the places as the single group of a GroupContainer under key; entries may be null, which
// the double bond test uses for an empty place.
void setGroup(Vorel::ChemObj& object, const Vorel::PropertyKey& key,
              const std::vector<Vorel::Atom*>& places) {
  object.setProperty(key, Vorel::GroupContainerAny(Vorel::GroupContainer({Vorel::Group(places)})));
}

class ConvertCompound : public ::testing::Test {
 protected:
  void SetUp() override { plugin_test::initialise(); }
};

TEST_F(ConvertCompound, NumbersAtomsFragmentByFragment) {
  // Host order interleaves two molecules: C0-C3-N2 and O1-Cl4.
  const auto compound = buildCompound({{6}, {8}, {7}, {6}, {17}}, {{0, 3}, {3, 2, 2}, {1, 4}});
  // The current CT is remembered to show that converting builds a separate CT and leaves currentCT
  // as it was.
  _CT* const before = currentCT;
  const Converted c(*compound);
  EXPECT_EQ(currentCT, before);
  ASSERT_EQ(c.ct->nAtoms, 5);
  // The bonds make two molecules, {C0, C3, N2} and {O1, Cl4}, so the CT holds two fragments
  // numbered 1-3 and 4-5.
  ASSERT_EQ(c.ct->nFragments, 2);
  EXPECT_EQ(c.ct->fragmentFirst[0], 1);
  EXPECT_EQ(c.ct->fragmentLast[0], 3);
  EXPECT_EQ(c.ct->fragmentFirst[1], 4);
  EXPECT_EQ(c.ct->fragmentLast[1], 5);

  struct Expected {
    int element;
    std::vector<int> nbr;
    std::vector<int> order;
  };
  // Within a fragment host order is kept, so C0, N2, C3 become 1, 2, 3 and O1, Cl4 become 4, 5;
  // the host double bond 3-2 therefore appears as order 2 between CT atoms 2 and 3.
  const std::vector<Expected> expected = {
      {6, {3}, {1}}, {7, {3}, {2}}, {6, {1, 2}, {1, 2}}, {8, {5}, {1}}, {17, {4}, {1}},
  };
  for (int n = 1; n <= 5; ++n) {
    SCOPED_TRACE("CT atom " + std::to_string(n));
    const auto& rec = atomOf(c.ct, n);
    const Expected& e = expected[static_cast<std::size_t>(n - 1)];
    EXPECT_EQ(rec.number, n);
    EXPECT_EQ(rec.element, e.element);
    EXPECT_EQ(neighboursOf(c.ct, n), e.nbr);
    // Only the first e.order.size() places are compared; neighboursOf matching e.nbr already shows
    // the next place holds zero.
    for (std::size_t k = 0; k < e.order.size(); ++k) EXPECT_EQ(rec.bondOrder[k], e.order[k]);
    // No charges or stereo were given, so charge and parity must both stay zero.
    EXPECT_EQ(rec.charge, 0);
    EXPECT_EQ(rec.stereoParity, 0);
  }
}

TEST_F(ConvertCompound, AcceptsSixNeighboursAndRefusesSeven) {
  const auto sf6 = buildCompound({{16}, {9}, {9}, {9}, {9}, {9}, {9}},
                                 {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}});
  {
    // The inner scope releases the SF6 CT before the failing conversion is tried; sulfur keeps all
    // six fluorines as CT atoms 2 to 7 in order.
    const Converted c(*sf6);
    EXPECT_EQ(neighboursOf(c.ct, 1), (std::vector<int>{2, 3, 4, 5, 6, 7}));
  }

  const auto if7 = buildCompound({{53}, {9}, {9}, {9}, {9}, {9}, {9}, {9}},
                                 {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}, {0, 7}});
  _CT* const before = currentCT;
  try {
    // Not wrapped in Converted because no CT should come back; the exception text is compared in
    // full.
    Dravin::convertCompound(*if7, true);
    FAIL() << "seven neighbours converted";
  } catch (const GalyxBase::InitializationFailedException& e) {
    EXPECT_STREQ(e.what(),
                 "Conversion of Compound to DRAVIN ds failed: More than 6 bonds encountered");
  }
  // A refused compound must not leave its half-built CT as currentCT.
  EXPECT_EQ(currentCT, before);
}

TEST_F(ConvertCompound, FreeElectronsCarryTheFormalCharge) {
  struct Case {
    const char* name;
    std::vector<plugin_test::AtomSpec> atoms;
    std::vector<plugin_test::BondSpec> bonds;
    int free_electrons;  // of atom 0
  };
  // Each expected count equals valence electrons minus bond orders minus formal charge: hydroxide
  // 6 - 1 + 1 = 6, ammonium 5 - 4 - 1 = 0, carbonyl carbon 4 - 2 - 1 - 1 = 0, chloride 7 + 1 = 8.
  const std::vector<Case> cases = {
      {"ammonium", {{7, 1}, {1}, {1}, {1}, {1}}, {{0, 1}, {0, 2}, {0, 3}, {0, 4}}, 0},
      {"hydroxide", {{8, -1}, {1}}, {{0, 1}}, 6},
      {"water", {{8}, {1}, {1}}, {{0, 1}, {0, 2}}, 4},
      {"carbonyl carbon", {{6}, {8}, {1}, {1}}, {{0, 1, 2}, {0, 2}, {0, 3}}, 0},
      {"sodium cation", {{11, 1}}, {}, 0},
      {"chloride", {{17, -1}}, {}, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto compound = buildCompound(c.atoms, c.bonds);
    const Converted converted(*compound);
    EXPECT_EQ(atomOf(converted.ct, 1).freeElectrons, c.free_electrons);
    // The CT charge stays zero even for the ions; only freeElectrons reflects the charge.
    EXPECT_EQ(atomOf(converted.ct, 1).charge, 0);
  }
}

TEST_F(ConvertCompound, TetrahedralGroupsBecomeParities) {
  // C0 with F1, Cl2, Br4, H5 and a sodium cation (index 3) in a second
  // fragment: CT numbers C 1, F 2, Cl 3, Br 4, H 5, Na 6.
  struct Case {
    std::vector<unsigned> ligands;  // host indexes in group order
    int parity;
  };
  // In CT numbers the ligands F, Cl, Br, H are host 1, 2, 4, 5; an even permutation of that order
  // gives -1 and an odd one gives 1, e.g. {2, 4, 1, 5} rotates three entries and stays -1, while
  // {5, 1, 2, 4} is three swaps and gives 1.
  const std::vector<Case> cases = {
      {{1, 2, 4, 5}, -1}, {{2, 1, 4, 5}, 1}, {{2, 4, 1, 5}, -1},
      {{5, 4, 2, 1}, -1}, {{5, 1, 2, 4}, 1}, {{1, 2, 5, 4}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.ligands));
    // Rebuilt in every case because the group is set on atom 0 of this compound; sodium at index 3
    // sits between the ligands, so host 4 and 5 must map to CT 4 and 5.
    const auto compound =
        buildCompound({{6}, {9}, {17}, {11, 1}, {35}, {1}}, {{0, 1}, {0, 2}, {0, 4}, {0, 5}});
    std::vector<Vorel::Atom*> places;
    for (unsigned i : c.ligands) places.push_back(&compound->atom(i));
    setGroup(compound->atom(0), Vorel::Stereo::A_G_TETRAHEDRAL(), places);
    const Converted converted(*compound);
    // Sodium as CT atom 6 confirms the numbering the parities are checked against.
    EXPECT_EQ(atomOf(converted.ct, 6).element, 11);
    EXPECT_EQ(atomOf(converted.ct, 1).stereoParity, c.parity);
    // The result is carried by the parity alone; stereoRefs stay zero.
    for (int k = 0; k < 6; ++k) EXPECT_EQ(atomOf(converted.ct, 1).stereoRefs[k], 0);
  }
}

TEST_F(ConvertCompound, ThreeLigandGroupsAtThreeConnectedCentres) {
  // Methyl ethyl sulfoxide: S1 bonded to C0, O2, C3; the lone pair is the
  // implicit fourth ligand.
  const auto make = [] {
    return buildCompound({{6}, {16}, {8}, {6}, {6}}, {{0, 1}, {1, 2, 2}, {1, 3}, {3, 4}});
  };
  for (const auto& [ligands, parity] : std::vector<std::pair<std::vector<unsigned>, int>>{
           {{0, 2, 3}, -1}, {{2, 0, 3}, 1}, {{3, 0, 2}, -1}}) {
    const auto compound = make();
    std::vector<Vorel::Atom*> places;
    for (unsigned i : ligands) places.push_back(&compound->atom(i));
    setGroup(compound->atom(1), Vorel::Stereo::A_G_TETRAHEDRAL(), places);
    const Converted converted(*compound);
    EXPECT_EQ(atomOf(converted.ct, 2).stereoParity, parity);
  }
}

TEST_F(ConvertCompound, OtherTetrahedralGroupSizesAreIgnoredWithATraceLine) {
  struct Case {
    std::vector<unsigned> ligands;
    const char* line;
  };
  // A group of any of these sizes leaves the parity at 0 and writes one fail trace line naming the
  // size; the size 5 case even lists the centre itself.
  const std::vector<Case> cases = {
      {{1, 2}, "Tetrahedral stereo group of size 2 encountered. Ignoring it.\n"},
      // Three ligands at a four-connected centre leave one unplaced.
      {{1, 2, 3}, "Tetrahedral stereo group of size 3 encountered. Ignoring it.\n"},
      {{1, 2, 3, 4, 0}, "Tetrahedral stereo group of size 5 encountered. Ignoring it.\n"},
  };
  for (const Case& c : cases) {
    const auto compound =
        buildCompound({{6}, {9}, {17}, {35}, {1}}, {{0, 1}, {0, 2}, {0, 3}, {0, 4}});
    std::vector<Vorel::Atom*> places;
    for (unsigned i : c.ligands) places.push_back(&compound->atom(i));
    setGroup(compound->atom(0), Vorel::Stereo::A_G_TETRAHEDRAL(), places);
    // The capture is made after the group is set and before the conversion, and its text must be
    // exactly one line.
    plugin_test::TraceCapture trace(GalyxBase::Trace::fail);
    const Converted converted(*compound);
    EXPECT_EQ(trace.text(), c.line);
    EXPECT_EQ(atomOf(converted.ct, 1).stereoParity, 0);
  }
}

TEST_F(ConvertCompound, DoubleBondGroupsBecomeCisTransBits) {
  // F2 and Cl3 on C0, F4 and H5 on C1; the second place of an end may be empty.
  struct Case {
    std::vector<int> places;  // host indexes, -1 for an empty place
    std::uint32_t bits;
  };
  // Places 0-1 belong to C0 and 2-3 to C1; swapping the pair at one end flips cis to trans and
  // swapping both keeps it, and an empty place acts as that end's other neighbour, so {2, -1, 5,
  // 4} gives the same trans as {2, 3, 5, 4}.
  const std::vector<Case> cases = {
      {{2, 3, 4, 5}, kBondCis},   {{3, 2, 5, 4}, kBondCis},    {{3, 2, 4, 5}, kBondTrans},
      {{2, 3, 5, 4}, kBondTrans}, {{2, -1, 5, 4}, kBondTrans}, {{-1, 2, 5, 4}, kBondCis},
      {{2, -1, 4, -1}, kBondCis},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.places));
    const auto compound =
        buildCompound({{6}, {6}, {9}, {17}, {9}, {1}}, {{0, 1, 2}, {0, 2}, {0, 3}, {1, 4}, {1, 5}});
    std::vector<Vorel::Atom*> places;
    for (int i : c.places) places.push_back(i < 0 ? nullptr : &compound->atom(i));
    // The group is stored on the C0=C1 bond object, not on an atom.
    setGroup(*compound->atom(0).getBondWith(compound->atom(1)), Vorel::Stereo::B_G_EZ(), places);
    const Converted converted(*compound);
    // C0 and C1 become CT atoms 1 and 2; the bits must appear in both atoms' places for that bond
    // and nowhere else, including unused places whose neighbour is 0.
    for (int n = 1; n <= 6; ++n) {
      for (int k = 0; k < 6; ++k) {
        const int other = atomOf(converted.ct, n).nbr[k];
        const bool double_bond = (n == 1 && other == 2) || (n == 2 && other == 1);
        EXPECT_EQ(atomOf(converted.ct, n).bondFlags[k], double_bond ? c.bits : 0u)
            << "atom " << n << " place " << k;
      }
    }
  }
}

TEST_F(ConvertCompound, StereoValueOfTheWrongTypeFailsAndReleases) {
  for (const bool on_bond : {false, true}) {
    const auto compound = buildCompound({{6}, {6}, {9}, {9}}, {{0, 1, 2}, {0, 2}, {1, 3}});
    // Bond 0 is the C0=C1 double bond, so an int is tried in place of groups under both the bond
    // key and the atom key.
    Vorel::ChemObj& object = on_bond ? static_cast<Vorel::ChemObj&>(compound->sigmaSys(0))
                                     : static_cast<Vorel::ChemObj&>(compound->atom(0));
    object.setProperty(on_bond ? Vorel::Stereo::B_G_EZ() : Vorel::Stereo::A_G_TETRAHEDRAL(),
                       GalyxBase::ScalarAny<int>(3));
    _CT* const before = currentCT;
    try {
      Dravin::convertCompound(*compound, true);
      FAIL() << "a number read as stereo groups";
    } catch (const GalyxBase::WrongTypeException& e) {
      EXPECT_EQ(e.givenType(), "Int");
      EXPECT_EQ(e.expectedType(), "GroupContainer");
    }
    // After the throw the current CT is unchanged and the module's bond and ring lists are
    // released.
    EXPECT_EQ(currentCT, before);
    EXPECT_EQ(Dravin::Implementation::bondList, nullptr);
    EXPECT_EQ(Dravin::Implementation::ringList, nullptr);
  }
}

TEST_F(ConvertCompound, KeepsNameAndIdentAndReleasesCoordinates) {
  const auto compound = buildCompound({{6}, {8}}, {{0, 1}});
  auto& manager = Vorel::PropertyManager::instance();
  const std::string long_name(100, 'n');
  compound->setProperty(manager.getReadPropertyKey("M_NAME"),
                        GalyxBase::ScalarAny<std::string>(long_name));
  compound->setProperty(manager.getReadPropertyKey("M_IDENT"),
                        GalyxBase::ScalarAny<std::string>("ID-7"));
  using Dravin::Implementation::coords2D;
  using Dravin::Implementation::coords3D;
  // Blocks are allocated with the module's Malloc before conversion; both must be null afterwards,
  // for 3D and 2D conversion alike.
  coords2D = static_cast<double*>(Dravin::Implementation::Malloc(4 * sizeof(double)));
  coords3D = static_cast<double*>(Dravin::Implementation::Malloc(6 * sizeof(double)));
  for (const bool for3D : {true, false}) {
    const Converted c(*compound, for3D);
    // A 100-character name is cut to its first 78 characters; the short ident passes whole.
    EXPECT_EQ(std::string(c.ct->name), long_name.substr(0, 78));
    EXPECT_STREQ(c.ct->ident, "ID-7");
    EXPECT_EQ(c.ct->fillHydrogens, 0);
    EXPECT_EQ(c.ct->hybridisationGiven, 0);
    EXPECT_EQ(coords2D, nullptr);
    EXPECT_EQ(coords3D, nullptr);
  }
  // Without M_NAME or M_IDENT the CT strings are empty.
  const auto unnamed = buildCompound({{6}}, {});
  const Converted c(*unnamed);
  EXPECT_STREQ(c.ct->name, "");
  EXPECT_STREQ(c.ct->ident, "");
}

TEST_F(ConvertCompound, EmptyCompound) {
  Vorel::Compound empty;
  // An empty compound converts without error to zero atoms and zero fragments.
  const Converted c(empty);
  EXPECT_EQ(c.ct->nAtoms, 0);
  EXPECT_EQ(c.ct->nFragments, 0);
}

}  // namespace
