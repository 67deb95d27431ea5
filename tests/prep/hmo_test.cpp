// Aromaticity marks, resonance structures and Hückel bond orders.
#include "dravin/prep/hmo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dravin/data/elements.h"
#include "support/fullerene.h"
#include "support/prepared_molecule.h"

namespace {

using namespace Dravin::Implementation;
using dravin_test::MessageCapture;
using dravin_test::PreparedMolecule;
using dravin_test::PrepStage;

// Every ring bond of ring r carries `bits` on both sides.
bool ringBondsCarry(int r, std::uint32_t bits) {
  // Ring members come back in ring order, so pairing each one with the next and wrapping with % n
  // visits every ring bond exactly once; for a six-ring the last pair is m[5]-m[0].
  const int* m = ringMembers(r);
  const int n = ringSize(r);
  for (int i = 0; i < n; ++i) {
    const int a = m[i];
    const int b = m[(i + 1) % n];
    // A bond counts only if the bits show up in both directed entries, flags(a, b) and flags(b,
    // a); either side alone missing is enough to fail.
    if ((PreparedMolecule::flags(a, b) & bits) == 0) return false;
    if ((PreparedMolecule::flags(b, a) & bits) == 0) return false;
  }
  return true;
}

// Counts atoms whose atomFlags share any bit with `bits`; atoms are numbered from 1, so the loop
// runs to atomCount inclusive.
int atomsCarrying(std::uint32_t bits) {
  int count = 0;
  for (int n = 1; n <= PreparedMolecule::atomCount(); ++n) {
    if ((PreparedMolecule::atom(n).atomFlags & bits) != 0) ++count;
  }
  return count;
}

// Results live in globals such as nPiSystems, piSystem and hmoBondOrder, so the fixture resets
// them before and after every test so that no test sees another's molecule.
class HmoTest : public ::testing::Test {
 protected:
  void SetUp() override { resetPrepState(); }
  void TearDown() override { resetPrepState(); }
};

TEST_F(HmoTest, KekuleBenzeneIsOneDelocalisedAromaticSystem) {
  MessageCapture capture;
  PreparedMolecule mol;
  // Explicit alternating double bonds are given, so aromaticity must come from perception and not
  // from lowercase input.
  ASSERT_TRUE(mol.fromSmiles("C1=CC=CC=C1", false, PrepStage::kHmo));
  EXPECT_EQ(nPiSystems, 1);
  for (int n = 1; n <= 6; ++n) {
    EXPECT_EQ(piSystem[n], 1);
    // Each ring carbon gives one pi electron, six for the single system.
    EXPECT_EQ(piElectrons[n], 1);
    EXPECT_EQ(geometryType[n], kGeomTrigonal);
    EXPECT_NE(mol.atom(n).atomFlags & kAtomAromaticBit, 0u) << "atom " << n;
    // piFlags keeps three entries per atom at 3n+k, one for each pi count k of 0, 1 or 2; a
    // benzene carbon only ever reaches a count of 1.
    EXPECT_EQ(piFlags[3 * n + 1], 1);
    EXPECT_EQ(piFlags[3 * n], 0);
    EXPECT_EQ(piFlags[3 * n + 2], 0);
  }
  ASSERT_EQ(nRings, 1);
  EXPECT_TRUE(ringBondsCarry(1, kBondAromaticBit));
  for (int i = 0; i < nBonds; ++i) {
    SCOPED_TRACE(i);
    // 2/3 is the Hückel pi bond order of benzene; the 0.002 tolerance leaves room for the
    // resonance bias.
    EXPECT_NEAR(hmoBondOrder[i], 2.0 / 3.0, 0.002);
    EXPECT_EQ(bondClass[i], kBondClassDelocalised);
  }
  // The input's double bonds win by the 0.001 resonance bias, nothing more.
  EXPECT_GT(mol.order(1, 2), mol.order(2, 3));
  // The message lists each ring member followed by a hyphen, the last one included, so the
  // expected text ends "-\n".
  std::string aromatic = "INFORMATION initaro(): Aromatic ring ";
  for (int i = 0; i < 6; ++i) aromatic += std::to_string(ringMembers(1)[i]) + "-";
  EXPECT_TRUE(capture.contains(aromatic + "\n")) << capture.text();
}

TEST_F(HmoTest, ButadieneAlternates) {
  PreparedMolecule mol;
  ASSERT_TRUE(mol.fromSmiles("C=CC=C", false, PrepStage::kHmo));
  // Exact Hückel orders are 2/sqrt(5) and 1/sqrt(5).
  EXPECT_NEAR(mol.order(1, 2), 0.894, 0.003);
  EXPECT_NEAR(mol.order(3, 4), 0.894, 0.003);
  EXPECT_NEAR(mol.order(2, 3), 0.447, 0.003);
  // The classes follow the computed orders: the outer bonds near 0.89 are double and the middle
  // bond near 0.45 is single.
  EXPECT_EQ(mol.bondClassOf(1, 2), kBondClassDouble);
  EXPECT_EQ(mol.bondClassOf(2, 3), kBondClassSingle);
  EXPECT_EQ(mol.bondClassOf(3, 4), kBondClassDouble);
  // The chain is acyclic, so no atom may get an aromatic mark.
  EXPECT_EQ(atomsCarrying(kAtomAromaticBit), 0);
}

// One case per ring input, giving the total count of atoms that must end with the aromatic mark.
struct RingCase {
  const char* name;
  const char* smiles;
  int aromatic_atoms;  // atoms that end with the aromatic mark
};

class AromaticRingTest : public HmoTest, public ::testing::WithParamInterface<RingCase> {};

TEST_P(AromaticRingTest, MarksFollowTheSixElectronRule) {
  const RingCase& c = GetParam();
  PreparedMolecule mol;
  // The run stops at the geometry-type stage; the marks are expected to be set by then, before any
  // HMO step.
  ASSERT_TRUE(mol.fromSmiles(c.smiles, false, PrepStage::kGeometryTypes));
  EXPECT_EQ(atomsCarrying(kAtomAromaticBit), c.aromatic_atoms);
  // Marks come ring by ring: a ring is either fully marked or its atoms owe
  // their marks to another ring.
  for (int r = 1; r <= nRings; ++r) {
    const int* m = ringMembers(r);
    bool all_atoms = true;
    for (int i = 0; i < ringSize(r); ++i) {
      if ((mol.atom(m[i]).atomFlags & kAtomAromaticBit) == 0) all_atoms = false;
    }
    // Only rings whose bonds are all marked are checked; atoms marked through a fused neighbour
    // ring are allowed in a ring that is not marked.
    if (ringBondsCarry(r, kBondAromaticBit)) {
      EXPECT_TRUE(all_atoms) << "ring " << r;
    }
  }
  // None of these inputs may come out antiaromatic.
  EXPECT_EQ(atomsCarrying(kAtomAntiaromatic), 0);
}

// Counts are totals over the molecule: naphthalene 10, indole 9 (6 + 5 atoms less the 2 shared),
// biphenyl 12 from two separate rings, tropylium 7; thiophene expects 5 but selenophene 0.
INSTANTIATE_TEST_SUITE_P(
    Rings, AromaticRingTest,
    ::testing::Values(
        RingCase{"Furan", "C1=COC=C1", 5}, RingCase{"Pyrrole", "C1=CNC=C1", 5},
        RingCase{"Thiophene", "C1=CSC=C1", 5}, RingCase{"Pyridine", "C1=CC=NC=C1", 6},
        RingCase{"Pyrimidine", "C1=CN=CN=C1", 6}, RingCase{"Oxazole", "C1=COC=N1", 5},
        RingCase{"Selenophene", "C1=C[Se]C=C1", 0}, RingCase{"Cyclopentadiene", "C1=CCC=C1", 0},
        RingCase{"Cyclohexadiene", "C1=CC=CCC1", 0}, RingCase{"Tropylium", "[CH+]1C=CC=CC=C1", 7},
        RingCase{"Cyclopentadienide", "[CH-]1C=CC=C1", 5},
        RingCase{"Naphthalene", "C1=CC=C2C=CC=CC2=C1", 10},
        RingCase{"Indole", "C1=CC=C2C(=C1)C=CN2", 9}, RingCase{"Dioxin", "C1=COC=CO1", 0},
        RingCase{"Biphenyl", "C1=CC=C(C=C1)C2=CC=CC=C2", 12}),
    [](const ::testing::TestParamInfo<RingCase>& info) { return std::string(info.param.name); });

// The quinoid rule takes the marks of an input that called p-benzoquinone
// aromatic off its single ring bonds and all its atoms; the ring is not
// marked again because only its two double bonds keep marks.
TEST_F(HmoTest, QuinoidRingLosesAromaticMarks) {
  MessageCapture capture;
  dravin_test::CTBuilder builder;
  // Atoms are numbered in creation order: O1, C2 to C7 for the ring, then O8.
  const int o1 = builder.atom(8);
  const int c2 = builder.atom(6);
  const int c3 = builder.atom(6);
  const int c4 = builder.atom(6);
  const int c5 = builder.atom(6);
  const int c6 = builder.atom(6);
  const int c7 = builder.atom(6);
  const int o8 = builder.atom(8);
  // Both carbonyls lie outside the ring; around the ring the orders run 1, 2, 1, 1, 2, 1 while
  // every ring bond carries the aromatic bit.
  builder.bond(o1, c2, 2).bond(c5, o8, 2);
  builder.bond(c2, c3, 1, kBondAromaticBit).bond(c3, c4, 2, kBondAromaticBit);
  builder.bond(c4, c5, 1, kBondAromaticBit).bond(c5, c6, 1, kBondAromaticBit);
  builder.bond(c6, c7, 2, kBondAromaticBit).bond(c7, c2, 1, kBondAromaticBit);
  for (int n = c2; n <= c7; ++n) builder.flags(n, kAtomAromaticBit);
  builder.fillHydrogens(1);
  builder.install();
  completeCT(currentCT);
  PreparedMolecule mol;
  // Preparation runs on the installed CT up to geometry types, so the quinoid rule is what removes
  // the marks.
  mol.prepare(PrepStage::kGeometryTypes);

  ASSERT_EQ(nRings, 1);
  std::string quinoid = "INFORMATION initaro(): Nonaromatic Quinoline ring ";
  for (int i = 0; i < 6; ++i) quinoid += std::to_string(ringMembers(1)[i]) + "-";
  EXPECT_TRUE(capture.contains(quinoid + "\n")) << capture.text();
  EXPECT_FALSE(capture.contains("Aromatic ring"));
  EXPECT_EQ(atomsCarrying(kAtomAromaticBit), 0);
  // The four ring single bonds lose the aromatic bit on both sides.
  for (auto [a, b] : {std::pair{c2, c3}, {c4, c5}, {c5, c6}, {c7, c2}}) {
    EXPECT_EQ(mol.flags(a, b) & kBondAromaticBit, 0u) << a << "-" << b;
    EXPECT_EQ(mol.flags(b, a) & kBondAromaticBit, 0u) << b << "-" << a;
  }
  // The two ring C=C bonds keep it.
  EXPECT_NE(mol.flags(c3, c4) & kBondAromaticBit, 0u);
  EXPECT_NE(mol.flags(c6, c7) & kBondAromaticBit, 0u);
}

// One case per input, with the pi electron count the antiaromatic message must name.
struct AntiaromaticCase {
  const char* name;
  const char* smiles;
  int electrons;  // 0: no antiaromatic system expected
};

class AntiaromaticTest : public HmoTest, public ::testing::WithParamInterface<AntiaromaticCase> {};

TEST_P(AntiaromaticTest, ClosedFourNSystems) {
  const AntiaromaticCase& c = GetParam();
  MessageCapture capture;
  PreparedMolecule mol;
  ASSERT_TRUE(mol.fromSmiles(c.smiles, false, PrepStage::kHmo));
  const std::string text =
      "INFORMATION initaro(): Antiaromatic system encountered: " + std::to_string(c.electrons) +
      " pi e-\n";
  // Cases with zero expected electrons must produce neither the message nor any antiaromatic atom
  // mark.
  if (c.electrons == 0) {
    EXPECT_FALSE(capture.contains("Antiaromatic")) << capture.text();
    EXPECT_EQ(atomsCarrying(kAtomAntiaromatic), 0);
    return;
  }
  EXPECT_TRUE(capture.contains(text)) << capture.text();
  // Every ring atom is marked, every ring bond on both sides, and the marked
  // atoms stay out of the pi systems.
  for (int n = 1; n <= mol.atomCount(); ++n) {
    // Only atoms with the ring flag are checked; this case list has no chain atoms.
    if ((mol.atom(n).atomFlags & kAtomRing) == 0) continue;
    EXPECT_NE(mol.atom(n).atomFlags & kAtomAntiaromatic, 0u) << "atom " << n;
    EXPECT_EQ(piSystem[n], 0);
    EXPECT_EQ(piElectrons[n], 0);
  }
  for (int r = 1; r <= nRings; ++r) EXPECT_TRUE(ringBondsCarry(r, kBondAntiaromatic));
  // The exact 0.0 comparison expects no HMO order to have been computed for any bond once the
  // system is antiaromatic.
  for (int i = 0; i < nBonds; ++i) {
    EXPECT_EQ(hmoBondOrder[i], 0.0);
    EXPECT_EQ(bondClass[i], kBondClassUnset);
  }
}

// Worked counts: cyclooctatetraene has 8 carbons with one electron each; oxepin has 6 carbons plus
// 2 from its oxygen, also 8. Cyclobutadiene, benzene, pyrene and fluoranthene are expected to
// raise no message.
INSTANTIATE_TEST_SUITE_P(
    Systems, AntiaromaticTest,
    ::testing::Values(AntiaromaticCase{"PlanarCyclooctatetraene", "C1=CC=CC=CC=C1", 8},
                      AntiaromaticCase{"Pentalene", "C1=CC2=CC=CC2=C1", 8},
                      AntiaromaticCase{"Oxepin", "C1=CC=COC=C1", 8},
                      AntiaromaticCase{"Cyclobutadiene", "C1=CC=C1", 0},
                      AntiaromaticCase{"Dihydropyrazine", "C1=CNC=CN1", 0},
                      AntiaromaticCase{"Benzene", "C1=CC=CC=C1", 0},
                      AntiaromaticCase{"Pyrene", "C1=CC2=C3C(=C1)C=CC4=CC=CC(=C43)C=C2", 0},
                      AntiaromaticCase{"Fluoranthene", "C1=CC=C2C(=C1)C3=CC=CC4=C3C2=CC=C4", 0}),
    [](const ::testing::TestParamInfo<AntiaromaticCase>& info) {
      return std::string(info.param.name);
    });

// Pyrene's 16 pi electrons make it a closed 4n system, but its rings are
// benzenoid: it keeps one pi system with delocalised bonds.
TEST_F(HmoTest, PyreneStaysConjugated) {
  PreparedMolecule mol;
  ASSERT_TRUE(mol.fromSmiles("C1=CC2=C3C(=C1)C=CC4=CC=CC(=C43)C=C2", false, PrepStage::kHmo));
  EXPECT_EQ(nPiSystems, 1);
  // All sixteen carbons keep the aromatic mark.
  EXPECT_EQ(atomsCarrying(kAtomAromaticBit), 16);
  // No bond falls to a near-single order, so the system stays delocalised throughout.
  for (int i = 0; i < nBonds; ++i) EXPECT_GT(hmoBondOrder[i], 0.3) << "bond " << i;
}

// The amide lone pair shifts onto the carbonyl oxygen and back: both reach
// one and two pi electrons, and the shift is reported both ways.
TEST_F(HmoTest, AmideResonanceStructures) {
  MessageCapture capture;
  PreparedMolecule mol;
  // The path runs from the nitrogen lone pair (source 4) through C2 to the carbonyl oxygen (goal
  // 3), and is then reset.
  ASSERT_TRUE(mol.fromSmiles("CC(=O)NC", false, PrepStage::kHmo));  // C1 C2 O3 N4 C5
  EXPECT_TRUE(capture.contains("INFORMATION meso(): Equiv. path (source 4, goal 3): 4-2-3\n"))
      << capture.text();
  EXPECT_TRUE(capture.contains("INFORMATION meso(): Reset path: source 4 goal 3: 4-2-3\n"));
  struct Expect {
    int atom;
    int flag0, flag1, flag2;
  };
  // C2 only ever has one pi electron, while O3 and N4 each reach counts of both 1 and 2 across the
  // structures; no atom reaches a count of 0.
  for (const Expect& e : {Expect{2, 0, 1, 0}, Expect{3, 0, 1, 1}, Expect{4, 0, 1, 1}}) {
    SCOPED_TRACE(e.atom);
    EXPECT_EQ(piFlags[3 * e.atom], e.flag0);
    EXPECT_EQ(piFlags[3 * e.atom + 1], e.flag1);
    EXPECT_EQ(piFlags[3 * e.atom + 2], e.flag2);
  }
  EXPECT_EQ(piFlags[3 * 1 + 1], 0);  // the methyl carbons are in no pi system
  EXPECT_EQ(piSystem[1], 0);
  EXPECT_EQ(piSystem[5], 0);
}

// A chain of sixteen conjugated amide units has far more resonance structures
// than the search visits; the bound holds and every nitrogen and oxygen still
// reaches both of its pi counts.
TEST_F(HmoTest, ResonanceSearchIsBounded) {
  // The result is CC(=O) followed by sixteen NC(=O) units and a closing C: 16 amide nitrogens, 17
  // oxygens, one conjugated chain.
  std::string smiles = "CC(=O)";
  for (int i = 0; i < 16; ++i) smiles += "NC(=O)";
  smiles += "C";
  MessageCapture capture;
  PreparedMolecule mol;
  ASSERT_TRUE(mol.fromSmiles(smiles.c_str(), false, PrepStage::kHmo));
  EXPECT_EQ(nPiSystems, 1);
  std::size_t shifts = 0;
  // Each search restarts one character past the last hit, so every "Equiv. path" line is counted
  // once.
  for (std::size_t at = capture.text().find("Equiv. path"); at != std::string::npos;
       at = capture.text().find("Equiv. path", at + 1)) {
    ++shifts;
  }
  // Needs at least one shift per nitrogen, but fewer shifts than the structure cap
  // kMaxMesomericStructures.
  EXPECT_GE(shifts, 16u);
  EXPECT_LT(shifts, static_cast<std::size_t>(kMaxMesomericStructures));
  // Every nitrogen and oxygen, chain ends included, must reach both one and two pi electrons.
  for (int n = 1; n <= mol.atomCount(); ++n) {
    const int e = mol.atom(n).element;
    if (e != 7 && e != 8) continue;
    SCOPED_TRACE(n);
    EXPECT_EQ(piFlags[3 * n + 1], 1);
    EXPECT_EQ(piFlags[3 * n + 2], 1);
  }
}

// Without the preparation messages meso() shifts silently and the same
// structures are found.
TEST_F(HmoTest, ResonanceMessagesFollowTheSwitch) {
  // The preparation messages are switched off before the molecule is built, so nothing is printed
  // during the run.
  prepMessages = 0;
  MessageCapture capture;
  PreparedMolecule mol;
  ASSERT_TRUE(mol.fromSmiles("CC(=O)NC", false, PrepStage::kHmo));
  EXPECT_FALSE(capture.contains("meso()"));
  EXPECT_FALSE(capture.contains("INFORMATION"));
  // The oxygen still reaches two pi electrons and the nitrogen one: the same shift happens without
  // output.
  EXPECT_EQ(piFlags[3 * 3 + 2], 1);
  EXPECT_EQ(piFlags[3 * 4 + 1], 1);
}

// meso() on its own: applying and taking back a path restores the CT.
TEST_F(HmoTest, MesoShiftIsReversible) {
  PreparedMolecule mol;
  // A vinylogous amide, so the lone pair can move along a five-atom path from N1 to O5.
  ASSERT_TRUE(mol.fromSmiles("NC=CC=O", false, PrepStage::kGeometryTypes));  // N1 C2 C3 C4 O5
  // meso() works on a copy, so currentCT, read back through mol.atom(), stays the reference for
  // the restored state.
  _CT* scratch = duplicateCT(currentCT);
  // The copy covers indices 0 to atomCount, so pi[n] lines up with atom number n.
  std::vector<int> pi(piElectrons, piElectrons + mol.atomCount() + 1);
  const std::vector<int> path{1, 2, 3, 4, 5};
  MessageCapture capture;
  // A last argument of 0 applies the shift along the path; 1, below, takes it back.
  meso(scratch, pi.data(), path, 0);
  EXPECT_EQ(capture.text(), "INFORMATION meso(): Equiv. path (source 1, goal 5): 1-2-3-4-5\n");
  // Orders alternate along the path: N1-C2 becomes double, C2-C3 single, C3-C4 double and C4-O5
  // single; neighbourPlace finds the slot holding each bond.
  EXPECT_EQ(atomOf(scratch, 1).bondOrder[neighbourPlace(scratch, 1, 2)], 2);
  EXPECT_EQ(atomOf(scratch, 2).bondOrder[neighbourPlace(scratch, 2, 3)], 1);
  EXPECT_EQ(atomOf(scratch, 3).bondOrder[neighbourPlace(scratch, 3, 4)], 2);
  EXPECT_EQ(atomOf(scratch, 5).bondOrder[neighbourPlace(scratch, 5, 4)], 1);
  // N1 gives up its lone pair (0 free electrons, charge +1) and O5 takes one (6 free electrons,
  // charge -1), so their pi counts move from 2 to 1 and from 1 to 2.
  EXPECT_EQ(atomOf(scratch, 1).freeElectrons, 0);
  EXPECT_EQ(atomOf(scratch, 1).charge, 1);
  EXPECT_EQ(atomOf(scratch, 5).freeElectrons, 6);
  EXPECT_EQ(atomOf(scratch, 5).charge, -1);
  EXPECT_EQ(pi[1], 1);
  EXPECT_EQ(pi[5], 2);
  capture.clear();
  meso(scratch, pi.data(), path, 1);
  EXPECT_EQ(capture.text(), "INFORMATION meso(): Reset path: source 1 goal 5: 1-2-3-4-5\n");
  // After the reset, every atom's electrons, charge, bond orders and pi count match the unshifted
  // CT.
  for (int n = 1; n <= mol.atomCount(); ++n) {
    SCOPED_TRACE(n);
    const CTAtom& now = atomOf(scratch, n);
    const CTAtom& was = mol.atom(n);
    EXPECT_EQ(now.freeElectrons, was.freeElectrons);
    EXPECT_EQ(now.charge, was.charge);
    for (int k = 0; k < kMaxNeighbours; ++k) EXPECT_EQ(now.bondOrder[k], was.bondOrder[k]);
    EXPECT_EQ(pi[static_cast<std::size_t>(n)], piElectrons[n]);
  }
  freeCT(scratch);
}

TEST_F(HmoTest, NitroGroupIsKeyedAndDecoupled) {
  // Switching on hmoTrace prints the atom and bond type tables that the padded strings below must
  // match exactly, spaces included.
  hmoTrace = 1;
  MessageCapture capture;
  PreparedMolecule mol;
  // C1..C6 ring, N7, O8 (double), O9 (single, negative).
  ASSERT_TRUE(mol.fromSmiles("C1=CC=C(C=C1)[N+](=O)[O-]", false, PrepStage::kHmo));
  EXPECT_EQ(nPiSystems, 1);
  EXPECT_TRUE(capture.contains("     7: N(NITRO)       ")) << capture.text();
  EXPECT_TRUE(capture.contains("     8: O(NITRO)       "));
  EXPECT_TRUE(capture.contains("     9: O(NITRO)       "));
  EXPECT_TRUE(capture.contains("    4- 7 C*-N(NITRO)              "));
  EXPECT_TRUE(capture.contains("    7- 8 N(NITRO)-O(NITRO)        "));
  // k = 0.0 - 0.001: the group hardly couples to the ring.
  EXPECT_LT(std::fabs(mol.order(4, 7)), 0.01);
  EXPECT_EQ(mol.bondClassOf(4, 7), kBondClassSingle);
  // Both N-O bonds delocalised alike; only the 0.001 bias tells them apart.
  EXPECT_NEAR(mol.order(7, 8), mol.order(7, 9), 0.005);
  EXPECT_EQ(mol.bondClassOf(7, 8), kBondClassDelocalised);
  EXPECT_EQ(mol.bondClassOf(7, 9), kBondClassDelocalised);
  // The nine atoms are the six ring carbons, the nitrogen and both oxygens.
  EXPECT_TRUE(capture.contains("\nPI-System no.:  1 ( 9 atoms): "));
  EXPECT_TRUE(capture.contains("Energy levels and population\n"));
  EXPECT_TRUE(capture.contains("\nHMO atom types and alpha's (PiEl012) -- density\n"));
  EXPECT_TRUE(capture.contains("\nHMO bond orders, bond types, and beta's\n"));
}

TEST_F(HmoTest, MissingParametersFallBack) {
  MessageCapture capture;
  PreparedMolecule mol;
  // Neither boron nor the B-C bond has an HMO constant, so each raises its own warning.
  ASSERT_TRUE(mol.fromSmiles("C=B", false, PrepStage::kHmo));  // C1=B2
  EXPECT_TRUE(capture.contains("\nWARNING hmoboord(): No HMO constant for atom 2: B*\n"))
      << capture.text();
  EXPECT_TRUE(capture.contains("\nWARNING hmoboord(): No HMO constant for bond 1-2: B*-C*\n"));
  // h = 0 for a one-electron atom, k = 1.0 for two pi electrons: ethylene.
  EXPECT_NEAR(mol.order(1, 2), 1.0, 1e-9);
  EXPECT_EQ(mol.bondClassOf(1, 2), kBondClassDouble);
}

// One case per molecule, with the lone-pair atom and whether that atom is expected to be reset to
// tetrahedral geometry.
struct LonePairCase {
  const char* name;
  const char* smiles;
  int atom;  // the lone-pair atom
  bool reset;
};

class LonePairTest : public HmoTest, public ::testing::WithParamInterface<LonePairCase> {};

// A conjugated lone pair is planar; an oxygen or heavier atom whose pi bonds
// all stay at 0.35 or below is handed back to the geometry rule.
TEST_P(LonePairTest, WeaklyConjugatedLonePairsTurnTetrahedral) {
  const LonePairCase& c = GetParam();
  MessageCapture capture;
  PreparedMolecule mol;
  ASSERT_TRUE(mol.fromSmiles(c.smiles, false, PrepStage::kHmo));
  // Before any reset, the lone-pair atom still holds two pi electrons inside a pi system.
  EXPECT_EQ(piElectrons[c.atom], 2);
  EXPECT_NE(piSystem[c.atom], 0);
  const std::string text = "INFORMATION hmoboord(): Resetting atom " + std::to_string(c.atom) +
                           " to tetrahedral geometry\n";
  double strongest = 0.0;
  const CTAtom& rec = mol.atom(c.atom);
  // Neighbour slots are read until the first empty (0) entry or kMaxNeighbours, keeping the
  // largest pi order to that atom.
  for (int k = 0; k < kMaxNeighbours && rec.nbr[k] != 0; ++k) {
    strongest = std::max(strongest, mol.order(c.atom, rec.nbr[k]));
  }
  if (c.reset) {
    EXPECT_TRUE(capture.contains(text)) << capture.text();
    EXPECT_EQ(geometryType[c.atom], kGeomTetrahedral);
    // A reset is only expected when no pi bond to the atom goes above 0.35.
    EXPECT_LE(strongest, 0.35);
  } else {
    EXPECT_FALSE(capture.contains("Resetting atom")) << capture.text();
    EXPECT_EQ(geometryType[c.atom], kGeomTrigonal);
  }
}

// The vinyl ether oxygen (atom 2) and the thioanisole sulphur (atom 2) are reset, while the
// aniline nitrogen (atom 1) and the furan oxygen (atom 3) stay trigonal.
INSTANTIATE_TEST_SUITE_P(Atoms, LonePairTest,
                         ::testing::Values(LonePairCase{"VinylEther", "COC=C", 2, true},
                                           LonePairCase{"Aniline", "NC1=CC=CC=C1", 1, false},
                                           LonePairCase{"Thioanisole", "CSC1=CC=CC=C1", 2, true},
                                           LonePairCase{"Furan", "C1=COC=C1", 3, false}),
                         [](const ::testing::TestParamInfo<LonePairCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(HmoTest, ChargeSeparatedBondIsLocalised) {
  MessageCapture capture;
  PreparedMolecule mol;
  // S+ is atom 2 and O- atom 3; the geometry stage reports their charge-separated single bond as a
  // localised double bond.
  ASSERT_TRUE(mol.fromSmiles("C[S+]([O-])C", false, PrepStage::kGeometryTypes));
  EXPECT_TRUE(capture.contains("INFORMATION initgeom(): Localizing double bond 2=3\n"))
      << capture.text();
}

struct OccupationCase {
  const char* name;
  std::vector<double> levels;
  int electrons;
  std::vector<int> expected;
};

// This suite derives from TestWithParam directly, without the HmoTest reset, and passes all input
// to hmoOccupation as arguments.
class OccupationTest : public ::testing::TestWithParam<OccupationCase> {};

TEST_P(OccupationTest, AufbauWithDegenerateGroups) {
  const OccupationCase& c = GetParam();
  // Slots start at -1, so any slot hmoOccupation leaves unwritten fails the comparison.
  std::vector<int> occupation(c.levels.size(), -1);
  hmoOccupation(c.levels.data(), static_cast<int>(c.levels.size()), c.electrons, occupation.data());
  EXPECT_EQ(occupation, c.expected);
}

// Levels are listed from highest to lowest. Six electrons fill 2 plus the pair at 1; four
// half-fill that pair at 1 and 1. A gap of 0.00095 counts as degenerate but 0.0015 does not,
// giving 2, 2, 0. Two electrons over a triple give 1, 1, 0.
INSTANTIATE_TEST_SUITE_P(
    Levels, OccupationTest,
    ::testing::Values(OccupationCase{"ClosedShell", {2, 1, 1, -1, -1, -2}, 6, {2, 2, 2, 0, 0, 0}},
                      OccupationCase{
                          "HalfFilledPair", {2, 1, 1, -1, -1, -2}, 4, {2, 1, 1, 0, 0, 0}},
                      OccupationCase{"OddElectron", {2, 1, 1, -1, -1, -2}, 5, {2, 2, 1, 0, 0, 0}},
                      OccupationCase{"WithinTolerance", {2, 1.0, 0.99905, -2}, 4, {2, 1, 1, 0}},
                      OccupationCase{"BeyondTolerance", {2, 1.0, 0.9985, -2}, 4, {2, 2, 0, 0}},
                      OccupationCase{"NearZero", {1, 0.00005, -0.00004, -1}, 4, {2, 1, 1, 0}},
                      OccupationCase{"TripleAtTop", {1, 1, 1, -3}, 2, {1, 1, 0, 0}},
                      OccupationCase{"NoElectrons", {1, -1}, 0, {0, 0}}),
    [](const ::testing::TestParamInfo<OccupationCase>& info) {
      return std::string(info.param.name);
    });

// Buckminsterfullerene: one pi system of 60 atoms; the hexagon-hexagon bonds
// are the stronger (Hückel 0.601 against 0.476 for the pentagon bonds).
TEST_F(HmoTest, FullereneBondOrders) {
  dravin_test::CTBuilder builder;
  // The fullerene is built atom by atom, not parsed from SMILES.
  dravin_test::addFullerene(builder);
  builder.fillHydrogens(1);
  builder.install();
  completeCT(currentCT);
  // The preparation messages are off, so the sixty-atom run prints nothing.
  prepMessages = 0;
  PreparedMolecule mol;
  mol.prepare(PrepStage::kHmo);
  EXPECT_EQ(nPiSystems, 1);
  int hexagon_bonds = 0;
  for (int i = 0; i < nBonds; ++i) {
    const double p = hmoBondOrder[i];
    // bondList stores three entries per bond, the third being the input order; bonds entered as
    // double are the hexagon-hexagon bonds.
    if (bondList[3 * i + 2] == 2) {
      ++hexagon_bonds;
      EXPECT_NEAR(p, 0.601, 0.003) << "bond " << i;
      EXPECT_EQ(bondClass[i], kBondClassDelocalised);
    } else {
      EXPECT_NEAR(p, 0.476, 0.003) << "bond " << i;
      EXPECT_EQ(bondClass[i], kBondClassSingle);
    }
  }
  // Thirty of the cage's ninety bonds are double.
  EXPECT_EQ(hexagon_bonds, 30);
  for (int n = 1; n <= 60; ++n) EXPECT_EQ(mol.atom(n).element, kCarbon);
}

}  // namespace
