// The biphenyl rule on hand-made biaryls: coplanar and nearly coplanar ones
// are twisted to 40 degrees, twisted ones are left alone, and bare aza ring
// atoms facing hydrogen-bearing ones do not count as a clash.
#include "dravin/build3d/biphenyl.h"

#include <gtest/gtest.h>

#include <cmath>

#include "dravin/ct/ct.h"
#include "dravin/prep/prepstate.h"
#include "support/refine_geometry.h"

namespace {

using namespace Dravin::Implementation;
using dravin_test::bondLengthDrift;
using dravin_test::coordinates;
using dravin_test::torsionDeg;

/// The ring members of i's ring in walking order, starting i, first.
std::vector<int> ringWalk(int i, int first, int outside) {
  std::vector<int> order{i, first};
  while (order.size() < 6) {
    const int current = order.back();
    const int previous = order[order.size() - 2];
    const CTAtom& rec = atomOf(currentCT, current);
    int next = 0;
    for (int k = 0; k < kMaxNeighbours && rec.nbr[k] != 0; ++k) {
      const int b = rec.nbr[k];
      if (b != previous && b != outside && (atomOf(currentCT, b).atomFlags & kAtomRing)) next = b;
    }
    order.push_back(next);
  }
  return order;
}

/// Two regular hexagons joined by bond i-j along x: ring A in the xy plane,
/// ring B turned by `tau_deg` about the bond, so that the torsion
/// firstA-i-j-firstB is tau.
void placeBiaryl(int i, int j, int first_a, int first_b, double tau_deg) {
  const double side = 1.39;
  const double bond = 1.48;
  const double tau = tau_deg * kRadPerDeg;
  const std::vector<int> ring_a = ringWalk(i, first_a, j);
  const std::vector<int> ring_b = ringWalk(j, first_b, i);
  for (int k = 0; k < 6; ++k) {
    const double c = std::cos(k * kPi / 3.0);
    const double s = std::sin(k * kPi / 3.0);
    setAtomPosition(coords3D, ring_a[k], {-side + side * c, side * s, 0.0});
    setAtomPosition(coords3D, ring_b[k],
                    {bond + side - side * c, side * s * std::cos(tau), side * s * std::sin(tau)});
  }
}

/// The ring neighbours of a ring atom other than `outside`, in nbr order.
std::pair<int, int> ringNeighbours(int n, int outside) {
  int found[2] = {0, 0};
  int count = 0;
  const CTAtom& rec = atomOf(currentCT, n);
  for (int k = 0; k < kMaxNeighbours && rec.nbr[k] != 0; ++k) {
    if (rec.nbr[k] != outside && count < 2) found[count++] = rec.nbr[k];
  }
  return {found[0], found[1]};
}

/// Atom of element `element` among the two.
int pick(std::pair<int, int> two, int element) {
  return atomOf(currentCT, two.first).element == element ? two.first : two.second;
}

struct BiarylCase {
  const char* name;
  const char* smiles;
  int i, j;         // the biaryl bond
  int element_a;    // element of i's ring neighbour that faces ...
  int element_b;    // ... j's ring neighbour of this element at tau
  double tau;       // built torsion between them, degrees
  double expected;  // that torsion after the rule
};

TEST(Biphenyl, TwistsNearlyCoplanarBiarylsTo40Degrees) {
  const BiarylCase cases[] = {
      {"10 degrees", "c1ccccc1-c1ccccc1", 6, 7, 6, 6, 10.0, 40.0},
      {"-10 degrees", "c1ccccc1-c1ccccc1", 6, 7, 6, 6, -10.0, -40.0},
      {"coplanar", "c1ccccc1-c1ccccc1", 6, 7, 6, 6, 0.0, 40.0},
      {"170 degrees", "c1ccccc1-c1ccccc1", 6, 7, 6, 6, 170.0, 140.0},
      {"39 degrees", "c1ccccc1-c1ccccc1", 6, 7, 6, 6, 39.0, 40.0},
      {"55 degrees", "c1ccccc1-c1ccccc1", 6, 7, 6, 6, 55.0, 55.0},
      {"-120 degrees", "c1ccccc1-c1ccccc1", 6, 7, 6, 6, -120.0, -120.0},
      // 2,2'-bipyridine: nitrogens facing each other leave the CH pair facing.
      {"bipyridine, N to N", "n1ccccc1-c1ccccn1", 6, 7, 7, 7, 10.0, 40.0},
      // Each nitrogen faces a CH: no pair has substituents on both sides.
      {"bipyridine, N to CH", "n1ccccc1-c1ccccn1", 6, 7, 7, 6, 10.0, 10.0},
      // An ortho substituent changes nothing about the rule's outcome.
      {"ortho-methyl", "Cc1ccccc1-c1ccccc1", 7, 8, 6, 6, 20.0, 40.0},
  };
  for (const BiarylCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(dravin_test::prepareSmiles(c.smiles));
    const int a = pick(ringNeighbours(c.i, c.j), c.element_a);
    const int b = pick(ringNeighbours(c.j, c.i), c.element_b);
    placeBiaryl(c.i, c.j, a, b, c.tau);
    ASSERT_NEAR(torsionDeg(a, c.i, c.j, b), c.tau, 1e-9);
    // Ring B's other substituents (the methyl of the ortho case) follow the
    // hexagon: put the methyl outward from its ring atom.
    if (currentCT->nAtoms > 12) {
      const int ring_atom = currentCT->atoms[0].nbr[0];
      const Vec3 centre{-1.39, 0.0, 0.0};
      const Vec3 at = atomPosition(coords3D, ring_atom);
      setAtomPosition(coords3D, 1, at + unit(at - centre) * 1.5);
    }
    const std::vector<double> before = coordinates();
    biphenyl();
    EXPECT_NEAR(torsionDeg(a, c.i, c.j, b), c.expected, 1e-9);
    EXPECT_LT(bondLengthDrift(before), 1e-12);
    // Only ring B (the side of the larger bond atom) moves.
    for (int n = 1; n <= currentCT->nAtoms; ++n) {
      if (n == c.j || topologicalDistance(n, c.j, currentCT->nAtoms) <
                          topologicalDistance(n, c.i, currentCT->nAtoms)) {
        continue;
      }
      EXPECT_EQ(atomPosition(coords3D, n).x, atomPosition(before.data(), n).x) << n;
      EXPECT_EQ(atomPosition(coords3D, n).y, atomPosition(before.data(), n).y) << n;
      EXPECT_EQ(atomPosition(coords3D, n).z, atomPosition(before.data(), n).z) << n;
    }
    dravin_test::releaseMolecule();
  }
}

TEST(Biphenyl, ReportsTheRotationWithTheStatisticsTrace) {
  ASSERT_TRUE(dravin_test::prepareSmiles("c1ccccc1-c1ccccc1"));
  const int a = ringNeighbours(6, 7).first;
  const int b = ringNeighbours(7, 6).first;
  placeBiaryl(6, 7, a, b, 10.0);
  xrayStatisticsTrace = 1;
  dravin_test::MessageCapture capture;
  biphenyl();
  xrayStatisticsTrace = 0;
  EXPECT_TRUE(capture.contains("INFORMATION biphenyl(): Applying the biphenyl rule to: "))
      << capture.text();
  EXPECT_TRUE(capture.contains(": 30.0\n")) << capture.text();
  dravin_test::releaseMolecule();
}

}  // namespace
