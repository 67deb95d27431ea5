// convertCT, cleanupCT and convertSmiles: host values and stereo descriptors
// written from a CT, refused descriptors, the empty and unreadable SMILES
// paths with their exact texts, and the release of the working state.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/misc/misc.h"
#include "dravin/plugin/convert.h"
#include "dravin/rwbuff/rsmiles.h"
#include "plugin/plugin_fixture.h"
#include "support/ct_builder.h"
#include "vorel/exceptions.h"
#include "vorel/property_manager.h"
#include "vorel/stereo.h"

namespace {

using Dravin::Implementation::_CT;
using Dravin::Implementation::atomOf;
using Dravin::Implementation::currentCT;
using Dravin::Implementation::kBondCis;
using Dravin::Implementation::kBondTrans;
using Vorel::Stereo::Parity;

class ConvertCT : public ::testing::Test {
 protected:
  void SetUp() override { plugin_test::initialise(); }
  // Read key for a host property name, used to look up the values convertCT wrote.
  Vorel::PropertyKey key(const char* name) {
    return Vorel::PropertyManager::instance().getReadPropertyKey(name);
  }
};

TEST_F(ConvertCT, WritesChargesFreeElectronsAndOrdersWithoutChangingTheCT) {
  // Acetate: C1-C2(=O3)-O4(-)
  dravin_test::CTBuilder b;
  // chain(6, 2) gives C1-C2, so the oxygens become atoms 3 and 4, with O4 charged -1.
  b.chain(6, 2);
  const int o3 = b.atom(8);
  const int o4 = b.atom(8, -1);
  b.bond(2, o3, 2).bond(2, o4);
  _CT* ct = b.install();
  // A copy of the atom records, compared byte for byte after conversion to show convertCT leaves
  // the CT unaltered.
  const std::vector<Dravin::Implementation::CTAtom> before(ct->atoms, ct->atoms + ct->nAtoms);

  const std::unique_ptr<Vorel::Compound> compound(Dravin::convertCT(ct));
  EXPECT_EQ(std::memcmp(before.data(), ct->atoms, before.size() * sizeof before[0]), 0);
  ASSERT_EQ(compound->nAtom(), 4u);
  ASSERT_EQ(compound->nSigmaSys(), 3u);
  const std::vector<int> charges = {0, 0, 0, -1};
  // Free electrons follow valence minus bond orders minus charge: C1 4 - 1 = 3, C2 4 - 1 - 2 - 1 =
  // 0, O3 6 - 2 = 4, O4 6 - 1 + 1 = 6.
  const std::vector<unsigned> free_electrons = {3, 0, 4, 6};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto& atom = compound->atom(i);
    // Host atom i corresponds to CT atom i + 1.
    EXPECT_EQ(atom.element().atomicNumber(), atomOf(ct, static_cast<int>(i) + 1).element);
    EXPECT_EQ(atom.getProperty(key("A_FORMALCHARGE")).value<int>(), charges[i]) << i;
    EXPECT_EQ(atom.getProperty(key("A_FREEEL")).value<unsigned>(), free_electrons[i]) << i;
  }
  // Each entry is the host first atom, second atom and B_BOORD order, the atoms being the CT
  // numbers less one.
  const std::vector<std::vector<unsigned>> bonds = {{0, 1, 1}, {1, 2, 2}, {1, 3, 1}};
  for (std::size_t i = 0; i < bonds.size(); ++i) {
    const auto& bond = compound->sigmaSys(i);
    EXPECT_EQ(bond.firstAtom().index(), bonds[i][0]);
    EXPECT_EQ(bond.secondAtom().index(), bonds[i][1]);
    EXPECT_EQ(bond.getProperty(key("B_BOORD")).value<unsigned>(), bonds[i][2]);
  }
}

TEST_F(ConvertCT, TetrahedralParitiesMapToHostParities) {
  // CT parity -1 maps to anticlockwise and 1 to clockwise.
  const std::vector<std::pair<int, Parity>> cases = {{-1, Parity::anticlockwise},
                                                     {1, Parity::clockwise}};
  for (const auto& [parity, expected] : cases) {
    // C1 with F2, Cl3, Br4, H5.
    dravin_test::CTBuilder b;
    const int c = b.atom(6);
    for (int element : {9, 17, 35, 1}) b.bond(c, b.atom(element));
    _CT* ct = b.install();
    // The parity is written straight into the installed CT before converting.
    atomOf(ct, c).stereoParity = parity;
    const std::unique_ptr<Vorel::Compound> compound(Dravin::convertCT(ct));
    EXPECT_EQ(Vorel::Stereo::get(compound->atom(0)), expected) << parity;
  }
}

TEST_F(ConvertCT, CisTransBitsMapToHostParitiesOnDoubleBondsOnly) {
  struct Case {
    int order;
    std::uint32_t bits;
    Parity expected;
  };
  // Only order 2 yields a host parity; with both bits set cis wins, no bits give unknown, and bits
  // on single or triple bonds are dropped.
  const std::vector<Case> cases = {
      {2, kBondTrans, Parity::trans},          {2, kBondCis, Parity::cis},
      {2, kBondCis | kBondTrans, Parity::cis}, {2, 0, Parity::unknown},
      {1, kBondCis, Parity::unknown},          {3, kBondTrans, Parity::unknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "order " << c.order << " bits " << c.bits);
    // F3-C1=C2-F4 with H5 on C1 and H6 on C2 (hydrogens only where the order allows).
    dravin_test::CTBuilder b;
    b.atom(6);
    b.atom(6);
    b.bond(1, 2, c.order, c.bits);
    b.bond(1, b.atom(9)).bond(2, b.atom(9));
    if (c.order < 3) b.bond(1, b.atom(1)).bond(2, b.atom(1));
    _CT* ct = b.install();
    const std::unique_ptr<Vorel::Compound> compound(Dravin::convertCT(ct));
    for (std::size_t i = 0; i < compound->nSigmaSys(); ++i) {
      const auto& bond = compound->sigmaSys(i);
      // The C1=C2 bond is host atoms 0 and 1; every other bond must stay unknown.
      const bool central = bond.firstAtom().index() == 0 && bond.secondAtom().index() == 1;
      EXPECT_EQ(Vorel::Stereo::get(bond), central ? c.expected : Parity::unknown) << bond.ident();
    }
  }
}

TEST_F(ConvertCT, RefusedDescriptorsAreSkippedWithAWarning) {
  // Methyl carbon C1 cannot be a centre; C2=C3 with two hydrogens on C3
  // cannot be a stereo bond; Cl at C2.
  dravin_test::CTBuilder b;
  b.chain(6, 3);
  b.bond(2, 3, 2);
  for (int i = 0; i < 3; ++i) b.bond(1, b.atom(1));
  b.bond(2, b.atom(17));
  b.bond(3, b.atom(1)).bond(3, b.atom(1));
  _CT* ct = b.install();
  atomOf(ct, 1).stereoParity = 1;
  // Sets the trans bit on the CT 2-3 double bond, though C3 carries two hydrogens.
  Dravin::Implementation::orBondFlags(2, 3, kBondTrans);

  // Only warnings of the Dravin area are captured, and they must be exactly these two lines in
  // this order.
  plugin_test::TraceCapture trace(GalyxBase::Trace::warn, GalyxBase::TraceArea::Dravin);
  const std::unique_ptr<Vorel::Compound> compound(Dravin::convertCT(ct));
  EXPECT_EQ(trace.text(),
            "C1 cannot be a stereo center (ignored).\nC2=C3 cannot be a stereo bond (ignored).\n");
  EXPECT_EQ(Vorel::Stereo::get(compound->atom(0)), Parity::unknown);
  // The refused descriptors are dropped but no atom is: 3 carbons, 5 hydrogens and one chlorine
  // give 9.
  EXPECT_EQ(compound->nAtom(), 9u);
}

TEST(SmilesErrorMessage, BuildsBothForms) {
  struct Case {
    const char* reason;
    const char* text;
    int column;
    const char* message;
  };
  // An empty reason gives the generic text whatever the text and column; otherwise the reason, a
  // newline and the quoted text follow, with a column suffix for any column from 0 up and none for
  // -1.
  const std::vector<Case> cases = {
      {"", "C(C", 2, "SMILES not readable(exact reason unknown)."},
      {"", "", -1, "SMILES not readable(exact reason unknown)."},
      {"Unbalanced parenthesis", "CC(C", 5,
       "SMILES not readable: Unbalanced parenthesis\nin \"CC(C\" (col 5)."},
      {"Unbalanced parenthesis", "CC(C", 0,
       "SMILES not readable: Unbalanced parenthesis\nin \"CC(C\" (col 0)."},
      {"Unbalanced parenthesis", "CC(C", -1,
       "SMILES not readable: Unbalanced parenthesis\nin \"CC(C\"."},
  };
  namespace core = Dravin::Implementation;
  for (const Case& c : cases) {
    core::smilesErrorReason = c.reason;
    core::smilesErrorText = c.text;
    core::smilesErrorColumn = c.column;
    EXPECT_EQ(Dravin::smilesErrorMessage(), c.message);
  }
  // Clears the error state set above so later tests start without it.
  core::resetSmilesState();
}

// Shares the ConvertCT setup and key helper.
class ConvertSmiles : public ConvertCT {};

TEST_F(ConvertSmiles, BlankTextGivesAnEmptyCompoundAndATraceLine) {
  // Empty or whitespace-only text returns an empty compound, not null, and writes one fail trace
  // line instead of throwing.
  for (const char* text : {"", "   "}) {
    plugin_test::TraceCapture trace(GalyxBase::Trace::fail);
    const std::unique_ptr<Vorel::Compound> compound(Dravin::convertSmiles(text, true));
    ASSERT_NE(compound, nullptr);
    EXPECT_EQ(compound->nAtom(), 0u);
    EXPECT_EQ(trace.text(), "Empty SMILES \n");
  }
}

TEST_F(ConvertSmiles, UnreadableTextThrowsTheParserReport) {
  dravin_test::CTBuilder mine;
  mine.atom(6);
  _CT* const own = mine.install();
  // Each text must fail to parse; the CT installed beforehand must stay current, and the working
  // bond list and pending labels must be cleared after each failure.
  for (const char* text : {"CC(C", "C1CC[", "Xy", "C%"}) {
    SCOPED_TRACE(text);
    try {
      // delete releases the compound should one come back before FAIL reports it.
      delete Dravin::convertSmiles(text, false);
      FAIL() << "read";
    } catch (const Vorel::ConverterException& e) {
      // The message is rebuilt from the parser state after the throw, so what() and detail() must
      // both equal it and start with the fixed prefix.
      const std::string expected = Dravin::smilesErrorMessage();
      EXPECT_EQ(e.what(), expected);
      EXPECT_EQ(e.detail(), expected);
      EXPECT_EQ(expected.rfind("SMILES not readable", 0), 0u);
    }
    EXPECT_EQ(currentCT, own);
    EXPECT_EQ(Dravin::Implementation::bondList, nullptr);
    EXPECT_TRUE(Dravin::Implementation::pendingLabels.empty());
  }
}

TEST_F(ConvertSmiles, ReadsWithOrWithoutHydrogensAndKeepsTheCurrentCT) {
  struct Case {
    const char* text;
    bool explicit_h;
    std::size_t atoms;
  };
  // With explicit hydrogens CCO has 2 C, 1 O and 6 H, 9 atoms; [NH4+].[Cl-] after its leading
  // spaces gives N, 4 H and Cl, 6; C1CC1 gives 3 C and 6 H, 9.
  const std::vector<Case> cases = {
      {"CCO", false, 3},
      {"CCO", true, 9},
      {"  [NH4+].[Cl-]", true, 6},
      {"C1CC1", true, 9},
  };
  dravin_test::CTBuilder mine;
  mine.atom(8);
  _CT* const own = mine.install();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::unique_ptr<Vorel::Compound> compound(Dravin::convertSmiles(c.text, c.explicit_h));
    EXPECT_EQ(compound->nAtom(), c.atoms);
    // Reading SMILES leaves the installed CT current and no 2D coordinates behind.
    EXPECT_EQ(currentCT, own);
    EXPECT_EQ(Dravin::Implementation::coords2D, nullptr);
  }
}

TEST(CleanupCT, ReleasesAnyCTWithTheModuleLists) {
  plugin_test::initialise();
  namespace core = Dravin::Implementation;
  dravin_test::CTBuilder b;
  b.chain(6, 3);
  _CT* const own = b.install();
  // Builds the bond list so cleanupCT has a list to release.
  core::buildBondList();
  _CT* other = core::newCT(2);
  core::coords2D = static_cast<double*>(core::Malloc(4 * sizeof(double)));
  core::coords3D = static_cast<double*>(core::Malloc(6 * sizeof(double)));

  // Releasing a CT that is not current still frees the module's lists and coordinates but keeps
  // currentCT.
  Dravin::cleanupCT(other);
  EXPECT_EQ(currentCT, own);
  EXPECT_EQ(core::bondList, nullptr);
  EXPECT_EQ(core::ringList, nullptr);
  EXPECT_EQ(core::coords2D, nullptr);
  EXPECT_EQ(core::coords3D, nullptr);

  // Releasing the current CT also clears currentCT.
  Dravin::cleanupCT(currentCT);
  EXPECT_EQ(currentCT, nullptr);
}

}  // namespace
