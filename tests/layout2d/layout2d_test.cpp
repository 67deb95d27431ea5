// Tests of the 2D layout: grid lengths and directions, the bond-length rules,
// limits, fragment stacking, cis/trans sides, and drawings of chains, fused,
// spiro, bridged and macrocyclic systems without clashes or crossings.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/ct/rings.h"
#include "dravin/layout2d/layout2d.h"
#include "dravin/layout2d/quality2d.h"
#include "dravin/plugin/release.h"
#include "dravin/rwbuff/rsmiles.h"
#include "layout2d/drawn_double_bonds.h"
#include "support/ct_builder.h"
#include "support/smiles_ct.h"

namespace {

using namespace Dravin::Implementation;
using dravin_test::CTBuilder;
using dravin_test::MessageCapture;

constexpr int C = 6, N = 7, O = 8, F = 9, Cl = 17;
constexpr double kStandard = kLayoutBondUnits / kLayoutOutputScale;  // 1.6

/// Installs the molecule, perceives its rings and lays it out.
int lay_out(CTBuilder& b) {
  b.install();
  buildBondList();
  perceiveRings(1);
  return layout2D();
}

double x_of(int a) {
  return coords2D[2 * (a - 1)];
}
double y_of(int a) {
  return coords2D[2 * (a - 1) + 1];
}
double dist(int a, int b) {
  return std::hypot(x_of(a) - x_of(b), y_of(a) - y_of(b));
}
/// Angle a-b-c at b in degrees.
double angle_deg(int a, int b, int c) {
  const double ux = x_of(a) - x_of(b), uy = y_of(a) - y_of(b);
  const double vx = x_of(c) - x_of(b), vy = y_of(c) - y_of(b);
  return std::acos((ux * vx + uy * vy) / (std::hypot(ux, uy) * std::hypot(vx, vy))) * 180.0 /
         3.14159265358979323846;
}
/// Side of c relative to the directed line a->b.
int side(int a, int b, int c) {
  const double v =
      (x_of(b) - x_of(a)) * (y_of(c) - y_of(a)) - (y_of(b) - y_of(a)) * (x_of(c) - x_of(a));
  return (v > 0) - (v < 0);
}

// ---------------------------------------------------------------------------
// Molecule builders.

void benzene(CTBuilder& b) {
  const int a = b.chain(C, 6);
  b.bond(a + 5, a);
  // Kekule orders on alternate bonds are not needed for the geometry.
}

void naphthalene(CTBuilder& b) {
  const int a = b.chain(C, 10);
  b.bond(a + 9, a);
  b.bond(a, a + 5);
}

void alkane(CTBuilder& b, int n) {
  b.chain(C, n);
}

/// Gonane, the steroid skeleton: rings A, B, C (six) and D (five).
void gonane(CTBuilder& b) {
  for (int i = 0; i < 17; ++i) b.atom(C);
  b.ring({1, 2, 3, 4, 5, 10});
  b.bond(5, 6).bond(6, 7).bond(7, 8).bond(8, 9).bond(9, 10);
  b.bond(9, 11).bond(11, 12).bond(12, 13).bond(13, 14).bond(14, 8);
  b.bond(14, 15).bond(15, 16).bond(16, 17).bond(17, 13);
}

/// Porphine: four pyrroles joined by four methine bridges.
void porphine(CTBuilder& b) {
  int n[4], alpha1[4], alpha2[4];
  for (int p = 0; p < 4; ++p) {
    n[p] = b.atom(N);
    alpha1[p] = b.atom(C);
    const int beta1 = b.atom(C), beta2 = b.atom(C);
    alpha2[p] = b.atom(C);
    b.ring({n[p], alpha1[p], beta1, beta2, alpha2[p]});
  }
  for (int p = 0; p < 4; ++p) {
    const int meso = b.atom(C);
    b.bond(alpha2[p], meso).bond(meso, alpha1[(p + 1) % 4]);
  }
}

void spiro_decane(CTBuilder& b) {
  const int s = b.atom(C);
  const int r5 = b.chain(C, 4);
  const int r6 = b.chain(C, 5);
  b.bond(s, r5).bond(r5 + 3, s).bond(s, r6).bond(r6 + 4, s);
}

void adamantane(CTBuilder& b) {
  for (int i = 0; i < 10; ++i) b.atom(C);
  // Bridgeheads 1, 3, 5, 7; methylenes 2, 4, 6, 8, 9, 10.
  b.bond(1, 2).bond(2, 3).bond(3, 4).bond(4, 5).bond(5, 6).bond(6, 7).bond(7, 8).bond(8, 1);
  b.bond(1, 9).bond(9, 5).bond(3, 10).bond(10, 7);
}

void cyclic(CTBuilder& b, int size, int methyl_every) {
  const int first = b.chain(C, size);
  b.bond(first + size - 1, first);
  for (int i = 0; methyl_every > 0 && i < size; i += methyl_every) b.bond(first + i, b.atom(C));
}

/// Cyclohexyl rings on every carbon of a chain core: crowded branches.
void tris_cyclohexylmethane(CTBuilder& b) {
  const int centre = b.atom(C);
  for (int r = 0; r < 3; ++r) {
    const int first = b.chain(C, 6);
    b.bond(first + 5, first).bond(centre, first);
  }
}

void biphenyl_ortho(CTBuilder& b) {
  const int r1 = b.chain(C, 6);
  b.bond(r1 + 5, r1);
  const int r2 = b.chain(C, 6);
  b.bond(r2 + 5, r2).bond(r1, r2);
  b.bond(r1 + 1, b.atom(Cl))
      .bond(r2 + 1, b.atom(Cl))
      .bond(r1 + 5, b.atom(C))
      .bond(r2 + 5, b.atom(C));
}

/// 2,2,4,4-tetramethylpentane chain with a long tail: many quaternary centres.
void branched_chain(CTBuilder& b) {
  const int c = b.chain(C, 12);
  for (int i : {1, 3, 6, 9}) {
    b.bond(c + i, b.atom(C));
    b.bond(c + i, b.atom(C));
  }
}

/// A ring system with a pendant chain that curls: 4-(dodecyl)biphenyl.
void dodecylbiphenyl(CTBuilder& b) {
  const int r1 = b.chain(C, 6);
  b.bond(r1 + 5, r1);
  const int r2 = b.chain(C, 6);
  b.bond(r2 + 5, r2).bond(r1, r2);
  const int tail = b.chain(C, 12);
  b.bond(r2 + 3, tail);
}

// ---------------------------------------------------------------------------
// Grid geometry and the bond-length rules.

TEST(Layout2D, BenzeneIsRegularHexagonOfSide1_53) {
  CTBuilder b;
  benzene(b);
  ASSERT_EQ(lay_out(b), 1);
  ASSERT_NE(coords2D, nullptr);
  const double side = 5.0 * 6 * 128 / 6.283 / kLayoutOutputScale;  // 611 units
  for (int i = 1; i <= 6; ++i) {
    const int j = i % 6 + 1, k = j % 6 + 1;
    EXPECT_NEAR(dist(i, j), side, 0.004) << "bond " << i << "-" << j;
    EXPECT_NEAR(angle_deg(i, j, k), 120.0, 0.2);
    EXPECT_NEAR(dist(i, (i + 2) % 6 + 1), 2 * side, 0.005);  // opposite vertices
  }
  EXPECT_NEAR(side, 1.53, 0.005);
}

TEST(Layout2D, TerminalBondPlacedAt448UnitsThenShortened) {
  // Isobutane: the centre has three terminal neighbours and no small group.
  CTBuilder b;
  const int centre = b.atom(C);
  for (int i = 0; i < 3; ++i) b.bond(centre, b.atom(C));
  ASSERT_EQ(lay_out(b), 1);
  for (int t = 2; t <= 4; ++t) {
    EXPECT_DOUBLE_EQ(layoutBondUnits(centre, t), 448.0);
    EXPECT_NEAR(dist(centre, t), 448.0 * 0.86 / kLayoutOutputScale, 0.004) << "atom " << t;
  }
}

TEST(Layout2D, MethylOnRingUses448ThenShortening) {
  CTBuilder b;
  benzene(b);
  const int methyl = b.atom(C);
  b.bond(1, methyl);
  ASSERT_EQ(lay_out(b), 1);
  EXPECT_NEAR(dist(1, methyl), 448.0 * 0.86 / kLayoutOutputScale, 0.004);
  // The methyl points away from the ring centre, bisecting the outer angle.
  EXPECT_NEAR(angle_deg(2, 1, methyl), 120.0, 1.0);
  EXPECT_NEAR(angle_deg(6, 1, methyl), 120.0, 1.0);
}

struct BondRuleCase {
  const char* name;
  int chain_length;
  int a, b;      // bond examined (chain atoms, 1-based)
  double units;  // rule from the table
  double drawn;  // final length in output units
};

// Unbranched alkanes: chain ends are terminal, the atoms next to them carry the
// small-group flag (two neighbours, one of them terminal).
const BondRuleCase kBondRuleCases[] = {
    {"butane C2-C3: both flagged", 4, 2, 3, 640.0 * 11 / 15, 640.0 * 11 / 15 / 400},
    {"butane C1-C2: end next to flagged atom", 4, 1, 2, 371.2, 371.2 * 0.86 / 400},
    {"pentane C2-C3: C3 has two flagged neighbours", 5, 2, 3, 384.0, 384.0 / 400},
    {"hexane C3-C4: neither flagged", 6, 3, 4, 640.0, 640.0 / 400},
    {"hexane C2-C3: C2 flagged", 6, 2, 3, 640.0 * 11 / 15, 640.0 * 11 / 15 / 400},
    {"ethane: two ends", 2, 1, 2, 448.0, 448.0 * 0.86 / 400},
};

TEST(Layout2D, BondLengthTable) {
  for (const BondRuleCase& c : kBondRuleCases) {
    SCOPED_TRACE(c.name);
    CTBuilder b;
    alkane(b, c.chain_length);
    ASSERT_EQ(lay_out(b), 1);
    EXPECT_NEAR(layoutBondUnits(c.a, c.b), c.units, 0.01);
    EXPECT_NEAR(dist(c.a, c.b), c.drawn, 0.004);
  }
}

TEST(Layout2D, ChainBondsFollowTheDirectionGridInZigZag) {
  CTBuilder b;
  alkane(b, 12);
  ASSERT_EQ(lay_out(b), 1);
  for (int a = 1; a < 12; ++a) {
    const double deg =
        std::atan2(y_of(a + 1) - y_of(a), x_of(a + 1) - x_of(a)) * 180.0 / 3.14159265358979323846;
    const double steps = deg / 7.5;
    EXPECT_NEAR(steps, std::round(steps), 0.1) << "bond " << a << " at " << deg << " degrees";
  }
  for (int a = 2; a < 12; ++a) {
    EXPECT_NEAR(angle_deg(a - 1, a, a + 1), 120.0, 1.0) << "at atom " << a;
    if (a < 11) {
      EXPECT_NE(side(a, a + 1, a - 1), side(a, a + 1, a + 2)) << "not zig-zag at " << a;
    }
  }
}

TEST(Layout2D, AcyclicStartBondPointsUp) {
  // In hexane, atom 2 is the first chain end (all neighbours but one terminal);
  // it and atom 3 form the first bond, in direction 12 (90 degrees).
  CTBuilder b;
  alkane(b, 6);
  ASSERT_EQ(lay_out(b), 1);
  EXPECT_NEAR(x_of(2), x_of(3), 1e-9);
  EXPECT_GT(y_of(3), y_of(2));
}

TEST(Layout2D, RepeatedCallsGiveTheSameDrawing) {
  CTBuilder b;
  gonane(b);
  ASSERT_EQ(lay_out(b), 1);
  std::vector<double> first(coords2D, coords2D + 2 * currentCT->nAtoms);
  ASSERT_EQ(layout2D(), 1);
  std::vector<double> second(coords2D, coords2D + 2 * currentCT->nAtoms);
  EXPECT_EQ(first, second);
}

// ---------------------------------------------------------------------------
// Limits.

TEST(Layout2D, RefusesMoreThan100RingsWithMessage) {
  // A ladder of 101 fused four-membered rings.
  CTBuilder b;
  const int top = b.chain(C, 102), bottom = b.chain(C, 102);
  for (int i = 0; i < 102; ++i) b.bond(top + i, bottom + i);
  b.install();
  buildBondList();
  perceiveRings(1);
  ASSERT_EQ(nRings, 101);
  MessageCapture capture;
  EXPECT_EQ(layout2D(), 0);
  EXPECT_EQ(capture.text(), "ERROR layout2D(): Too many rings (should be <100)\n");
  EXPECT_EQ(coords2D, nullptr);
}

TEST(Layout2D, AcceptsExactly100Rings) {
  CTBuilder b;
  const int top = b.chain(C, 101), bottom = b.chain(C, 101);
  for (int i = 0; i < 101; ++i) b.bond(top + i, bottom + i);
  MessageCapture capture;
  ASSERT_EQ(lay_out(b), 1);
  EXPECT_EQ(nRings, 100);
  EXPECT_EQ(capture.text(), "");
  const Layout2DQuality q = measureLayout2D(currentCT, coords2D, kStandard);
  EXPECT_EQ(q.crossings, 0);
  EXPECT_EQ(q.closePairs, 0);
}

struct LimitCase {
  const char* name;
  std::function<void(CTBuilder&)> build;
  int expected;
};

const LimitCase kLimitCases[] = {
    {"1001 atoms", [](CTBuilder& b) { alkane(b, 1001); }, 0},
    {"1000 atoms", [](CTBuilder& b) { alkane(b, 1000); }, 1},
    {"51-membered ring", [](CTBuilder& b) { cyclic(b, 51, 0); }, 0},
    {"50-membered ring", [](CTBuilder& b) { cyclic(b, 50, 0); }, 1},
    {"ring atom with five neighbours",
     [](CTBuilder& b) {
       cyclic(b, 5, 0);
       for (int i = 0; i < 3; ++i) b.bond(1, b.atom(F));
     },
     0},
    {"chain atom with six neighbours",
     [](CTBuilder& b) {
       const int s = b.atom(16);
       for (int i = 0; i < 6; ++i) b.bond(s, b.atom(F));
     },
     1},
};

TEST(Layout2D, Limits) {
  for (const LimitCase& c : kLimitCases) {
    SCOPED_TRACE(c.name);
    CTBuilder b;
    c.build(b);
    EXPECT_EQ(lay_out(b), c.expected);
    EXPECT_EQ(coords2D == nullptr, c.expected == 0);
  }
}

TEST(Layout2D, FiftyMemberedRingIsARegularPolygon) {
  CTBuilder b;
  cyclic(b, 50, 0);
  ASSERT_EQ(lay_out(b), 1);
  const double side = 2 * (5.0 * 50 * 128 / 6.283) * std::sin(3.14159265358979323846 / 50) / 400;
  for (int i = 1; i <= 50; ++i) EXPECT_NEAR(dist(i, i % 50 + 1), side, 0.01);
}

TEST(Layout2D, NoMoleculeNoCoordinates) {
  releaseCurrentCT();
  EXPECT_EQ(layout2D(), 0);
  EXPECT_EQ(coords2D, nullptr);
}

// ---------------------------------------------------------------------------
// Fragments.

TEST(Layout2D, FragmentsAreStackedAtLeast2_4Apart) {
  CTBuilder b;
  benzene(b);                  // atoms 1-6
  alkane(b, 8);                // atoms 7-14
  const int lone = b.atom(O);  // a water-like single atom
  ASSERT_EQ(lay_out(b), 1);
  ASSERT_EQ(currentCT->nFragments, 3);
  double top = -1e9;
  for (int f = 0; f < 3; ++f) {
    double low = 1e9, high = -1e9;
    for (int a = currentCT->fragmentFirst[f]; a <= currentCT->fragmentLast[f]; ++a) {
      low = std::min(low, y_of(a));
      high = std::max(high, y_of(a));
    }
    if (f > 0) {
      EXPECT_GE(low - top, 2.4 - 1e-9) << "fragment " << f + 1;
    }
    top = std::max(top, high);
  }
  EXPECT_EQ(lone, 15);
}

// ---------------------------------------------------------------------------
// Drawings without clashes and crossings.

struct DrawingCase {
  const char* name;
  std::function<void(CTBuilder&)> build;
  bool cage;  // a cage may cross and stretch a bond where no flat drawing exists
};

const DrawingCase kDrawingCases[] = {
    {"decane", [](CTBuilder& b) { alkane(b, 10); }, false},
    {"triacontane", [](CTBuilder& b) { alkane(b, 30); }, false},
    {"branched chain", branched_chain, false},
    {"benzene", benzene, false},
    {"naphthalene", naphthalene, false},
    {"gonane", gonane, false},
    {"porphine", porphine, false},
    {"spiro[4.5]decane", spiro_decane, false},
    {"norbornane",
     [](CTBuilder& b) {
       for (int i = 0; i < 7; ++i) b.atom(C);
       b.ring({1, 2, 3, 4, 5, 6}).bond(1, 7).bond(7, 4);
     },
     false},
    {"adamantane", adamantane, true},
    {"cyclododecane with methyls", [](CTBuilder& b) { cyclic(b, 12, 2); }, false},
    {"cyclooctadecane", [](CTBuilder& b) { cyclic(b, 18, 0); }, false},
    {"tricyclohexylmethane", tris_cyclohexylmethane, false},
    {"2,2'-dichloro-6,6'-dimethylbiphenyl", biphenyl_ortho, false},
    {"4-dodecylbiphenyl", dodecylbiphenyl, false},
    {"bicyclo[4.2.1]nonane with a phenethyl on the one-atom bridge",
     [](CTBuilder& b) {
       for (int i = 0; i < 9; ++i) b.atom(C);
       b.ring({1, 2, 3, 4, 5}).bond(4, 6).bond(6, 7).bond(7, 8).bond(8, 9).bond(9, 1);
       const int tail = b.chain(C, 2), phenyl = b.chain(C, 6);
       b.bond(5, tail).bond(tail + 1, phenyl).bond(phenyl + 5, phenyl);
     },
     false},
    {"dispiro chain",
     [](CTBuilder& b) {
       spiro_decane(b);
       const int s2 = b.atom(C);
       const int r = b.chain(C, 4);
       b.bond(s2, r).bond(r + 3, s2).bond(3, s2).bond(8, s2);
     },
     false},
};

TEST(Layout2D, DrawingsHaveNoClashesOrCrossings) {
  for (const DrawingCase& c : kDrawingCases) {
    SCOPED_TRACE(c.name);
    CTBuilder b;
    c.build(b);
    ASSERT_EQ(lay_out(b), 1);
    const Layout2DQuality q = measureLayout2D(currentCT, coords2D, kStandard);
    EXPECT_GE(q.minDistance, 0.3) << "two atoms nearly on top of each other";
    EXPECT_EQ(q.closePairs, 0);
    if (!c.cage) {
      EXPECT_EQ(q.crossings, 0);
    }
    EXPECT_LE(q.maxBond, c.cage ? 1.6 : 1.2) << "a stretched bond";
    EXPECT_GE(q.minBond, 0.45) << "a squashed bond";
  }
}

TEST(Layout2D, NorbornaneBridgeLiesInsideTheSixRing) {
  CTBuilder b;
  for (int i = 0; i < 7; ++i) b.atom(C);
  b.ring({1, 2, 3, 4, 5, 6}).bond(1, 7).bond(7, 4);
  ASSERT_EQ(lay_out(b), 1);
  // The bridge atom sits between the two outer arcs, off the 1-4 axis.
  EXPECT_NE(side(1, 4, 2), side(1, 4, 6));
  const Layout2DQuality q = measureLayout2D(currentCT, coords2D, kStandard);
  EXPECT_EQ(q.crossings, 0);
  EXPECT_GT(std::fabs((x_of(4) - x_of(1)) * (y_of(7) - y_of(1)) -
                      (y_of(4) - y_of(1)) * (x_of(7) - x_of(1))),
            0.1);
}

TEST(Layout2D, FusedRingsShareTheirBondAndStayRegular) {
  CTBuilder b;
  naphthalene(b);
  ASSERT_EQ(lay_out(b), 1);
  // Ring atoms 1..6 and 1,6,7..10: every ring bond close to the template side.
  const double ring_side = 5.0 * 6 * 128 / 6.283 / kLayoutOutputScale;
  for (int a = 1; a <= 10; ++a) {
    for (int k = 0; k < kMaxNeighbours; ++k) {
      const int nb = atomOf(currentCT, a).nbr[k];
      if (nb > a) {
        EXPECT_NEAR(dist(a, nb), ring_side, 0.01) << a << "-" << nb;
      }
    }
  }
  // The second ring lies on the other side of the shared bond 1-6.
  EXPECT_EQ(side(1, 6, 3), -side(1, 6, 8));
  EXPECT_NE(side(1, 6, 3), 0);
}

// ---------------------------------------------------------------------------
// Small rings threaded on a macrocycle.

/// Two benzenes bridged at their para positions by two butano chains: a
/// 16-membered ring runs through both of them.
void paracyclophane(CTBuilder& b, std::vector<std::vector<int>>* small_rings) {
  const int ra = b.chain(C, 6), rb = b.chain(C, 6);
  b.bond(ra + 5, ra).bond(rb + 5, rb);
  const int c1 = b.chain(C, 4), c2 = b.chain(C, 4);
  b.bond(ra, c1).bond(c1 + 3, rb).bond(ra + 3, c2).bond(c2 + 3, rb + 3);
  small_rings->push_back({ra, ra + 1, ra + 2, ra + 3, ra + 4, ra + 5});
  small_rings->push_back({rb, rb + 1, rb + 2, rb + 3, rb + 4, rb + 5});
}

/// Porphine-like macrocycle whose pyrroles are joined through their 2,5
/// positions by two-carbon bridges (a 20-membered ring through four pyrroles).
void pyrrole_macrocycle(CTBuilder& b, std::vector<std::vector<int>>* small_rings) {
  int alpha1[4], alpha2[4];
  for (int p = 0; p < 4; ++p) {
    const int n = b.atom(N);
    alpha1[p] = b.atom(C);
    const int beta1 = b.atom(C), beta2 = b.atom(C);
    alpha2[p] = b.atom(C);
    b.ring({n, alpha1[p], beta1, beta2, alpha2[p]});
    small_rings->push_back({n, alpha1[p], beta1, beta2, alpha2[p]});
  }
  for (int p = 0; p < 4; ++p) {
    const int bridge = b.chain(C, 2);
    b.bond(alpha2[p], bridge).bond(bridge + 1, alpha1[(p + 1) % 4]);
  }
}

TEST(Layout2D, SmallRingsOnAMacrocycleKeepTheirPolygons) {
  struct Case {
    const char* name;
    void (*build)(CTBuilder&, std::vector<std::vector<int>>*);
  };
  for (const Case& c : {Case{"[4.4]paracyclophane", paracyclophane},
                        Case{"pyrrole macrocycle", pyrrole_macrocycle}}) {
    SCOPED_TRACE(c.name);
    CTBuilder b;
    std::vector<std::vector<int>> rings;
    c.build(b, &rings);
    ASSERT_EQ(lay_out(b), 1);
    const Layout2DQuality q = measureLayout2D(currentCT, coords2D, kStandard);
    EXPECT_EQ(q.crossings, 0);
    EXPECT_EQ(q.closePairs, 0);
    for (const auto& ring : rings) {
      const int size = static_cast<int>(ring.size());
      const double side = 2 * (5.0 * size * 128 / 6.283) * std::sin(3.14159265358979323846 / size) /
                          kLayoutOutputScale;
      for (int i = 0; i < size; ++i) {
        const int a = ring[i], nb = ring[(i + 1) % size], nb2 = ring[(i + 2) % size];
        EXPECT_NEAR(dist(a, nb), side, 0.02 * side) << "ring bond " << a << "-" << nb;
        EXPECT_NEAR(angle_deg(a, nb, nb2), 180.0 - 360.0 / size, 2.0) << "angle at " << nb;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Cis/trans.

struct CisTransCase {
  const char* name;
  int tail_before, tail_after;  // extra chain carbons before atom 1 / after atom 4
  unsigned mark;
  bool same_side;
};

const CisTransCase kCisTransCases[] = {
    {"trans difluoroethene", 0, 0, kBondTrans, false},
    {"cis difluoroethene", 0, 0, kBondCis, true},
    {"trans with long tails", 4, 5, kBondTrans, false},
    {"cis with long tails", 4, 5, kBondCis, true},
};

TEST(Layout2D, CisTransSidesAsMarked) {
  for (const CisTransCase& c : kCisTransCases) {
    SCOPED_TRACE(c.name);
    // F1-C2=C3-F4 (fluorines are the lowest-numbered substituents), tails
    // hang on the double-bond carbons.
    CTBuilder b;
    const int f1 = b.atom(F), c2 = b.atom(C), c3 = b.atom(C), f4 = b.atom(F);
    b.bond(f1, c2).bond(c2, c3, 2, c.mark).bond(c3, f4);
    if (c.tail_before > 0) b.bond(c2, b.chain(C, c.tail_before));
    if (c.tail_after > 0) b.bond(c3, b.chain(C, c.tail_after));
    ASSERT_EQ(lay_out(b), 1);
    const bool same = side(c2, c3, f1) == side(c2, c3, f4);
    EXPECT_EQ(same, c.same_side);
    EXPECT_NE(side(c2, c3, f1), 0);
  }
}

TEST(Layout2D, CisTransInsideLongChainBothOrientations) {
  // C1..C6 chain with the double bond C3=C4 marked cis or trans; the lowest
  // neighbours are C2 and C5.
  for (unsigned mark : {kBondCis, kBondTrans}) {
    SCOPED_TRACE(mark == kBondCis ? "cis" : "trans");
    CTBuilder b;
    b.chain(C, 8);
    b.bond(3, 4, 2, mark);
    ASSERT_EQ(lay_out(b), 1);
    EXPECT_EQ(side(3, 4, 2) == side(3, 4, 5), mark == kBondCis);
  }
}

// Marked double bonds that were once drawn the wrong way round: between ring
// substituents and leaving a ring, where the crossing and clash repairs
// mirrored the part beyond the double bond across its own line, and at a
// ring reached through its exocyclic double bond, whose polygon was turned
// either way. With hydrogens as atoms of their own (as compounds from the host
// arrive) growth and repairs run differently, so both forms are drawn; each
// must keep every mark, either way round.
struct MarkedSmilesCase {
  const char* name;
  const char* smiles;
};

const MarkedSmilesCase kMarkedSmilesCases[] = {
    {"trans triaryl butene", "Cc1ccc(/C(=C(/CC)c2ccc(O)cc2)c2ccc(O)cc2)cc1"},
    {"cis triaryl butene", "Cc1ccc(/C(=C(\\CC)c2ccc(O)cc2)c2ccc(O)cc2)cc1"},
    {"trans ethoxyphenyl butene", "CCOc1ccc(/C(=C(/CC)c2ccccc2)c2ccc(O)cc2)cc1"},
    {"trans iminium on a pyrazoline", "Cc1nc(/[NH+]=C2/N=NC3=C2CNC3(C)C)c2sccc2n1"},
    {"cis iminium on a pyrazoline", "Cc1nc(/[NH+]=C2\\N=NC3=C2CNC3(C)C)c2sccc2n1"},
    {"trans ylidene cyclohexane", "c1ccccc1CC/C=C1/CCCCC1C"},
    {"trans ylidene cyclopentane", "C1CCCC1C/C=C1/CCCC1C"},
    {"cis ylidene cyclopentane", "C1CCCC1C/C=C1\\CCCC1C"},
};

TEST(Layout2D, MarkedDoubleBondsKeepTheirSides) {
  for (const MarkedSmilesCase& c : kMarkedSmilesCases) {
    for (bool explicit_hydrogens : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (explicit_hydrogens ? ", explicit hydrogens" : ""));
      ASSERT_NE(smilesct(c.smiles), 0);
      CTBuilder copy;
      if (explicit_hydrogens) dravin_test::makeHydrogensExplicit(copy);
      buildBondList();
      perceiveRings(1);
      ASSERT_EQ(dravin_test::markedDoubleBonds(), 1);
      ASSERT_EQ(layout2D(), 1);
      std::string where;
      EXPECT_EQ(dravin_test::wronglyDrawnDoubleBonds(&where), 0) << "double bonds" << where;
      releaseCurrentCT();
    }
  }
}

// Hydrogens take no direction from the carbon skeleton: whether they are
// atoms of the CT or implicit, chains zig-zag at 120 degrees and a carbon with
// four carbon neighbours is a cross; every hydrogen still gets a place of its
// own.
struct SkeletonAngleCase {
  const char* name;
  const char* smiles;
  std::vector<std::array<int, 3>> angles;  // heavy atoms a-b-c (SMILES order)
  double degrees;                          // every listed angle
};

TEST(Layout2D, HydrogensDoNotBendTheSkeleton) {
  const SkeletonAngleCase cases[] = {
      {"ethanol", "CCO", {{1, 2, 3}}, 120.0},
      {"propane", "CCC", {{1, 2, 3}}, 120.0},
      {"hexane", "CCCCCC", {{1, 2, 3}, {2, 3, 4}, {3, 4, 5}, {4, 5, 6}}, 120.0},
      {"isobutane", "CC(C)C", {{1, 2, 3}, {1, 2, 4}, {3, 2, 4}}, 120.0},
      {"neopentane", "CC(C)(C)C", {{1, 2, 3}, {3, 2, 4}, {4, 2, 5}, {5, 2, 1}}, 90.0},
  };
  for (const SkeletonAngleCase& c : cases) {
    for (bool explicit_hydrogens : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (explicit_hydrogens ? ", explicit hydrogens" : ""));
      ASSERT_TRUE(dravin_test::installSmiles(c.smiles, explicit_hydrogens));
      ASSERT_EQ(layout2D(), 1);
      for (const auto& [a, b, d] : c.angles) EXPECT_NEAR(angle_deg(a, b, d), c.degrees, 1.0);
      const int n = currentCT->nAtoms;
      if (explicit_hydrogens) {
        EXPECT_GT(n, static_cast<int>(std::string(c.smiles).size()) / 2);
      }
      for (int a = 1; a <= n; ++a)
        for (int b = a + 1; b <= n; ++b) EXPECT_GT(dist(a, b), 0.3 * kStandard) << a << "," << b;
      // A zig-zag chain: consecutive bends alternate sides.
      if (std::string(c.name) == "hexane") {
        for (int a = 1; a + 3 <= 6; ++a)
          EXPECT_EQ(side(a, a + 1, a + 2), -side(a + 1, a + 2, a + 3));
      }
      Dravin::release_molecule_state();
    }
  }
}

}  // namespace
