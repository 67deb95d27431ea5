// The exported inspection entry: SMILES and table input, refusals, the
// valence check's verdict, captured messages and the release afterwards.
#include <gtest/gtest.h>

#include <string>

#include "dravin/ct/ct.h"
#include "dravin/plugin/inspect.h"

namespace {

using Dravin::InspectInput;
using Dravin::InspectResult;

// Fills only the SMILES fields of a default input, so dravinInspect reads the text rather than the
// atom and bond tables, and hands back the result it filled.
InspectResult inspect_smiles(const std::string& smiles, bool add_hydrogens = false) {
  InspectInput input;
  input.smiles = smiles;
  input.add_hydrogens = add_hydrogens;
  InspectResult result;
  dravinInspect(input, result);
  return result;
}

// Benzene written in aromatic form must come back as six C.ar atoms, six aromatic ring bonds, one
// six-membered ring and one fragment, and the core must hold no CT once the call returns.
TEST(DravinInspect, PreparesBenzeneAsAromaticRing) {
  const InspectResult r = inspect_smiles("c1ccccc1");
  ASSERT_TRUE(r.ok) << r.read_error << r.messages;
  ASSERT_EQ(r.atoms.size(), 6u);
  ASSERT_EQ(r.bonds.size(), 6u);
  ASSERT_EQ(r.rings.size(), 1u);
  EXPECT_EQ(r.rings[0].size(), 6u);
  for (const Dravin::InspectAtom& a : r.atoms) {
    // Tags any failure inside the loop with the atom's sybyl type.
    SCOPED_TRACE(a.sybyl);
    EXPECT_EQ(a.element, "C");
    EXPECT_EQ(a.sybyl, "C.ar");
    EXPECT_TRUE(a.aromatic);
    EXPECT_EQ(a.implicit_h, 1);
    EXPECT_EQ(a.ring_sizes, std::vector<int>{6});
  }
  // Symmetry-equivalent atoms share their class.
  for (const Dravin::InspectAtom& a : r.atoms)
    EXPECT_EQ(a.symmetry_class, r.atoms[0].symmetry_class);
  for (const Dravin::InspectBond& b : r.bonds) {
    // Each bond is reported with its lower atom number first.
    EXPECT_LT(b.a, b.b);
    EXPECT_EQ(b.sybyl, "ar");
    EXPECT_TRUE(b.ring);
  }
  ASSERT_EQ(r.fragments.size(), 1u);
  // The single fragment is reported as the pair (1, 6).
  EXPECT_EQ(r.fragments[0], std::make_pair(1, 6));
  // Nothing of the molecule stays in the core.
  EXPECT_EQ(Dravin::Implementation::currentCT, nullptr);
}

// "CO" has two heavy atoms and four hydrogens, so six atoms come back, and none keeps an implicit
// hydrogen once all are explicit atoms.
TEST(DravinInspect, AddsHydrogensAsAtomsOnRequest) {
  const InspectResult r = inspect_smiles("CO", true);
  ASSERT_TRUE(r.ok) << r.read_error;
  EXPECT_EQ(r.atoms.size(), 6u);
  for (const Dravin::InspectAtom& a : r.atoms) EXPECT_EQ(a.implicit_h, 0);
}

TEST(DravinInspect, ReportsUnreadableSmiles) {
  // The unmatched closing parenthesis makes the reader refuse the text, so the failure shows up as
  // read_error and not as a valence verdict, and no atoms are returned.
  const InspectResult r = inspect_smiles("CC)C");
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.valence_failed);
  EXPECT_EQ(r.read_error.rfind("cannot read SMILES: ", 0), 0u) << r.read_error;
  EXPECT_TRUE(r.atoms.empty());
  EXPECT_EQ(Dravin::Implementation::currentCT, nullptr);
}

TEST(DravinInspect, ValenceRefusalCarriesTheCoreMessage) {
  // Pentavalent carbon fails the valence check.
  InspectInput input;
  // Atoms are numbered from 1 in the bond entries, so atom 1 gets one bond to each of atoms 2 to
  // 6, five in all.
  input.atoms.resize(6);
  for (int k = 2; k <= 6; ++k) input.bonds.push_back({1, k, 1, 0});
  InspectResult r;
  dravinInspect(input, r);
  EXPECT_FALSE(r.ok);
  // An empty read_error shows the table itself was accepted, so the refusal comes from the valence
  // check, whose "ERROR " line is captured in messages.
  EXPECT_TRUE(r.read_error.empty()) << r.read_error;
  EXPECT_TRUE(r.valence_failed);
  EXPECT_NE(r.messages.find("ERROR "), std::string::npos) << r.messages;
}

TEST(DravinInspect, TableRefusals) {
  struct Case {
    const char* name;
    InspectInput input;
    const char* error;
  };
  // A query atom is given by element 0 with the symbol "R#".
  InspectInput query;
  query.atoms.resize(2);
  query.atoms[1].element = 0;
  query.atoms[1].symbol = "R#";
  query.bonds.push_back({1, 2, 1, 0});
  // The same pair of atoms is listed twice, once in each direction.
  InspectInput twice;
  twice.atoms.resize(2);
  twice.bonds = {{1, 2, 1, 0}, {2, 1, 1, 0}};
  // Atom 1 is bonded to atoms 2 to 8, seven bonds in all.
  InspectInput crowded;
  crowded.atoms.resize(8);
  for (int k = 2; k <= 8; ++k) crowded.bonds.push_back({1, k, 1, 0});
  const Case cases[] = {
      {"query atom", query, "atom 2: query or pseudo atom 'R#' cannot be converted"},
      {"bond given twice", twice, "atoms 2 and 1 are bonded twice"},
      {"seven neighbours", crowded, "atom 1 has more than 6 bonds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InspectResult r;
    dravinInspect(c.input, r);
    EXPECT_FALSE(r.ok);
    // The whole text must match, with atom numbers as they were given in the input.
    EXPECT_EQ(r.read_error, c.error);
    // Every refusal must still leave the core without a CT.
    EXPECT_EQ(Dravin::Implementation::currentCT, nullptr);
  }
}

}  // namespace
