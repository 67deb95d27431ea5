// Valence-state tables, the valence check `correct` and the Kekule assignment
// `covabo` of aromatic systems.
#include "dravin/prep/valence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/data/elements.h"
#include "dravin/plugin/release.h"
#include "support/ct_builder.h"
#include "support/smiles_ct.h"

namespace {

using namespace Dravin::Implementation;
using dravin_test::CTBuilder;
using dravin_test::MessageCapture;

// Atomic numbers of the elements the cases use most; other elements appear in the tables by their
// number alone.
constexpr int H = 1, C = 6, N = 7, O = 8, F = 9, Na = 11, Si = 14, P = 15, S = 16, K = 19, Se = 34;

// ---------------------------------------------------------------------------
// Tables

struct StateRow {
  // One expected slot of an element's valence-state record: the slot index and the valence,
  // free-electron count and charge stored there.
  int element, slot, valence, free_electrons, charge;
};

// Spot-checks single slots of the table so that a shifted or mistyped entry shows up at a known
// place. Records are indexed directly by atomic number.
TEST(ValenceStates, PrintedStatesAreStoredInOrder) {
  const StateRow rows[] = {
      {H, 0, 0, 2, -1},  {H, 3, 1, 0, 0},  {C, 0, 4, 0, 0},   {C, 5, 0, 4, 0},   {N, 0, 1, 4, 0},
      {N, 7, 0, 5, 0},   {O, 0, 0, 8, -2}, {O, 8, 2, 3, 1},   {O, 9, 3, 3, 0},   {F, 4, 2, 4, 1},
      {Si, 10, 3, 1, 0}, {P, 5, 0, 8, -3}, {S, 9, 6, 0, 0},   {S, 11, 4, 1, 1},  {17, 11, 5, 1, 1},
      {35, 9, 5, 1, 1},  {52, 8, 4, 1, 1}, {52, 9, 7, 0, -1}, {53, 5, 2, 6, -1}, {53, 12, 5, 1, 1},
      {54, 4, 8, 0, 0},  {83, 2, 3, 1, 1}, {81, 4, 2, 0, 1},  {4, 7, 4, 0, -2},  {13, 7, 6, 0, -3},
  };
  for (const StateRow& r : rows) {
    // The trace names element and slot, so a failing row can be found without counting the array.
    SCOPED_TRACE(std::string(elementSymbol(r.element)) + " slot " + std::to_string(r.slot));
    const ValenceStateRecord& rec = valenceStates[static_cast<std::size_t>(r.element)];
    EXPECT_EQ(rec.valence[r.slot], r.valence);
    EXPECT_EQ(rec.freeElectrons[r.slot], r.free_electrons);
    EXPECT_EQ(rec.charge[r.slot], r.charge);
  }
}

// Expected header values of one element for each of the three rule sets, plus how many slots hold
// a listed state.
struct HeaderRow {
  int element;
  int states;  // listed states, those beyond the counts included
  int count[3], max_bond_type[3], max_valence[3];
};

// For each rule set 0 to 2 this checks the state count, the highest bond type and the highest
// valence. It also checks that every slot from `states` on is empty.
TEST(ValenceStates, CountsBondTypesAndMaximumValences) {
  const HeaderRow rows[] = {
      {H, 4, {4, 4, 4}, {1, 1, 1}, {1, 1, 1}},     {2, 1, {0, 1, 1}, {0, 0, 0}, {0, 0, 0}},
      {C, 6, {5, 6, 6}, {3, 3, 3}, {4, 4, 4}},     {N, 8, {7, 7, 8}, {3, 3, 3}, {4, 4, 4}},
      {O, 10, {7, 8, 9}, {3, 3, 3}, {3, 3, 3}},    {F, 6, {5, 5, 6}, {2, 2, 2}, {2, 2, 2}},
      {Si, 11, {4, 10, 11}, {2, 2, 2}, {4, 6, 6}}, {P, 9, {5, 8, 9}, {2, 3, 3}, {5, 6, 6}},
      {S, 12, {10, 10, 12}, {2, 3, 3}, {6, 6, 6}}, {K, 4, {0, 4, 4}, {0, 1, 1}, {0, 1, 1}},
      {52, 10, {0, 7, 9}, {0, 2, 2}, {0, 6, 6}},   {53, 13, {5, 11, 13}, {2, 2, 2}, {2, 7, 7}},
      {54, 5, {0, 5, 5}, {0, 2, 2}, {0, 8, 8}},    {83, 3, {0, 2, 3}, {0, 2, 2}, {0, 3, 3}},
      {84, 0, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},    {86, 1, {0, 1, 1}, {0, 0, 0}, {0, 0, 0}},
  };
  for (const HeaderRow& r : rows) {
    SCOPED_TRACE(elementSymbol(r.element));
    const ValenceStateRecord& rec = valenceStates[static_cast<std::size_t>(r.element)];
    for (int s = 0; s < 3; ++s) {
      // A count can be lower than `states`: oxygen lists 10 states but counts only 7, 8 and 9 of
      // them, so its last slot belongs to no rule set.
      EXPECT_EQ(valenceStateCount(r.element, s), r.count[s]) << "rule set " << s;
      EXPECT_EQ(maxBondTypeOf(r.element, s), r.max_bond_type[s]) << "rule set " << s;
      EXPECT_EQ(maxValenceOf(r.element, s), r.max_valence[s]) << "rule set " << s;
    }
    // Every slot after the listed states is empty.
    for (int slot = r.states; slot < kValenceStateSlots; ++slot) {
      EXPECT_EQ(rec.valence[slot], 0) << "slot " << slot;
      EXPECT_EQ(rec.freeElectrons[slot], 0) << "slot " << slot;
      EXPECT_EQ(rec.charge[slot], 0) << "slot " << slot;
    }
    // The last listed slot must not be empty, so `states` is exact. Carbon's `states` of 6 ends at
    // slot 5, which holds 0/4/0.
    if (r.states > 0) {
      const int last = r.states - 1;
      // A slot whose three fields are all zero cannot be told from an empty one, hence this form
      // of the test.
      EXPECT_FALSE(rec.valence[last] == 0 && rec.freeElectrons[last] == 0 && rec.charge[last] == 0);
    }
  }
}

// Electron conservation: each listed state must satisfy free electrons =
// valence electrons - valence - charge. A mistyped digit breaks it.
TEST(ValenceStates, EveryListedStateConservesElectrons) {
  // Counts every non-empty slot over the whole table; the fixed total catches an added or lost
  // state.
  int listed = 0;
  for (int z = 0; z < kElementTableSize; ++z) {
    const ValenceStateRecord& rec = valenceStates[static_cast<std::size_t>(z)];
    for (int slot = 0; slot < kValenceStateSlots; ++slot) {
      // All-zero slots are skipped as empty and so are never checked for conservation.
      if (rec.valence[slot] == 0 && rec.freeElectrons[slot] == 0 && rec.charge[slot] == 0) continue;
      ++listed;
      SCOPED_TRACE(std::string(elementSymbol(z)) + " slot " + std::to_string(slot));
      // For hydride, H slot 0 holds 0/2/-1, which requires valenceElectrons(H) = 2 + 0 + (-1) = 1.
      EXPECT_EQ(rec.freeElectrons[slot],
                valenceElectrons(z) - rec.valence[slot] - rec.charge[slot]);
    }
  }
  EXPECT_EQ(listed, 236);  // states of the valence-state table for its 46 elements
}

// Only the four ranges of elements given below are valence-checked. Every other record must be
// zero byte by byte and report a maximum valence of 0 in each rule set.
TEST(ValenceStates, UncheckedElementsHaveEmptyRecords) {
  for (int z = 0; z < kElementTableSize; ++z) {
    SCOPED_TRACE(elementSymbol(z));
    const ValenceStateRecord& rec = valenceStates[static_cast<std::size_t>(z)];
    const bool checked = isValenceCheckedElement(z);
    EXPECT_EQ(checked, (z >= 1 && z <= 20) || (z >= 31 && z <= 38) || (z >= 49 && z <= 56) ||
                           (z >= 81 && z <= 88));
    if (checked) continue;
    // Comparing raw bytes also covers padding and any field besides the three arrays.
    const auto* bytes = reinterpret_cast<const signed char*>(&rec);
    for (std::size_t i = 0; i < sizeof rec; ++i) EXPECT_EQ(bytes[i], 0) << "byte " << i;
    for (int s = 0; s < 3; ++s) EXPECT_EQ(maxValenceOf(z, s), 0);
  }
  // Out-of-range element numbers, negative or past the table, and rule sets outside 0 to 2 yield 0
  // or false.
  EXPECT_FALSE(isValenceCheckedElement(131));
  EXPECT_EQ(valenceStateCount(-1, 0), 0);
  EXPECT_EQ(valenceStateCount(130, 2), 0);
  EXPECT_EQ(maxBondTypeOf(C, 3), 0);
  EXPECT_EQ(maxValenceOf(C, -1), 0);
}

// A valence/free-electrons/charge triple and whether each of the three rule sets accepts it.
struct RuleSetCase {
  int element, valence, free_electrons, charge;
  bool allowed[3];
};

// A rule set accepts a state only if it lies in the first valenceStateCount(element, s) slots.
// Carbon's counts are 5, 6 and 6, so slot 5 (0/4/0) is outside set 0 but inside sets 1 and 2.
// Oxygen's 3/3/0 sits in slot 9, past each of 7, 8 and 9.
TEST(ValenceStates, RuleSetsArePrefixesOfTheList) {
  const RuleSetCase cases[] = {
      {C, 4, 0, 0, {true, true, true}},
      {C, 0, 4, 0, {false, true, true}},    // sixth carbon state, not in set 0
      {N, 0, 5, 0, {false, false, true}},   // eighth nitrogen state
      {O, 2, 3, 1, {false, false, true}},   // ninth oxygen state
      {O, 3, 3, 0, {false, false, false}},  // beyond every count
      {52, 7, 0, -1, {false, false, false}},
      {52, 2, 3, 1, {false, false, true}},
      {K, 1, 0, 0, {false, true, true}},
      {S, 6, 0, 0, {true, true, true}},
      {C, 0, 0, 0, {false, false, false}},  // empty slots are not states of a rule set
  };
  for (const RuleSetCase& c : cases) {
    SCOPED_TRACE(std::string(elementSymbol(c.element)) + " " + std::to_string(c.valence) + "/" +
                 std::to_string(c.free_electrons) + "/" + std::to_string(c.charge));
    // ruleSetAllows is asked for each of the three sets separately, so a case pins down the whole
    // prefix pattern.
    for (int s = 0; s < 3; ++s)
      EXPECT_EQ(ruleSetAllows(c.element, s, c.valence, c.free_electrons, c.charge), c.allowed[s]);
  }
}

// ---------------------------------------------------------------------------
// correct()

struct CorrectCase {
  // Name shown in the trace when the case fails.
  const char* name;
  // Fills a fresh builder. Atom numbers follow the order of b.atom calls, starting at 1.
  std::function<void(CTBuilder&)> build;
  // Passed to correct(); 0 turns off the valence check but, as the cases show, not the neighbour
  // and dummy-atom checks.
  int check;
  // Expected return value of correct(): 1 for accepted, 0 for rejected.
  int result;
  // Exact text the message capture must hold, including each newline.
  const char* messages;
};

// Adds `count` hydrogen atoms bonded to atom n.
void add_hydrogens(CTBuilder& b, int n, int count) {
  // Each b.atom call makes a new atom, so the hydrogens take the next free numbers after the atoms
  // already made.
  for (int i = 0; i < count; ++i) b.bond(n, b.atom(H));
}

// Each case is built, installed as the current CT and checked with its messages captured. The
// expected text shows that only the first offending atom gets the two-line report.
TEST(Correct, EdgeCases) {
  const CorrectCase cases[] = {
      {"carbon with five bonds", [](CTBuilder& b) { add_hydrogens(b, b.atom(C), 5); }, 1, 0,
       "ERROR correct(): Unnormal valency at atom 1: bond order 5, fe 0\n"
       "ERROR correct(): Valency problem at atom 1\n"},
      {"carbon with five bonds, hydrogens filled",
       [](CTBuilder& b) {
         add_hydrogens(b, b.atom(C), 5);
         // With hydrogens filled the report names the charge instead of the free electrons, as the
         // second message shows.
         b.fillHydrogens(1);
       },
       1, 0,
       "ERROR correct(): Unnormal valency at atom 1: bond order 5, charge 0\n"
       "ERROR correct(): Valency problem at atom 1\n"},
      {"carbon with five bonds, check off", [](CTBuilder& b) { add_hydrogens(b, b.atom(C), 5); }, 0,
       1, ""},
      {"four neighbours and three hydrogens",
       [](CTBuilder& b) {
         // The arguments are element, charge and counted hydrogens. Four explicit hydrogens plus
         // three counted ones make 7 neighbours, above the maximum of 6.
         const int c = b.atom(C, 0, 3);
         add_hydrogens(b, c, 4);
       },
       1, 0, "ERROR correct(): Atom 1 has too many neighbors (max. 6)\n"},
      {"too many neighbours also without the check",
       [](CTBuilder& b) {
         b.atom(C);
         // The crowded atom is number 2: 1 carbon + 4 explicit + 3 counted hydrogens = 8. The
         // message names atom 2 even with the check off.
         const int c = b.atom(C, 0, 3);
         b.bond(1, c);
         add_hydrogens(b, c, 4);
       },
       0, 0, "ERROR correct(): Atom 2 has too many neighbors (max. 6)\n"},
      {"triple bond to fluorine",
       [](CTBuilder& b) {
         const int f = b.atom(F);
         const int c = b.atom(C, 0, 1);
         // Fluorine's highest bond type is 2 in every rule set (see the header table), so bond
         // type 3 is refused and the bond named by its atom numbers.
         b.bond(f, c, 3);
       },
       1, 0,
       "ERROR correct(): Bond type 3 not allowed for bond 1-2\n"
       "ERROR correct(): Valency problem at atom 1\n"},
      {"fluoronium double bond 2/4/+1",
       [](CTBuilder& b) {
         const int f = b.atom(F, 1);
         const int c = b.atom(C, 0, 2);
         // 2/4/+1 is fluorine's slot 4, so this fluoronium is accepted.
         b.bond(f, c, 2).freeElectrons(f, 4);
       },
       1, 1, ""},
      {"double bond to fluorine with six free electrons",
       [](CTBuilder& b) {
         const int f = b.atom(F);
         const int c = b.atom(C, 0, 2);
         // Valence 2 with six free electrons and no charge is not a listed fluorine state.
         b.bond(f, c, 2).freeElectrons(f, 6);
       },
       1, 0,
       "ERROR correct(): Unnormal valency at atom 1: bond order 2, fe 6\n"
       "ERROR correct(): Valency problem at atom 1\n"},
      {"double bond to sodium in the second place",
       [](CTBuilder& b) {
         const int na = b.atom(Na);
         b.bond(na, b.atom(H));
         const int c = b.atom(C, 0, 2);
         // The sodium's first bond, to hydrogen, is 1-2. The refused double bond is its second
         // bond, 1-3, and that is the one the message names.
         b.bond(na, c, 2);
       },
       1, 0,
       "ERROR correct(): Bond type 2 not allowed for bond 1-3\n"
       "ERROR correct(): Valency problem at atom 1\n"},
      {"sulfur hexafluoride",
       [](CTBuilder& b) {
         const int s = b.atom(S);
         // Six single bonds give valence 6, which matches sulfur's slot 9 state 6/0/0.
         for (int i = 0; i < 6; ++i) b.bond(s, b.atom(F));
         b.fillHydrogens(1);
       },
       1, 1, ""},
      {"trimethyloxonium",
       [](CTBuilder& b) {
         const int o = b.atom(O, 1);
         for (int i = 0; i < 3; ++i) b.bond(o, b.atom(C));
         b.fillHydrogens(1);
       },
       1, 1, ""},
      {"neutral oxygen 3/3/0 beyond the counts",
       [](CTBuilder& b) {
         const int o = b.atom(O);
         add_hydrogens(b, o, 3);
         // 3/3/0 lies in oxygen's slot 9, beyond all three counts. correct() still accepts it, so
         // it compares against every listed slot, not one rule set's prefix.
         b.freeElectrons(o, 3);
       },
       1, 1, ""},
      {"isolated carbon matches an empty slot", [](CTBuilder& b) { b.atom(C); }, 1, 1, ""},
      {"isolated carbon with two free electrons",
       [](CTBuilder& b) { b.freeElectrons(b.atom(C), 2); }, 1, 0,
       "ERROR correct(): Unnormal valency at atom 1: bond order 0, fe 2\n"
       "ERROR correct(): Valency problem at atom 1\n"},
      {"pseudo atom", [](CTBuilder& b) { b.bond(b.atom(C, 0, 3), b.atom(131)); }, 1, 0,
       "ERROR correct(): Dummy atoms not allowed\n"},
      {"pseudo atom also without the check", [](CTBuilder& b) { b.atom(140); }, 0, 0,
       "ERROR correct(): Dummy atoms not allowed\n"},
      {"only the first bad atom is reported",
       [](CTBuilder& b) {
         const int c1 = b.atom(C, 0, 3);
         const int c2 = b.atom(C, 0, 3);
         const int c3 = b.atom(C, 0, 3);
         // Atom 2 has two carbon bonds plus three counted hydrogens, a bond order of 5. Atoms 1
         // and 3 each reach 4 and pass.
         b.bond(c1, c2).bond(c2, c3);
       },
       1, 0,
       "ERROR correct(): Unnormal valency at atom 2: bond order 5, fe 0\n"
       "ERROR correct(): Valency problem at atom 2\n"},
      {"unknown element 0 passes", [](CTBuilder& b) { b.freeElectrons(b.atom(0), 9); }, 1, 1, ""},
  };
  for (const CorrectCase& c : cases) {
    SCOPED_TRACE(c.name);
    CTBuilder b;
    c.build(b);
    // install() makes the built CT the current one; correct() works on that.
    b.install();
    // The capture is opened only after install, so it holds just what correct() prints.
    MessageCapture capture;
    EXPECT_EQ(correct(c.check), c.result);
    EXPECT_EQ(capture.text(), c.messages);
  }
}

// Metals from outside the checked element ranges are accepted by correct() and by the per-atom
// verdict, however odd their bonds, charges and electrons.
TEST(Correct, TransitionMetalsAndLanthanidesAreNeverRejected) {
  const int metals[] = {21, 26, 29, 42, 46, 57, 64, 71, 78, 92, 104};
  for (int metal : metals) {
    for (int fill = 0; fill <= 1; ++fill) {
      SCOPED_TRACE(std::string(elementSymbol(metal)) + (fill ? " filled" : " given"));
      // A metal-metal triple bond and six bonds on the first metal: no
      // main-group state would allow either.
      CTBuilder b;
      // Charges of +3 and -2, a metal-metal triple bond and odd free-electron counts are chosen so
      // that no listed state could fit.
      const int m1 = b.atom(metal, 3), m2 = b.atom(metal, -2);
      b.bond(m1, m2, 3);
      add_hydrogens(b, m1, 5);
      add_hydrogens(b, m2, 2);
      // Each metal is run twice: once with free electrons given (fill 0) and once with hydrogens
      // filled.
      b.freeElectrons(m1, 17).freeElectrons(m2, 1).fillHydrogens(fill);
      b.install();
      MessageCapture capture;
      EXPECT_EQ(correct(1), 1);
      EXPECT_EQ(capture.text(), "");
      EXPECT_TRUE(hasNormalValenceState(m1));
      EXPECT_TRUE(hasNormalValenceState(m2));
    }
  }
}

// correct() completes missing bookkeeping. It derives charges when an atom is flagged for it,
// fills hydrogens under fillHydrogens(1), and keeps what it filled even when it rejects.
TEST(Correct, BookkeepingCompletesChargesOrHydrogens) {
  {
    SCOPED_TRACE("charges from free electrons");
    CTBuilder b;
    const int n = b.atom(N);
    add_hydrogens(b, n, 4);
    // The flag asks for the charge to be derived. Nitrogen with four bonds and no free electrons
    // gets 5 - 4 - 0 = +1.
    b.flags(n, kAtomDeriveCharge);
    b.install();
    MessageCapture capture;
    EXPECT_EQ(correct(1), 1);
    EXPECT_EQ(atomOf(currentCT, n).charge, 1);
    EXPECT_EQ(capture.text(), "");
  }
  {
    SCOPED_TRACE("hydrogens from the octet rule: ethanol");
    CTBuilder b;
    const int c1 = b.atom(C), c2 = b.atom(C), o = b.atom(O);
    // Only the heavy atoms are given; correct() tops each up to its octet.
    b.bond(c1, c2).bond(c2, o).fillHydrogens(1);
    b.install();
    EXPECT_EQ(correct(1), 1);
    EXPECT_EQ(atomOf(currentCT, c1).nHydrogens, 3);
    EXPECT_EQ(atomOf(currentCT, c2).nHydrogens, 2);
    EXPECT_EQ(atomOf(currentCT, o).nHydrogens, 1);
    EXPECT_EQ(atomOf(currentCT, o).freeElectrons, 4);
  }
  {
    SCOPED_TRACE("a rejection keeps the bookkeeping");
    CTBuilder b;
    const int c = b.atom(C);
    add_hydrogens(b, c, 5);
    // The isolated carbon is atom 7, after the first carbon and its five hydrogens.
    const int methyl = b.atom(C);
    b.fillHydrogens(1);
    b.install();
    MessageCapture capture;
    EXPECT_EQ(correct(1), 0);
    // The methyl still receives its four hydrogens although correct() fails on atom 1.
    EXPECT_EQ(atomOf(currentCT, methyl).nHydrogens, 4);
    // Atom 2 is the first hydrogen; its free electrons are set to 0 despite the rejection.
    EXPECT_EQ(atomOf(currentCT, 2).freeElectrons, 0);
  }
}

// hasNormalValenceState gives correct()'s verdict for one atom. It needs no call to correct()
// first, only the installed CT.
TEST(Correct, PerAtomVerdictMatchesTheCheck) {
  CTBuilder b;
  const int c5 = b.atom(C);  // five bonds
  add_hydrogens(b, c5, 4);
  // One bond to c5 plus two hydrogens with three free electrons makes the 3/3/0 state, which is
  // accepted.
  const int o = b.atom(O);  // 3/3/0, allowed beyond the counts
  b.bond(c5, o);
  add_hydrogens(b, o, 2);
  b.freeElectrons(o, 3);
  const int f = b.atom(F);  // triple bond
  const int c = b.atom(C, 0, 1);
  b.bond(f, c, 3);
  // Element 26 lies outside the checked ranges, so any free-electron count is accepted.
  const int fe = b.atom(26);
  b.freeElectrons(fe, 11);
  b.install();
  EXPECT_FALSE(hasNormalValenceState(c5));
  EXPECT_TRUE(hasNormalValenceState(o));
  EXPECT_FALSE(hasNormalValenceState(f));
  EXPECT_TRUE(hasNormalValenceState(c));
  EXPECT_TRUE(hasNormalValenceState(fe));
  EXPECT_TRUE(hasNormalValenceState(2));  // a hydrogen, 1/0/0
}

// Too many neighbours and dummy atoms fail the per-atom verdict as well as correct().
TEST(Correct, PerAtomVerdictRejectsCrowdedAndPseudoAtoms) {
  CTBuilder b;
  const int crowded = b.atom(C, 0, 3);
  add_hydrogens(b, crowded, 4);
  const int pseudo = b.atom(131);
  b.install();
  EXPECT_FALSE(hasNormalValenceState(crowded));
  EXPECT_FALSE(hasNormalValenceState(pseudo));
}

// Four carbon neighbours with filled hydrogens give nitrogen valence 4. Only the given charge of
// +1 matches a listed state, so the verdict follows the charge.
TEST(Correct, PerAtomVerdictWithHydrogensFilledComparesTheCharge) {
  for (int charge : {0, 1}) {
    SCOPED_TRACE("ammonium charge " + std::to_string(charge));
    CTBuilder b;
    const int n = b.atom(N, charge);
    for (int i = 0; i < 4; ++i) b.bond(n, b.atom(C, 0, 3));
    b.fillHydrogens(1);
    b.install();
    EXPECT_EQ(hasNormalValenceState(n), charge == 1);
  }
}

// ---------------------------------------------------------------------------
// Charge-separated sulfonyls: R2[S+2]([O-])([O-]) is checked and built as the
// neutral R2S(=O)(=O); other doubly charged sulfur stays refused.

// One atom's electron bookkeeping and bonds, to compare two CTs atom by atom.
struct AtomState {
  // Snapshot of one atom's bookkeeping. The defaulted == lets two whole CT snapshots be compared
  // at once.
  int charge, free_electrons, hydrogens;
  std::vector<std::pair<int, int>> bonds;  // (neighbour, order)
  bool operator==(const AtomState&) const = default;
};

// Atoms are numbered 1 to nAtoms. Bonds are listed in neighbour-slot order and empty slots
// (neighbour 0) are skipped. Equal snapshots therefore also need the same neighbour order.
std::vector<AtomState> states_of_current_ct() {
  std::vector<AtomState> out;
  for (int n = 1; n <= currentCT->nAtoms; ++n) {
    const CTAtom& atom = atomOf(currentCT, n);
    AtomState st{atom.charge, atom.freeElectrons, atom.nHydrogens, {}};
    for (int k = 0; k < kMaxNeighbours; ++k) {
      if (atom.nbr[k] != 0) st.bonds.emplace_back(atom.nbr[k], atom.bondOrder[k]);
    }
    out.push_back(st);
  }
  return out;
}

// Builds a sulfonyl compound around sulfur atom 1: `oxides` terminal oxygens
// and single-bonded groups (C, N or O, with their hydrogens). Charge-separated
// (S+2, O-) or neutral (S=O). With `fill` 1 the hydrogens follow from the
// charges; with 0 the free electrons are given and charges stay unset, as the
// host's 3D conversion leaves them.
struct Sulfonyl {
  // Number of terminal oxygens on the sulfur.
  int oxides;
  std::vector<int> groups;  // element of each single-bonded neighbour
};

void build_sulfonyl(CTBuilder& b, const Sulfonyl& m, bool separated, int fill) {
  // Sulfur carries +2 only in the separated form with hydrogens filled. With fill 0 every charge
  // stays 0.
  const int s = b.atom(S, separated && fill == 1 ? 2 : 0);
  b.freeElectrons(s, 0);
  for (int i = 0; i < m.oxides; ++i) {
    // Oxides past the first two keep their charge in both forms.
    const bool doubly_bonded = !separated && i < 2;
    // Oxides that stay singly bonded get -1, but only when charges are being set (fill 1).
    const int o = b.atom(O, (doubly_bonded || fill == 0) ? 0 : -1);
    // A double-bonded oxide has 4 free electrons and a single-bonded one 6, so both forms conserve
    // electrons.
    b.bond(s, o, doubly_bonded ? 2 : 1).freeElectrons(o, doubly_bonded ? 4 : 6);
  }
  for (int element : m.groups) {
    // Hydrogens that saturate each group in the neutral form: 3 on carbon, 2 on nitrogen, 1 on
    // oxygen. They are given only with fill 0; with fill 1, fillHydrogens derives them.
    const int hydrogens = element == C ? 3 : (element == N ? 2 : 1);
    const int g = b.atom(element, 0, fill == 0 ? hydrogens : 0);
    b.bond(s, g).freeElectrons(g, element == C ? 0 : (element == N ? 2 : 4));
  }
  b.fillHydrogens(fill);
}

// The neutral form is checked and snapshotted first. The separated form must pass the per-atom
// verdict, then correct() warns and rewrites it. The result must equal the neutral snapshot and
// the bond list built beforehand must follow.
TEST(Correct, ChargeSeparatedSulfonylIsCheckedAsTheNeutralForm) {
  const struct {
    const char* name;
    Sulfonyl molecule;
  } cases[] = {
      {"methanesulfonamide", {2, {C, N}}},      {"dimethyl sulfone", {2, {C, C}}},
      {"methanesulfonate", {3, {C}}},           {"sulfate", {4, {}}},
      {"methyl hydrogen sulfate", {2, {O, O}}},
  };
  for (const auto& c : cases) {
    for (int fill = 0; fill <= 1; ++fill) {
      SCOPED_TRACE(std::string(c.name) + (fill ? ", hydrogens filled" : ", free electrons given"));
      CTBuilder neutral;
      build_sulfonyl(neutral, c.molecule, false, fill);
      neutral.install();
      MessageCapture quiet_neutral;
      // The neutral form must pass silently; otherwise the reference snapshot would be
      // meaningless.
      ASSERT_EQ(correct(1), 1) << quiet_neutral.text();
      EXPECT_EQ(quiet_neutral.text(), "");
      const std::vector<AtomState> want = states_of_current_ct();

      CTBuilder separated;
      build_sulfonyl(separated, c.molecule, true, fill);
      separated.install();
      EXPECT_TRUE(hasNormalValenceState(1));
      // The bond list is built before correct(), so the test shows correct() updates an existing
      // list in place.
      buildBondList();
      MessageCapture capture;
      ASSERT_EQ(correct(1), 1) << capture.text();
      EXPECT_EQ(capture.text(),
                "WARNING correct(): Charge-separated sulfonyl at atom 1 taken as S(=O)(=O)\n");
      EXPECT_EQ(states_of_current_ct(), want);
      // The bond list built before the check follows the new bond orders.
      ASSERT_NE(bondList, nullptr);
      // bondList holds three ints per bond: the two atom numbers and the order. Each order must
      // equal the order of that pair in the neutral snapshot.
      for (int e = 0; e < nBonds; ++e) {
        const int a = bondList[3 * e], z = bondList[3 * e + 1];
        const auto& bonds = want[static_cast<std::size_t>(a - 1)].bonds;
        const auto it = std::find_if(bonds.begin(), bonds.end(),
                                     [z](const std::pair<int, int>& p) { return p.first == z; });
        ASSERT_NE(it, bonds.end()) << a << "-" << z;
        EXPECT_EQ(bondList[3 * e + 2], it->second) << a << "-" << z;
      }
    }
  }
}

// Only the pattern with two terminal oxides on a +2 sulfur with single bonds is rewritten. Fewer
// oxides, bridging oxygens, a double bond on the sulfur, selenium and +3 chlorine are all refused.
TEST(Correct, OtherDoublyChargedSulfurAndSeleniumStayRefused) {
  const CorrectCase cases[] = {
      {"only one oxide: C[S+2]([O-])(C)C",
       [](CTBuilder& b) {
         const int s = b.atom(S, 2);
         b.bond(s, b.atom(O, -1));
         for (int i = 0; i < 3; ++i) b.bond(s, b.atom(C));
         b.fillHydrogens(1);
       },
       1, 0,
       "ERROR correct(): Unnormal valency at atom 1: bond order 4, charge 2\n"
       "ERROR correct(): Valency problem at atom 1\n"},
      {"oxides bridging: C[S+2](O-C)(O-C)C is no oxide",
       [](CTBuilder& b) {
         const int s = b.atom(S, 2);
         for (int i = 0; i < 2; ++i) {
           const int o = b.atom(O);
           b.bond(s, o).bond(o, b.atom(C));
         }
         b.bond(s, b.atom(C)).bond(s, b.atom(C)).fillHydrogens(1);
       },
       1, 0,
       "ERROR correct(): Unnormal valency at atom 1: bond order 4, charge 2\n"
       "ERROR correct(): Valency problem at atom 1\n"},
      {"double bond on the sulfur: C=[S+2]([O-])[O-]",
       [](CTBuilder& b) {
         const int s = b.atom(S, 2);
         b.bond(s, b.atom(C), 2).bond(s, b.atom(O, -1)).bond(s, b.atom(O, -1)).fillHydrogens(1);
       },
       1, 0,
       "ERROR correct(): Unnormal valency at atom 1: bond order 4, charge 2\n"
       "ERROR correct(): Valency problem at atom 1\n"},
      {"selenonyl: C[Se+2]([O-])([O-])C",
       [](CTBuilder& b) {
         const int se = b.atom(Se, 2);
         b.bond(se, b.atom(O, -1)).bond(se, b.atom(O, -1));
         b.bond(se, b.atom(C, 0, 3)).bond(se, b.atom(C, 0, 3));
         // Atoms 2 and 3 are the two oxides. Without fillHydrogens the report names the free
         // electrons (fe 0), not the charge.
         b.freeElectrons(se, 0).freeElectrons(2, 6).freeElectrons(3, 6);
       },
       1, 0,
       "ERROR correct(): Unnormal valency at atom 1: bond order 4, fe 0\n"
       "ERROR correct(): Valency problem at atom 1\n"},
      {"perchlorate: [Cl+3]([O-])([O-])([O-])[O-]",
       [](CTBuilder& b) {
         const int cl = b.atom(17, 3);
         for (int i = 0; i < 4; ++i) b.bond(cl, b.atom(O, -1));
         b.fillHydrogens(1);
       },
       1, 0,
       "ERROR correct(): Unnormal valency at atom 1: bond order 4, charge 3\n"
       "ERROR correct(): Valency problem at atom 1\n"},
  };
  for (const CorrectCase& c : cases) {
    SCOPED_TRACE(c.name);
    CTBuilder b;
    c.build(b);
    b.install();
    // The per-atom verdict must refuse these too, matching correct().
    EXPECT_FALSE(hasNormalValenceState(1));
    MessageCapture capture;
    EXPECT_EQ(correct(c.check), c.result);
    EXPECT_EQ(capture.text(), c.messages);
  }
}

// The crystal ligands that carry their sulfonyl in the charge-separated form,
// through the SMILES reader: the checked CT equals that of the neutral form.
TEST(Correct, CrystalSulfonamidesWrittenChargeSeparated) {
  const struct {
    const char* separated;
    const char* neutral;
  } cases[] = {
      {"O=c1[nH]c2cc(CN[S+2]([O-])([O-])c3cccnc3)ccc2n1-c1cc(Cl)c(O)cc1O",
       "O=c1[nH]c2cc(CNS(=O)(=O)c3cccnc3)ccc2n1-c1cc(Cl)c(O)cc1O"},
      {"N[S+2]([O-])([O-])c1ccc(OCc2cn(-c3ccccc3)nn2)cc1",
       "NS(=O)(=O)c1ccc(OCc2cn(-c3ccccc3)nn2)cc1"},
      {"COc1ccc(Br)cc1[S+2]([O-])([O-])Nc1cccc(N2CCCC2=O)c1",
       "COc1ccc(Br)cc1S(=O)(=O)Nc1cccc(N2CCCC2=O)c1"},
      {"C[S+2]([O-])([O-])N", "CS(=O)(=O)N"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.separated);
    ASSERT_TRUE(dravin_test::installSmiles(c.neutral));
    const std::vector<AtomState> want = states_of_current_ct();
    // The molecule state is released before the next SMILES is installed, and again after each
    // case.
    Dravin::release_molecule_state();
    ASSERT_TRUE(dravin_test::installSmiles(c.separated));
    EXPECT_EQ(states_of_current_ct(), want);
    Dravin::release_molecule_state();
  }
}

// ---------------------------------------------------------------------------
// covabo()

// An aromatic molecule: atoms flagged aromatic unless listed as plain, ring
// bonds aromatic with order 1 unless added as plain bonds.
struct Aromatic {
  // Builder holding the molecule. Atoms made through it directly are plain, as are bonds made
  // through it directly.
  CTBuilder b;

  // Makes an atom flagged aromatic.
  int atom(int element, int charge = 0, int h = 0) {
    const int n = b.atom(element, charge, h);
    b.flags(n, kAtomAromatic);
    return n;
  }
  int plain(int element, int charge = 0, int h = 0) { return b.atom(element, charge, h); }
  // Bonds consecutive members and closes the last to the first with aromatic order-1 bonds.
  void ring(std::initializer_list<int> members) {
    const std::vector<int> m(members);
    for (std::size_t i = 0; i < m.size(); ++i) bond(m[i], m[(i + 1) % m.size()]);
  }
  void bond(int x, int y) { b.bond(x, y, 1, kBondAromatic); }

  // Installs the molecule and records each atom's bonds as they came in.
  void install(bool make_fragments = true) {
    // make_fragments is passed on to the builder. Several cases pass false.
    b.install(make_fragments);
    // Indexed by atom number, so slot 0 stays unused.
    before.assign(static_cast<std::size_t>(currentCT->nAtoms) + 1, {});
    for (int n = 1; n <= currentCT->nAtoms; ++n) {
      const CTAtom& atom = atomOf(currentCT, n);
      Before& rec = before[static_cast<std::size_t>(n)];
      rec.aromatic = (atom.atomFlags & kAtomAromaticBit) != 0;
      for (int k = 0; k < kMaxNeighbours; ++k) {
        rec.order[k] = atom.bondOrder[k];
        rec.bond_flags[k] = atom.bondFlags[k];
      }
    }
  }

  // The aromatic flag and the per-slot bond orders and flags as they were before covabo().
  struct Before {
    bool aromatic = false;
    int order[kMaxNeighbours] = {};
    std::uint32_t bond_flags[kMaxNeighbours] = {};
  };
  std::vector<Before> before;
};

int order_of(int a, int b) {
  // neighbourPlace gives the slot of b in a's neighbour list, or a negative value when they are
  // not bonded. Not bonded reads as order 0.
  const int k = neighbourPlace(currentCT, a, b);
  return k < 0 ? 0 : atomOf(currentCT, a).bondOrder[k];
}

// Counts order-2 bonds that still carry the aromatic bit, that is, double bonds covabo() placed
// within the system.
int aromatic_double_bonds(int n) {
  const CTAtom& atom = atomOf(currentCT, n);
  int count = 0;
  for (int k = 0; k < kMaxNeighbours; ++k) {
    if (atom.nbr[k] != 0 && atom.bondOrder[k] == 2 && (atom.bondFlags[k] & kBondAromaticBit))
      ++count;
  }
  return count;
}

// The invariants of a Kekule structure, against the snapshot taken at
// install(): orders agree on both sides; every bond whose order changed went
// from 1 to 2 over an aromatic bond between two atoms that came in aromatic;
// each atom in `paired` received exactly one such double bond and every other
// atom none.
void expect_kekule(const Aromatic& mol, const std::vector<int>& paired) {
  const _CT* ct = currentCT;
  std::vector<int> received(static_cast<std::size_t>(ct->nAtoms) + 1, 0);
  for (int n = 1; n <= ct->nAtoms; ++n) {
    const CTAtom& atom = atomOf(ct, n);
    for (int k = 0; k < kMaxNeighbours; ++k) {
      const int m = atom.nbr[k];
      if (m == 0) continue;
      const int order = atom.bondOrder[k];
      // Both directions of a bond must agree before the change is judged.
      ASSERT_EQ(order, order_of(m, n)) << "bond " << n << "-" << m;
      const Aromatic::Before& was = mol.before[static_cast<std::size_t>(n)];
      // Unchanged bonds are fine whatever they are. Only changes must be aromatic single bonds
      // turned double.
      if (order == was.order[k]) continue;
      SCOPED_TRACE("bond " + std::to_string(n) + "-" + std::to_string(m));
      EXPECT_EQ(was.order[k], 1);
      EXPECT_EQ(order, 2);
      EXPECT_NE(was.bond_flags[k] & kBondAromaticBit, 0u);
      EXPECT_TRUE(was.aromatic);
      EXPECT_TRUE(mol.before[static_cast<std::size_t>(m)].aromatic);
      // Counted from each end's own slot, so each new double bond adds one to both of its atoms.
      ++received[static_cast<std::size_t>(n)];
    }
  }
  std::vector<char> want(static_cast<std::size_t>(ct->nAtoms) + 1, 0);
  for (int n : paired) want[static_cast<std::size_t>(n)] = 1;
  for (int n = 1; n <= ct->nAtoms; ++n) {
    // Exactly one new double bond for each paired atom, and none elsewhere, means a perfect
    // pairing of exactly those atoms.
    EXPECT_EQ(received[static_cast<std::size_t>(n)], want[static_cast<std::size_t>(n)])
        << "atom " << n;
  }
}

struct BondOrder {
  int a, b, order;
};

struct KekuleCase {
  const char* name;
  std::function<void(Aromatic&)> build;
  // Atoms that must end with exactly one new double bond; every other atom must get none.
  std::vector<int> paired;          // atoms that must end with one double bond
  // An empty list means any valid Kekule structure is accepted.
  std::vector<BondOrder> expected;  // exact orders where the structure is unique or stated
};

TEST(Covabo, KekuleStructures) {
  const KekuleCase cases[] = {
      {"benzene",
       [](Aromatic& m) {
         for (int i = 0; i < 6; ++i) m.atom(C, 0, 1);
         m.ring({1, 2, 3, 4, 5, 6});
       },
       {1, 2, 3, 4, 5, 6},
       // Lowest atom first, its first neighbour first; the rest is forced.
       {{1, 2, 2}, {2, 3, 1}, {3, 4, 2}, {4, 5, 1}, {5, 6, 2}, {6, 1, 1}}},
      {"naphthalene",
       [](Aromatic& m) {
         for (int i = 0; i < 10; ++i) m.atom(C, 0, 1);
         m.ring({1, 2, 3, 4, 5, 6});
         // The second ring, 5-7-8-9-10-6, shares bond 5-6 with the first.
         m.bond(5, 7), m.bond(7, 8), m.bond(8, 9), m.bond(9, 10), m.bond(10, 6);
       },
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
       {}},
      {"pyridine",
       [](Aromatic& m) {
         // Without hydrogens the nitrogen is paired like the carbons.
         m.atom(N);
         for (int i = 0; i < 5; ++i) m.atom(C, 0, 1);
         m.ring({1, 2, 3, 4, 5, 6});
       },
       {1, 2, 3, 4, 5, 6},
       {{1, 2, 2}, {3, 4, 2}, {5, 6, 2}}},
      {"pyrimidine",
       [](Aromatic& m) {
         m.atom(C, 0, 1);
         m.atom(N);
         m.atom(C, 0, 1);
         m.atom(N);
         m.atom(C, 0, 1);
         m.atom(C, 0, 1);
         m.ring({1, 2, 3, 4, 5, 6});
       },
       {1, 2, 3, 4, 5, 6},
       {}},
      {"pyrrole with the hydrogen counted on the nitrogen",
       [](Aromatic& m) {
         // With its hydrogen counted the nitrogen stays out of the pairing. The four carbons then
         // pair as 2=3 and 4=5.
         m.atom(N, 0, 1);
         for (int i = 0; i < 4; ++i) m.atom(C, 0, 1);
         m.ring({1, 2, 3, 4, 5});
       },
       {2, 3, 4, 5},
       {{2, 3, 2}, {3, 4, 1}, {4, 5, 2}, {1, 2, 1}, {1, 5, 1}}},
      {"N-methylpyrrole",
       [](Aromatic& m) {
         m.atom(N);
         for (int i = 0; i < 4; ++i) m.atom(C, 0, 1);
         m.ring({1, 2, 3, 4, 5});
         // The methyl is plain, so it joins no system, yet it makes the nitrogen three-bonded and
         // keeps it unpaired.
         m.b.bond(1, m.plain(C, 0, 3));
       },
       {2, 3, 4, 5},
       {{2, 3, 2}, {4, 5, 2}}},
      {"furan and thiophene and selenophene keep single bonds at the heteroatom",
       [](Aromatic& m) {
         // Three separate rings are numbered 1-5, 6-10 and 11-15. The heteroatoms 1, 6 and 11 each
         // stay out of the pairing.
         for (int het : {O, S, Se}) {
           const int x = m.atom(het);
           const int c1 = m.atom(C, 0, 1), c2 = m.atom(C, 0, 1), c3 = m.atom(C, 0, 1),
                     c4 = m.atom(C, 0, 1);
           m.ring({x, c1, c2, c3, c4});
         }
       },
       {2, 3, 4, 5, 7, 8, 9, 10, 12, 13, 14, 15},
       {}},
      {"pyrylium oxygen takes a double bond",
       [](Aromatic& m) {
         // The positively charged oxygen is paired like a ring carbon.
         m.atom(O, 1);
         for (int i = 0; i < 5; ++i) m.atom(C, 0, 1);
         m.ring({1, 2, 3, 4, 5, 6});
       },
       {1, 2, 3, 4, 5, 6},
       {}},
      {"indole with the NH written as a hydrogen count",
       [](Aromatic& m) {
         // c1ccc2[nH]ccc2c1
         m.atom(C, 0, 1), m.atom(C, 0, 1), m.atom(C, 0, 1), m.atom(C);
         m.atom(N, 0, 1), m.atom(C, 0, 1), m.atom(C, 0, 1), m.atom(C), m.atom(C, 0, 1);
         // The six-ring is 1-2-3-4-8-9 and the five-ring is 4-5-6-7-8; the NH is atom 5.
         m.ring({1, 2, 3, 4, 8, 9});
         m.bond(4, 5), m.bond(5, 6), m.bond(6, 7), m.bond(7, 8);
       },
       {1, 2, 3, 4, 6, 7, 8, 9},
       {}},
      {"indole with an explicit hydrogen atom",
       [](Aromatic& m) {
         m.atom(C, 0, 1), m.atom(C, 0, 1), m.atom(C, 0, 1), m.atom(C);
         m.atom(N), m.atom(C, 0, 1), m.atom(C, 0, 1), m.atom(C), m.atom(C, 0, 1);
         m.ring({1, 2, 3, 4, 8, 9});
         m.bond(4, 5), m.bond(5, 6), m.bond(6, 7), m.bond(7, 8);
         // An explicit plain hydrogen atom excludes N5 just as the counted hydrogen does.
         m.b.bond(5, m.plain(H));
       },
       {1, 2, 3, 4, 6, 7, 8, 9},
       {}},
      {"purine, 9H tautomer with an explicit hydrogen",
       [](Aromatic& m) {
         // c1ncc2[nH]cnc2n1 as read: the H becomes an atom.
         m.atom(C, 0, 1), m.atom(N), m.atom(C), m.atom(C);
         m.atom(N), m.atom(C, 0, 1), m.atom(N), m.atom(C), m.atom(N);
         m.bond(1, 2), m.bond(2, 3), m.bond(3, 4), m.bond(4, 5), m.bond(5, 6);
         m.bond(6, 7), m.bond(7, 8), m.bond(8, 4), m.bond(8, 9), m.bond(9, 1);
         // The hydrogen is atom 10. Only N5 among the four nitrogens stays out of the pairing.
         m.b.bond(5, m.plain(H));
       },
       {1, 2, 3, 4, 6, 7, 8, 9},
       {}},
  };
  for (const KekuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    Aromatic m;
    c.build(m);
    m.install();
    MessageCapture capture;
    // Every case here must succeed silently and meet the Kekule invariants.
    EXPECT_EQ(covabo(), 1);
    EXPECT_EQ(capture.text(), "");
    expect_kekule(m, c.paired);
    for (const BondOrder& e : c.expected)
      EXPECT_EQ(order_of(e.a, e.b), e.order) << e.a << "-" << e.b;
  }
}

// An aromatic N-oxide ends as N+ single-bonded to O- with the aromatic bit removed. The ring then
// pairs as a pyridine, and the adjacent carbanion is neutralised.
TEST(Covabo, NOxideBecomesChargeSeparated) {
  // Written both ways: N=O, and an aromatic oxygen over an aromatic bond
  // numbered before the nitrogen (the oxygen must not stay a candidate).
  for (bool oxygen_first : {false, true}) {
    SCOPED_TRACE(oxygen_first ? "aromatic oxygen first" : "N=O");
    Aromatic m;
    int o = 0;
    // Numbered first, the oxygen would be the lowest candidate, so it must be removed from the
    // candidates before pairing starts.
    if (oxygen_first) o = m.atom(O);
    const int n = m.atom(N);
    const int c2 = m.atom(C, -1, 1);  // a carbanion beside the N-oxide is neutralised
    const int c3 = m.atom(C, 0, 1), c4 = m.atom(C, 0, 1), c5 = m.atom(C, 0, 1),
              c6 = m.atom(C, 0, 1);
    m.ring({n, c2, c3, c4, c5, c6});
    if (oxygen_first) {
      m.bond(o, n);
    } else {
      o = m.plain(O);
      m.b.bond(n, o, 2);
    }
    m.install();
    MessageCapture capture;
    EXPECT_EQ(covabo(), 1);
    EXPECT_EQ(capture.text(), "");
    const CTAtom& nitrogen = atomOf(currentCT, n);
    const CTAtom& oxygen = atomOf(currentCT, o);
    EXPECT_EQ(nitrogen.charge, 1);
    EXPECT_EQ(oxygen.charge, -1);
    EXPECT_EQ(atomOf(currentCT, c2).charge, 0);
    EXPECT_EQ(order_of(n, o), 1);
    EXPECT_EQ(order_of(o, n), 1);
    // bondFlagsOf takes zero-based atom indices, unlike the one-based numbers of order_of.
    EXPECT_EQ(bondFlagsOf(currentCT, n - 1, o - 1) & kBondAromaticBit, 0u);
    EXPECT_EQ(bondFlagsOf(currentCT, o - 1, n - 1) & kBondAromaticBit, 0u);
    EXPECT_EQ(oxygen.atomFlags & kAtomAromaticBit, 0u);
    // Each of the six ring atoms gets one aromatic double bond.
    for (int a : {n, c2, c3, c4, c5, c6}) EXPECT_EQ(aromatic_double_bonds(a), 1) << "atom " << a;
  }
}

// The ring amide is taken out of the aromatic system with a warning. N1 and C2 lose the aromatic
// flag and their bond becomes a plain single bond. C3=C4 and C5=C6 remain.
TEST(Covabo, RingAmideOfNMethylPyridone) {
  Aromatic m;
  // Cn1ccccc1=O with the ring written aromatic: N1, C2(=O), C3..C6.
  const int n = m.atom(N);
  const int c2 = m.atom(C), c3 = m.atom(C, 0, 1), c4 = m.atom(C, 0, 1), c5 = m.atom(C, 0, 1),
            c6 = m.atom(C, 0, 1);
  m.ring({n, c2, c3, c4, c5, c6});
  m.b.bond(c2, m.plain(O), 2);
  m.b.bond(n, m.plain(C, 0, 3));
  m.install();
  MessageCapture capture;
  EXPECT_EQ(covabo(), 1);
  EXPECT_EQ(capture.text(), "WARNING covabo(): Ambiguous amide bond N(1)-C(2)\n");
  const CTAtom& nitrogen = atomOf(currentCT, n);
  EXPECT_EQ(nitrogen.charge, 0);
  // The nitrogen keeps a lone pair (2 free electrons) and no charge, as in an amide.
  EXPECT_EQ(nitrogen.freeElectrons, 2);
  EXPECT_EQ(nitrogen.atomFlags & kAtomAromaticBit, 0u);
  EXPECT_EQ(atomOf(currentCT, c2).atomFlags & kAtomAromaticBit, 0u);
  EXPECT_EQ(order_of(n, c2), 1);
  EXPECT_EQ(bondFlagsOf(currentCT, n - 1, c2 - 1) & kBondAromaticBit, 0u);
  EXPECT_EQ(bondFlagsOf(currentCT, c2 - 1, n - 1) & kBondAromaticBit, 0u);
  EXPECT_EQ(order_of(c3, c4), 2);
  EXPECT_EQ(order_of(c5, c6), 2);
  EXPECT_EQ(order_of(c4, c5), 1);
  EXPECT_EQ(order_of(n, c6), 1);
}

// With the NH the nitrogen keeps its aromatic flag and its aromatic bond to C2. C2, already
// double-bonded to oxygen, gets no ring double bond.
TEST(Covabo, PyridoneWithNHIsNoAmide) {
  Aromatic m;
  const int n = m.atom(N, 0, 1);  // two neighbours: the amide repair does not apply
  const int c2 = m.atom(C), c3 = m.atom(C, 0, 1), c4 = m.atom(C, 0, 1), c5 = m.atom(C, 0, 1),
            c6 = m.atom(C, 0, 1);
  m.ring({n, c2, c3, c4, c5, c6});
  const int o = m.plain(O);
  m.b.bond(c2, o, 2);
  m.install();
  MessageCapture capture;
  EXPECT_EQ(covabo(), 1);
  EXPECT_EQ(capture.text(), "");
  EXPECT_NE(atomOf(currentCT, n).atomFlags & kAtomAromaticBit, 0u);
  EXPECT_NE(bondFlagsOf(currentCT, n - 1, c2 - 1) & kBondAromaticBit, 0u);
  EXPECT_EQ(order_of(c2, o), 2);
  // Only the four CH carbons pair.
  expect_kekule(m, {c3, c4, c5, c6});
}

TEST(Covabo, SystemsWithoutKekuleStructure) {
  struct FailCase {
    const char* name;
    std::function<void(Aromatic&)> build;
    const char* messages;
    // Atoms in systems that still get a Kekule structure; atoms of failed systems must keep their
    // old orders.
    std::vector<int> kekulised;  // atoms of systems that still succeed
  };
  const FailCase cases[] = {
      {"cyclopentadienyl written neutral: five carbons, no nitrogen to spare",
       [](Aromatic& m) {
         for (int i = 0; i < 5; ++i) m.atom(C, 0, 1);
         m.ring({1, 2, 3, 4, 5});
       },
       "ERROR covabo(): Unambigeous bond assignment failed for system 1\n"
       "ERROR covabo(): error(s) in 1 separate system(s) (of 1)\n",
       {}},
      {"even count, no pairing: a branched four-carbon system",
       [](Aromatic& m) {
         const int centre = m.atom(C);
         // Three CH2 carbons around a centre make an even count, yet the centre can pair with only
         // one of them.
         for (int i = 0; i < 3; ++i) m.bond(centre, m.atom(C, 0, 2));
       },
       "ERROR covabo(): Unambigeous bond assignment failed for system 1\n"
       "ERROR covabo(): error(s) in 1 separate system(s) (of 1)\n",
       {}},
      {"benzene, then a bad ring, then pyridine",
       [](Aromatic& m) {
         for (int i = 0; i < 6; ++i) m.atom(C, 0, 1);
         m.ring({1, 2, 3, 4, 5, 6});
         for (int i = 0; i < 5; ++i) m.atom(C, 0, 1);
         m.ring({7, 8, 9, 10, 11});
         m.atom(N);
         for (int i = 0; i < 5; ++i) m.atom(C, 0, 1);
         m.ring({12, 13, 14, 15, 16, 17});
       },
       "ERROR covabo(): Unambigeous bond assignment failed for system 2\n"
       "ERROR covabo(): error(s) in 1 separate system(s) (of 3)\n",
       {1, 2, 3, 4, 5, 6, 12, 13, 14, 15, 16, 17}},
      {"two odd systems",
       [](Aromatic& m) {
         for (int i = 0; i < 5; ++i) m.atom(C, 0, 1);
         m.ring({1, 2, 3, 4, 5});
         for (int i = 0; i < 7; ++i) m.atom(C, 0, 1);
         m.ring({6, 7, 8, 9, 10, 11, 12});
       },
       "ERROR covabo(): Unambigeous bond assignment failed for system 1\n"
       "ERROR covabo(): Unambigeous bond assignment failed for system 2\n"
       "ERROR covabo(): error(s) in 2 separate system(s) (of 2)\n",
       {}},
  };
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.name);
    Aromatic m;
    c.build(m);
    m.install();
    MessageCapture capture;
    // One failed system makes the whole call return 0, even though other systems were paired.
    EXPECT_EQ(covabo(), 0);
    EXPECT_EQ(capture.text(), c.messages);
    // Failed systems are left with the orders they came with.
    expect_kekule(m, c.kekulised);
  }
}

// Without aromatic atoms there is nothing to pair; covabo() succeeds and leaves an existing double
// bond alone.
TEST(Covabo, NoAromaticAtomsIsSuccess) {
  CTBuilder b;
  const int c1 = b.atom(C, 0, 2), c2 = b.atom(C, 0, 2);
  b.bond(c1, c2, 2);
  b.install();
  MessageCapture capture;
  EXPECT_EQ(covabo(), 1);
  EXPECT_EQ(capture.text(), "");
  EXPECT_EQ(order_of(c1, c2), 2);
}

// covabo() writes each atom's aromatic system number, counted from 1, into atomWord6. Atoms
// outside any system keep 0.
TEST(Covabo, SystemsAreLabelledInAtomWord6) {
  Aromatic m;
  for (int i = 0; i < 6; ++i) m.atom(C, 0, 1);
  m.ring({1, 2, 3, 4, 5, 6});
  const int methyl = m.plain(C, 0, 3);
  m.b.bond(1, methyl);
  // A biphenyl-like single bond without the aromatic bit separates systems.
  for (int i = 0; i < 6; ++i) m.atom(C, 0, 1);
  m.ring({8, 9, 10, 11, 12, 13});
  // The bond 6-8 lacks the aromatic bit, so the two rings are systems 1 and 2, not one.
  m.b.bond(6, 8);
  m.install(false);
  EXPECT_EQ(covabo(), 1);
  for (int n = 1; n <= 6; ++n) EXPECT_EQ(atomOf(currentCT, n).atomWord6, 1);
  EXPECT_EQ(atomOf(currentCT, methyl).atomWord6, 0);
  for (int n = 8; n <= 13; ++n) EXPECT_EQ(atomOf(currentCT, n).atomWord6, 2);
  EXPECT_EQ(order_of(6, 8), 1);
}

// A benzenoid sheet of rows x cols fused hexagons, modelled as a brick wall:
// a (rows + 1) x (2 cols + 2) grid with every horizontal bond and the
// vertical bonds of alternating columns. Grid places listed in `skip` get no
// atom. Returns the number of atoms made.
int build_sheet(Aromatic& m, int rows, int cols,
                const std::vector<std::pair<int, int>>& skip = {}) {
  // For 30 x 30 hexagons the grid is 62 wide and 31 high, 1922 atoms.
  const int width = 2 * cols + 2, height = rows + 1;
  std::vector<int> id(static_cast<std::size_t>(width * height), 0);
  int made = 0;
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      // A skipped place keeps id 0, and every bond test below skips it.
      if (std::find(skip.begin(), skip.end(), std::make_pair(r, c)) != skip.end()) continue;
      id[static_cast<std::size_t>(r * width + c)] = m.atom(C, 0, 1);
      ++made;
    }
  }
  auto at = [&](int r, int c) { return id[static_cast<std::size_t>(r * width + c)]; };
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      if (at(r, c) == 0) continue;
      if (c + 1 < width && at(r, c + 1) != 0) m.bond(at(r, c), at(r, c + 1));
      // Vertical bonds only where r + c is even. Every bond joins places of opposite parity of r +
      // c, which makes that parity a two-colouring of the sheet.
      if (r + 1 < height && (r + c) % 2 == 0 && at(r + 1, c) != 0) m.bond(at(r, c), at(r + 1, c));
    }
  }
  return made;
}

// A large sheet must be paired completely, and sheets that cannot be paired must be refused
// without an unbounded search.
TEST(Covabo, LargeFusedSystemsFinish) {
  {
    SCOPED_TRACE("sheet of 30 x 30 hexagons");
    Aromatic m;
    const int atoms = build_sheet(m, 30, 30);
    // The builder is told not to make fragments (false), which the large sheets and random systems
    // all use.
    m.install(false);
    std::vector<int> all;
    for (int n = 1; n <= atoms; ++n) all.push_back(n);
    MessageCapture capture;
    EXPECT_EQ(covabo(), 1);
    EXPECT_EQ(capture.text(), "");
    // Every atom of the sheet must receive exactly one double bond.
    expect_kekule(m, all);
  }
  const std::pair<const char*, std::vector<std::pair<int, int>>> unpairable[] = {
      // An odd atom count.
      {"sheet with a missing corner atom", {{0, 0}}},
      // Two atoms of the same colour of the bipartite sheet: the count stays
      // even but the colours no longer balance, which a plain search finds
      // out only after trying a great many partial pairings.
      {"sheet missing two atoms of one colour", {{0, 0}, {30, 0}}},
  };
  for (const auto& [name, skip] : unpairable) {
    SCOPED_TRACE(name);
    Aromatic m;
    build_sheet(m, 30, 30, skip);
    m.install(false);
    MessageCapture capture;
    EXPECT_EQ(covabo(), 0);
    EXPECT_EQ(capture.text(),
              "ERROR covabo(): Unambigeous bond assignment failed for system 1\n"
              "ERROR covabo(): error(s) in 1 separate system(s) (of 1)\n");
    // Failure must leave every bond order as it came in.
    expect_kekule(m, {});
  }
}

// ---------------------------------------------------------------------------
// The assignment must equal the one the stated depth-first search finds:
// lowest-numbered candidate first, its aromatic bonds in neighbour-list order,
// forced pairs (a candidate with one candidate neighbour) propagated by sweeps
// in atom order after each choice, everything since a choice undone when it
// fails; odd candidate counts retried with each neutral nitrogen left out in
// atom order. This reference runs that search literally on small random
// systems of carbons and nitrogens.

struct Reference {
  int atoms = 0;
  // Neighbour lists in the order the bonds are added to the builder, so both searches try
  // neighbours in the same order.
  std::vector<std::vector<int>> nbr;  // neighbour-list order, 1-based
  // degree counts bonds only; the random atoms carry no hydrogens.
  std::vector<int> element, degree;
  // Bond orders keyed by (lower, higher) atom number.
  std::map<std::pair<int, int>, int> order;
  // 1 while an atom still needs a double bond partner.
  std::vector<char> cand;
  // Pairs made so far, in order, so a failed choice can be undone back to a mark.
  std::vector<std::pair<int, int>> trail;
  int attempt = -1;  // the attempt that succeeded

  // Number of neighbours that are still candidates.
  int candidate_degree(int x) const {
    int d = 0;
    for (int y : nbr[static_cast<std::size_t>(x)]) d += cand[static_cast<std::size_t>(y)];
    return d;
  }
  // Makes x=y double and removes both from the candidates.
  void pair(int x, int y) {
    order[{std::min(x, y), std::max(x, y)}] = 2;
    cand[static_cast<std::size_t>(x)] = cand[static_cast<std::size_t>(y)] = 0;
    trail.emplace_back(x, y);
  }
  // Undoes the pairs after `mark`, newest first, restoring order 1 and candidacy.
  void undo_to(std::size_t mark) {
    while (trail.size() > mark) {
      auto [x, y] = trail.back();
      trail.pop_back();
      order[{std::min(x, y), std::max(x, y)}] = 1;
      cand[static_cast<std::size_t>(x)] = cand[static_cast<std::size_t>(y)] = 1;
    }
  }
  // Sweeps atoms in order, pairing any candidate with exactly one candidate neighbour. It sweeps
  // again until a whole sweep pairs nothing, since one pairing can force others.
  void forced() {
    for (bool changed = true; changed;) {
      changed = false;
      for (int x = 1; x <= atoms; ++x) {
        if (!cand[static_cast<std::size_t>(x)] || candidate_degree(x) != 1) continue;
        for (int y : nbr[static_cast<std::size_t>(x)]) {
          if (cand[static_cast<std::size_t>(y)]) {
            pair(x, y);
            break;
          }
        }
        changed = true;
      }
    }
  }
  // Branches on the lowest-numbered candidate, trying its candidate neighbours in list order. A
  // candidate with no candidate neighbour makes the branch fail.
  bool search() {
    int x = 0;
    for (int n = 1; n <= atoms && x == 0; ++n) {
      if (cand[static_cast<std::size_t>(n)]) x = n;
    }
    if (x == 0) return true;
    for (int y : nbr[static_cast<std::size_t>(x)]) {
      if (!cand[static_cast<std::size_t>(y)]) continue;
      const std::size_t mark = trail.size();
      pair(x, y);
      forced();
      // Success deeper down keeps every pair on the trail.
      if (search()) return true;
      undo_to(mark);
    }
    return false;
  }
  // Three-bonded nitrogens are never candidates. With an odd count, attempt 0 keeps all candidates
  // and attempt t leaves out the t-th candidate nitrogen.
  bool run() {
    std::vector<int> candidates;
    for (int n = 1; n <= atoms; ++n) {
      if (!(element[static_cast<std::size_t>(n)] == N && degree[static_cast<std::size_t>(n)] >= 3))
        candidates.push_back(n);
    }
    std::vector<int> removable;
    if (candidates.size() % 2 != 0) {
      for (int n : candidates) {
        if (element[static_cast<std::size_t>(n)] == N) removable.push_back(n);
      }
    }
    for (std::size_t t = 0; t <= removable.size(); ++t) {
      cand.assign(static_cast<std::size_t>(atoms) + 1, 0);
      for (int n : candidates) cand[static_cast<std::size_t>(n)] = 1;
      // Only one nitrogen is left out per attempt, never two.
      if (t >= 1) cand[static_cast<std::size_t>(removable[t - 1])] = 0;
      trail.clear();
      forced();
      if (search()) {
        // Records which attempt succeeded; 2 or more means a later nitrogen was needed.
        attempt = static_cast<int>(t);
        return true;
      }
      undo_to(0);
    }
    return false;
  }
};

// Random systems of carbons and nitrogens, each with up to three bonds, must give covabo() the
// same verdict and every bond the same order as the reference.
TEST(Covabo, AgreesWithTheLiteralSearchOnRandomSystems) {
  // A fixed seed draws the same 600 systems on every run, so any failure can be reproduced.
  std::mt19937 rng(20240611);
  int successes = 0, failures = 0, later_attempts = 0;
  for (int trial = 0; trial < 600; ++trial) {
    std::uniform_int_distribution<int> size_dist(2, 16);
    const int atoms = size_dist(rng);
    // Connected random graph of degree at most 3: a random tree, then extra
    // edges that close rings.
    std::vector<std::pair<int, int>> edges;
    std::vector<int> degree(static_cast<std::size_t>(atoms) + 1, 0);
    auto linked = [&](int a, int b) {
      for (auto [x, y] : edges) {
        if ((x == a && y == b) || (x == b && y == a)) return true;
      }
      return false;
    };
    for (int n = 2; n <= atoms; ++n) {
      // A new atom attaches to an earlier atom that has fewer than three bonds, with up to 50
      // tries.
      for (int tries = 0; tries < 50; ++tries) {
        const int p = std::uniform_int_distribution<int>(1, n - 1)(rng);
        if (degree[static_cast<std::size_t>(p)] < 3) {
          edges.emplace_back(p, n);
          ++degree[static_cast<std::size_t>(p)], ++degree[static_cast<std::size_t>(n)];
          break;
        }
      }
    }
    const int extra = std::uniform_int_distribution<int>(0, atoms / 2)(rng);
    for (int e = 0; e < extra; ++e) {
      const int a = std::uniform_int_distribution<int>(1, atoms)(rng);
      const int b = std::uniform_int_distribution<int>(1, atoms)(rng);
      // Extra edges are dropped if they would make a loop, duplicate a bond or give an atom a
      // fourth bond.
      if (a == b || linked(a, b) || degree[static_cast<std::size_t>(a)] >= 3 ||
          degree[static_cast<std::size_t>(b)] >= 3)
        continue;
      edges.emplace_back(a, b);
      ++degree[static_cast<std::size_t>(a)], ++degree[static_cast<std::size_t>(b)];
    }
    // Shuffling decouples the order of each neighbour list from the atom numbers.
    std::shuffle(edges.begin(), edges.end(), rng);
    std::vector<int> element(static_cast<std::size_t>(atoms) + 1, C);
    for (int n = 1; n <= atoms; ++n) {
      // About one atom in four becomes a nitrogen.
      if (std::uniform_int_distribution<int>(0, 3)(rng) == 0)
        element[static_cast<std::size_t>(n)] = N;
    }

    Aromatic m;
    Reference ref;
    ref.atoms = atoms;
    ref.nbr.assign(static_cast<std::size_t>(atoms) + 1, {});
    ref.element = element;
    ref.degree = degree;
    // Atoms are made aromatic with no hydrogens, matching the reference's bond-only degree.
    for (int n = 1; n <= atoms; ++n) m.atom(element[static_cast<std::size_t>(n)]);
    for (auto [a, b] : edges) {
      // Each edge goes to the builder and into both reference lists in the same order.
      m.bond(a, b);
      ref.nbr[static_cast<std::size_t>(a)].push_back(b);
      ref.nbr[static_cast<std::size_t>(b)].push_back(a);
      ref.order[{std::min(a, b), std::max(a, b)}] = 1;
    }
    m.install(false);
    MessageCapture capture;
    const bool expected = ref.run();
    SCOPED_TRACE("trial " + std::to_string(trial));
    // The verdicts must match before bond orders are compared.
    ASSERT_EQ(covabo(), expected ? 1 : 0);
    (expected ? successes : failures)++;
    if (ref.attempt >= 2) ++later_attempts;
    for (auto [a, b] : edges) {
      // On failure the reference has undone everything, so all orders must be 1, as covabo()
      // leaves them.
      const int want = ref.order[std::make_pair(std::min(a, b), std::max(a, b))];
      ASSERT_EQ(order_of(a, b), want) << "bond " << a << "-" << b;
    }
  }
  // Both outcomes must be exercised for the comparison to mean anything.
  EXPECT_GT(successes, 100);
  EXPECT_GT(failures, 100);
  // More than 10 trials must need a second or later nitrogen left out, so the retry order is
  // actually exercised.
  EXPECT_GT(later_attempts, 10);  // a second or later nitrogen left out
}

}  // namespace
