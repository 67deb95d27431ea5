// rgeo: the work lists of the pseudo force field for currentCT and the
// minimisation cycle over coords3D (block-diagonal Newton-Raphson first,
// then Fletcher-Reeves cycles with random kicks after failed line searches).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/ct/rings.h"
#include "dravin/data/stdvalues.h"
#include "dravin/misc/misc.h"
#include "dravin/misc/random.h"
#include "dravin/misc/vec3.h"
#include "dravin/optimize/forcefield.h"
#include "dravin/optimize/minimize.h"
#include "dravin/optimize/state.h"
#include "dravin/prep/intcoords.h"
#include "dravin/prep/prepstate.h"
#include "dravin/prep/torsions.h"

namespace Dravin::Implementation {

namespace {

// Force constants.
constexpr double kBondK = 25.17;
// Chosen when the target length d0 exceeds kLongBond, not the current distance, so such bonds pull
// a tenth as hard as kBondK.
constexpr double kLongBondK = 2.517;  // bonds longer than kLongBond
constexpr double kLongBond = 2.8;
constexpr double kAngleK = 2.79;
constexpr double kHighCoordinationAngleK = 0.558;  // centres of geometry type 5 and above
// Replaces the angle constant on a 1-3 term whenever either end atom is a dummy (element below 1),
// whatever the centre's geometry type.
constexpr double kDummyAngleK = 10.0;
constexpr double kCentreK = 5.0;  // trigonal centre planarity
// Ring torsion bonds whose first ring holding both atoms has fewer than 7 atoms get this constant;
// larger rings and every kind-2 torsionList entry get kTorsionK.
constexpr double kSmallRingTorsionK = 0.4;
constexpr double kTorsionK = 40.0;  // rings of 7 to 9 atoms, cumulenes
/// Atoms closer than this are pulled apart by a random kick before minimising.
constexpr double kCoincident = 0.7;
/// Largest ring whose torsions are held (cumulene torsions count as ring torsions).
constexpr int kLargestTorsionRing = 9;

bool isReal(int n) {
  return atomOf(currentCT, n).element < kFirstPseudoElement;
}
bool isDummy(int n) {
  return atomOf(currentCT, n).element < 1;
}

// Scans the zero-terminated neighbour slots, so the first empty slot ends the count; neighbours of
// pseudo elements are not counted.
int realNeighbourCount(int n) {
  const CTAtom& atom = atomOf(currentCT, n);
  int count = 0;
  for (int s = 0; s < kMaxNeighbours && atom.nbr[s] != 0; ++s) count += isReal(atom.nbr[s]);
  return count;
}

bool bonded(int a, int b) {
  return neighbourPlace(currentCT, a, b) >= 0;
}

Vec3 position(int n) {
  return atomPosition(coords3D, n);
}

bool ringHolds(int r, int a) {
  const int* m = ringMembers(r);
  for (int k = 0; k < ringSize(r); ++k) {
    if (m[k] == a) return true;
  }
  return false;
}

// First ring holding all given atoms (0 for an unused slot); 0 when none.
int firstRingHolding(std::initializer_list<int> atoms) {
  // Rings are numbered 1 to nRings. A 0 entry never fails the test, and the atoms need not be ring
  // neighbours, so {i, j} can return a ring in which i and j are not next to each other.
  for (int r = 1; r <= nRings; ++r) {
    bool all = true;
    for (int a : atoms) all = all && (a == 0 || ringHolds(r, a));
    if (all) return r;
  }
  return 0;
}

// True when some ring of fewer than `limit` atoms holds all given atoms.
bool commonRingBelow(std::initializer_list<int> atoms, int limit) {
  // Unlike firstRingHolding, a 0 entry is looked up as an atom. The size test is strict, so with
  // kLargestTorsionRing (9) only rings of up to 8 atoms qualify.
  for (int r = 1; r <= nRings; ++r) {
    if (ringSize(r) >= limit) continue;
    bool all = true;
    for (int a : atoms) all = all && ringHolds(r, a);
    if (all) return true;
  }
  return false;
}

// Number of rings in which i and j are ring neighbours (closure pair too).
int ringsWithNeighbours(int i, int j) {
  int count = 0;
  // The wrap-around pair (last, first) is checked too, and the break counts a ring at most once,
  // so a bond fused between two rings gives 2.
  for (int r = 1; r <= nRings; ++r) {
    const int* m = ringMembers(r);
    const int size = ringSize(r);
    for (int k = 0; k < size; ++k) {
      const int a = m[k];
      const int b = m[(k + 1) % size];
      if ((a == i && b == j) || (a == j && b == i)) {
        ++count;
        break;
      }
    }
  }
  return count;
}

// Condition (b) of a ring torsion bond of class 10: some ring substituents
// a of i and b of j in a common ring of fewer than 9 atoms twist the bond
// (working torsion strictly between 9 and 171 degrees), and the ring
// builders marked the bond's torsion.
bool twistedRingBond(int i, int j) {
  // An absent torsion entry or a zero spare field rules the bond out before any geometry is read.
  const TorsionEntry* entry = torsionEntryOf(i, j);
  if (entry == nullptr || entry->spare == 0) return false;
  const CTAtom& ai = atomOf(currentCT, i);
  const CTAtom& aj = atomOf(currentCT, j);
  for (int s = 0; s < kMaxNeighbours && ai.nbr[s] != 0; ++s) {
    const int a = ai.nbr[s];
    if (a == j || (ai.bondFlags[s] & kBondRing) == 0) continue;
    for (int t = 0; t < kMaxNeighbours && aj.nbr[t] != 0; ++t) {
      const int b = aj.nbr[t];
      if (b == i || (aj.bondFlags[t] & kBondRing) == 0) continue;
      if (!commonRingBelow({a, i, j, b}, kLargestTorsionRing)) continue;
      // The torsion is rounded to whole degrees and its sign is dropped before the test: 9.4
      // rounds to 9 and fails, 9.6 rounds to 10 and passes, and -30 and 30 both pass.
      const long degrees = std::lround(std::fabs(getta(a, i, j, b, 0)) * kDegPerRad);
      if (degrees > 9 && degrees < 171) return true;
    }
  }
  return false;
}

int classOfBond(int i, int j, int order) {
  // A missing bond index or bondClass table leaves hclass 0, which lets the bond through the ring
  // torsion test below.
  const int index = bondIndexOf(i, j);
  const int hclass = index >= 0 && bondClass != nullptr ? bondClass[index] : 0;
  // Both atoms need more than one real neighbour, so a terminal atom keeps the bond plain.
  const bool branched = realNeighbourCount(i) > 1 && realNeighbourCount(j) > 1;
  int result = kChainBondPlain;
  if (geometryType[i] == kGeomTrigonal && geometryType[j] == kGeomTrigonal && branched &&
      (order > 1 || hclass != 0)) {
    result = kChainBondPlanar;
  }
  // Tested after the planar class, so a bond that qualifies for both ends up as a ring torsion
  // bond. A CT order above 1 never qualifies, and ringTorsionSwitch 1 blocks this class entirely.
  if (branched && order == 1 && ringTorsionSwitch != 1 &&
      (hclass == 0 || (hclass == kBondClassSingle && twistedRingBond(i, j)))) {
    const int r = firstRingHolding({i, j});
    // Example: a single bond shared by a six- and a five-membered ring has ringsWithNeighbours 2
    // and is not a ring torsion bond; the same bond in only one six-membered ring can be.
    if (r != 0 && ringSize(r) >= 4 && ringSize(r) <= kLargestTorsionRing &&
        ringsWithNeighbours(i, j) <= 1) {
      result = kChainBondRingTorsion;
    }
  }
  return result;
}

// Bond length a-b from the table when both atoms are real elements and
// bonded, else the current distance.
double lengthOrCurrent(int a, int b) {
  // With the current distance as target, the term for a dummy or unbonded pair starts at zero
  // energy and holds that pair where it is.
  if (!isDummy(a) && !isDummy(b) && bonded(a, b)) return targetBondLength(a, b);
  return distance(position(a), position(b));
}

// Angle a-m-b from the table when all three atoms are real elements and both
// arms are bonds, else the current angle.
double angleOrCurrent(int a, int m, int b) {
  if (!isDummy(a) && !isDummy(m) && !isDummy(b) && bonded(a, m) && bonded(m, b)) {
    return targetAngle(a, m, b);
  }
  return angleAt(position(m), position(a), position(b));
}

void addDistanceTerms() {
  // Needs topoMatrix. Each pair i < j is visited once, and pairs three or more bonds apart get no
  // term here.
  const int n = currentCT->nAtoms;
  for (int i = 1; i <= n; ++i) {
    for (int j = i + 1; j <= n; ++j) {
      const int steps = topoDistance(i, j);
      if (steps == 1) {
        const double d0 = lengthOrCurrent(i, j);
        // The target is stored squared, because the term compares squared distances.
        distanceTerms.push_back({i, j, d0 * d0, 0.0, d0 > kLongBond ? kLongBondK : kBondK});
      } else if (steps == 2) {
        // The first common neighbour, i's slots scanned against j's.
        const CTAtom& ai = atomOf(currentCT, i);
        int m = 0;
        for (int s = 0; s < kMaxNeighbours && ai.nbr[s] != 0 && m == 0; ++s) {
          if (bonded(ai.nbr[s], j)) m = ai.nbr[s];
        }
        // A pair with no common neighbour among i's slots gets no term.
        if (m == 0) continue;
        const double a = lengthOrCurrent(i, m);
        const double b = lengthOrCurrent(j, m);
        const double theta = angleOrCurrent(i, m, j);
        // Law of cosines for the 1-3 distance. With a = b = 1.54 and theta = 109.47 degrees (cos
        // -0.3338), d0sq = 4.743 + 1.583 = 6.327, about 2.515 Angstrom.
        const double d0sq = a * a + b * b - 2.0 * a * b * std::cos(theta);
        double k = geometryType[m] < kGeomTrigonalBipyramid ? kAngleK : kHighCoordinationAngleK;
        if (isDummy(i) || isDummy(j)) k = kDummyAngleK;
        distanceTerms.push_back({i, j, d0sq, 0.0, k});
      }
    }
  }
  for (const DistanceConstraint& c : fixedDistances) {
    // A constraint with an atom outside 1..n or with i equal to j is skipped. Valid ones add to
    // any bond or 1-3 term on the same pair rather than replacing it.
    if (c.i < 1 || c.j < 1 || c.i > n || c.j > n || c.i == c.j) continue;
    distanceTerms.push_back({c.i, c.j, c.distance * c.distance, 0.0, c.k});
  }
}

PlanarTerm planarTerm(int p0, int p1, int p2, int p3, double k) {
  PlanarTerm t{};
  t.p[0] = p0;
  t.p[1] = p1;
  t.p[2] = p2;
  t.p[3] = p3;
  t.k = k;
  return t;
}

// First neighbour of `atom` other than `other`; 0 when none.
int firstNeighbourBut(int atom, int other) {
  const CTAtom& a = atomOf(currentCT, atom);
  for (int s = 0; s < kMaxNeighbours && a.nbr[s] != 0; ++s) {
    if (a.nbr[s] != other) return a.nbr[s];
  }
  return 0;
}

void addPlanarTerms() {
  const int n = currentCT->nAtoms;
  for (int c = 1; c <= n; ++c) {
    // Only trigonal centres with at least three real neighbours qualify. The term then takes the
    // first three neighbour slots, whether those atoms are real or not.
    if (geometryType[c] != kGeomTrigonal || realNeighbourCount(c) <= 2) continue;
    const CTAtom& a = atomOf(currentCT, c);
    planarTerms.push_back(planarTerm(c, a.nbr[0], a.nbr[1], a.nbr[2], kCentreK));
  }
  for (std::size_t e = 0; e < chainBonds.size(); ++e) {
    if (chainBondClass[e] != kChainBondPlanar) continue;
    const ChainBond& bond = chainBonds[e];
    // The substituents are the first other neighbour of each bond atom; a bond atom with no other
    // neighbour gets no planar term.
    const int a = firstNeighbourBut(bond.i, bond.j);
    const int b = firstNeighbourBut(bond.j, bond.i);
    if (a == 0 || b == 0) continue;
    const int index = bondIndexOf(bond.i, bond.j);
    const double p = index >= 0 && hmoBondOrder != nullptr ? hmoBondOrder[index] : 0.0;
    const int hclass = index >= 0 && bondClass != nullptr ? bondClass[index] : 0;
    double k = 0.0;
    // Example: with a set class and an HMO order of 0.6 the constant is 2.53, and an order of 0.1
    // or less adds no term. An unset class with CT order 2 takes 4.54 whatever p is.
    if ((hclass == kBondClassUnset && bond.order == 2) || p > 0.8) {
      k = 4.54;
    } else if (p > 0.575) {
      k = 2.53;
    } else if (p > 0.1) {
      k = 0.67;
    } else {
      continue;
    }
    // The point order i, j, a, b makes V the volume of (j - i), (a - i), (b - i), which is zero
    // when the four atoms are coplanar.
    planarTerms.push_back(planarTerm(bond.i, bond.j, a, b, k));
  }
}

TorsionTerm torsionTerm(int a, int i, int j, int b, double k) {
  TorsionTerm t{};
  // The planar part sets the points and k. t0 is the volume that the target torsion from getta
  // would give with table lengths and angles.
  static_cast<PlanarTerm&>(t) = planarTerm(i, j, a, b, k);
  t.t0 = targetTripleProduct(a, i, j, b, getta(a, i, j, b, 0));
  return t;
}

void addTorsionTerms() {
  for (std::size_t e = 0; e < chainBonds.size(); ++e) {
    if (chainBondClass[e] != kChainBondRingTorsion) continue;
    const int i = chainBonds[e].i;
    const int j = chainBonds[e].j;
    const CTAtom& ai = atomOf(currentCT, i);
    const CTAtom& aj = atomOf(currentCT, j);
    int a = 0;
    // a is the first neighbour of i, other than j, that shares a ring with i and j. b must then
    // differ from a and lie in one ring with a, i and j.
    for (int s = 0; s < kMaxNeighbours && ai.nbr[s] != 0 && a == 0; ++s) {
      if (ai.nbr[s] != j && firstRingHolding({ai.nbr[s], i, j}) != 0) a = ai.nbr[s];
    }
    if (a == 0) continue;
    int b = 0;
    for (int s = 0; s < kMaxNeighbours && aj.nbr[s] != 0 && b == 0; ++s) {
      const int c = aj.nbr[s];
      if (c != i && c != a && firstRingHolding({a, i, j, c}) != 0) b = c;
    }
    if (b == 0) continue;
    const int r = firstRingHolding({i, j});
    const double k = r != 0 && ringSize(r) < 7 ? kSmallRingTorsionK : kTorsionK;
    torsionTerms.push_back(torsionTerm(a, i, j, b, k));
  }
  const int n = currentCT->nAtoms;
  auto inside = [n](int atom) { return atom >= 1 && atom <= n; };
  // A null torsionList adds nothing, and any entry with an atom outside 1..n is dropped.
  for (int e = 0; e < nTorsions && torsionList != nullptr; ++e) {
    const TorsionEntry& t = torsionList[e];
    if (t.kind != 2 || !inside(t.a) || !inside(t.i) || !inside(t.j) || !inside(t.b)) continue;
    torsionTerms.push_back(torsionTerm(t.a, t.i, t.j, t.b, kTorsionK));
  }
}

// The generator is seeded at the start of rgeo, so the same molecule gets the same kicks in every
// run.
void kickCoordinates() {
  for (int k = 0; k < 3 * currentCT->nAtoms; ++k) coords3D[k] += (randomUniform() - 0.5) * 0.1;
}

void printTermTable() {
  const int n = currentCT->nAtoms;
  std::vector<double> gradient(static_cast<std::size_t>(3 * n));
  // Each kind's gradient norm is computed alone on a zeroed buffer.
  auto gnorm = [&](TermKind kind) {
    std::fill(gradient.begin(), gradient.end(), 0.0);
    ffKindGradient(kind, coords3D, gradient.data());
    double s = 0.0;
    for (double v : gradient) s += v * v;
    return std::sqrt(s);
  };
  // Called first so that energyTotal and the partial energies printed below belong to the current
  // coordinates.
  ffEnergy(coords3D);
  std::vector<double> total(static_cast<std::size_t>(3 * n));
  ffGradient(coords3D, total.data());
  double total_norm = 0.0;
  for (double v : total) total_norm += v * v;
  const int count = static_cast<int>(distanceTerms.size() + planarTerms.size() +
                                     torsionTerms.size() + vdwPairs.size());
  message("INFORMATION rgeo(): Pseudo Force Field Energies\n");
  message("                           (energy, gnorm, count)\n");
  message(" %9.4f %9.4f %4d   TOTAL ENERGY\n", energyTotal, std::sqrt(total_norm), count);
  message(" %9.4f %9.4f %4d   COMPRESS + BENDING\n", energyDistance, gnorm(TermKind::kDistance),
          static_cast<int>(distanceTerms.size()));
  message(" %9.4f %9.4f %4d   PLANAR\n", energyPlanar, gnorm(TermKind::kPlanar),
          static_cast<int>(planarTerms.size()));
  message(" %9.4f %9.4f %4d   TORSION 4-%d RINGS/CUMULENES\n", energyTorsion,
          gnorm(TermKind::kTorsion), static_cast<int>(torsionTerms.size()), kLargestTorsionRing);
  message(" %9.4f %9.4f %4d   VANDERWAALS\n", energyVdw, gnorm(TermKind::kVdw),
          static_cast<int>(vdwPairs.size()));
}

}  // namespace

void buildTopoMatrix(int limit) {
  const int n = currentCT->nAtoms;
  const std::size_t size = static_cast<std::size_t>(n);
  // Unreached entries keep limit + 1 (4 with limit 3), the value buildVdwPairs looks for.
  topoMatrix.assign(size * size, limit + 1);
  std::vector<int> frontier, next;
  for (int start = 1; start <= n; ++start) {
    int* row = topoMatrix.data() + (start - 1) * size;
    row[start - 1] = 0;
    frontier.assign(1, start);
    for (int depth = 1; depth <= limit && !frontier.empty(); ++depth) {
      next.clear();
      for (int a : frontier) {
        const CTAtom& atom = atomOf(currentCT, a);
        for (int s = 0; s < kMaxNeighbours && atom.nbr[s] != 0; ++s) {
          const int b = atom.nbr[s];
          // In breadth-first order a smaller depth is always written first, so the <= test skips
          // atoms already labelled. Neighbour numbers outside 1..n are ignored.
          if (b < 1 || b > n || row[b - 1] <= depth) continue;
          row[b - 1] = depth;
          next.push_back(b);
        }
      }
      frontier.swap(next);
    }
  }
}

int topoDistance(int a, int b) {
  // Takes 1-based atoms and is valid only after buildTopoMatrix for the current CT. A pair taken
  // into vdwPairs reads -4.
  return topoMatrix[static_cast<std::size_t>((a - 1) * currentCT->nAtoms + (b - 1))];
}

double targetTripleProduct(int a, int i, int j, int b, double tau) {
  const double l_ij = lengthOrCurrent(i, j);
  const double l_ai = lengthOrCurrent(a, i);
  const double l_jb = lengthOrCurrent(j, b);
  const double alpha = angleOrCurrent(a, i, j);
  const double beta = angleOrCurrent(i, j, b);
  // i at the origin, j on the x axis, a in the xy plane; b at torsion tau.
  const Vec3 pj{l_ij, 0.0, 0.0};
  const Vec3 pa{l_ai * std::cos(alpha), l_ai * std::sin(alpha), 0.0};
  const Vec3 pb = pj + l_jb * Vec3{-std::cos(beta), std::sin(beta) * std::cos(tau),
                                   std::sin(beta) * std::sin(tau)};
  // This det equals the planar volume with p0 = i, p1 = j, p2 = a, p3 = b, and works out to l_ij
  // l_ai l_jb sin(alpha) sin(beta) sin(tau). Example: tau of 0 or 180 degrees gives 0, so cis and
  // trans targets ask for coplanarity, while 90 degrees gives the largest value.
  return det(pj, pa, pb);
}

void buildForceFieldTerms() {
  // chainBonds and chainBondClass grow in step, one entry per bond with i < j. The classes must
  // exist before addPlanarTerms and addTorsionTerms read them, and addDistanceTerms needs
  // topoMatrix built first.
  const int n = currentCT->nAtoms;
  for (int i = 1; i <= n; ++i) {
    const CTAtom& atom = atomOf(currentCT, i);
    for (int s = 0; s < kMaxNeighbours && atom.nbr[s] != 0; ++s) {
      const int j = atom.nbr[s];
      if (j <= i) continue;
      chainBonds.push_back({i, j, atom.bondOrder[s]});
      chainBondClass.push_back(classOfBond(i, j, atom.bondOrder[s]));
    }
  }
  addDistanceTerms();
  addPlanarTerms();
  addTorsionTerms();
}

void buildVdwPairs() {
  vdwPairs.clear();
  const int n = currentCT->nAtoms;
  // Added to the contact radius by attached hydrogen count, clamped to 0..3: an atom with two
  // hydrogens gains 1.1.
  static constexpr double kHydrogenIncrement[4] = {0.0, 0.7, 1.1, 1.3};
  auto radius = [](const CTAtom& atom) {
    return contactRadius(atom.element) + kHydrogenIncrement[std::clamp(atom.nHydrogens, 0, 3)];
  };
  auto weight = [](const CTAtom& atom) {
    if (atom.element == 1) return 0.05;
    return atom.nHydrogens > 0 ? 0.02 : 0.1;
  };
  const std::size_t size = static_cast<std::size_t>(n);
  for (int i = 1; i <= n; ++i) {
    const CTAtom& ai = atomOf(currentCT, i);
    if (ai.number == 0) continue;
    for (int j = i + 1; j <= n; ++j) {
      const CTAtom& aj = atomOf(currentCT, j);
      if (aj.number == 0) continue;
      int& entry = topoMatrix[(i - 1) * size + (j - 1)];
      // Candidates are only pairs more than three bonds apart or unconnected (4), or pairs already
      // taken (-4).
      if (entry != 4 && entry != -4) continue;
      const double r = radius(ai) + radius(aj);
      const double d = distance(position(i), position(j));
      // A new pair enters only while it is closer than the summed radii. Marking both halves -4
      // keeps it in every later rebuild, even after it moves apart.
      if (entry == 4) {
        if (d >= r) continue;
        entry = -4;
        topoMatrix[(j - 1) * size + (i - 1)] = -4;
      }
      // Only j is nudged, and dsq below still uses the distance from before the nudge.
      if (d < kCoincident) {
        for (int k = 0; k < 3; ++k) coords3D[3 * (j - 1) + k] += (randomUniform() - 0.5) * 0.1;
      }
      const double r2 = r * r;
      const double r6 = r2 * r2 * r2;
      // c = wi wj r^12. Two heavy atoms without hydrogens give 0.01 r^12, so C/dsq^6 equals 0.01
      // at the contact distance.
      vdwPairs.push_back({i, j, d * d, weight(ai) * weight(aj) * r6 * r6});
    }
  }
}

void freeForceFieldLists() {
  chainBonds.clear();
  chainBondClass.clear();
  distanceTerms.clear();
  planarTerms.clear();
  torsionTerms.clear();
  vdwPairs.clear();
  topoMatrix.clear();
  energyDistance = energyPlanar = energyTorsion = energyVdw = energyTotal = 0.0;
}

void rgeo(int withVdw) {
  if (currentCT == nullptr || coords3D == nullptr || currentCT->nAtoms < 1) return;
  const bool trace = forceFieldTrace != 0;
  const int n = currentCT->nAtoms;
  // The fixed seed makes the kicks in buildVdwPairs and kickCoordinates repeat from run to run.
  seedRandom(kForceFieldSeed);
  freeForceFieldLists();
  // The term builders read topoMatrix, so it is built first; limit 3 marks every farther pair as
  // 4.
  buildTopoMatrix(3);
  buildForceFieldTerms();
  if (withVdw) buildVdwPairs();

  std::span<double> x(coords3D, static_cast<std::size_t>(3 * n));
  TermIndex index;
  index.build(n);
  const EnergyFunction energy = [](std::span<const double> p) { return ffEnergy(p.data()); };
  // The atom index arriving here is turned into a 1-based CT number with atom + 1.
  const AtomGradientFunction atom_gradient = [&index](std::span<const double> p, int atom,
                                                      double g[3]) {
    index.gradient(p.data(), atom + 1, g);
  };
  const AtomBlockFunction atom_block = [&index](std::span<const double> p, int atom, double h[6]) {
    index.block(p.data(), atom + 1, h);
  };
  const ValueGradientFunction value_gradient = [](std::span<const double> p, std::span<double> g) {
    ffGradient(p.data(), g.data());
    return ffEnergy(p.data());
  };

  const int interactions = static_cast<int>(distanceTerms.size() + planarTerms.size() +
                                            torsionTerms.size() + vdwPairs.size());
  double e = ffEnergy(coords3D);
  std::uint32_t stopwatch = 0;
  if (trace) {
    message("\nINFORMATION rgeo(): Starting with %d interactions\n", interactions);
    message("   Initial energy %10.4f\n", e);
    elapsed(&stopwatch, 1);
    printTermTable();
  }
  // Systems with more than kManyInteractions terms use a tolerance ten times looser.
  const double eps = interactions > kManyInteractions ? 0.001 : 0.0001;

  if (withVdw) {
    if (trace) message("   Starting the initial matrix optimization to avoid problems\n");
    // Five sweeps only ease the worst contacts; convergence is not expected.
    (void)blkdiag(n, x, energy, atom_gradient, atom_block, 5, eps, 0.25);
    e = ffEnergy(coords3D);
    if (trace) message("      Energy now %10.4f\n", e);
  }
  // Each stage runs only while the energy is still above kIdealEnergy.
  if (e > kIdealEnergy) {
    if (trace) message("   Starting the initial Fletcher/Reeves optimization\n");
    // A short warm-up: the energy checks below decide what follows, not its result.
    (void)fletcher(3 * n, x, value_gradient, 5, eps);
    e = ffEnergy(coords3D);
    if (trace) message("      Energy now %10.4f\n", e);
  }
  bool converged = false;
  if (e > kIdealEnergy) {
    if (trace) message("   Starting the block diagonal matrix optimization\n");
    // Only a return of 1 counts as convergence. If this stage is skipped, converged stays false
    // and the loop below exits at its first check.
    converged = blkdiag(n, x, energy, atom_gradient, atom_block, 50, eps, 0.25) == 1;
    e = ffEnergy(coords3D);
    if (!converged && trace) {
      message("WARNING rgeo(): Block diagonal optimization has not reached convergence\n");
    }
  }
  if (!converged) {
    if (trace) {
      message("   Starting Fletcher/Reeves optimization to improve convergence\n");
      message("      Energy now %10.4f\n", e);
    }
    int counted = 0;
    // There are at most six runs, ending early after three counted runs or once the energy reaches
    // kIdealEnergy. Example: results of step failure, iterations, then three counted returns end
    // after five runs with one kick.
    for (int runs = 0; counted < 3 && runs < 6; ++runs) {
      if (e <= kIdealEnergy) break;
      const int result = fletcher(3 * n, x, value_gradient, 30, eps);
      e = ffEnergy(coords3D);
      if (trace) message("         CYCLE %d (ret %d, energy %.6f)\n", counted, result, e);
      if (result == kFletcherStepFailure || result == kFletcherInterpolation) {
        kickCoordinates();
      } else if (result != kFletcherNotDownhill && result != kFletcherIterations) {
        ++counted;
      }
      // vdwPairs is rebuilt from the moved coordinates, and earlier pairs stay through their -4
      // marks. The index is then rebuilt to match, and e is taken on the new term set.
      vdwPairs.clear();
      if (withVdw) buildVdwPairs();
      index.build(n);
      e = ffEnergy(coords3D);
    }
  }
  if (trace) {
    printTermTable();
    message("Optimization time: %d sec\n", elapsed(&stopwatch, 0) / 1000);
  }
  // Only coords3D keeps the result; every work list and partial energy is reset.
  freeForceFieldLists();
}

}  // namespace Dravin::Implementation
