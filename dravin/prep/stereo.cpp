// Stereo perception: the stereo table from CT descriptors, 2D wedges or 3D
// coordinates, arrangement of high-coordination centres on octahedral axes,
// the small-ring cis rule and the warnings for undescribed stereo centres.
//
// Handedness convention: for a centre with sorted neighbours s1 < s2 < s3
// (< s4), V = (r(s1) - q) x (r(s2) - q) . (r(s3) - q) with q the centre for
// three neighbours and r(s4) for four; parity -1 goes with V > 0, +1 with
// V < 0. For axis-ordered references of trigonal bipyramids and octahedra the
// same relation is applied to one atom of each of three axes (an atom's trans
// partner stands in for it with the sign reversed).
#include "dravin/prep/stereo.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/ct/rings.h"
#include "dravin/misc/misc.h"
#include "dravin/misc/vec3.h"
#include "dravin/prep/geometry.h"
#include "dravin/prep/prepstate.h"
#include "dravin/prep/stereo_internal.h"

namespace Dravin::Implementation {

namespace stereo_internal {

// ---------------------------------------------------------------------------
// High-coordination centres: placement of the neighbours on trans axes.

/// Slots of the reference list used by geometry type g (5 or 6).
int slotsOf(int g) {
  return g == kGeomOctahedral ? 6 : 5;
}

/// Trans partner slot of slot s, or -1 when slot s lies on no axis
/// (equatorial positions of a trigonal bipyramid).
int partnerSlot(int s, int g) {
  if (g == kGeomTrigonalBipyramid && s >= 2) return -1;
  return s ^ 1;
}

/// Places `missing` neighbours of `centre` into the free slots of `refs` so
/// that no axis joins two atoms sharing a small ring with the centre
/// (depth-first with backtracking; at most six atoms).
bool placeOnAxes(int centre, int g, std::array<int, 6>& refs, const std::vector<int>& missing,
                 std::size_t next) {
  if (next == missing.size()) return true;
  const int atom = missing[next];
  for (int s = 0; s < slotsOf(g); ++s) {
    if (refs[static_cast<std::size_t>(s)] != 0) continue;
    const int p = partnerSlot(s, g);
    if (p >= 0) {
      const int partner = refs[static_cast<std::size_t>(p)];
      if (partner != 0 && shareSmallRing(atom, centre, partner)) continue;
    }
    refs[static_cast<std::size_t>(s)] = atom;
    if (placeOnAxes(centre, g, refs, missing, next + 1)) return true;
    refs[static_cast<std::size_t>(s)] = 0;
  }
  return false;
}

/// Completes the references of a trigonal bipyramid or octahedron at atom n
/// from the CT's references; returns false after the error message.
bool completeAxes(int n, int g) {
  CTAtom& rec = atomOf(currentCT, n);
  const std::vector<int> nb = sortedNeighbours(n);
  std::array<int, 6> refs{};
  for (int k = 0; k < 6; ++k) refs[static_cast<std::size_t>(k)] = rec.stereoRefs[k];

  for (int k = slotsOf(g); k < 6; ++k) {
    if (refs[static_cast<std::size_t>(k)] != 0) {
      message("ERROR initster(): More axes than expected at atom %d\n", n);
      return false;
    }
  }
  // The given references must name distinct neighbours.
  for (int k = 0; k < 6; ++k) {
    const int r = refs[static_cast<std::size_t>(k)];
    if (r == 0) continue;
    const bool is_neighbour = std::find(nb.begin(), nb.end(), r) != nb.end();
    const bool repeated = std::count(refs.begin(), refs.end(), r) > 1;
    if (!is_neighbour || repeated) {
      message("ERROR initster(): No suitable configuration for atom %d\n", n);
      return false;
    }
  }
  std::vector<int> missing;
  for (int a : nb) {
    if (std::find(refs.begin(), refs.end(), a) == refs.end()) missing.push_back(a);
  }
  const int free_slots = static_cast<int>(std::count(refs.begin(), refs.begin() + slotsOf(g), 0));
  if (static_cast<int>(missing.size()) > free_slots) {
    message("ERROR initster(): More axes than expected at atom %d\n", n);
    return false;
  }
  if (!placeOnAxes(n, g, refs, missing, 0)) {
    message("ERROR initster(): No suitable configuration for atom %d\n", n);
    return false;
  }
  for (int k = 0; k < 6; ++k) rec.stereoRefs[k] = refs[static_cast<std::size_t>(k)];
  return true;
}

/// Trans axes of a high-coordination centre read from positions: the most
/// nearly linear disjoint neighbour pairs at or above `limit`, then the
/// unpaired neighbours. Returns the number of axes found.
template <typename PosFn>
int findAxes(int n, const std::vector<int>& nb, double limit, const Vec3& centre, PosFn pos,
             std::vector<std::pair<int, int>>* pairs, std::vector<int>* singles) {
  struct Candidate {
    double angle;
    int a, b;
  };
  std::vector<Candidate> candidates;
  for (std::size_t i = 0; i < nb.size(); ++i) {
    for (std::size_t j = i + 1; j < nb.size(); ++j) {
      const double angle = angleAt(centre, pos(nb[i]), pos(nb[j]));
      if (angle >= limit) candidates.push_back({angle, nb[i], nb[j]});
    }
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& x, const Candidate& y) { return x.angle > y.angle; });
  pairs->clear();
  singles->clear();
  std::vector<int> used;
  for (const Candidate& c : candidates) {
    if (std::find(used.begin(), used.end(), c.a) != used.end()) continue;
    if (std::find(used.begin(), used.end(), c.b) != used.end()) continue;
    pairs->push_back({c.a, c.b});
    used.push_back(c.a);
    used.push_back(c.b);
  }
  for (int a : nb) {
    if (std::find(used.begin(), used.end(), a) == used.end()) singles->push_back(a);
  }
  (void)n;
  return static_cast<int>(pairs->size());
}

/// Axes a centre of type g with k neighbours needs: an octahedron has three
/// axes, so k - 3 pairs at least; a bipyramid places at most one axial and
/// three equatorial atoms without its axial pair.
int axesNeeded(int g, int k) {
  return std::max(0, g == kGeomOctahedral ? k - 3 : k - 4);
}

/// Axis-ordered references from perceived axes. For a bipyramid without a
/// linear pair the single axial atom is the one most nearly perpendicular to
/// the others.
template <typename PosFn>
std::array<int, 6> refsFromAxes(int g, const std::vector<std::pair<int, int>>& pairs,
                                std::vector<int> singles, const Vec3& centre, PosFn pos) {
  std::array<int, 6> refs{};
  if (g == kGeomOctahedral) {
    std::size_t slot = 0;
    for (const auto& p : pairs) {
      refs[slot] = p.first;
      refs[slot + 1] = p.second;
      slot += 2;
    }
    for (int s : singles) {
      if (slot >= 6) break;
      refs[slot] = s;
      slot += 2;
    }
    return refs;
  }
  std::vector<int> equatorial = singles;
  if (!pairs.empty()) {
    refs[0] = pairs[0].first;
    refs[1] = pairs[0].second;
    for (std::size_t i = 1; i < pairs.size(); ++i) {
      equatorial.push_back(pairs[i].first);
      equatorial.push_back(pairs[i].second);
    }
  } else if (singles.size() > 3) {
    std::size_t best = 0;
    double best_sum = 1e30;
    for (std::size_t i = 0; i < singles.size(); ++i) {
      double sum = 0.0;
      for (std::size_t j = 0; j < singles.size(); ++j) {
        if (i != j) sum += std::fabs(std::cos(angleAt(centre, pos(singles[i]), pos(singles[j]))));
      }
      if (sum < best_sum) {
        best_sum = sum;
        best = i;
      }
    }
    refs[0] = singles[best];
    equatorial.erase(equatorial.begin() + static_cast<std::ptrdiff_t>(best));
  }
  for (std::size_t i = 0; i < equatorial.size() && i < 3; ++i) refs[2 + i] = equatorial[i];
  return refs;
}

/// True when every axis of the references (both ends set) is a near-linear
/// pair in the positions, and, for a bipyramid, no two equatorial atoms are.
template <typename PosFn>
bool axesAgree(const int* refs, int g, const Vec3& centre, PosFn pos) {
  for (int s = 0; s < slotsOf(g); s += 2) {
    if (g == kGeomTrigonalBipyramid && s >= 2) break;
    if (refs[s] != 0 && refs[s + 1] != 0 &&
        angleAt(centre, pos(refs[s]), pos(refs[s + 1])) < kAxisAngleRelaxed) {
      return false;
    }
  }
  if (g == kGeomTrigonalBipyramid) {
    for (int i = 2; i < 5; ++i) {
      for (int j = i + 1; j < 5; ++j) {
        if (refs[i] != 0 && refs[j] != 0 &&
            angleAt(centre, pos(refs[i]), pos(refs[j])) >= kAxisAngleRelaxed) {
          return false;
        }
      }
    }
  }
  return true;
}

/// Perceives the axes of high-coordination atom n from positions and
/// reconciles them with the table (`from_drawing`: positions of a 2D drawing
/// with wedges, else 3D coordinates). `positions_win` decides a conflict in
/// favour of the positions. Without enough axes the descriptor stays.
template <typename PosFn>
void perceiveHighCoordination(int n, bool from_drawing, bool positions_win, bool suspicious,
                              const Vec3& centre, PosFn pos) {
  const char* routine = from_drawing ? "clcster2" : "clcster3";
  const int g = geometryType[n];
  const std::vector<int> nb = sortedNeighbours(n);
  const int needed = axesNeeded(g, static_cast<int>(nb.size()));
  std::vector<std::pair<int, int>> pairs;
  std::vector<int> singles;
  if (findAxes(n, nb, kAxisAngleStrict, centre, pos, &pairs, &singles) < needed) {
    if (!from_drawing) {
      message("WARNING clcster3(): Number of possible axes at atom %d insufficient\n", n);
    }
    if (findAxes(n, nb, kAxisAngleRelaxed, centre, pos, &pairs, &singles) < needed) {
      message("ERROR %s(): Insufficient number of axes at atom %d\n", routine, n);
      return;
    }
  }
  const std::array<int, 6> perceived = refsFromAxes(g, pairs, singles, centre, pos);
  const int sign = axisParitySign(perceived.data(), g, centre, pos);
  const int perceived_parity = (sign != 0 ? sign : 1) * g;

  int* row = tableRow(n);
  if (row[0] == 0) {
    setDescriptor(n, perceived_parity, perceived);
    return;
  }
  const int given_sign = row[0] > 0 ? 1 : -1;
  const int measured = axisParitySign(row + 1, g, centre, pos);
  const bool agree =
      axesAgree(row + 1, g, centre, pos) && (measured == 0 || measured == given_sign);
  if (agree) return;
  if (from_drawing) {
    message("WARNING clcster2(): Collision of wedge symbol and stereo descriptor at atom %d\n", n);
    if (positions_win) {
      message("                    Wedge symbol overrides the stereo descriptor\n");
    } else {
      message("                    Stereo descriptor overrides the wedge symbol\n");
      if (suspicious) message("                    (wedge symbol(s) looking suspicious)\n");
    }
  } else {
    message(
        "WARNING clcster3(): Collision of implicit stereo descriptor and 3D coordinates at atom "
        "%d\n",
        n);
    message(positions_win
                ? "                    3D-configuration overrides atomic stereo descriptor\n"
                : "                    atomic stereo descriptor overrides 3D-configuration\n");
  }
  if (positions_win) setDescriptor(n, perceived_parity, perceived);
}

// ---------------------------------------------------------------------------
// Double bonds.

/// Lowest-numbered neighbour of a other than b, 0 when none.
int referenceAtom(int a, int b) {
  int best = 0;
  for (int x : neighboursOf(a)) {
    if (x != b && (best == 0 || x < best)) best = x;
  }
  return best;
}

/// The substituents of a (other than b) are told apart by symmetry class.
bool substituentsDistinguishable(int a, int b) {
  std::vector<int> classes;
  for (int x : neighboursOf(a)) {
    if (x != b) classes.push_back(atomOf(currentCT, x).atomWord9);
  }
  for (std::size_t i = 0; i < classes.size(); ++i) {
    for (std::size_t j = i + 1; j < classes.size(); ++j) {
      if (classes[i] == classes[j]) return false;
    }
  }
  return true;
}

void setCisTrans(int a, int b, std::uint32_t bits) {
  CTAtom& ra = atomOf(currentCT, a);
  CTAtom& rb = atomOf(currentCT, b);
  const int pa = neighbourPlace(currentCT, a, b);
  const int pb = neighbourPlace(currentCT, b, a);
  if (pa >= 0) ra.bondFlags[pa] = (ra.bondFlags[pa] & ~(kBondCis | kBondTrans)) | bits;
  if (pb >= 0) rb.bondFlags[pb] = (rb.bondFlags[pb] & ~(kBondCis | kBondTrans)) | bits;
}

/// Double bonds whose cis/trans marks can be read from coordinates: both ends
/// with a substituent besides the partner, at most one hydrogen each, and
/// substituents distinguishable on both sides.
bool isPerceivableDoubleBond(int a, int b) {
  return neighbourCount(currentCT, a) >= 2 && neighbourCount(currentCT, b) >= 2 &&
         hydrogenCount(a) <= 1 && hydrogenCount(b) <= 1 && substituentsDistinguishable(a, b) &&
         substituentsDistinguishable(b, a);
}

/// Torsion angle a-b-c-d in radians.
double torsion(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) {
  const Vec3 b1 = b - a;
  const Vec3 b2 = c - b;
  const Vec3 b3 = d - c;
  const Vec3 n1 = cross(b1, b2);
  const Vec3 n2 = cross(b2, b3);
  const double nb2 = norm(b2);
  const double y = nb2 * dot(b1, n2);
  const double x = dot(n1, n2);
  return std::atan2(y, x);
}

// ---------------------------------------------------------------------------
// Precedence between a CT descriptor and a perceived tetrahedral parity.

void reconcileTetrahedral3D(int n, int perceived) {
  const int given = tableRow(n)[0];
  if (given == 0 || given == perceived) {
    setParity(n, perceived);
    return;
  }
  if (isGenuineStereoCentre(n)) {
    message(
        "WARNING clcster3(): Collision of implicit stereo descriptor and 3D coordinates at atom "
        "%d\n",
        n);
    message(stereo3DWins
                ? "                    3D-configuration overrides atomic stereo descriptor\n"
                : "                    atomic stereo descriptor overrides 3D-configuration\n");
  }
  if (stereo3DWins) setParity(n, perceived);
}

/// neighbours) with one flip per end whose ring neighbour is not that
/// reference atom.
bool ringNeighboursTrans(std::uint32_t flags, int a, int b, int before, int after) {
  bool trans = (flags & kBondTrans) != 0;
  if (referenceAtom(a, b) != before) trans = !trans;
  if (referenceAtom(b, a) != after) trans = !trans;
  return trans;
}

void applySmallRingRule() {
  for (int r = 1; r <= nRings; ++r) {
    const int size = ringSize(r);
    if (size >= 9) continue;
    const int* m = ringMembers(r);
    for (int i = 0; i < size; ++i) {
      const int a = m[i];
      const int b = m[(i + 1) % size];
      const int place = neighbourPlace(currentCT, a, b);
      if (place < 0 || atomOf(currentCT, a).bondOrder[place] != 2) continue;
      if (geometryType[a] != kGeomTrigonal || geometryType[b] != kGeomTrigonal) continue;
      if (isBridgehead(a) || isBridgehead(b)) continue;
      const std::uint32_t flags = atomOf(currentCT, a).bondFlags[place];
      const bool described = (flags & (kBondCis | kBondTrans)) != 0;
      if (size >= 8 && described) continue;
      const int before = m[(i + size - 1) % size];
      const int after = m[(i + 2) % size];
      if (described) {
        if (!ringNeighboursTrans(flags, a, b, before, after)) continue;
        const std::uint32_t swapped = (flags & kBondCis) ? kBondTrans : kBondCis;
        setCisTrans(a, b, swapped);
        orBondFlags(a, b, kBondDescriptorReset);
        message("ERROR initster(): Resetting a trans double bond in a small ring to cis: %d-%d\n",
                std::min(a, b), std::max(a, b));
      } else {
        // No descriptor: write the one that puts the ring neighbours cis.
        const bool refs_trans = ringNeighboursTrans(kBondCis, a, b, before, after);
        setCisTrans(a, b, refs_trans ? kBondTrans : kBondCis);
        orBondFlags(a, b, kBondDescriptorReset);
      }
    }
  }
}

void perceiveHighCoordinationAt(int n, bool from_drawing, bool positions_win, bool suspicious,
                                const Vec3& centre, const std::function<Vec3(int)>& pos) {
  perceiveHighCoordination(n, from_drawing, positions_win, suspicious, centre, pos);
}

}  // namespace stereo_internal

using namespace stereo_internal;

// ---------------------------------------------------------------------------

int hydrogenCount(int n) {
  const CTAtom& rec = atomOf(currentCT, n);
  int count = rec.nHydrogens;
  for (int k = 0; k < kMaxNeighbours && rec.nbr[k] != 0; ++k) {
    if (atomOf(currentCT, rec.nbr[k]).element == 1) ++count;
  }
  return count;
}

bool isInvertibleAmine(int n) {
  const CTAtom& rec = atomOf(currentCT, n);
  if (rec.element != 7 || rec.charge != 0 || geometryType[n] != kGeomTetrahedral) return false;
  const int nb = neighbourCount(currentCT, n);
  if (nb != 3) return false;
  if (!(rec.atomFlags & kAtomRing)) return true;
  const int ring_bonds = ringBondCount(n);
  return nb - ring_bonds == 1 && ring_bonds < 3;
}

bool isGenuineStereoCentre(int n) {
  const int nb = neighbourCount(currentCT, n);
  if (hydrogenCount(n) >= 2) return false;
  if (nb != 3 && nb != 4) return false;
  if (geometryType[n] == kGeomTrigonal) return false;
  if (isInvertibleAmine(n)) return false;
  if (!allNeighbourRanksDiffer(n)) return false;
  return !isBridgehead(n);
}

void initster(int warn) {
  const int n_atoms = currentCT->nAtoms;

  // 1. Tetrahedral and lower: references are the sorted neighbours.
  for (int n = 1; n <= n_atoms; ++n) {
    CTAtom& rec = atomOf(currentCT, n);
    const int g = geometryType[n];
    if (g >= kGeomTrigonalBipyramid || std::abs(rec.stereoParity) > 4) continue;
    if (g == kGeomTerminal || g == kGeomLinear) {
      rec.stereoParity = 0;
      for (int& r : rec.stereoRefs) r = 0;
    } else if (g == kGeomTrigonal || g == kGeomTetrahedral) {
      const std::vector<int> nb = sortedNeighbours(n);
      for (int k = 0; k < 6; ++k) {
        rec.stereoRefs[k] = k < static_cast<int>(nb.size()) ? nb[static_cast<std::size_t>(k)] : 0;
      }
    }
  }

  // 2. High coordination.
  for (int n = 1; n <= n_atoms; ++n) {
    CTAtom& rec = atomOf(currentCT, n);
    const int magnitude = std::abs(rec.stereoParity);
    if (geometryType[n] < kGeomTrigonalBipyramid && magnitude <= 4) continue;
    if (neighbourCount(currentCT, n) <= magnitude && magnitude != geometryType[n]) {
      geometryType[n] = std::min(magnitude, kGeomOctahedral);
      message("\nNew Geometry type for atom %d: %d%s\n", n, geometryType[n],
              (rec.atomFlags & kAtomHigherStereo) ? " (alt. geometry)" : "");
      rec.stereoParity = rec.stereoParity < 0 ? -geometryType[n] : geometryType[n];
    }
    if (geometryType[n] == kGeomTrigonalBipyramid || geometryType[n] == kGeomOctahedral) {
      completeAxes(n, geometryType[n]);
    }
    message("\nHigher stereo descriptor for atom %2d:\n   ", n);
    message("%2d ", rec.stereoParity);
    for (int k = 0; k < 6; ++k) message("%2d ", rec.stereoRefs[k]);
    message("\n");
  }

  // 3. The table and the sign table.
  for (int n = 1; n <= n_atoms; ++n) {
    const CTAtom& rec = atomOf(currentCT, n);
    int* row = tableRow(n);
    row[0] = rec.stereoParity;
    for (int k = 0; k < 6; ++k) row[k + 1] = rec.stereoRefs[k];
  }

  // 4. Coordinates.
  if (coords2D != nullptr) {
    clcster2();
  } else if (coords3D != nullptr) {
    clcster3();
  }

  // The sign table follows the final parities.
  fillStereoSigns();

  // 5. Undescribed stereo centres.
  if (warn) {
    for (int n = 1; n <= n_atoms; ++n) {
      if (tableRow(n)[0] == 0 && isGenuineStereoCentre(n)) {
        message("WARNING initster(): Stereo atom %d without stereo descriptor\n", n);
      }
    }
  }

  // 6. Small rings keep their double bonds cis.
  applySmallRingRule();
}

void clcster3() {
  const int n_atoms = currentCT->nAtoms;
  for (int n = 1; n <= n_atoms; ++n) {
    const int g = geometryType[n];
    const Vec3 centre = position3D(n);
    if (g == kGeomTrigonalBipyramid || g == kGeomOctahedral) {
      perceiveHighCoordination(n, false, stereo3DWins != 0, false, centre, position3D);
      continue;
    }
    const int nb = neighbourCount(currentCT, n);
    if (g > kGeomOctahedral || (nb != 3 && nb != 4)) continue;
    if (!isPotentialStereoCentre(n)) {
      if (!keepAllStereo) setParity(n, 0);
      continue;
    }
    const int perceived =
        parityOfVolume(tetrahedralVolume(sortedNeighbours(n), centre, position3D));
    if (perceived != 0) reconcileTetrahedral3D(n, perceived);
  }

  if (hmoBondOrder == nullptr || !doubleBondPerception) return;
  for (int i = 0; i < nBonds; ++i) {
    if (bondList[3 * i + 2] != 2) continue;
    const int a = bondList[3 * i];
    const int b = bondList[3 * i + 1];
    setCisTrans(a, b, 0);
    if (!isPerceivableDoubleBond(a, b)) continue;
    const double t = torsion(position3D(referenceAtom(a, b)), position3D(a), position3D(b),
                             position3D(referenceAtom(b, a)));
    setCisTrans(a, b, std::fabs(t) >= kPi / 2.0 ? kBondTrans : kBondCis);
  }
}

}  // namespace Dravin::Implementation
