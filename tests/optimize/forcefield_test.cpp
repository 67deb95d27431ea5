// The pseudo force field: analytic gradients and per-atom blocks against
// finite differences, the list-building rules and the behaviour of rgeo.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "dravin/optimize/ffterms.h"
#include "optimize/optimize_fixture.h"

namespace {

using namespace Dravin::Implementation;
using dravin_test::MessageCapture;
using dravin_test::OptimizeMolecule;

// The central differences divide by 2 × kStep, so rounding in the energy sums is magnified by
// about 1/kStep; checkDerivatives adds an allowance for that to its tolerance.
constexpr double kStep = 1e-6;

// Energy of one term kind at x (refreshes the partial sums).
double kindEnergy(TermKind kind, const double* x) {
  // The total returned by ffEnergy is discarded. Only the per-kind sums it sets are read, so every
  // call pays for a full evaluation of all four kinds.
  ffEnergy(x);
  switch (kind) {
    case TermKind::kDistance:
      return energyDistance;
    case TermKind::kPlanar:
      return energyPlanar;
    case TermKind::kTorsion:
      return energyTorsion;
    case TermKind::kVdw:
      return energyVdw;
  }
  // Reached only for a value outside the four enumerators.
  return 0.0;
}

const char* kindName(TermKind kind) {
  switch (kind) {
    case TermKind::kDistance:
      return "distance";
    case TermKind::kPlanar:
      return "planar";
    case TermKind::kTorsion:
      return "torsion";
    case TermKind::kVdw:
      return "vdw";
  }
  return "";
}

// The kinds checkDerivatives walks, one scoped trace each. kindEnergy and kindName cover exactly
// these four.
constexpr TermKind kKinds[] = {TermKind::kDistance, TermKind::kPlanar, TermKind::kTorsion,
                               TermKind::kVdw};

// Central differences of each kind's energy against ffKindGradient, and of
// each atom's gradient against its block, over the current lists.
void checkDerivatives(int n) {
  // Working copy of the first 3n coordinates, so perturbing it never moves the molecule. Atom a's
  // x, y and z sit at 3(a-1), 3(a-1)+1 and 3(a-1)+2.
  std::vector<double> x(coords3D, coords3D + 3 * n);
  for (TermKind kind : kKinds) {
    SCOPED_TRACE(kindName(kind));
    std::vector<double> analytic(x.size(), 0.0);
    // The array starts at zero, so the comparison holds whether ffKindGradient adds into it or
    // overwrites it.
    ffKindGradient(kind, x.data(), analytic.data());
    // Rounding of the summed energy bounds what central differences resolve.
    const double rounding = 16.0 * std::numeric_limits<double>::epsilon() *
                            std::fabs(kindEnergy(kind, x.data())) / kStep;
    // Each coordinate is checked by (E(x+h) - E(x-h)) / 2h. For an energy of 100, the rounding
    // allowance is 16 × 2.22e-16 × 100 / 1e-6 ≈ 3.6e-7, added to the relative part 1e-6 × (1 +
    // |numeric|).
    for (std::size_t k = 0; k < x.size(); ++k) {
      // A fresh copy for each coordinate keeps every other entry equal to x, so only coordinate k
      // differs between the two evaluations.
      std::vector<double> p = x;
      p[k] = x[k] + kStep;
      const double up = kindEnergy(kind, p.data());
      p[k] = x[k] - kStep;
      const double down = kindEnergy(kind, p.data());
      const double numeric = (up - down) / (2.0 * kStep);
      EXPECT_NEAR(analytic[k], numeric, 1e-6 * (1.0 + std::fabs(numeric)) + rounding)
          << "coordinate " << k;
    }
  }
  // The per-atom index is built after the kind loop, from whatever lists are current. Its gradient
  // slice must equal the full gradient, and its six-entry block must match differences of that
  // atom's own gradient.
  TermIndex index;
  index.build(n);
  std::vector<double> full(x.size());
  ffGradient(x.data(), full.data());
  for (int atom = 1; atom <= n; ++atom) {
    double g[3];
    double h[6];
    index.gradient(x.data(), atom, g);
    index.block(x.data(), atom, h);
    for (int p = 0; p < 3; ++p) {
      // Atom 2, p = 1 (its y) gives k = 3 × 1 + 1 = 4.
      const std::size_t k = static_cast<std::size_t>(3 * (atom - 1) + p);
      // Both sides are analytic, so the tolerance is far tighter than for the finite-difference
      // checks.
      EXPECT_NEAR(g[p], full[k], 1e-9 * (1.0 + std::fabs(full[k]))) << "atom " << atom;
      std::vector<double> y = x;
      double up[3];
      double down[3];
      y[k] = x[k] + kStep;
      index.gradient(y.data(), atom, up);
      y[k] = x[k] - kStep;
      index.gradient(y.data(), atom, down);
      for (int q = 0; q < 3; ++q) {
        const double numeric = (up[q] - down[q]) / (2.0 * kStep);
        // Nine (p, q) pairs map onto six slots through kBlockIndex, so some pairs share a slot.
        // Each pair is still checked against its own difference.
        const double analytic = h[kBlockIndex[p][q]];
        EXPECT_NEAR(analytic, numeric, 1e-5 * (1.0 + std::fabs(numeric)))
            << "atom " << atom << " block " << p << q;
      }
    }
  }
}

struct MoleculeCase {
  const char* smiles;
  bool explicit_h;
};

// Shared by the gradient test and the rgeo relaxation test. The explicit-hydrogen flag is passed
// straight to load.
const MoleculeCase kMolecules[] = {
    {"CC(=O)Nc1ccccc1", false},  // planar centres and conjugated bonds
    {"C1CCCCC1C=C", true},       // ring torsions, hydrogens for the repulsion
    {"OC(=O)C=CC(Cl)Br", true},  // heteroatoms, double bond
};

TEST(ForceFieldGradient, EveryTermMatchesFiniteDifferencesOnMolecules) {
  for (const MoleculeCase& c : kMolecules) {
    SCOPED_TRACE(c.smiles);
    OptimizeMolecule m;
    ASSERT_TRUE(m.load(c.smiles, c.explicit_h));
    // Random positions in a cube squeezed so that some pairs come within
    // their radius sum and the repulsion list is not empty.
    m.randomCoordinates(1234);
    // Reseeding before the list builders makes any random draws they take repeat on every run.
    std::srand(kForceFieldSeed);
    // Topological distances are built capped at three. They must exist before the term and
    // repulsion lists are built from them.
    buildTopoMatrix(3);
    buildForceFieldTerms();
    buildVdwPairs();
    EXPECT_FALSE(distanceTerms.empty());
    EXPECT_FALSE(vdwPairs.empty());
    checkDerivatives(m.atoms());
    // Lists are freed before the next molecule, so terms from one case never reach the next.
    freeForceFieldLists();
  }
}

TEST(ForceFieldGradient, HandMadeTermsOfEveryKind) {
  // Six atoms at seeded random positions, terms over them with repeated atoms
  // and a torsion target, so that every kind is present whatever the lists.
  OptimizeMolecule m;
  ASSERT_TRUE(m.load("CCCCCC"));
  m.randomCoordinates(99);
  // The first distance term targets 2.5 Å, stored squared as 6.25, with the strong constant 25.17.
  distanceTerms.push_back({1, 4, 2.5 * 2.5, 0.0, 25.17});
  distanceTerms.push_back({2, 6, 1.2, 0.0, 0.558});
  PlanarTerm planar{};
  // The four atoms are deliberately not in chain order, so the planar derivatives are checked on
  // an arbitrary quadruple.
  const int quad[4] = {3, 1, 5, 6};
  std::copy(quad, quad + 4, planar.p);
  planar.k = 5.0;
  planarTerms.push_back(planar);
  TorsionTerm torsion{};
  // The torsion target is 1.7 rad. At random positions the angle will almost surely differ, giving
  // the positive energy asserted below.
  const int quad2[4] = {2, 3, 1, 4};
  std::copy(quad2, quad2 + 4, torsion.p);
  torsion.k = 40.0;
  torsion.t0 = 1.7;
  torsionTerms.push_back(torsion);
  vdwPairs.push_back({1, 6, 0.0, 1e-3});
  vdwPairs.push_back({2, 5, 0.0, 0.5});
  checkDerivatives(m.atoms());
  EXPECT_GT(energyTorsion, 0.0);
  EXPECT_GT(energyPlanar, 0.0);
}

TEST(ForceFieldLists, DistanceConstantsFollowTheTargetLength) {
  // A bond whose table length exceeds 2.8 Angstrom gets the weak constant.
  struct Case {
    float length;
    double k;
  };
  // 2.8 Å still takes 25.17, while 2.81 Å already takes the tenth, 2.517. The boundary is
  // inclusive.
  const Case cases[] = {{1.54f, 25.17}, {2.8f, 25.17}, {2.81f, 2.517}, {3.2f, 2.517}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    OptimizeMolecule m;
    ASSERT_TRUE(m.load("CCO"));
    const int index = bondIndexOf(1, 2);
    ASSERT_GE(index, 0);
    // The table length of bond 1-2 is overridden before the lists are built, so the new terms read
    // the test value.
    bondLengths[index].workLength = c.length;
    buildTopoMatrix(3);
    buildForceFieldTerms();
    bool seen = false;
    for (const DistanceTerm& t : distanceTerms) {
      if (t.i == 1 && t.j == 2) {
        seen = true;
        EXPECT_DOUBLE_EQ(t.k, c.k);
        // The float length is widened to double before squaring, matching how the term stores
        // d0sq.
        EXPECT_DOUBLE_EQ(t.d0sq, static_cast<double>(c.length) * c.length);
      }
      if (t.i == 1 && t.j == 3) {
        // Atoms 1 and 3 of CCO are two bonds apart; whatever the 1-2 length, that term keeps 2.79.
        EXPECT_DOUBLE_EQ(t.k, 2.79);
      }
    }
    EXPECT_TRUE(seen);
    freeForceFieldLists();
  }
}

TEST(ForceFieldLists, FixedDistancesJoinTheDistanceTerms) {
  OptimizeMolecule m;
  ASSERT_TRUE(m.load("CCCCC"));
  buildTopoMatrix(3);
  buildForceFieldTerms();
  const std::size_t plain = distanceTerms.size();
  freeForceFieldLists();
  // One extra term is expected, appended after the plain ones, with d0sq = 3.0² = 9.0 and its
  // constant taken unchanged.
  fixedDistances.push_back({1, 5, 3.0, 7.5});
  buildTopoMatrix(3);
  buildForceFieldTerms();
  ASSERT_EQ(distanceTerms.size(), plain + 1);
  EXPECT_EQ(distanceTerms.back().i, 1);
  EXPECT_EQ(distanceTerms.back().j, 5);
  EXPECT_DOUBLE_EQ(distanceTerms.back().d0sq, 9.0);
  EXPECT_DOUBLE_EQ(distanceTerms.back().k, 7.5);
}

TEST(ForceFieldLists, TopologicalDistancesStopAtThree) {
  OptimizeMolecule m;
  ASSERT_TRUE(m.load("CCCCCC.C"));
  buildTopoMatrix(3);
  EXPECT_EQ(topoDistance(1, 1), 0);
  EXPECT_EQ(topoDistance(1, 2), 1);
  EXPECT_EQ(topoDistance(1, 4), 3);
  // With the cap at three, four bonds apart reads 4, the same value an atom in another fragment
  // gets.
  EXPECT_EQ(topoDistance(1, 5), 4);
  EXPECT_EQ(topoDistance(1, 7), 4);  // another fragment
}

TEST(ForceFieldLists, CoincidentNonBondedAtomsAreShiftedApart) {
  // Pentane carbons 1 and 5 are four bonds apart; put 5 almost on 1.
  OptimizeMolecule m;
  ASSERT_TRUE(m.load("CCCCC"));
  m.randomCoordinates(7);
  // At 0.3 Å the pair is below the 0.7 Å closeness limit, so buildVdwPairs must shift one atom.
  m.set(5, m.at(1) + Vec3{0.3, 0.0, 0.0});
  const Vec3 first = m.at(1);
  const Vec3 fifth = m.at(5);
  std::srand(kForceFieldSeed);
  buildTopoMatrix(3);
  buildVdwPairs();
  ASSERT_EQ(vdwPairs.size(), 1u);
  // Taking the pair into the list flips its stored distance from 4 to -4.
  EXPECT_EQ(topoDistance(1, 5), -4);
  const Vec3 moved = m.at(5) - fifth;
  EXPECT_GT(norm(moved), 0.0);
  // Only atom 5 moves, by at most 0.05 Å along each axis; atom 1 stays exactly in place.
  EXPECT_LE(std::fabs(moved.x), 0.05);
  EXPECT_LE(std::fabs(moved.y), 0.05);
  EXPECT_LE(std::fabs(moved.z), 0.05);
  EXPECT_EQ(norm(m.at(1) - first), 0.0);
  // Weight 0.02 for both (they carry hydrogens), radius 1.7 + 1.3 each.
  EXPECT_NEAR(vdwPairs[0].c, 0.02 * 0.02 * std::pow(6.0, 12), 1e-6 * std::pow(6.0, 12) * 4e-4);
  // Once taken, a pair stays in the list even when it has moved apart.
  m.set(5, m.at(1) + Vec3{9.0, 0.0, 0.0});
  buildVdwPairs();
  EXPECT_EQ(vdwPairs.size(), 1u);
}

TEST(ForceFieldLists, PairsBeyondTheRadiusSumOrNotTooCloseStayPut) {
  OptimizeMolecule m;
  ASSERT_TRUE(m.load("CCCCC"));
  m.randomCoordinates(7);
  // At 1.0 Å the pair is inside the radius sum but not closer than 0.7 Å, so no shift happens.
  m.set(5, m.at(1) + Vec3{0.0, 1.0, 0.0});  // inside R, above 0.7
  const Vec3 fifth = m.at(5);
  buildTopoMatrix(3);
  buildVdwPairs();
  EXPECT_EQ(norm(m.at(5) - fifth), 0.0);
}

// Builds "CCO" (implicit hydrogens) on its table values.
void idealPropanol() {
  const double l12 = targetBondLength(1, 2);
  const double l23 = targetBondLength(2, 3);
  const double angle = targetAngle(1, 2, 3);
  OptimizeMolecule::set(1, {0.0, 0.0, 0.0});
  OptimizeMolecule::set(2, {l12, 0.0, 0.0});
  // Atom 3 is placed at l23 from atom 2, along a direction making the table angle with the bond
  // from 2 back to 1. The x-component is therefore l12 - l23 cos(angle).
  OptimizeMolecule::set(3, {l12 - l23 * std::cos(angle), l23 * std::sin(angle), 0.0});
}

TEST(Rgeo, IdealGeometryLeavesEveryAtomInPlace) {
  OptimizeMolecule m;
  ASSERT_TRUE(m.load("CCO"));
  idealPropanol();
  // Coordinates are compared bit for bit, so rgeo must not move an already ideal molecule at all.
  const std::vector<double> before(coords3D, coords3D + 9);
  buildTopoMatrix(3);
  buildForceFieldTerms();
  EXPECT_LE(ffEnergy(coords3D), kIdealEnergy);
  freeForceFieldLists();
  rgeo(0);
  for (int k = 0; k < 9; ++k) EXPECT_EQ(coords3D[k], before[static_cast<std::size_t>(k)]);
}

TEST(Rgeo, PerturbedMoleculesRelaxTowardsTheirTargetsReproducibly) {
  for (const MoleculeCase& c : kMolecules) {
    SCOPED_TRACE(c.smiles);
    OptimizeMolecule m;
    ASSERT_TRUE(m.load(c.smiles, c.explicit_h));
    m.randomCoordinates(31);
    const std::vector<double> start(coords3D, coords3D + 3 * m.atoms());
    buildTopoMatrix(3);
    buildForceFieldTerms();
    // rgeo frees its lists, so the energy before and after is measured on separately built lists.
    const double before = ffEnergy(coords3D);
    freeForceFieldLists();
    {
      // Without the trace switch the run is silent.
      MessageCapture capture;
      rgeo(1);
      EXPECT_FALSE(capture.contains("rgeo()")) << capture.text();
      EXPECT_FALSE(capture.contains("blkdiag()")) << capture.text();
    }
    buildTopoMatrix(3);
    buildForceFieldTerms();
    const double after = ffEnergy(coords3D);
    freeForceFieldLists();
    EXPECT_LT(after, 0.5 * before);
    const std::vector<double> first(coords3D, coords3D + 3 * m.atoms());
    // Rerunning from the same start must reproduce the first result exactly. Afterwards the chain
    // and distance lists are left empty.
    std::copy(start.begin(), start.end(), coords3D);
    rgeo(1);
    for (std::size_t k = 0; k < first.size(); ++k) EXPECT_EQ(coords3D[k], first[k]);
    EXPECT_TRUE(chainBonds.empty());
    EXPECT_TRUE(distanceTerms.empty());
  }
}

// Neopentane's carbons (implicit hydrogens) on a regular tetrahedron with
// the table's C-C length: every atom block is regular.
void idealNeopentane() {
  const double l = targetBondLength(1, 2);
  // Each corner (±s, ±s, ±s) lies at √(3s²) = l from the central atom 2. The four chosen corners
  // form a regular tetrahedron.
  const double s = l / std::sqrt(3.0);
  OptimizeMolecule::set(2, {0.0, 0.0, 0.0});
  OptimizeMolecule::set(1, {s, s, s});
  OptimizeMolecule::set(3, {s, -s, -s});
  OptimizeMolecule::set(4, {-s, s, -s});
  OptimizeMolecule::set(5, {-s, -s, s});
}

TEST(Rgeo, ThresholdLoosensAboveOneHundredFiftyInteractions) {
  // The threshold shows in blkdiag's convergence line; a slightly perturbed
  // neopentane converges in the block-diagonal stage. Constraints that
  // repeat a bond at its ideal length add interactions without moving the
  // minimum.
  for (int total : {150, 151}) {
    SCOPED_TRACE(total);
    OptimizeMolecule m;
    ASSERT_TRUE(m.load("CC(C)(C)C"));
    // Atom 2 is the centre, with atom 5 as its fourth neighbour; idealNeopentane relies on that
    // numbering.
    ASSERT_EQ(m.atom(2).nbr[3], 5);
    buildTopoMatrix(3);
    buildForceFieldTerms();
    const int own = static_cast<int>(distanceTerms.size() + planarTerms.size());
    freeForceFieldLists();
    const double l = targetBondLength(1, 2);
    // Weak 0.001 constraints at the ideal 1-2 length raise the count of distance plus planar terms
    // to exactly the chosen total.
    for (int k = own; k < total; ++k) fixedDistances.push_back({1, 2, l, 0.001});
    idealNeopentane();
    // The offset of about 0.054 Å must be relaxed back to within 0.01 Å of the table length.
    m.set(1, m.at(1) + Vec3{0.04, -0.02, 0.03});
    forceFieldTrace = 1;
    MessageCapture capture;
    rgeo(0);
    forceFieldTrace = 0;
    const char* text = total > 150 ? "Function is minimized within     0.0010"
                                   : "Function is minimized within     0.0001";
    EXPECT_TRUE(capture.contains(text)) << capture.text();
    EXPECT_TRUE(capture.contains("Starting with " + std::to_string(total) + " interactions"));
    EXPECT_TRUE(capture.contains("TORSION 4-9 RINGS/CUMULENES\n"));
    EXPECT_TRUE(capture.contains("INFORMATION rgeo(): Pseudo Force Field Energies\n"));
    EXPECT_NEAR(distance(m.at(1), m.at(2)), l, 0.01);
  }
}

TEST(Rgeo, TargetTripleProductReproducesTheTorsion) {
  OptimizeMolecule m;
  ASSERT_TRUE(m.load("CCCC"));
  for (double degrees : {-150.0, -60.0, 0.0, 45.0, 120.0, 180.0}) {
    SCOPED_TRACE(degrees);
    const double tau = degrees * kRadPerDeg;
    const Vec3 a{0.3, 1.4, 0.2};
    m.set(1, a);
    m.set(2, {0.0, 0.0, 0.0});
    m.set(3, {targetBondLength(2, 3), 0.0, 0.0});
    // Atom 4 is placed at its table length, angle and torsion tau. Atom 1 is then placed again
    // from atom 4's side, so all four atoms sit on table values.
    m.set(4, dravin_test::place(m.at(1), m.at(2), m.at(3), targetBondLength(3, 4),
                                targetAngle(2, 3, 4), tau));
    // Atom 1 on its table length and angle as well.
    m.set(1, dravin_test::place(m.at(4), m.at(3), m.at(2), targetBondLength(1, 2),
                                targetAngle(1, 2, 3), tau));
    EXPECT_NEAR(dihedral(m.at(1), m.at(2), m.at(3), m.at(4)), wrapAngle(tau), 1e-9);
    // The determinant of the 3-2, 1-2 and 4-2 vectors is the signed volume that
    // targetTripleProduct must reproduce for tau.
    const double v = det(m.at(3) - m.at(2), m.at(1) - m.at(2), m.at(4) - m.at(2));
    EXPECT_NEAR(targetTripleProduct(1, 2, 3, 4, tau), v, 1e-9);
  }
}

}  // namespace

namespace {

TEST(ForceFieldLists, RingTorsionConstantsFollowTheRingSize) {
  struct Case {
    const char* smiles;
    double k;
  };
  const Case cases[] = {
      {"C1CCCC1", 0.4}, {"C1CCCCC1", 0.4}, {"C1CCCCCC1", 40.0}, {"C1CCCCCCCC1", 40.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    OptimizeMolecule m;
    ASSERT_TRUE(m.load(c.smiles));
    MessageCapture quiet;
    buildTopoMatrix(3);
    buildForceFieldTerms();
    EXPECT_EQ(torsionTerms.size(), static_cast<std::size_t>(m.atoms()));
    for (const TorsionTerm& t : torsionTerms) EXPECT_DOUBLE_EQ(t.k, c.k);
    // The ring-torsion switch turns ring bonds into plain bonds.
    freeForceFieldLists();
    // With the switch set, ring bonds produce no torsion terms.
    ringTorsionSwitch = 1;
    buildTopoMatrix(3);
    buildForceFieldTerms();
    EXPECT_TRUE(torsionTerms.empty());
    ringTorsionSwitch = 0;
  }
}

}  // namespace

namespace {

TEST(ForceFieldLists, CumuleneTorsionsAreHeldFirmly) {
  OptimizeMolecule m;
  ASSERT_TRUE(m.load("CC=C=CC"));
  int cumulene = -1;
  for (int e = 0; e < nTorsions; ++e) {
    // The last entry of kind 2 in the torsion list marks the cumulene.
    if (torsionList[e].kind == 2) cumulene = e;
  }
  ASSERT_GE(cumulene, 0);
  const TorsionEntry& entry = torsionList[cumulene];
  buildTopoMatrix(3);
  buildForceFieldTerms();
  ASSERT_EQ(torsionTerms.size(), 1u);
  const TorsionTerm& t = torsionTerms[0];
  // The term keeps the entry's atoms in order i, j, a, b and the firm constant 40.0.
  EXPECT_EQ(t.p[0], entry.i);
  EXPECT_EQ(t.p[1], entry.j);
  EXPECT_EQ(t.p[2], entry.a);
  EXPECT_EQ(t.p[3], entry.b);
  EXPECT_DOUBLE_EQ(t.k, 40.0);
}

}  // namespace
