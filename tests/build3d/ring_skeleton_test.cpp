// Ring systems built in 3D from symbolic conformers: the skeleton closed from
// template torsions (rskelet), exocyclic atoms added, built conformers kept
// apart from duplicates (pconf3d), the energy window, nitrogen inversion.
// Ring records and symbolic conformers are made by hand from the perceived
// rings of a prepared molecule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "build3d/chain_fixture.h"
#include "dravin/build3d/chain.h"
#include "dravin/build3d/matcon.h"
#include "dravin/build3d/placement.h"
#include "dravin/build3d/rings.h"
#include "dravin/build3d/state.h"
#include "dravin/ct/rings.h"
#include "dravin/data/ringtemplates.h"
#include "dravin/data/stdvalues.h"
#include "dravin/prep/intcoords.h"
#include "dravin/prep/prepstate.h"
#include "dravin/prep/stereo.h"
#include "dravin/prep/torsions.h"

namespace dravin_test {
namespace {

using namespace Dravin::Implementation;

/// One ring record per perceived ring, members in ring order.
void make_ring_records() {
  ringRecords.clear();
  for (int r = 1; r <= nRings; ++r) {
    RingRecord record;
    record.ringNumber = r;
    record.size = ringSize(r);
    const int* members = ringMembers(r);
    record.atoms.assign(members, members + record.size);
    record.atoms.push_back(members[0]);
    ringRecords.push_back(record);
  }
}

/// A symbolic conformer with the given ring torsions (degrees) per record.
SymbolicConformer symbolic(std::vector<std::vector<int>> torsions, int energy) {
  SymbolicConformer conformer;
  conformer.torsions = std::move(torsions);
  conformer.templates.assign(conformer.torsions.size(), nullptr);
  conformer.energy = energy;
  return conformer;
}

/// The 3D module state the tests change, restored when the guard goes.
class RingBuilderState {
 public:
  RingBuilderState() { clear(); }
  ~RingBuilderState() {
    clear();
    std::free(coords3D);
    coords3D = nullptr;
  }
  static void clear() {
    ringRecords.clear();
    symbolicConformers.clear();
    ringConformers.clear();
    substituentValues.clear();
    nitrogenFlapCentres.clear();
    nitrogenFlapPattern = 0;
    flapNitrogens = 0;
    energyWindowOn = 1;
    energyWindow = 30.0;
    ringRms = 0.3;
    ringTrace = 0;
    maxConfs = 1;
    extendedTemplates = 0;
    ringTimeoutOn = 0;
    ringTimeout = 0;
  }
};

/// Makes conformer k of ringConformers the current coordinates.
void install(std::size_t k) {
  ASSERT_LT(k, ringConformers.size());
  std::free(coords3D);
  coords3D = static_cast<double*>(Calloc(ringConformers[k].coords.size(), sizeof(double)));
  std::copy(ringConformers[k].coords.begin(), ringConformers[k].coords.end(), coords3D);
}

double torsion_deg(int a, int b, int c, int d) {
  bool defined = false;
  return dihedral(atomPosition(coords3D, a), atomPosition(coords3D, b), atomPosition(coords3D, c),
                  atomPosition(coords3D, d), &defined) *
         kDegPerRad;
}

/// Ring torsions of record r in the built coordinates, degrees.
std::vector<double> ring_torsions(const RingRecord& ring) {
  std::vector<double> result;
  const int n = ring.size;
  for (int k = 0; k < n; ++k) {
    result.push_back(torsion_deg(ring.atoms[(k + n - 1) % n], ring.atoms[k],
                                 ring.atoms[(k + 1) % n], ring.atoms[(k + 2) % n]));
  }
  return result;
}

/// Range of the angles (degrees) at the tetrahedral atoms of a five-ring.
constexpr double kPuckeredFiveRingAngle = 100.0;
constexpr double kFlatFiveRingAngle = 108.0;

/// Largest deviation of a ring bond angle from its target, degrees.
double worst_ring_angle() {
  double worst = 0.0;
  for (const RingRecord& ring : ringRecords) {
    const int n = ring.size;
    for (int k = 0; k < n; ++k) {
      const int a = ring.atoms[(k + n - 1) % n];
      const int c = ring.atoms[k];
      const int b = ring.atoms[(k + 1) % n];
      const double built =
          angleAt(atomPosition(coords3D, c), atomPosition(coords3D, a), atomPosition(coords3D, b));
      double deviation = std::fabs(built - targetAngle(a, c, b)) * kDegPerRad;
      // A puckered five-ring closes with angles below the flat pentagon's
      // 108 degrees at its tetrahedral atoms: any angle down to 100 is sound.
      if (n == 5 && geometryType[c] == kGeomTetrahedral) {
        const double degrees = built * kDegPerRad;
        deviation = std::max({0.0, kPuckeredFiveRingAngle - degrees, degrees - kFlatFiveRingAngle});
      }
      worst = std::max(worst, deviation);
    }
  }
  return worst;
}

/// Angle (degrees) between bond c->x and the mean normal of a ring.
double angle_to_ring_normal(const RingRecord& ring, int c, int x) {
  Vec3 centroid{};
  for (int k = 0; k < ring.size; ++k) centroid = centroid + atomPosition(coords3D, ring.atoms[k]);
  centroid = centroid / ring.size;
  Vec3 normal{};
  for (int k = 0; k < ring.size; ++k) {
    normal = normal + cross(atomPosition(coords3D, ring.atoms[k]) - centroid,
                            atomPosition(coords3D, ring.atoms[(k + 1) % ring.size]) - centroid);
  }
  const Vec3 bond = atomPosition(coords3D, x) - atomPosition(coords3D, c);
  const double c_angle = std::fabs(dot(unit(normal), unit(bond)));
  return std::acos(std::min(1.0, c_angle)) * kDegPerRad;
}

/// The exocyclic heavy neighbour of ring atom c.
int exocyclic_heavy_neighbour(int c) {
  for (int s = 0; s < 6 && ChainMolecule::atom(c).nbr[s] != 0; ++s) {
    const int x = ChainMolecule::atom(c).nbr[s];
    if ((ChainMolecule::atom(c).bondFlags[s] & kBondRing) == 0 &&
        ChainMolecule::atom(x).element != 1) {
      return x;
    }
  }
  return 0;
}

/// Every built conformer: finite, bonds on target, ring angles on target,
/// configurations kept.
void expect_sound_conformers() {
  ASSERT_FALSE(ringConformers.empty());
  for (std::size_t k = 0; k < ringConformers.size(); ++k) {
    SCOPED_TRACE("conformer " + std::to_string(k));
    install(k);
    EXPECT_TRUE(allFinite());
    EXPECT_LT(worstBondLength(), 0.03);
    EXPECT_LT(worst_ring_angle(), 4.0);
    EXPECT_TRUE(wrongConfigurations().empty());
  }
}

const std::vector<int> kChair = {-60, 60, -60, 60, -60, 60};
const std::vector<int> kMirrorChair = {60, -60, 60, -60, 60, -60};

TEST(Rskelet, FirstRingStartsOnTheYAxisTurnedByOneDegree) {
  RingBuilderState state;
  ChainMolecule molecule;
  ASSERT_TRUE(molecule.fromSmiles("C1CCCCC1"));
  make_ring_records();
  // The ring torsions the preparation put into the torsion list.
  MessageCapture quiet;
  ASSERT_EQ(rskelet(0), 1);
  const RingRecord& ring = ringRecords[0];
  const Vec3 origin = turn_start_position({0.0, 0.0, 0.0});
  const Vec3 first = ChainMolecule::position(ring.atoms[0]);
  EXPECT_NEAR(distance(first, origin), 0.0, 1e-12);
  const double d1 = targetBondLength(ring.atoms[0], ring.atoms[1]);
  EXPECT_NEAR(distance(ChainMolecule::position(ring.atoms[1]), turn_start_position({0.0, d1, 0.0})),
              0.0, 1e-12);
  // Only ring atoms are placed by the skeleton.
  for (int n = 1; n <= ChainMolecule::atomCount(); ++n) {
    const bool ring_atom = std::find(ring.atoms.begin(), ring.atoms.end(), n) != ring.atoms.end();
    EXPECT_EQ(ChainMolecule::atom(n).atomWord6 != 0, ring_atom) << "atom " << n;
  }
}

TEST(Getconf, CyclohexaneChairClosesWithItsTorsions) {
  RingBuilderState state;
  ChainMolecule molecule;
  ASSERT_TRUE(molecule.fromSmiles("C1CCCCC1"));
  make_ring_records();
  symbolicConformers = {symbolic({kChair}, 27)};
  MessageCapture capture;
  ASSERT_EQ(getconf(currentCT, 0), 1);
  EXPECT_TRUE(capture.contains("   3D structure OK\n"));
  ASSERT_EQ(ringConformers.size(), 1u);
  EXPECT_EQ(ringConformers[0].energy, 27.0);
  expect_sound_conformers();
  install(0);
  const std::vector<double> torsions = ring_torsions(ringRecords[0]);
  for (std::size_t k = 0; k < torsions.size(); ++k) {
    SCOPED_TRACE("bond " + std::to_string(k));
    EXPECT_NEAR(std::fabs(torsions[k]), 57.5, 7.5);
    EXPECT_EQ(torsions[k] > 0, kChair[k] > 0);
  }
}

TEST(Getconf, BenzeneStaysPlanar) {
  RingBuilderState state;
  ChainMolecule molecule;
  ASSERT_TRUE(molecule.fromSmiles("c1ccccc1"));
  make_ring_records();
  symbolicConformers = {symbolic({{0, 0, 0, 0, 0, 0}}, 0)};
  MessageCapture quiet;
  ASSERT_EQ(getconf(currentCT, 0), 1);
  expect_sound_conformers();
  install(0);
  for (double t : ring_torsions(ringRecords[0])) EXPECT_LT(std::fabs(t), 2.0);
  // Every hydrogen lies in the ring plane.
  const RingRecord& ring = ringRecords[0];
  for (int k = 0; k < ring.size; ++k) {
    for (int s = 0; s < 6 && ChainMolecule::atom(ring.atoms[k]).nbr[s] != 0; ++s) {
      const int h = ChainMolecule::atom(ring.atoms[k]).nbr[s];
      if (ChainMolecule::atom(h).element != 1) continue;
      EXPECT_NEAR(angle_to_ring_normal(ring, ring.atoms[k], h), 90.0, 2.0);
    }
  }
}

TEST(Getconf, MethylcyclohexaneMethylFollowsTheChairItsSignsChoose) {
  RingBuilderState state;
  ChainMolecule molecule;
  ASSERT_TRUE(molecule.fromSmiles("CC1CCCCC1"));
  make_ring_records();
  const RingRecord& ring = ringRecords[0];
  int carrier = 0;
  for (int k = 0; k < ring.size && carrier == 0; ++k) {
    if (exocyclic_heavy_neighbour(ring.atoms[k]) != 0) carrier = ring.atoms[k];
  }
  ASSERT_NE(carrier, 0);
  const int methyl = exocyclic_heavy_neighbour(carrier);
  // The two chairs put the methyl on the face its stereo signs fix: one
  // equatorial, the other axial, each with the torsion signs it was given.
  int equatorial = 0;
  int axial = 0;
  for (const std::vector<int>& chair : {kChair, kMirrorChair}) {
    SCOPED_TRACE(chair[0]);
    ringConformers.clear();
    symbolicConformers = {symbolic({chair}, 0)};
    MessageCapture quiet;
    ASSERT_EQ(getconf(currentCT, 0), 1);
    expect_sound_conformers();
    install(0);
    const std::vector<double> torsions = ring_torsions(ring);
    for (std::size_t k = 0; k < torsions.size(); ++k) EXPECT_EQ(torsions[k] > 0, chair[k] > 0);
    const double to_normal = angle_to_ring_normal(ring, carrier, methyl);
    if (to_normal > 60.0) ++equatorial;
    if (to_normal < 20.0) ++axial;
  }
  EXPECT_EQ(equatorial, 1);
  EXPECT_EQ(axial, 1);
}

TEST(Getconf, FusedDecalinKeepsItsConfiguration) {
  // Records: ring 1 starts at a fusion atom, ring 2 shares the fusion bond.
  // The fusion admits one pairing of chairs for the trans isomer and two
  // (the ring-flip partners) for the cis isomer; each is docked on the
  // atoms the first ring placed and keeps both bridgehead configurations.
  struct Case {
    const char* name;
    const char* smiles;
    std::vector<std::pair<std::vector<int>, std::vector<int>>> chairs;
  };
  const Case cases[] = {
      {"trans", "C1CC[C@H]2CCCC[C@@H]2C1", {{kMirrorChair, kMirrorChair}}},
      {"cis", "C1CC[C@@H]2CCCC[C@@H]2C1", {{kMirrorChair, kChair}, {kChair, kMirrorChair}}},
  };
  for (const Case& test : cases) {
    for (const auto& [first, second] : test.chairs) {
      SCOPED_TRACE(std::string(test.name) + " " + std::to_string(first[0]) + " " +
                   std::to_string(second[0]));
      RingBuilderState state;
      ChainMolecule molecule;
      ASSERT_TRUE(molecule.fromSmiles(test.smiles));
      make_ring_records();
      ASSERT_EQ(ringRecords.size(), 2u);
      ASSERT_EQ(ringRecords[0].atoms[0], ringRecords[1].atoms[0]);
      symbolicConformers = {symbolic({first, second}, 0)};
      MessageCapture quiet;
      ASSERT_EQ(getconf(currentCT, 0), 1);
      expect_sound_conformers();
      install(0);
      for (std::size_t r = 0; r < 2; ++r) {
        const std::vector<double> torsions = ring_torsions(ringRecords[r]);
        const std::vector<int>& given = r == 0 ? first : second;
        for (std::size_t k = 0; k < torsions.size(); ++k) {
          EXPECT_NEAR(std::fabs(torsions[k]), 57.5, 7.5);
          EXPECT_EQ(torsions[k] > 0, given[k] > 0);
        }
      }
    }
  }
}

TEST(Getconf, FusionAgainstTheDescriptorsIsRepairedNotBuiltWrong) {
  // The cis pairing of chairs laid on trans-decalin puts a bridgehead on the
  // wrong side; the skeleton is rebuilt from the stereo signs and cleaned
  // with pseudo atoms, or the conformer is given up.
  RingBuilderState state;
  ChainMolecule molecule;
  ASSERT_TRUE(molecule.fromSmiles("C1CC[C@H]2CCCC[C@@H]2C1"));
  make_ring_records();
  symbolicConformers = {symbolic({kMirrorChair, kChair}, 0)};
  MessageCapture capture;
  const int built = getconf(currentCT, 0);
  EXPECT_TRUE(capture.contains("INFORMATION getconf(): Violated stereo descriptor at atom "));
  if (built == 1) {
    install(0);
    EXPECT_TRUE(allFinite());
    EXPECT_TRUE(wrongConfigurations().empty());
  } else {
    EXPECT_TRUE(capture.contains("ERROR getconf(): Can't build ring fragment\n"));
  }
}

/// Lays ring torsions (degrees) of the single ring record on the torsion
/// list as getconf does.
void lay_ring_torsions(const std::vector<int>& torsions) {
  const RingRecord& ring = ringRecords[0];
  const int n = ring.size;
  for (int k = 0; k < n; ++k) {
    store_torsion(ring.atoms[(k + n - 1) % n], ring.atoms[k], ring.atoms[(k + 1) % n],
                  ring.atoms[(k + 2) % n], torsions[static_cast<std::size_t>(k)] * kRadPerDeg);
  }
}

/// Ring torsions of the single record as the torsion list holds them, degrees.
std::vector<double> listed_ring_torsions() {
  const RingRecord& ring = ringRecords[0];
  const int n = ring.size;
  std::vector<double> result;
  for (int k = 0; k < n; ++k) {
    result.push_back(getta(ring.atoms[(k + n - 1) % n], ring.atoms[k], ring.atoms[(k + 1) % n],
                           ring.atoms[(k + 2) % n], 0) *
                     kDegPerRad);
  }
  return result;
}

struct OpenTemplate {
  const char* name;
  const char* smiles;
  std::vector<int> torsions;
  /// What torsions alone leave of the gap (Angstrom, degrees): small rings
  /// have too few torsions to meet standard angles that do not fit each
  /// other exactly; the force field closes the rest.
  double length_gap = 0.01;
  double angle_gap = 0.5;
};

/// Rows of the template library whose torsions do not close their ring with
/// standard bond lengths and angles (the generator's report lists them).
const OpenTemplate kOpenTemplates[] = {
    {"*folded", "C1CCC1", {50, -50, 50, -50}, 0.05, 5.0},
    {"envelope", "C1CCCC1", {0, 30, -60, 60, -30}, 0.05, 5.0},
    {"*chair", "C1CCCCC1", {-30, 30, -30, 60, -60, 60}},
    {"tw_chair", "C1CCCCCC1", {60, -60, 90, -40, -40, 90, -60}},
    {"[3,3,3]", "C1CCCCCCCC1", {-60, 120, -60, -60, 120, -60, -60, 120, -60}},
};

TEST(Rskelet, OpenTemplatesAreClosedByAdjustingTheirTorsions) {
  for (const OpenTemplate& test : kOpenTemplates) {
    SCOPED_TRACE(test.name);
    RingBuilderState state;
    ChainMolecule molecule;
    ASSERT_TRUE(molecule.fromSmiles(test.smiles));
    make_ring_records();
    lay_ring_torsions(test.torsions);
    MessageCapture quiet;
    ASSERT_EQ(rskelet(0), 1);
    // The skeleton alone is closed: every ring bond and angle on target.
    const RingRecord& ring = ringRecords[0];
    for (int k = 0; k < ring.size; ++k) {
      const int a = ring.atoms[k];
      const int b = ring.atoms[(k + 1) % ring.size];
      EXPECT_NEAR(distance(ChainMolecule::position(a), ChainMolecule::position(b)),
                  targetBondLength(a, b), test.length_gap);
    }
    EXPECT_LT(worst_ring_angle(), test.angle_gap);
    // The torsion list holds the adjusted torsions the ring was built with.
    const std::vector<double> built = ring_torsions(ring);
    const std::vector<double> listed = listed_ring_torsions();
    double moved = 0.0;
    for (std::size_t k = 0; k < built.size(); ++k) {
      EXPECT_NEAR(built[k], listed[k], 0.5);
      moved = std::max(moved, std::fabs(built[k] - test.torsions[k]));
    }
    EXPECT_GT(moved, 1.0);
  }
}

TEST(Rskelet, RingThatCannotCloseKeepsItsTemplateTorsions) {
  // Ring angles of 150 degrees admit no closed six-ring: the torsions stay
  // as the template gives them and the gap is left for the force field.
  RingBuilderState state;
  ChainMolecule molecule;
  ASSERT_TRUE(molecule.fromSmiles("C1CCCCC1"));
  make_ring_records();
  const RingRecord& ring = ringRecords[0];
  for (int k = 0; k < ring.size; ++k) {
    AngleEntry* entry = angleEntry(ring.atoms[(k + ring.size - 1) % ring.size], ring.atoms[k],
                                   ring.atoms[(k + 1) % ring.size]);
    ASSERT_NE(entry, nullptr);
    entry->angle = static_cast<float>(150.0 * kRadPerDeg);
  }
  lay_ring_torsions(kChair);
  MessageCapture quiet;
  ASSERT_EQ(rskelet(0), 1);
  EXPECT_TRUE(allFinite());
  const std::vector<double> listed = listed_ring_torsions();
  for (std::size_t k = 0; k < listed.size(); ++k) EXPECT_NEAR(listed[k], kChair[k], 0.01);
  const int first = ring.atoms[0];
  const int last = ring.atoms[ring.size - 1];
  EXPECT_GT(std::fabs(distance(ChainMolecule::position(first), ChainMolecule::position(last)) -
                      targetBondLength(first, last)),
            1.0);
}

TEST(Getconf, TemplatesThatDoNotCloseStillGiveClosedRings) {
  // The torsions are adjusted; a gap that stays is pulled shut by the force
  // field. Torsions far from any ring (a flat cyclohexane) close as well.
  std::vector<OpenTemplate> cases(std::begin(kOpenTemplates), std::end(kOpenTemplates));
  cases.push_back({"flat cyclohexane", "C1CCCCC1", {0, 0, 0, 0, 0, 0}});
  for (const OpenTemplate& test : cases) {
    SCOPED_TRACE(test.name);
    RingBuilderState state;
    ChainMolecule molecule;
    ASSERT_TRUE(molecule.fromSmiles(test.smiles));
    make_ring_records();
    symbolicConformers = {symbolic({test.torsions}, 0)};
    MessageCapture quiet;
    ASSERT_EQ(getconf(currentCT, 0), 1);
    install(0);
    EXPECT_TRUE(allFinite());
    EXPECT_LT(worstBondLength(), 0.03);
    EXPECT_LT(worst_ring_angle(), 4.0);
  }
}

TEST(Pconf3d, NearConformerWithOneDistantAtomIsKeptTrueDuplicateDropped) {
  RingBuilderState state;
  ChainMolecule molecule;
  ASSERT_TRUE(molecule.fromSmiles("C1CCCCC1"));
  const int n = ChainMolecule::atomCount();
  std::vector<double> base(3 * static_cast<std::size_t>(n));
  for (int a = 0; a < n; ++a) {
    base[3 * a] = 1.7 * std::cos(0.9 * a);
    base[3 * a + 1] = 1.9 * std::sin(1.3 * a);
    base[3 * a + 2] = 0.4 * a - 3.0;
  }
  auto set_coords = [&](const std::vector<double>& xyz) {
    std::free(coords3D);
    coords3D = static_cast<double*>(Calloc(xyz.size(), sizeof(double)));
    std::copy(xyz.begin(), xyz.end(), coords3D);
  };
  set_coords(base);
  ASSERT_EQ(pconf3d(5.0), 1);
  EXPECT_EQ(coords3D, nullptr);

  // Every atom moved by 0.24 Angstrom up or down, atom 1 by 0.6 more.
  std::vector<double> near = base;
  for (int a = 0; a < n; ++a) near[3 * a + 2] += (a % 2 == 0 ? 0.24 : -0.24);
  near[0] += 0.6;
  double max_pair = 0.0;
  const double rms = superposeRms(base.data(), near.data(), nullptr, n, &max_pair);
  ASSERT_LT(rms, ringRms);
  ASSERT_GT(rms, 0.2);
  ASSERT_GT(max_pair, 0.5);
  set_coords(near);
  ASSERT_EQ(pconf3d(5.0), 1);
  ASSERT_EQ(ringConformers.size(), 2u);

  // The first conformer turned and moved: the same conformation.
  std::vector<double> turned = base;
  for (int a = 0; a < n; ++a) {
    const Vec3 p = rotate_about_axis(atomPosition(base.data(), a + 1), {0, 0, 0}, {1, 2, 3}, 0.7);
    setAtomPosition(turned.data(), a + 1, p + Vec3{3.0, -1.0, 2.0});
  }
  set_coords(turned);
  ringTrace = 1;
  MessageCapture capture;
  EXPECT_EQ(pconf3d(1.0), 0);
  EXPECT_TRUE(
      capture.contains("INFORMATION pconf3d(): Duplicate conformation dropped (RMS 0.000).\n"))
      << capture.text();
  EXPECT_EQ(ringConformers.size(), 2u);
}

TEST(Pconf3d, InsertsBeforeTheFirstGreaterEnergy) {
  RingBuilderState state;
  ChainMolecule molecule;
  ASSERT_TRUE(molecule.fromSmiles("CCO", false));
  const double energies[] = {5.0, 1.0, 5.0, 3.0};
  for (int k = 0; k < 4; ++k) {
    coords3D = static_cast<double*>(Calloc(9, sizeof(double)));
    // Conformers far apart in shape: stretched by different factors.
    coords3D[3] = 1.0 + k;
    coords3D[7] = 2.0 * (k + 1);
    ASSERT_EQ(pconf3d(energies[k]), 1);
  }
  ASSERT_EQ(ringConformers.size(), 4u);
  EXPECT_EQ(ringConformers[0].energy, 1.0);
  EXPECT_EQ(ringConformers[1].energy, 3.0);
  // Equal energies keep their arrival order.
  EXPECT_EQ(ringConformers[2].coords[3], 1.0);
  EXPECT_EQ(ringConformers[3].coords[3], 3.0);
}

TEST(Getconf, EnergyWindowStopsTheBuild) {
  struct Case {
    int second_energy;
    std::size_t built;
  };
  for (const Case test : {Case{31, 1}, Case{30, 2}}) {
    SCOPED_TRACE(test.second_energy);
    RingBuilderState state;
    ChainMolecule molecule;
    ASSERT_TRUE(molecule.fromSmiles("CC1CCCCC1"));
    make_ring_records();
    symbolicConformers = {symbolic({kChair}, 10),
                          symbolic({kMirrorChair}, 10 + test.second_energy)};
    maxConfs = 5;
    MessageCapture quiet;
    EXPECT_EQ(getconf(currentCT, 1), static_cast<int>(test.built));
    EXPECT_EQ(ringConformers.size(), test.built);
  }
}

TEST(Getconf, TimeLimitKeepsWhatWasBuilt) {
  RingBuilderState state;
  ChainMolecule molecule;
  ASSERT_TRUE(molecule.fromSmiles("CC1CCCCC1"));
  make_ring_records();
  symbolicConformers = {symbolic({kChair}, 10), symbolic({kMirrorChair}, 12)};
  maxConfs = 5;
  ringTrace = 1;
  ringTimeoutOn = 1;
  ringTimeout = -1;  // already exceeded when the first conformer is done
  MessageCapture capture;
  EXPECT_EQ(getconf(currentCT, 1), 1);
  EXPECT_TRUE(capture.contains("WARNING getconf(): Time out\n"));
  EXPECT_EQ(ringConformers.size(), 1u);
}

TEST(Getconf, SingleConformationUseStopsAfterTheFirst) {
  RingBuilderState state;
  ChainMolecule molecule;
  ASSERT_TRUE(molecule.fromSmiles("CC1CCCCC1"));
  make_ring_records();
  symbolicConformers = {symbolic({kChair}, 10), symbolic({kMirrorChair}, 12)};
  maxConfs = 5;
  ringTrace = 1;
  MessageCapture capture;
  EXPECT_EQ(getconf(currentCT, 0), 1);
  EXPECT_TRUE(
      capture.contains("INFORMATION getconf(): Ring fragment built from conformer no. 1\n"));
}

TEST(Getconf, StarredTemplatesAreSkippedUnlessAllowed) {
  RingBuilderState state;
  ChainMolecule molecule;
  ASSERT_TRUE(molecule.fromSmiles("C1CCCCC1"));
  make_ring_records();
  symbolicConformers = {symbolic({kChair}, 0)};
  symbolicConformers[0].usesStarred = 1;
  ringTrace = 1;
  MessageCapture capture;
  EXPECT_EQ(getconf(currentCT, 0), 0);
  EXPECT_TRUE(capture.contains("   This conformer has illegal starred templates!\n"));
  EXPECT_TRUE(capture.contains("ERROR getconf(): Can't build ring fragment\n"));
  EXPECT_TRUE(ringConformers.empty());
}

TEST(Getconf, FlappedNitrogenAddsTheSubstituentValue) {
  RingBuilderState state;
  ChainMolecule molecule;
  ASSERT_TRUE(molecule.fromSmiles("CN1CCCCC1"));
  make_ring_records();
  const RingRecord& ring = ringRecords[0];
  int nitrogen = 0;
  for (int k = 0; k < ring.size; ++k) {
    if (ChainMolecule::atom(ring.atoms[k]).element == 7) nitrogen = ring.atoms[k];
  }
  ASSERT_NE(nitrogen, 0);
  const int methyl = exocyclic_heavy_neighbour(nitrogen);
  substituentValues.assign(static_cast<std::size_t>(ChainMolecule::atomCount() + 1), 0);
  substituentValues[static_cast<std::size_t>(ChainMolecule::atom(methyl).number)] = 18;
  flapNitrogens = 1;
  maxConfs = 5;
  ringTrace = 1;
  for (const std::vector<int>& chair : {kChair, kMirrorChair}) {
    SCOPED_TRACE(chair[0]);
    ringConformers.clear();
    symbolicConformers = {symbolic({chair}, 10)};
    MessageCapture capture;
    ASSERT_EQ(getconf(currentCT, 1), 2);
    EXPECT_TRUE(capture.contains("INFORMATION FlapAllNitrogens(): 1 inversion centers\n"));
    EXPECT_TRUE(capture.contains("   Flapped N accepted with energy 28\n")) << capture.text();
    ASSERT_EQ(ringConformers.size(), 2u);
    EXPECT_EQ(ringConformers[0].energy, 10.0);
    EXPECT_EQ(ringConformers[1].energy, 28.0);
    expect_sound_conformers();
    // The built conformer has the methyl equatorial, the flapped one axial.
    install(0);
    EXPECT_GT(angle_to_ring_normal(ring, nitrogen, methyl), 50.0);
    install(1);
    EXPECT_LT(angle_to_ring_normal(ring, nitrogen, methyl), 25.0);
  }
}

TEST(FlapAllNitrogens, CountsThroughEveryNonEmptySubset) {
  RingBuilderState state;
  ChainMolecule molecule;
  ASSERT_TRUE(molecule.fromSmiles("CN1CN(C)CN(C)C1"));
  make_ring_records();
  substituentValues.assign(static_cast<std::size_t>(ChainMolecule::atomCount() + 1), 0);
  std::vector<int> values;
  int value = 1;
  for (int k = 0; k < ringRecords[0].size; ++k) {
    const int n = ringRecords[0].atoms[k];
    if (ChainMolecule::atom(n).element != 7) continue;
    substituentValues[static_cast<std::size_t>(exocyclic_heavy_neighbour(n))] = value;
    values.push_back(value);
    value *= 10;
  }
  ASSERT_EQ(values.size(), 3u);
  std::vector<int> increments;
  int increment = 0;
  for (int first = 1; FlapAllNitrogens(first, &increment) != 0; first = 0) {
    increments.push_back(increment);
  }
  EXPECT_EQ(increments, (std::vector<int>{1, 10, 11, 100, 101, 110, 111}));
}

// ---------------------------------------------------------------------------
// Ring systems from the symbolic search: records, templates and conformers
// as the template path makes them, then built here.

/// Runs the record preparation and the symbolic search on currentCT; the
/// number of symbolic conformers (0 when the records fail).
int search_ring_system() {
  MessageCapture quiet;
  if (nRingTemplates == 0) (void)loadRingTemplates();
  releaseRingSearch();
  substituentValues.clear();
  if (prepare_ring_records() == 0) return 0;
  return symbolic_search();
}

TEST(RingSystem, SearchedConformersBuildSoundly) {
  struct Case {
    const char* name;
    const char* smiles;
    double angle_limit;  ///< degrees; strained cages cannot meet standard angles
  };
  const Case cases[] = {
      {"methylcyclohexane", "CC1CCCCC1", 2.0},
      {"trans-decalin", "C1CC[C@H]2CCCC[C@@H]2C1", 3.0},
      {"cis-decalin", "C1CC[C@@H]2CCCC[C@@H]2C1", 3.0},
      {"spiro[4.5]decane", "C1CCC2(CC1)CCCC2", 2.0},
      {"norbornane", "C1CC2CCC1C2", 14.0},
      {"adamantane", "C1C2CC3CC1CC(C2)C3", 2.0},
      {"bicyclo[2.2.2]octane", "C1CC2CCC1CC2", 2.0},
      {"cubane", "C12C3C4C1C5C2C3C45", 2.0},
      {"indane", "c1ccc2c(c1)CCC2", 6.0},
      {"naphthalene", "c1ccc2ccccc2c1", 2.0},
      {"cyclohexene", "C1=CCCCC1", 5.0},
      {"cyclopropane", "C1CC1", 1.0},
      {"cyclononane", "C1CCCCCCCC1", 7.0},
      {"1,4-dioxane", "O1CCOCC1", 2.0},
      {"hexahydrocarbazole", "c1ccc2c(c1)C1CCCCC1N2", 11.0},
  };
  for (const Case& test : cases) {
    for (const bool explicit_h : {false, true}) {
      SCOPED_TRACE(std::string(test.name) + (explicit_h ? " explicit H" : ""));
      RingBuilderState state;
      ChainMolecule molecule;
      ASSERT_TRUE(molecule.fromSmiles(test.smiles, explicit_h));
      ASSERT_GT(search_ring_system(), 0);
      maxConfs = 3;
      MessageCapture quiet;
      ASSERT_GE(getconf(currentCT, 1), 1);
      for (std::size_t k = 0; k < ringConformers.size(); ++k) {
        SCOPED_TRACE("conformer " + std::to_string(k));
        install(k);
        EXPECT_TRUE(allFinite());
        EXPECT_LT(worstBondLength(), 0.06);
        EXPECT_LT(worst_ring_angle(), test.angle_limit);
        EXPECT_TRUE(wrongConfigurations().empty());
        if (k > 0) {
          EXPECT_GE(ringConformers[k].energy, ringConformers[k - 1].energy);
        }
      }
      releaseRingSearch();
    }
  }
}

TEST(RingSystem, MethylcyclohexaneIsBuiltFirstWithTheMethylEquatorial) {
  RingBuilderState state;
  ChainMolecule molecule;
  ASSERT_TRUE(molecule.fromSmiles("CC1CCCCC1", false));
  ASSERT_GT(search_ring_system(), 0);
  MessageCapture quiet;
  ASSERT_EQ(getconf(currentCT, 0), 1);
  install(0);
  const RingRecord& ring = ringRecords[0];
  int carrier = 0;
  for (int k = 0; k < ring.size && carrier == 0; ++k) {
    if (exocyclic_heavy_neighbour(ring.atoms[k]) != 0) carrier = ring.atoms[k];
  }
  ASSERT_NE(carrier, 0);
  EXPECT_GT(angle_to_ring_normal(ring, carrier, exocyclic_heavy_neighbour(carrier)), 60.0);
  releaseRingSearch();
}

}  // namespace
}  // namespace dravin_test
