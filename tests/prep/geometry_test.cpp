// Geometry types, pi systems, planarity corrections, contact sizes and the
// standard bond-length and angle tables.
#include "dravin/prep/geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "support/prepared_molecule.h"

namespace {

using namespace Dravin::Implementation;
using dravin_test::CTBuilder;
using dravin_test::MessageCapture;
using dravin_test::PreparedMolecule;
using dravin_test::PrepStage;

// Factor from degrees to radians; the angle tables hold radians.
constexpr double kDeg = std::numbers::pi / 180.0;

// The preparation arrays and the pyramidalSulfonamides switch are globals shared by every test, so
// they are reset before and after each one; without this, a test that sets the switch would change
// later planarity results.
class GeometryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetPrepState();
    pyramidalSulfonamides = 0;
  }
  void TearDown() override {
    resetPrepState();
    pyramidalSulfonamides = 0;
  }
};

// Angles centred on atom b.
std::vector<const AngleEntry*> anglesAt(int b) {
  // Relies on bondAngles being grouped by centre atom: the scan starts at firstAngleOf[b] and
  // stops when the centre changes or the table ends; kNoAngle means the atom has no angles.
  std::vector<const AngleEntry*> result;
  if (firstAngleOf[b] == kNoAngle) return result;
  for (int i = firstAngleOf[b]; i < nAngles && bondAngles[i].b == b; ++i) {
    result.push_back(&bondAngles[i]);
  }
  return result;
}

// Matches the two end atoms in either order; when no angle matches, a non-fatal failure is
// recorded and nullptr is returned, so callers check before they use it.
const AngleEntry* angleOf(int a, int b, int c) {
  for (const AngleEntry* e : anglesAt(b)) {
    if ((e->a == a && e->c == c) || (e->a == c && e->c == a)) return e;
  }
  ADD_FAILURE() << "no angle " << a << "-" << b << "-" << c;
  return nullptr;
}

// Atom numbers follow SMILES order from 1, and explicit hydrogens come after the heavy atoms, so
// in "C" with hydrogens the first hydrogen is atom 2.
struct GeomCase {
  const char* name;
  const char* smiles;
  bool explicit_h;
  int atom;
  int expected;
};

class GeomTypeTest : public GeometryTest, public ::testing::WithParamInterface<GeomCase> {};

TEST_P(GeomTypeTest, StericNumber) {
  const GeomCase& c = GetParam();
  PreparedMolecule mol;
  ASSERT_TRUE(mol.fromSmiles(c.smiles, c.explicit_h, PrepStage::kGeometryTypes));
  // Both values of geomtype's second argument must give the same steric number for these atoms.
  EXPECT_EQ(geomtype(c.atom, 1), c.expected);
  EXPECT_EQ(geomtype(c.atom, 0), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Atoms, GeomTypeTest,
    ::testing::Values(GeomCase{"MethaneCarbon", "C", false, 1, 4},
                      GeomCase{"EthyleneCarbon", "C=C", false, 1, 3},
                      GeomCase{"AcetonitrileNitrogen", "CC#N", false, 3, 2},
                      GeomCase{"AcetonitrileCarbon", "CC#N", false, 2, 2},
                      GeomCase{"CarbonylOxygen", "C=O", false, 2, 3},
                      GeomCase{"WaterOxygen", "O", false, 1, 4},
                      GeomCase{"HydrogenSubstituent", "C", true, 2, 1},
                      GeomCase{"ChlorineSubstituent", "CCl", false, 2, 1},
                      GeomCase{"SulfurHexafluoride", "FS(F)(F)(F)(F)F", false, 2, 6},
                      GeomCase{"PhosphorusPentachloride", "ClP(Cl)(Cl)(Cl)Cl", false, 2, 5},
                      GeomCase{"AmmoniumNitrogen", "[NH4+]", false, 1, 4},
                      GeomCase{"TrialkylBoron", "CCB(CC)CC", false, 3, 3},
                      GeomCase{"BridgeheadBoron", "B12CCC(CC1)C2", false, 1, 4}),
    [](const ::testing::TestParamInfo<GeomCase>& info) { return std::string(info.param.name); });

// Cases the SMILES route cannot express: radicals, high-coordination
// parities, pseudo atoms and metals with chosen electron counts.
TEST_F(GeometryTest, GeomTypeSpecialAtoms) {
  // Builds each centre by hand and sets radical, free-electron and parity fields directly on the
  // CT, where no SMILES text could carry them.
  struct Case {
    const char* name;
    int ring_size;  // 0: a metal or carbon centre with three hydrogens
    int centre;     // element of the centre
    int parity;     // stereoParity of the centre
    int radical;
    int free_electrons;
    int expected;
  };
  // As given here, parity 5 gives 5 and parities -6, 7 and -8 all give 6; zinc gives 4 in a
  // five-membered ring but 2 in an eight-membered one.
  const Case cases[] = {
      {"MethylRadical", 0, 6, 0, 1, 1, 4},        {"ParityFive", 0, 6, 5, 0, 0, 5},
      {"ParitySix", 0, 6, -6, 0, 0, 6},           {"ParitySeven", 0, 6, 7, 0, 0, 6},
      {"ParityEight", 0, 6, -8, 0, 0, 6},         {"PseudoAtom", 0, 131, 0, 0, 0, 1},
      {"ZincInFiveRing", 5, 30, 0, 0, 0, 4},      {"ZincInEightRing", 8, 30, 0, 0, 0, 2},
      {"BerylliumInEightRing", 8, 4, 0, 0, 0, 4}, {"CalciumInChain", 0, 20, 0, 0, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTBuilder builder;
    const int centre = builder.atom(c.centre);
    if (c.ring_size > 0) {
      std::vector<int> ring{centre};
      for (int i = 1; i < c.ring_size; ++i) ring.push_back(builder.atom(6, 0, 2));
      // The modulo closes the ring back from the last member to the centre.
      for (std::size_t i = 0; i < ring.size(); ++i)
        builder.bond(ring[i], ring[(i + 1) % ring.size()]);
    } else if (c.centre == 20) {
      builder.bond(centre, builder.atom(6, 0, 3));
      builder.bond(centre, builder.atom(6, 0, 3));
    } else {
      for (int h = 0; h < 3; ++h) builder.bond(centre, builder.atom(1));
    }
    // The CT is installed first so atomOf can reach the centre's record; the bond list and rings
    // are rebuilt after the fields are set, before geomtype reads them.
    builder.install();
    CTAtom& rec = atomOf(currentCT, centre);
    rec.stereoParity = c.parity;
    rec.radical = c.radical;
    rec.freeElectrons = c.free_electrons;
    buildBondList();
    perceiveRings(1);
    EXPECT_EQ(geomtype(centre, 1), c.expected);
  }
}

TEST_F(GeometryTest, AnilineNitrogenJoinsTheRing) {
  MessageCapture capture;
  PreparedMolecule mol;
  ASSERT_TRUE(mol.fromSmiles("NC1=CC=CC=C1", false, PrepStage::kGeometryTypes));
  // The amino nitrogen, atom 1, brings two pi electrons into the ring's system, which makes the
  // whole molecule one pi system.
  EXPECT_EQ(piElectrons[1], 2);
  EXPECT_EQ(piSystem[1], piSystem[2]);
  EXPECT_EQ(nPiSystems, 1);
  EXPECT_EQ(geometryType[1], kGeomTrigonal);
  EXPECT_TRUE(
      capture.contains("\nGeometry types, pi-electrons and pi-systems\n"
                       "   No.   Geom  PiEl  PiSys\n"
                       "    1     3      2      1\n"
                       "    2     3      1      1\n"))
      << capture.text();
}

// A lone pair without a partner that can conjugate keeps no pi electrons; a
// single conjugable atom forms no pi system.
TEST_F(GeometryTest, IsolatedAtomsFormNoPiSystem) {
  PreparedMolecule mol;
  ASSERT_TRUE(mol.fromSmiles("CCOCC", false, PrepStage::kGeometryTypes));
  // The ether oxygen has no conjugable neighbour, so no atom gets pi electrons and no system
  // forms.
  EXPECT_EQ(nPiSystems, 0);
  for (int n = 1; n <= mol.atomCount(); ++n) EXPECT_EQ(piElectrons[n], 0) << n;
  // Rebuilding from a new SMILES replaces the tables: the C=O pair, atoms 2 and 3, forms system 1,
  // while the methyl carbon and the separate ethane fragment stay at 0.
  ASSERT_TRUE(mol.fromSmiles("CC=O.CC", false, PrepStage::kGeometryTypes));
  EXPECT_EQ(nPiSystems, 1);
  EXPECT_EQ(piSystem[2], 1);
  EXPECT_EQ(piSystem[3], 1);
  EXPECT_EQ(piSystem[1], 0);
}

struct PlanarityCase {
  const char* name;
  const char* smiles;
  int atom;
  int expected;         // geometry type after corrplan
  const char* message;  // expected warning, "" for none
};

class PlanarityTest : public GeometryTest, public ::testing::WithParamInterface<PlanarityCase> {};

TEST_P(PlanarityTest, EnvironmentCorrections) {
  const PlanarityCase& c = GetParam();
  MessageCapture capture;
  PreparedMolecule mol;
  // Preparation stops after the Hückel stage, and the capture is cleared, so only what corrplan
  // itself prints is checked.
  ASSERT_TRUE(mol.fromSmiles(c.smiles, false, PrepStage::kHmo));
  capture.clear();
  corrplan();
  EXPECT_EQ(geometryType[c.atom], c.expected);
  // An empty expected message means no corrplan line may appear; otherwise the whole capture must
  // be exactly that one warning.
  if (*c.message == '\0') {
    EXPECT_FALSE(capture.contains("corrplan()")) << capture.text();
  } else {
    EXPECT_EQ(capture.text(), c.message);
  }
}

// The sulfonamide nitrogen is made planar with a warning; amides and unhindered anilines are
// already trigonal and stay silent; the ortho-crowded aniline, phenylpiperidine and bridgehead
// enamine nitrogens are made tetrahedral with a warning; the quinuclidine nitrogen is tetrahedral
// with no message.
INSTANTIATE_TEST_SUITE_P(
    Atoms, PlanarityTest,
    ::testing::Values(
        PlanarityCase{"Sulfonamide", "CS(=O)(=O)NC", 5, 3,
                      "WARNING corrplan(): Correcting planarity of atom 5\n"},
        PlanarityCase{"Amide", "CC(=O)NC", 4, 3, ""},
        PlanarityCase{"PrimaryAniline", "NC1=CC=CC=C1", 1, 3, ""},
        PlanarityCase{"SecondaryAniline", "CNC1=CC=CC=C1", 2, 3, ""},
        PlanarityCase{"DimethylAniline", "CN(C)C1=CC=CC=C1", 2, 3, ""},
        PlanarityCase{"CrowdedAniline", "CNC1=C(C)C=CC=C1C", 2, 4,
                      "WARNING corrplan(): Correcting geometry of atom 2 to tetrahedral\n"},
        PlanarityCase{"PhenylPiperidine", "C1CCN(CC1)C2=CC=CC=C2", 4, 4,
                      "WARNING corrplan(): Correcting geometry of atom 4 to tetrahedral\n"},
        PlanarityCase{"BridgeheadEnamine", "N12C=CC(CC1)CC2", 1, 4,
                      "WARNING corrplan(): Correcting geometry of atom 1 to tetrahedral\n"},
        PlanarityCase{"Quinuclidine", "N12CCC(CC1)CC2", 1, 4, ""}),
    [](const ::testing::TestParamInfo<PlanarityCase>& info) {
      return std::string(info.param.name);
    });

TEST_F(GeometryTest, SulfonamideSwitchKeepsNitrogenPyramidal) {
  // The switch is set before preparation; TearDown clears it again for later tests.
  pyramidalSulfonamides = 1;
  MessageCapture capture;
  PreparedMolecule mol;
  ASSERT_TRUE(mol.fromSmiles("CS(=O)(=O)NC", false, PrepStage::kPlanarity));
  EXPECT_EQ(geometryType[5], kGeomTetrahedral);
  EXPECT_FALSE(capture.contains("corrplan()"));
}

// The amide C-N bond is flagged planar; a Hückel order below the
// delocalised range is raised to class 15 and p = 0.5.
TEST_F(GeometryTest, AmideBondIsPlanar) {
  PreparedMolecule mol;
  ASSERT_TRUE(mol.fromSmiles("CC(=O)NC", false, PrepStage::kPlanarity));  // C1 C2 O3 N4 C5
  // The planar flag must be set from both ends of the C-N bond but not on the C=O bond.
  EXPECT_NE(mol.flags(2, 4) & kBondPlanar, 0u);
  EXPECT_NE(mol.flags(4, 2) & kBondPlanar, 0u);
  EXPECT_EQ(mol.flags(2, 3) & kBondPlanar, 0u);
  EXPECT_EQ(mol.bondClassOf(2, 4), kBondClassDelocalised);
  EXPECT_GE(mol.order(2, 4), 0.5);

  // Runs once without and once with the Hückel trace: corrplan makes the same correction either
  // way, but prints the bond warning only when the trace is on.
  for (int trace : {0, 1}) {
    SCOPED_TRACE(trace);
    ASSERT_TRUE(mol.fromSmiles("CC(=O)NC", false, PrepStage::kHmo));
    const int bond = mol.bond(2, 4);
    // The amide bond is forced to class single with order 0.3, below the delocalised range, so
    // corrplan has something to raise.
    bondClass[bond] = kBondClassSingle;
    hmoBondOrder[bond] = 0.3;
    hmoTrace = trace;
    MessageCapture capture;
    corrplan();
    EXPECT_EQ(bondClass[bond], kBondClassDelocalised);
    EXPECT_DOUBLE_EQ(hmoBondOrder[bond], 0.5);
    EXPECT_EQ(capture.contains("WARNING corrplan(): Correcting planarity of bond 2-4\n"),
              trace == 1);
    // The trace switch is a global, so it is cleared before the next pass and before later tests.
    hmoTrace = 0;
  }
}

TEST_F(GeometryTest, ContactSizes) {
  struct Case {
    const char* name;
    const char* smiles;
    bool explicit_h;
    int atom;
    double expected;
  };
  // Expected sizes as traced: methane carbon is 0.75 * 1.7 + 0.8 = 2.075 whether its hydrogens are
  // implicit or explicit; a neopentane methyl gets + 0.6 instead; the quaternary carbon gets * 1.1
  // = 1.4025 with no addition.
  const Case cases[] = {
      {"MethaneImplicit", "C", false, 1, 0.75 * 1.7 + 0.8},
      {"MethaneExplicit", "C", true, 1, 0.75 * 1.7 + 0.8},
      {"Hydrogen", "C", true, 2, 0.75 * 1.2},
      {"QuaternaryCarbon", "CC(C)(C)C", false, 2, 0.75 * 1.7 * 1.1},
      {"MethylOfNeopentane", "CC(C)(C)C", false, 1, 0.75 * 1.7 + 0.6},
      {"Chlorine", "CCl", false, 2, 0.75 * 1.8},
      {"Sulfur", "CSC", false, 2, 0.75 * 1.85},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PreparedMolecule mol;
    ASSERT_TRUE(mol.fromSmiles(c.smiles, c.explicit_h));
    EXPECT_NEAR(atomSize[c.atom], c.expected, 1e-6);
  }
  // Implicit hydrogens count only when the CT is to be completed from them.
  CTBuilder builder;
  // A carbon installed straight from the builder is prepared without SMILES, so no hydrogen
  // addition applies and its size stays 0.75 * 1.7 = 1.275.
  builder.atom(6, 0, 3);
  builder.install();
  PreparedMolecule mol;
  mol.prepare();
  EXPECT_NEAR(atomSize[1], 0.75 * 1.7, 1e-6);
}

TEST_F(GeometryTest, BenzeneBondsAndAnglesAreAveraged) {
  MessageCapture capture;
  PreparedMolecule mol;
  ASSERT_TRUE(mol.fromSmiles("C1=CC=CC=C1", true));  // C1..C6, H7..H12
  // Six C-C and six C-H bonds.
  ASSERT_EQ(nBondLengths, 12);
  const float cc = bondLengths[mol.bond(1, 2)].length;
  const float ch = bondLengths[mol.bond(1, 7)].length;
  // Hückel p = 2/3 on the C-C relation (middle slope 0.98).
  EXPECT_NEAR(cc, 1.53 - 0.22 / ((1.0 / 3.0) * 0.98 / (2.0 / 3.0) + 1.0), 0.002);
  EXPECT_NEAR(ch, 1.08, 1e-6);
  for (int i = 0; i < nBonds; ++i) {
    const BondLengthEntry& e = bondLengths[i];
    // bondLengths runs in step with bondList's triples: entry i takes its two atoms from
    // bondList[3i] and bondList[3i+1].
    EXPECT_EQ(e.lower, bondList[3 * i]);
    EXPECT_EQ(e.higher, bondList[3 * i + 1]);
    EXPECT_EQ(e.length, e.workLength);
    // Hydrogens are atoms 7 to 12, so a higher end of 6 or less marks a C-C bond.
    EXPECT_EQ(e.length, e.higher <= 6 ? cc : ch) << e.lower << "-" << e.higher;
  }
  // Each ring carbon has three neighbours and so three angles, 18 in all; hydrogens, with one
  // neighbour each, have none.
  ASSERT_EQ(nAngles, 18);
  for (int i = 0; i < nAngles; ++i) {
    const AngleEntry& e = bondAngles[i];
    EXPECT_LT(e.a, e.c);
    EXPECT_NEAR(e.angle, 2.0 * std::numbers::pi / 3.0, 1e-6);
    EXPECT_EQ(e.angle, e.standardAngle);
    EXPECT_EQ(e.fixed, 0);
  }
  // The angles are grouped by centre in atom order, so carbon n starts at 3(n-1) and hydrogens
  // have no entry.
  for (int n = 1; n <= 6; ++n) EXPECT_EQ(firstAngleOf[n], 3 * (n - 1));
  for (int n = 7; n <= 12; ++n) EXPECT_EQ(firstAngleOf[n], kNoAngle);
  EXPECT_FALSE(capture.contains("Symmetric bond length")) << capture.text();
  EXPECT_TRUE(capture.contains("\nBond lengths\n"));
  EXPECT_TRUE(capture.contains("    1-2    1.38"));
  EXPECT_TRUE(capture.contains("   CSP2.CSP2\n"));
  EXPECT_TRUE(capture.contains("    1-7    1.080   H-CSP2\n"));
  EXPECT_TRUE(capture.contains("\nBond angles\n"));
  EXPECT_TRUE(capture.contains("    2- 1- 6    120.0 CSP2-CSP2=CSP2 (CSP2)\n")) << capture.text();
}

// Bonds between atoms of the same two symmetry classes share one length;
// moves above 0.001 Angstrom are listed.
TEST_F(GeometryTest, SymmetricBondLengthsAreAveraged) {
  PreparedMolecule mol;
  ASSERT_TRUE(mol.fromSmiles("CC=C", false, PrepStage::kPlanarity));  // C1-C2=C3
  // Copying atom 1's atomWord9 onto atom 3 makes the two bonds join the same pair of classes, so
  // initbl averages them; worked: (1.507 + 1.31) / 2 = 1.4085, printed as 1.40.
  mol.atom(3).atomWord9 = mol.atom(1).atomWord9;
  MessageCapture capture;
  setContactSizes();
  // Contact sizes are recomputed before initbl, after the class change.
  initbl();
  EXPECT_EQ(bondLengths[mol.bond(1, 2)].length, bondLengths[mol.bond(2, 3)].length);
  EXPECT_NEAR(bondLengths[mol.bond(1, 2)].length, (1.507 + 1.31) / 2.0, 1e-4);
  EXPECT_TRUE(capture.contains("   Symmetric bond length  1-2  1.507 --> 1.40")) << capture.text();
  EXPECT_TRUE(capture.contains("   Symmetric bond length  2-3  1.310 --> 1.40"));
}

TEST_F(GeometryTest, FusedCyclopropanesMakeTheSharedAtomTetrahedral) {
  MessageCapture capture;
  PreparedMolecule mol;
  // Atom 1 carries two fixed 60-degree ring angles, 120 in all, so it is retyped from planar to
  // tetrahedral with a warning; atom 2 sits in one ring only and stays trigonal.
  ASSERT_TRUE(mol.fromSmiles("C12=CC1C2"));  // rings 1-2-3 and 1-3-4
  EXPECT_EQ(geometryType[1], kGeomTetrahedral);
  EXPECT_EQ(geometryType[2], kGeomTrigonal);
  EXPECT_TRUE(capture.contains(
      "\nWARNING initba(): Geometry type for atom  1 PLANAR --> TETRAEDER changed\n"
      "   Sum of 2 angles: 120.0\n"))
      << capture.text();
  EXPECT_FALSE(capture.contains("atom  2 PLANAR"));
  const AngleEntry* ring = angleOf(2, 1, 3);
  ASSERT_NE(ring, nullptr);
  EXPECT_NEAR(ring->angle, 60.0 * kDeg, 1e-6);
  EXPECT_EQ(ring->fixed, 1);
}

// A trigonal centre with one fixed ring angle shares the rest of 360 degrees
// among its other two angles.
TEST_F(GeometryTest, TrigonalCentreSharesTheRemainder) {
  PreparedMolecule mol;
  // Atom 1 has neighbours 2, 3 and 4: the ring angle 2-1-3 is fixed at 60, and the other two share
  // the remaining 300 degrees, 150 each.
  ASSERT_TRUE(mol.fromSmiles("C1=CC1", true));  // C1=C2, C3; H4 on C1
  const std::vector<const AngleEntry*> at1 = anglesAt(1);
  ASSERT_EQ(at1.size(), 3u);
  for (const AngleEntry* e : at1) {
    const bool ring = e->a != 4 && e->c != 4;
    EXPECT_NEAR(e->angle, (ring ? 60.0 : 150.0) * kDeg, 1e-5) << e->a << "-1-" << e->c;
    EXPECT_EQ(e->standardAngle, e->angle);
  }
}

// Gram determinant of the unit bond vectors implied by a centre's four
// angles: zero when the angles fit into three dimensions.
double gramDeterminant(int b) {
  const std::vector<const AngleEntry*> angles = anglesAt(b);
  // The distinct end atoms of the centre's angles become the rows of a matrix of cosines with 1 on
  // its diagonal.
  std::vector<int> ends;
  for (const AngleEntry* e : angles) {
    for (int x : {e->a, e->c}) {
      if (std::find(ends.begin(), ends.end(), x) == ends.end()) ends.push_back(x);
    }
  }
  const int k = static_cast<int>(ends.size());
  std::vector<std::vector<double>> g(k, std::vector<double>(k, 1.0));
  for (int i = 0; i < k; ++i) {
    for (int j = i + 1; j < k; ++j) {
      g[i][j] = g[j][i] = std::cos(angleOf(ends[i], b, ends[j])->angle);
    }
  }
  // Gaussian elimination without pivoting (the matrix is positive
  // semi-definite with unit diagonal).
  double det = 1.0;
  for (int i = 0; i < k; ++i) {
    det *= g[i][i];
    // A near-zero pivot means the matrix is singular, and the determinant is taken as 0.
    if (std::fabs(g[i][i]) < 1e-12) return 0.0;
    for (int r = i + 1; r < k; ++r) {
      const double f = g[r][i] / g[i][i];
      for (int c = i; c < k; ++c) g[r][c] -= f * g[i][c];
    }
  }
  return det;
}

TEST_F(GeometryTest, TetrahedralAnglesAreMadeConsistent) {
  PreparedMolecule mol;
  // Atom 1 has ring neighbours 2 and 4 and two hydrogens, so six angles, one of them the 90-degree
  // ring angle.
  ASSERT_TRUE(mol.fromSmiles("C1CCC1", true));  // C1..C4, H5.. on C1: H5, H6
  const std::vector<const AngleEntry*> at1 = anglesAt(1);
  ASSERT_EQ(at1.size(), 6u);
  // The standard values (90 and five times 109.47) do not fit together: their
  // Gram determinant is 0.296. The iteration stops once a pass moves the
  // angles by 0.015 rad or less in all, close to but not at zero.
  EXPECT_LT(std::fabs(gramDeterminant(1)), 0.01);
  const AngleEntry* ring = angleOf(2, 1, 4);
  ASSERT_NE(ring, nullptr);
  EXPECT_NEAR(ring->angle, 90.0 * kDeg, 1e-6);
  double cch = 0.0;
  int count = 0;
  // The ring angle and the H-C-H angle are left out; each of the four C-C-H angles must match the
  // one before it, so all four are equal.
  for (const AngleEntry* e : at1) {
    if (e == ring) continue;
    const bool hch = mol.atom(e->a).element == 1 && mol.atom(e->c).element == 1;
    if (!hch) {
      if (count > 0) {
        EXPECT_NEAR(e->angle, cch, 1e-4);
      }
      cch = e->angle;
      ++count;
    }
    EXPECT_EQ(e->standardAngle, e->angle);
  }
  EXPECT_EQ(count, 4);
  // They open above 110 degrees to make up for the 90-degree ring angle.
  EXPECT_GT(cch, 110.0 * kDeg);

  // Methane's standard angles are consistent already and stay.
  ASSERT_TRUE(mol.fromSmiles("C", true));
  for (const AngleEntry* e : anglesAt(1)) EXPECT_NEAR(e->angle, 109.4712 * kDeg, 1e-4);
}

TEST_F(GeometryTest, OctahedralCentreIsListed) {
  MessageCapture capture;
  PreparedMolecule mol;
  ASSERT_TRUE(mol.fromSmiles("FS(F)(F)(F)(F)F"));
  EXPECT_EQ(geometryType[2], kGeomOctahedral);
  // Six ligands give 6 * 5 / 2 = 15 angles at the centre.
  EXPECT_EQ(anglesAt(2).size(), 15u);
  EXPECT_TRUE(capture.contains("\nINFORMATION optang():\n      1-2-3: ")) << capture.text();
}

// The angles of octahedral and trigonal-bipyramidal centres are consistent
// as the table gives them (90, 120, 180 degrees) and stay so: a pair of
// ligands in line fixes no construction and must not shrink the others.
TEST_F(GeometryTest, HighCoordinationAnglesStayConsistent) {
  const struct {
    const char* smiles;
    int centre;
  } cases[] = {{"FS(F)(F)(F)(F)F", 2}, {"FP(F)(F)(F)F", 2}, {"[SH5]N1C=NCC1", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.smiles);
    PreparedMolecule mol;
    ASSERT_TRUE(mol.fromSmiles(c.smiles, true));
    for (const AngleEntry* e : anglesAt(c.centre)) {
      const double deg = e->angle / kDeg;
      // Each angle must lie within half a degree of 90, 120 or 180.
      const double nearest =
          std::min({std::fabs(deg - 90.0), std::fabs(deg - 120.0), std::fabs(deg - 180.0)});
      EXPECT_LT(nearest, 0.5) << e->a << "-" << e->b << "-" << e->c << " " << deg;
    }
  }
}

// Preparing the same CT twice gives the same tables.
TEST_F(GeometryTest, PreparationIsRepeatable) {
  prepMessages = 0;
  PreparedMolecule mol;
  ASSERT_TRUE(mol.fromSmiles("CC(=O)NC1=CC=CC=C1", true));
  const int n = mol.atomCount();
  // Per-atom arrays are indexed from 1, so n + 1 entries are copied, including slot 0.
  const std::vector<int> geometry(geometryType, geometryType + n + 1);
  const std::vector<int> pi(piElectrons, piElectrons + n + 1);
  const std::vector<int> systems(piSystem, piSystem + n + 1);
  const std::vector<double> orders(hmoBondOrder, hmoBondOrder + nBonds);
  const std::vector<int> classes(bondClass, bondClass + nBonds);
  std::vector<float> lengths;
  for (int i = 0; i < nBondLengths; ++i) lengths.push_back(bondLengths[i].length);
  std::vector<float> angles;
  for (int i = 0; i < nAngles; ++i) angles.push_back(bondAngles[i].angle);
  const std::vector<double> sizes(atomSize, atomSize + n + 1);

  // Preparing the same installed CT a second time.
  mol.prepare();
  EXPECT_EQ(std::vector<int>(geometryType, geometryType + n + 1), geometry);
  EXPECT_EQ(std::vector<int>(piElectrons, piElectrons + n + 1), pi);
  EXPECT_EQ(std::vector<int>(piSystem, piSystem + n + 1), systems);
  EXPECT_EQ(std::vector<double>(hmoBondOrder, hmoBondOrder + nBonds), orders);
  EXPECT_EQ(std::vector<int>(bondClass, bondClass + nBonds), classes);
  std::vector<float> lengths2;
  for (int i = 0; i < nBondLengths; ++i) lengths2.push_back(bondLengths[i].length);
  EXPECT_EQ(lengths2, lengths);
  std::vector<float> angles2;
  for (int i = 0; i < nAngles; ++i) angles2.push_back(bondAngles[i].angle);
  EXPECT_EQ(angles2, angles);
  EXPECT_EQ(std::vector<double>(atomSize, atomSize + n + 1), sizes);
}

TEST_F(GeometryTest, SingleAtomHasNoTables) {
  PreparedMolecule mol;
  // A lone neon atom gives empty tables, no angle entry and a zero first distance-matrix entry.
  ASSERT_TRUE(mol.fromSmiles("[Ne]"));
  EXPECT_EQ(nBonds, 0);
  EXPECT_EQ(nBondLengths, 0);
  EXPECT_EQ(nAngles, 0);
  EXPECT_EQ(firstAngleOf[1], kNoAngle);
  EXPECT_EQ(nPiSystems, 0);
  EXPECT_EQ(distanceMatrix[0], 0);
}

TEST_F(GeometryTest, DistanceMatrixCountsBonds) {
  PreparedMolecule mol;
  ASSERT_TRUE(mol.fromSmiles("CCCC.C1CC1"));
  const int n = mol.atomCount();
  // Atoms 1 to 4 are the butane chain and 5 to 7 the cyclopropane; distance is symmetric, 0 from
  // an atom to itself, and -1 between fragments.
  EXPECT_EQ(topologicalDistance(1, 4, n), 3);
  EXPECT_EQ(topologicalDistance(4, 1, n), 3);
  EXPECT_EQ(topologicalDistance(2, 2, n), 0);
  EXPECT_EQ(topologicalDistance(5, 7, n), 1);
  EXPECT_EQ(topologicalDistance(1, 5, n), -1);
}

TEST_F(GeometryTest, LongDistancesAreCappedAndTheirPathsFollowedExactly) {
  // A 300-carbon chain and a 600-membered ring: pairs closer than the cap
  // read exactly, farther ones read as the cap, and the bond paths between
  // them are still the shortest ones.
  {
    PreparedMolecule mol;
    ASSERT_TRUE(mol.fromSmiles(std::string(300, 'C').c_str()));
    const int n = mol.atomCount();
    struct Case {
      int a, b, bonds;
    };
    // Atom kDistanceCap lies kDistanceCap - 1 bonds from atom 1 and reads exactly; anything
    // farther reads as the cap; the 40-290 pair is 250 bonds apart.
    const Case cases[] = {{1, 2, 1},
                          {1, kDistanceCap, kDistanceCap - 1},
                          {1, kDistanceCap + 1, kDistanceCap},
                          {1, 300, kDistanceCap},
                          {300, 1, kDistanceCap},
                          {40, 290, kDistanceCap - 4}};
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.a) + "-" + std::to_string(c.b));
      EXPECT_EQ(topologicalDistance(c.a, c.b, n), c.bonds);
      const std::vector<int> path = shortestBondPath(c.a, c.b);
      const int step = c.a < c.b ? 1 : -1;
      // The path includes both ends and walks the chain atom by atom, so it holds |b - a| + 1
      // atoms.
      ASSERT_EQ(path.size(), static_cast<std::size_t>(std::abs(c.b - c.a) + 1));
      for (std::size_t i = 0; i < path.size(); ++i) {
        EXPECT_EQ(path[i], c.a + step * static_cast<int>(i));
      }
    }
  }
  {
    // Ring closure bonds atom 600 to atom 1; atom 301 lies 300 bonds away either way and reads as
    // the cap, while the path to 500 runs through 600 in 101 bonds, min(499, 101).
    std::string ring = "C1" + std::string(599, 'C') + "1";
    PreparedMolecule mol;
    ASSERT_TRUE(mol.fromSmiles(ring.c_str()));
    const int n = mol.atomCount();
    EXPECT_EQ(topologicalDistance(1, 301, n), kDistanceCap);
    EXPECT_EQ(topologicalDistance(1, 600, n), 1);
    for (int to : {301, 500, 100}) {
      SCOPED_TRACE(to);
      const std::vector<int> path = shortestBondPath(1, to);
      ASSERT_FALSE(path.empty());
      EXPECT_EQ(path.front(), 1);
      EXPECT_EQ(path.back(), to);
      EXPECT_EQ(static_cast<int>(path.size()) - 1, std::min(to - 1, 601 - to));
      for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        // Consecutive path atoms must be bonded, so neighbourPlace finds each next atom in the
        // current one's list.
        EXPECT_GE(neighbourPlace(currentCT, path[i], path[i + 1]), 0);
      }
    }
  }
  {
    PreparedMolecule mol;
    ASSERT_TRUE(mol.fromSmiles("CC.CC"));
    // Atoms in different fragments give -1 and an empty path.
    EXPECT_EQ(topologicalDistance(1, 3, mol.atomCount()), -1);
    EXPECT_TRUE(shortestBondPath(1, 3).empty());
  }
}

TEST_F(GeometryTest, ReleaseClearsEverything) {
  {
    PreparedMolecule mol;
    ASSERT_TRUE(mol.fromSmiles("C1=CC=CC=C1"));
    // The arrays live only while the PreparedMolecule exists; leaving the block releases them and
    // sets the counts to zero.
    EXPECT_NE(geometryType, nullptr);
  }
  EXPECT_EQ(geometryType, nullptr);
  EXPECT_EQ(bondAngles, nullptr);
  EXPECT_EQ(distanceMatrix, nullptr);
  EXPECT_EQ(stereoTable, nullptr);
  EXPECT_EQ(nAngles, 0);
  EXPECT_EQ(nPiSystems, 0);
  // A second release, with nothing left to free, must not fail.
  releasePrepArrays();  // a second release is harmless
}

}  // namespace
