// quality: accepts or rejects a finished 3D structure. Checks run in a fixed
// order and the first failure names itself.
#include "dravin/optimize/quality.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/ct/rings.h"
#include "dravin/data/stdvalues.h"
#include "dravin/misc/misc.h"
#include "dravin/misc/vec3.h"
#include "dravin/optimize/forcefield.h"
#include "dravin/optimize/state.h"
#include "dravin/prep/intcoords.h"
#include "dravin/prep/prepstate.h"
#include "dravin/prep/stereo.h"

namespace Dravin::Implementation {

namespace {

/// Angle used where the angle table has no entry.
constexpr double kDefaultAngle = 115.0 * kRadPerDeg;
/// Smallest bond angle that passes.
constexpr double kMinAngle = 40.0 * kRadPerDeg;
/// Largest absolute deviation of an angle from the nearer reference.
constexpr double kMaxAngleDeviation = 50.0 * kRadPerDeg;
/// Largest relative angle deviation, and the relative deviation above which
/// an angle counts as strained (more than half strained fails).
constexpr double kMaxRelativeAngleDeviation = 0.5;
constexpr double kStrainedAngle = 0.3;
/// Torsion reported for collinear reference atoms (so it counts as trans).
constexpr double kUnmeasurableTorsion = 999.0;
/// Largest ring whose double bonds are not checked for cis/trans.
constexpr int kLargestCisRing = 7;
/// Fraction of the contact radius sum that a non-bonded pair may approach.
constexpr double kContactFraction = 0.75;
/// Further factor of the contact limit per hydrogen of the pair.
constexpr double kHydrogenContactFactor = 0.8;

bool isReal(int n) {
  return atomOf(currentCT, n).element < kFirstPseudoElement;
}

int realNeighbourCount(int n) {
  const CTAtom& atom = atomOf(currentCT, n);
  int count = 0;
  for (int s = 0; s < kMaxNeighbours && atom.nbr[s] != 0; ++s) count += isReal(atom.nbr[s]);
  return count;
}

std::vector<int> neighboursOf(int n) {
  const CTAtom& atom = atomOf(currentCT, n);
  std::vector<int> result;
  for (int s = 0; s < kMaxNeighbours && atom.nbr[s] != 0; ++s) result.push_back(atom.nbr[s]);
  return result;
}

Vec3 position(int n) {
  return atomPosition(coords3D, n);
}

bool distorted() {
  const int n = currentCT->nAtoms;
  for (int k = 0; k < 3 * n; ++k) {
    if (std::isnan(coords3D[k])) return true;
  }
  int total = 0;
  int strained = 0;
  for (int c = 1; c <= n; ++c) {
    if (atomOf(currentCT, c).element == 1) continue;
    const std::vector<int> nbrs = neighboursOf(c);
    for (int a : nbrs) {
      const double length = targetBondLength(c, a);
      const double d = distance(position(c), position(a));
      if (std::fabs(d - length) / length > kMaxBondDeviation) return true;
    }
    for (std::size_t p = 0; p < nbrs.size(); ++p) {
      for (std::size_t q = p + 1; q < nbrs.size(); ++q) {
        const double theta = angleAt(position(c), position(nbrs[p]), position(nbrs[q]));
        const AngleEntry* entry = angleEntry(nbrs[p], c, nbrs[q]);
        const double work = entry != nullptr ? entry->workAngle : kDefaultAngle;
        const double standard = entry != nullptr ? entry->standardAngle : kDefaultAngle;
        const double dev = std::min(std::fabs(theta - work), std::fabs(theta - standard));
        if (theta < kMinAngle || dev > kMaxAngleDeviation ||
            dev / standard > kMaxRelativeAngleDeviation) {
          return true;
        }
        ++total;
        if (dev / standard > kStrainedAngle) ++strained;
      }
    }
  }
  return total > 0 && static_cast<double>(strained) / total > 0.5;
}

// Stereo-centre test of the quality check.
bool stereoCentre(int n) {
  const CTAtom& atom = atomOf(currentCT, n);
  const int real = realNeighbourCount(n);
  if (hydrogenCount(n) > 1 || real < 3 || real > 4) return false;
  if (geometryType[n] == kGeomTrigonal && (atom.freeElectrons <= 1 || atom.element == 7)) {
    return false;
  }
  if ((atom.atomFlags & kAtomRing) != 0) return true;
  const std::vector<int> nbrs = neighboursOf(n);
  for (std::size_t p = 0; p < nbrs.size(); ++p) {
    for (std::size_t q = p + 1; q < nbrs.size(); ++q) {
      if (atomOf(currentCT, nbrs[p]).atomWord8 == atomOf(currentCT, nbrs[q]).atomWord8) {
        return false;
      }
    }
  }
  return true;
}

// Neutral tetrahedral nitrogen with three real neighbours whose lone pair
// inverts: outside rings always, in rings only with exactly one non-ring bond
// and at most two ring bonds.
bool pyramidalAmine(int n) {
  const CTAtom& atom = atomOf(currentCT, n);
  if (atom.element != 7 || atom.charge != 0 || geometryType[n] != kGeomTetrahedral ||
      realNeighbourCount(n) != 3) {
    return false;
  }
  if ((atom.atomFlags & kAtomRing) == 0) return true;
  int ring_bonds = 0;
  int chain_bonds = 0;
  for (int s = 0; s < kMaxNeighbours && atom.nbr[s] != 0; ++s) {
    ((atom.bondFlags[s] & kBondRing) != 0 ? ring_bonds : chain_bonds) += 1;
  }
  return chain_bonds == 1 && ring_bonds <= 2;
}

int violatedStereoAtom() {
  for (int c = 1; c <= currentCT->nAtoms; ++c) {
    if (geometryType[c] != kGeomTetrahedral || !stereoCentre(c)) continue;
    std::vector<int> s = neighboursOf(c);
    if (s.size() < 3 || s.size() > 4 || pyramidalAmine(c)) continue;
    std::sort(s.begin(), s.end());
    // About the centre for three neighbours, about the fourth for four.
    const double v = tetrahedralVolume(s.data(), static_cast<int>(s.size()), coords3D, c);
    if (atomOf(currentCT, c).stereoParity * v > 0.0) return c;
  }
  return 0;
}

// Lowest-numbered neighbour of `atom` other than `other` (among those
// without the added-hydrogen mark when `skip_added`); 0 when two candidates
// share a symmetry class, so that the side has no defined reference.
int referenceNeighbour(int atom, int other, bool skip_added) {
  std::vector<int> candidates;
  for (int a : neighboursOf(atom)) {
    if (a == other) continue;
    if (skip_added && (atomOf(currentCT, a).atomFlags & kAtomAddedHydrogen) != 0) continue;
    candidates.push_back(a);
  }
  for (std::size_t p = 0; p < candidates.size(); ++p) {
    for (std::size_t q = p + 1; q < candidates.size(); ++q) {
      if (atomOf(currentCT, candidates[p]).atomWord9 ==
          atomOf(currentCT, candidates[q]).atomWord9) {
        return 0;
      }
    }
  }
  return candidates.empty() ? 0 : *std::min_element(candidates.begin(), candidates.end());
}

// Torsion a-i-j-b in degrees, 999 when it cannot be measured.
double torsionDegrees(int a, int i, int j, int b) {
  bool defined = false;
  const double t = dihedral(position(a), position(i), position(j), position(b), &defined);
  return defined ? t * kDegPerRad : kUnmeasurableTorsion;
}

// Returns true and the bond when a cis/trans descriptor is violated.
bool violatedDoubleBond(int& bad_i, int& bad_j) {
  for (int i = 1; i <= currentCT->nAtoms; ++i) {
    const CTAtom& atom = atomOf(currentCT, i);
    for (int s = 0; s < kMaxNeighbours && atom.nbr[s] != 0; ++s) {
      const int j = atom.nbr[s];
      const std::uint32_t flags = atom.bondFlags[s];
      if (j <= i || atom.bondOrder[s] != 2) continue;
      if (geometryType[i] != kGeomTrigonal || geometryType[j] != kGeomTrigonal) continue;
      if (realNeighbourCount(i) <= 1 || realNeighbourCount(j) <= 1) continue;
      const int ring = ringSizeOfPath(i, j);
      if (ring != 0 && ring <= kLargestCisRing) continue;
      if ((flags & (kBondCis | kBondTrans)) == 0 || (flags & kBondDescriptorReset) != 0) continue;
      const int a = referenceNeighbour(i, j, true);
      const int b = referenceNeighbour(j, i, true);
      if (a == 0 || b == 0) continue;
      const double tau = std::fabs(torsionDegrees(a, i, j, b));
      if (tau >= 80.0 && tau <= 100.0) continue;
      int sense = tau < 80.0 ? -1 : 1;
      if (referenceNeighbour(i, j, false) != a) sense = -sense;
      if (referenceNeighbour(j, i, false) != b) sense = -sense;
      const std::uint32_t needed = sense < 0 ? kBondCis : kBondTrans;
      if ((flags & needed) == 0) {
        bad_i = i;
        bad_j = j;
        return true;
      }
    }
  }
  return false;
}

double smallestContactRatio() {
  const int n = currentCT->nAtoms;
  buildTopoMatrix(3);
  double smallest = 1.0;
  for (int i = 1; i <= n; ++i) {
    const CTAtom& ai = atomOf(currentCT, i);
    for (int j = i + 1; j <= n; ++j) {
      if (std::abs(topoDistance(i, j)) <= 3) continue;
      const CTAtom& aj = atomOf(currentCT, j);
      double limit = kContactFraction * (contactRadius(ai.element) + contactRadius(aj.element));
      if (ai.element == 1) limit *= kHydrogenContactFactor;
      if (aj.element == 1) limit *= kHydrogenContactFactor;
      smallest = std::min(smallest, distance(position(i), position(j)) / limit);
    }
  }
  topoMatrix.clear();
  return smallest;
}

}  // namespace

int quality(int checkContacts) {
  if (currentCT == nullptr || coords3D == nullptr) return 0;
  if (distorted()) {
    message("ERROR quality(): Some internal coordinates are heavily distorted\n");
    return 0;
  }
  if (const int atom = violatedStereoAtom(); atom != 0) {
    message("ERROR quality(): Violated stereo atom %d\n", atom);
    return 0;
  }
  int i = 0;
  int j = 0;
  if (violatedDoubleBond(i, j)) {
    message("ERROR quality: Violated cis/trans bond %d-%d\n", i, j);
    return 0;
  }
  if (checkContacts != 0) {
    minContactRatio = smallestContactRatio();
    if (minContactRatio < kMinContactRatio) {
      message("ERROR quality(): Bad contacts detected\n");
      return 0;
    }
  }
  return 1;
}

}  // namespace Dravin::Implementation
