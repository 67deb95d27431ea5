// Helpers shared by the stereo perception sources (descriptors and 3D in
// stereo.cpp, 2D wedges in stereo_wedges.cpp): positions, table rows,
// neighbour lists, handedness of reference sets and the stereo-centre tests.
#pragma once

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
#include "dravin/prep/stereo.h"

namespace Dravin::Implementation::stereo_internal {

/// Triple products below this (Å³ in 3D; in units of the mean bond length
/// cubed in 2D) leave the handedness undecided.
constexpr double kMinVolume = 0.1;
/// Two neighbours of a high-coordination centre form a trans axis when their
/// angle at the centre is at least this; the relaxed limit is tried after the
/// warning that the strict one finds too few axes.
constexpr double kAxisAngleStrict = 160.0 * kPi / 180.0;
constexpr double kAxisAngleRelaxed = 130.0 * kPi / 180.0;
/// Rings up to this size forbid a trans placement of two of their atoms at a
/// high-coordination centre.
constexpr int kSmallRingLimit = 8;

constexpr std::uint32_t kWedgeUp = 0x20;
constexpr std::uint32_t kWedgeDown = 0x40;

inline Vec3 position3D(int n) {
  const double* p = coords3D + 3 * (n - 1);
  return {p[0], p[1], p[2]};
}

inline int* tableRow(int n) {
  return stereoTable + kStereoRow * n;
}

inline std::vector<int> neighboursOf(int n) {
  std::vector<int> out;
  const CTAtom& rec = atomOf(currentCT, n);
  for (int k = 0; k < kMaxNeighbours && rec.nbr[k] != 0; ++k) out.push_back(rec.nbr[k]);
  return out;
}

inline std::vector<int> sortedNeighbours(int n) {
  std::vector<int> out = neighboursOf(n);
  std::sort(out.begin(), out.end());
  return out;
}

/// Sets the CT parity of n and its table entry.
inline void setParity(int n, int parity) {
  atomOf(currentCT, n).stereoParity = parity;
  tableRow(n)[0] = parity;
}

/// Writes parity and references into the CT and the table.
inline void setDescriptor(int n, int parity, const std::array<int, 6>& refs) {
  CTAtom& rec = atomOf(currentCT, n);
  rec.stereoParity = parity;
  int* row = tableRow(n);
  row[0] = parity;
  for (int k = 0; k < 6; ++k) {
    rec.stereoRefs[k] = refs[static_cast<std::size_t>(k)];
    row[k + 1] = refs[static_cast<std::size_t>(k)];
  }
}

/// Signed volume of the sorted references (three or four) of a tetrahedral
/// centre at `centre`, positions from `pos`.
template <typename PosFn>
inline double tetrahedralVolume(const std::vector<int>& refs, const Vec3& centre, PosFn pos) {
  if (refs.size() == 3) {
    return det(pos(refs[0]) - centre, pos(refs[1]) - centre, pos(refs[2]) - centre);
  }
  const Vec3 base = pos(refs[3]);
  return det(pos(refs[0]) - base, pos(refs[1]) - base, pos(refs[2]) - base);
}

/// Handedness of axis-ordered references of a trigonal bipyramid (g 5) or
/// octahedron (g 6): -1, +1, or 0 when the arrangement has no sense (an axis
/// empty, fewer than two equatorial atoms) or no volume.
template <typename PosFn>
inline int axisParitySign(const int* refs, int g, const Vec3& centre, PosFn pos) {
  auto pick = [&](int first, Vec3* v) {
    if (refs[first] != 0) {
      *v = pos(refs[first]) - centre;
      return 1;
    }
    if (refs[first + 1] != 0) {
      *v = pos(refs[first + 1]) - centre;
      return -1;
    }
    return 0;
  };
  Vec3 a, b, c;
  int sign = pick(0, &a);
  if (sign == 0) return 0;
  if (g == kGeomOctahedral) {
    const int sb = pick(2, &b);
    const int sc = pick(4, &c);
    if (sb == 0 || sc == 0) return 0;
    return parityOfVolume(sign * sb * sc * det(a, b, c));
  }
  // Trigonal bipyramid: equatorial atoms 3..5 run around the axis, so any two
  // cyclically consecutive ones give the same sense.
  const int* eq = refs + 2;
  for (int i = 0; i < 3; ++i) {
    const int e1 = eq[i];
    const int e2 = eq[(i + 1) % 3];
    if (e1 != 0 && e2 != 0)
      return parityOfVolume(sign * det(a, pos(e1) - centre, pos(e2) - centre));
  }
  return 0;
}

/// True when a and b (neighbours of centre) lie in one ring of at most
/// kSmallRingLimit members with it.
inline bool shareSmallRing(int a, int centre, int b) {
  const int r = firstRingWith(a, centre, b);
  return r != 0 && ringSize(r) <= kSmallRingLimit;
}

/// Number of bonds of atom n that carry the ring mark.
inline int ringBondCount(int n) {
  const CTAtom& rec = atomOf(currentCT, n);
  int count = 0;
  for (int k = 0; k < kMaxNeighbours && rec.nbr[k] != 0; ++k) {
    if (rec.bondFlags[k] & kBondRing) ++count;
  }
  return count;
}

inline bool allNeighbourRanksDiffer(int n) {
  const std::vector<int> nb = neighboursOf(n);
  for (std::size_t i = 0; i < nb.size(); ++i) {
    for (std::size_t j = i + 1; j < nb.size(); ++j) {
      if (atomOf(currentCT, nb[i]).atomWord8 == atomOf(currentCT, nb[j]).atomWord8) return false;
    }
  }
  return true;
}

/// Potential stereo centre of the coordinate paths: fewer than two
/// hydrogens, three or four neighbours, a three-connected atom only with a
/// lone pair, no trigonal nitrogen, and either a ring atom or one whose
/// neighbours all differ in rank.
inline bool isPotentialStereoCentre(int n) {
  const CTAtom& rec = atomOf(currentCT, n);
  const int nb = neighbourCount(currentCT, n);
  if (hydrogenCount(n) >= 2) return false;
  if (nb != 3 && nb != 4) return false;
  if (nb + rec.nHydrogens == 3 && rec.freeElectrons < 2) return false;
  if (rec.element == 7 && geometryType[n] == kGeomTrigonal) return false;
  if (rec.atomFlags & kAtomRing) return true;
  return allNeighbourRanksDiffer(n);
}

// Defined in stereo.cpp.

/// Lowest-numbered neighbour of a other than b, 0 when none.
int referenceAtom(int a, int b);
/// Replaces the cis/trans bits of bond a-b on both atoms by `bits`.
void setCisTrans(int a, int b, std::uint32_t bits);
/// Double bonds whose cis/trans marks can be read from positions.
bool isPerceivableDoubleBond(int a, int b);
/// Axes of high-coordination atom n perceived from positions `pos` and
/// reconciled with the table; `from_drawing` for a 2D drawing with wedges.
void perceiveHighCoordinationAt(int n, bool from_drawing, bool positions_win, bool suspicious,
                                const Vec3& centre, const std::function<Vec3(int)>& pos);

}  // namespace Dravin::Implementation::stereo_internal
