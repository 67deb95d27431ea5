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
#include <cstdlib>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/ct/rings.h"
#include "dravin/misc/misc.h"
#include "dravin/prep/geometry.h"
#include "dravin/prep/prepstate.h"

namespace Dravin::Implementation {

namespace {

constexpr double kPi = 3.14159265358979323846;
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

struct Vec3 {
  double x = 0.0, y = 0.0, z = 0.0;
};

Vec3 operator-(const Vec3& a, const Vec3& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3 operator+(const Vec3& a, const Vec3& b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec3 operator*(double s, const Vec3& a) {
  return {s * a.x, s * a.y, s * a.z};
}
double dot(const Vec3& a, const Vec3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double norm(const Vec3& a) {
  return std::sqrt(dot(a, a));
}
double det(const Vec3& a, const Vec3& b, const Vec3& c) {
  return dot(cross(a, b), c);
}

Vec3 position3D(int n) {
  const double* p = coords3D + 3 * (n - 1);
  return {p[0], p[1], p[2]};
}

int* tableRow(int n) {
  return stereoTable + kStereoRow * n;
}

std::vector<int> neighboursOf(int n) {
  std::vector<int> out;
  const CTAtom& rec = atomOf(currentCT, n);
  for (int k = 0; k < kMaxNeighbours && rec.nbr[k] != 0; ++k) out.push_back(rec.nbr[k]);
  return out;
}

std::vector<int> sortedNeighbours(int n) {
  std::vector<int> out = neighboursOf(n);
  std::sort(out.begin(), out.end());
  return out;
}

/// Sets the CT parity of n and its table entry.
void setParity(int n, int parity) {
  atomOf(currentCT, n).stereoParity = parity;
  tableRow(n)[0] = parity;
}

/// Writes parity and references into the CT and the table.
void setDescriptor(int n, int parity, const std::array<int, 6>& refs) {
  CTAtom& rec = atomOf(currentCT, n);
  rec.stereoParity = parity;
  int* row = tableRow(n);
  row[0] = parity;
  for (int k = 0; k < 6; ++k) {
    rec.stereoRefs[k] = refs[static_cast<std::size_t>(k)];
    row[k + 1] = refs[static_cast<std::size_t>(k)];
  }
}

/// Parity (-1, +1) from a signed volume, 0 when it is too small to decide.
int parityOfVolume(double volume) {
  if (std::fabs(volume) < kMinVolume) return 0;
  return volume > 0.0 ? -1 : 1;
}

/// Signed volume of the sorted references (three or four) of a tetrahedral
/// centre at `centre`, positions from `pos`.
template <typename PosFn>
double tetrahedralVolume(const std::vector<int>& refs, const Vec3& centre, PosFn pos) {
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
int axisParitySign(const int* refs, int g, const Vec3& centre, PosFn pos) {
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

double angleAt(const Vec3& centre, const Vec3& a, const Vec3& b) {
  const Vec3 u = a - centre;
  const Vec3 v = b - centre;
  const double nu = norm(u);
  const double nv = norm(v);
  if (nu == 0.0 || nv == 0.0) return 0.0;
  double c = dot(u, v) / (nu * nv);
  c = std::clamp(c, -1.0, 1.0);
  return std::acos(c);
}

/// True when a and b (neighbours of centre) lie in one ring of at most
/// kSmallRingLimit members with it.
bool shareSmallRing(int a, int centre, int b) {
  const int r = firstRingWith(a, centre, b);
  return r != 0 && ringSize(r) <= kSmallRingLimit;
}

/// Number of bonds of atom n that carry the ring mark.
int ringBondCount(int n) {
  const CTAtom& rec = atomOf(currentCT, n);
  int count = 0;
  for (int k = 0; k < kMaxNeighbours && rec.nbr[k] != 0; ++k) {
    if (rec.bondFlags[k] & kBondRing) ++count;
  }
  return count;
}

bool allNeighbourRanksDiffer(int n) {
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
bool isPotentialStereoCentre(int n) {
  const CTAtom& rec = atomOf(currentCT, n);
  const int nb = neighbourCount(currentCT, n);
  if (hydrogenCount(n) >= 2) return false;
  if (nb != 3 && nb != 4) return false;
  if (nb + rec.nHydrogens == 3 && rec.freeElectrons < 2) return false;
  if (rec.element == 7 && geometryType[n] == kGeomTrigonal) return false;
  if (rec.atomFlags & kAtomRing) return true;
  return allNeighbourRanksDiffer(n);
}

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

// ---------------------------------------------------------------------------
// 2D: wedges and the pseudo-3D arrangement of one centre.

std::uint32_t wedgeBits(int from, int to) {
  const int place = neighbourPlace(currentCT, from, to);
  if (place < 0) return 0;
  return atomOf(currentCT, from).bondFlags[place] & kBondWedgeMask;
}

Vec3 position2D(int n) {
  const double* p = coords2D + 2 * (n - 1);
  return {p[0], p[1], 0.0};
}

/// Gives every wedge drawn on both ends of its bond one narrow end: the end
/// that is a potential stereo centre, of two such the one with fewer other
/// wedges, else the lower-numbered one. The other side loses its wedge bits.
/// Returns the atoms that received a wedge this way (their wedges are
/// suspicious).
std::vector<int> directUndirectedWedges() {
  std::vector<int> touched;
  for (int i = 0; i < nBonds; ++i) {
    const int a = bondList[3 * i];
    const int b = bondList[3 * i + 1];
    const std::uint32_t wa = wedgeBits(a, b);
    const std::uint32_t wb = wedgeBits(b, a);
    if (wa == 0 || wb == 0) continue;
    message("WARNING clcster2(): Trying to give a direction to bond %d-%d\n", a, b);
    auto own_wedges = [](int x) {
      int count = 0;
      for (int y : neighboursOf(x)) {
        if (wedgeBits(x, y) != 0 && wedgeBits(y, x) == 0) ++count;
      }
      return count;
    };
    const bool ca = isPotentialStereoCentre(a);
    const bool cb = isPotentialStereoCentre(b);
    int narrow = a;
    if (ca != cb) {
      narrow = ca ? a : b;
    } else if (own_wedges(b) < own_wedges(a)) {
      narrow = b;
    }
    const int wide = narrow == a ? b : a;
    CTAtom& rec = atomOf(currentCT, wide);
    rec.bondFlags[neighbourPlace(currentCT, wide, narrow)] &= ~kBondWedgeMask;
    touched.push_back(narrow);
  }
  return touched;
}

/// Pseudo-3D positions of one 2D centre: neighbours on the drawing plane,
/// lifted by one mean bond length towards the viewer (up wedge) or away
/// (down wedge). Coordinates are scaled by the mean bond length so that the
/// volume threshold does not depend on the drawing's units.
struct Drawing2D {
  int centre = 0;
  Vec3 centrePos;
  std::vector<int> atoms;
  std::vector<Vec3> pos;
  int wedges = 0;           ///< wedges used at this centre
  bool suspicious = false;  ///< a wedge needed repair or reinterpretation
  Vec3 at(int n) const {
    if (n == centre) return centrePos;
    for (std::size_t i = 0; i < atoms.size(); ++i) {
      if (atoms[i] == n) return pos[i];
    }
    return centrePos;
  }
};

Drawing2D drawCentre(int c, bool use_basis_wedges) {
  Drawing2D d;
  d.centre = c;
  const Vec3 pc = position2D(c);
  const std::vector<int> nb = sortedNeighbours(c);
  double scale = 0.0;
  for (int a : nb) scale += norm(position2D(a) - pc);
  scale = nb.empty() ? 1.0 : scale / static_cast<double>(nb.size());
  if (scale <= 1e-9) scale = 1.0;
  d.centrePos = {0.0, 0.0, 0.0};
  for (int a : nb) {
    Vec3 p = (1.0 / scale) * (position2D(a) - pc);
    const std::uint32_t own = wedgeBits(c, a);
    const std::uint32_t other = wedgeBits(a, c);
    if (own == kWedgeUp || own == kWedgeDown) {
      p.z = own == kWedgeUp ? 1.0 : -1.0;
      ++d.wedges;
    } else if (use_basis_wedges && (other == kWedgeUp || other == kWedgeDown)) {
      // Wide end at this centre: the centre lies above (below) the neighbour.
      p.z = other == kWedgeUp ? -1.0 : 1.0;
      ++d.wedges;
    }
    d.atoms.push_back(a);
    d.pos.push_back(p);
  }
  return d;
}

/// Parity of a four-neighbour centre through the centre itself with the
/// neighbour at index `omit` (of the sorted list) left out: the left-out
/// atom's place is taken by the centre, and moving it to the end of the
/// ordered list costs 3 - omit exchanges.
int parityWithout(const Drawing2D& d, const std::vector<int>& refs, std::size_t omit) {
  std::vector<int> three;
  for (std::size_t i = 0; i < refs.size(); ++i) {
    if (i != omit) three.push_back(refs[i]);
  }
  const int p =
      parityOfVolume(tetrahedralVolume(three, d.centrePos, [&](int n) { return d.at(n); }));
  return ((3 - omit) % 2 == 0) ? p : -p;
}

/// Handedness of a tetrahedral centre from its drawing, with the repairs of
/// undecided drawings; 0 when nothing can be decided.
int parityFromDrawing(Drawing2D& d) {
  const int c = d.centre;
  const std::vector<int> refs = sortedNeighbours(c);
  auto pos = [&](int n) { return d.at(n); };
  if (refs.size() == 3) {
    int parity = parityOfVolume(tetrahedralVolume(refs, d.centrePos, pos));
    if (parity != 0) return parity;
    message("WARNING clcster2(): Trying to correct by moving the central atom %d\n", c);
    d.suspicious = true;
    // The implicit hydrogen or lone pair sits in the open sector of the
    // drawing; moving the centre towards it lets the drawn neighbours bend
    // away from it.
    Vec3 sum;
    for (int a : refs) {
      Vec3 u = d.at(a);
      u.z = 0.0;
      const double len = norm(u);
      if (len > 0.0) sum = sum + (1.0 / len) * u;
    }
    const double len = norm(sum);
    if (len > 1e-6) {
      d.centrePos = (-0.5 / len) * sum;
      parity = parityOfVolume(tetrahedralVolume(refs, d.centrePos, pos));
      if (parity != 0) return parity;
    }
    message("ERROR clcster2(): The %d ligands at atom %d don't span up a volume\n", 3, c);
    return 0;
  }

  // A drawing whose four ligands span a volume decides by itself.
  const int whole = parityOfVolume(tetrahedralVolume(refs, d.centrePos, pos));
  if (whole != 0) return whole;

  // An undrawn (flat) explicit hydrogen may be what flattens the ligands:
  // treat it as implicit and read the other three through the centre.
  for (std::size_t i = 0; i < refs.size(); ++i) {
    const int h = refs[i];
    if (atomOf(currentCT, h).element != 1 || d.at(h).z != 0.0) continue;
    message("WARNING clcster2(): Trying to ignore H-atom %d at stereo center %d\n", h, c);
    d.suspicious = true;
    const int p = parityWithout(d, refs, i);
    if (p != 0) return p;
  }

  // Otherwise every triple of ligands read through the centre must agree.
  int consensus = 0;
  bool mixed = false;
  for (std::size_t omit = 0; omit < 4; ++omit) {
    const int p = parityWithout(d, refs, omit);
    if (p == 0) continue;
    if (consensus == 0) {
      consensus = p;
    } else if (p != consensus) {
      mixed = true;
    }
  }
  if (consensus == 0) {
    message("ERROR clcster2(): The %d ligands at atom %d don't span up a volume\n", 4, c);
    return 0;
  }
  if (mixed) {
    message("ERROR clcster2(): Ambiguous configuration of ligands at stereo center %d\n", c);
    return 0;
  }
  d.suspicious = true;
  return consensus;
}

void reconcileTetrahedral2D(int n, int perceived, bool suspicious) {
  const int given = tableRow(n)[0];
  if (given == 0 || given == perceived) {
    setParity(n, perceived);
    return;
  }
  const bool descriptor_wins = stereoDescriptorWins != 0 || suspicious;
  if (geometryType[n] > kGeomTrigonal) {
    message("WARNING clcster2(): Collision of wedge symbol and stereo descriptor at atom %d\n", n);
    if (descriptor_wins) {
      message("                    Stereo descriptor overrides the wedge symbol\n");
      if (suspicious) message("                    (wedge symbol(s) looking suspicious)\n");
    } else {
      message("                    Wedge symbol overrides the stereo descriptor\n");
    }
  }
  if (!descriptor_wins) setParity(n, perceived);
}

/// The cis/trans relation of the ring neighbours of double bond a=b follows
/// from its descriptor (0x8000 cis, 0x10000 trans for the lowest-numbered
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

}  // namespace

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
  for (int i = 0; i < kStereoSignSlots * (n_atoms + 1); ++i) stereoSigns[i] = 1;

  // 4. Coordinates.
  if (coords2D != nullptr) {
    clcster2();
  } else if (coords3D != nullptr) {
    clcster3();
  }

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

void clcster2() {
  const int n_atoms = currentCT->nAtoms;
  const std::vector<int> directed = directUndirectedWedges();

  for (int n = 1; n <= n_atoms; ++n) {
    const int g = geometryType[n];
    const int nb = neighbourCount(currentCT, n);
    if (g <= kGeomTetrahedral && (nb == 3 || nb == 4) && !isPotentialStereoCentre(n)) {
      if (!keepAllStereo) setParity(n, 0);
      continue;
    }
    if (g != kGeomTrigonalBipyramid && g != kGeomOctahedral && nb != 3 && nb != 4) continue;
    if (g > kGeomOctahedral) continue;

    Drawing2D d = drawCentre(n, false);
    if (d.wedges == 0) {
      // Only wedges drawn with their wide end here: read them reversed,
      // unless they belong to a stereo centre at their narrow end.
      bool basis_wedges = false;
      for (int a : neighboursOf(n)) {
        if (wedgeBits(a, n) != 0 && !isPotentialStereoCentre(a)) basis_wedges = true;
      }
      if (!basis_wedges) continue;
      message("WARNING clcster2(): Wedge symbol(s) pointing with basis to the stereo center %d\n",
              n);
      d = drawCentre(n, true);
      d.suspicious = true;
    }
    if (std::find(directed.begin(), directed.end(), n) != directed.end()) d.suspicious = true;

    if (g == kGeomTrigonalBipyramid || g == kGeomOctahedral) {
      perceiveHighCoordination(n, true, !stereoDescriptorWins && !d.suspicious, d.suspicious,
                               d.centrePos, [&](int a) { return d.at(a); });
      continue;
    }
    const int perceived = parityFromDrawing(d);
    if (perceived != 0) reconcileTetrahedral2D(n, perceived, d.suspicious);
  }

  if (hmoBondOrder == nullptr || !doubleBondPerception) return;
  for (int i = 0; i < nBonds; ++i) {
    if (bondList[3 * i + 2] != 2) continue;
    const int a = bondList[3 * i];
    const int b = bondList[3 * i + 1];
    setCisTrans(a, b, 0);
    if (!isPerceivableDoubleBond(a, b)) continue;
    // Sides of the two reference atoms relative to the bond line.
    const Vec3 pa = position2D(a);
    const Vec3 axis = position2D(b) - pa;
    const double side_a = cross(axis, position2D(referenceAtom(a, b)) - pa).z;
    const double side_b = cross(axis, position2D(referenceAtom(b, a)) - pa).z;
    const double scale = dot(axis, axis);
    if (std::fabs(side_a) < 1e-3 * scale || std::fabs(side_b) < 1e-3 * scale) continue;
    setCisTrans(a, b, (side_a > 0) == (side_b > 0) ? kBondCis : kBondTrans);
  }
}

}  // namespace Dravin::Implementation
