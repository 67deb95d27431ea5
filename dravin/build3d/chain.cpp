// Chain building from internal coordinates: a start triple and atom-by-atom
// growth along bonds from placed neighbours (inttocar), and the measurement
// of coordinates into the internal-coordinate tables (cartoint).
#include "dravin/build3d/chain.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "dravin/build3d/matcon.h"
#include "dravin/build3d/placement.h"
#include "dravin/build3d/state.h"
#include "dravin/misc/misc.h"
#include "dravin/misc/vec3.h"
#include "dravin/prep/geometry.h"
#include "dravin/prep/intcoords.h"
#include "dravin/prep/prepstate.h"
#include "dravin/prep/stereo.h"
#include "dravin/prep/torsions.h"

namespace Dravin::Implementation {

namespace {

/// Smallest target angle k-i-j for which j is put on the extension of k-i.
constexpr double kLinearPlacementAngle = 179.0 * kRadPerDeg;

CTAtom& atom(int n) {
  return atomOf(currentCT, n);
}
int neighbours_of(int n) {
  return neighbourCount(currentCT, n);
}
bool is_placed(int n) {
  return atom(n).atomWord6 != 0;
}
int geometry_of(int n) {
  return geometryType != nullptr ? geometryType[n] : 0;
}

void mark_placed(int n) {
  atom(n).atomWord6 = nextPlacementOrder++;
}

/// How a new atom is put down relative to its placed neighbour i.
enum class Construction { kTorsion, kTwoAngles, kLinear };

/// One usable set of references for a new atom: (k, l) for the torsion and
/// two-angle cases, k for the linear case. For a torsion reference found
/// beyond a linear segment, `axis_end` is the segment's far end (the atom l
/// hangs on), else k: the torsion-list entry of such a bond runs between
/// the segment's ends.
/// True when bonded atoms i and j share a neighbour (a three-membered ring).
bool in_three_ring(int i, int j) {
  const CTAtom& a = atom(i);
  const CTAtom& b = atom(j);
  for (int p = 0; p < kMaxNeighbours && a.nbr[p] != 0; ++p) {
    for (int q = 0; q < kMaxNeighbours && b.nbr[q] != 0; ++q) {
      if (a.nbr[p] == b.nbr[q]) return true;
    }
  }
  return false;
}

struct Candidate {
  Construction kind;
  int k;
  int l;
  int axis_end = 0;
};

/// Walks through the references for new atom j next to placed atom i in
/// order of preference, handing each to `accept` until it returns true:
/// torsion references (through lintrip across linear segments), then pairs
/// of placed neighbours of i for the two-angle case, then a placed neighbour
/// in line with i and j. Returns whether some candidate was accepted.
///
/// When i and j lie in a three-membered ring the two-angle case goes first:
/// a torsion about a bond of i read through another reference than the one
/// it was stored with is converted by the standard 120-degree substituent
/// offset, which misplaces j by tens of degrees at a cyclopropane atom; the
/// two angles at i fix j exactly.
template <typename Accept>
bool try_references(int i, int j, Accept accept) {
  int placed[kMaxNeighbours];  // P: placed neighbours of i other than j
  int n_placed = 0;
  const CTAtom& centre = atom(i);
  for (int p = 0; p < kMaxNeighbours && centre.nbr[p] != 0; ++p) {
    const int k = centre.nbr[p];
    if (k != j && is_placed(k)) placed[n_placed++] = k;
  }
  if (n_placed == 0) return false;

  auto try_two_angles = [&]() {
    for (int p = 0; p + 1 < n_placed; ++p) {
      for (int q = p + 1; q < n_placed; ++q) {
        const int k = placed[p];
        const int l = placed[q];
        if (collinear(l, k, i) || collinear(j, k, i) || collinear(j, l, i)) continue;
        if (accept(Candidate{Construction::kTwoAngles, k, l})) return true;
      }
    }
    return false;
  };
  if (in_three_ring(i, j) && try_two_angles()) return true;

  for (int p = 0; p < n_placed; ++p) {
    const int k = placed[p];
    if (collinear(j, k, i)) continue;
    const CTAtom& middle = atom(k);
    for (int q = 0; q < kMaxNeighbours && middle.nbr[q] != 0; ++q) {
      const int l = middle.nbr[q];
      if (l == i || !is_placed(l)) continue;
      if (collinear(i, l, k) && neighbours_of(k) > 2) continue;
      int wi = i;
      int wk = k;
      int wl = l;
      lintrip(wi, wk, wl);
      if (wl != 0 && wl != j && is_placed(wl) &&
          accept(Candidate{Construction::kTorsion, k, wl, wk})) {
        return true;
      }
    }
  }

  if (try_two_angles()) return true;

  for (int p = 0; p < n_placed; ++p) {
    if (collinear(j, placed[p], i) && accept(Candidate{Construction::kLinear, placed[p], 0})) {
      return true;
    }
  }
  return false;
}

/// Puts j next to i by one candidate; false when the construction does not
/// apply or the geometry refuses (degenerate references).
bool place_with(int i, int j, const Candidate& c, Vec3& out) {
  const double d = targetBondLength(i, j);
  const Vec3 pi = atomPosition(coords3D, i);
  const Vec3 pk = atomPosition(coords3D, c.k);
  switch (c.kind) {
    case Construction::kTorsion: {
      const double theta = targetAngle(c.k, i, j);
      // getta's working copy: the value the builders last chose for the bond.
      // With k, the segment end and l in one line, the torsion j-i-end-l
      // equals the dihedral l-k-i-j the construction needs.
      const double tau = getta(j, i, c.axis_end, c.l, 0);
      return place_by_torsion(atomPosition(coords3D, c.l), pk, pi, d, theta, tau, out);
    }
    case Construction::kTwoAngles: {
      const double theta1 = targetAngle(c.k, i, j);
      const double theta2 = targetAngle(c.l, i, j);
      const int sign = stereoSign(i, c.k, c.l, j);
      return place_by_two_angles(pi, pk, atomPosition(coords3D, c.l), d, theta1, theta2, sign, out);
    }
    case Construction::kLinear:
      if (targetAngle(c.k, i, j) < kLinearPlacementAngle) return false;
      return place_on_line(pk, pi, d, out);
  }
  return false;
}

/// Lays down the start triple of an unseeded build with three or more
/// atoms; false with the message when there is none.
bool place_start_triple() {
  const int n_atoms = currentCT->nAtoms;
  int centre = 0;
  for (int n = 1; n <= n_atoms && centre == 0; ++n) {
    const int g = geometry_of(n);
    if ((g == kGeomTrigonal || g == kGeomTetrahedral) && neighbours_of(n) > 1) centre = n;
  }
  for (int n = 1; n <= n_atoms && centre == 0; ++n) {
    if (neighbours_of(n) > 1 && geometry_of(n) > kGeomLinear) centre = n;
  }
  for (int n = n_atoms; n >= 1 && centre == 0; --n) {
    if (neighbours_of(n) > 1) centre = n;
  }
  int a = 0;
  int c = 0;
  if (centre != 0) {
    const CTAtom& record = atom(centre);
    a = record.nbr[0];
    for (int p = 1; p < kMaxNeighbours && record.nbr[p] != 0 && c == 0; ++p) {
      if (!collinear(a, record.nbr[p], centre)) c = record.nbr[p];
    }
    if (c == 0) c = record.nbr[1];
  }
  if (centre == 0 || a == 0 || c == 0) {
    message("ERROR inttocar(): No appropriate start triple found\n");
    return false;
  }
  const double d1 = targetBondLength(a, centre);
  const double d2 = targetBondLength(centre, c);
  const double theta = targetAngle(a, centre, c);
  const int triple[3] = {a, centre, c};
  const Vec3 start[3] = {
      {0.0, 0.0, 0.0},
      {0.0, d1, 0.0},
      {d2 * std::sin(theta), d1 - d2 * std::cos(theta), 0.0},
  };
  for (int t = 0; t < 3; ++t) {
    setAtomPosition(coords3D, triple[t], turn_start_position(start[t]));
    mark_placed(triple[t]);
  }
  return true;
}

/// Takes over the seed's coordinates (in coords3D, seed order) for the
/// current atoms of the same numbers and replaces coords3D by an array for
/// currentCT.
void place_seed(const _CT* seed) {
  double* seed_xyz = coords3D;
  coords3D =
      static_cast<double*>(Calloc(3 * static_cast<std::size_t>(currentCT->nAtoms), sizeof(double)));
  for (int s = 1; s <= seed->nAtoms; ++s) {
    const int number = atomOf(seed, s).number;
    for (int n = 1; n <= currentCT->nAtoms; ++n) {
      if (atom(n).number != number || is_placed(n)) continue;
      setAtomPosition(coords3D, n, atomPosition(seed_xyz, s));
      atom(n).atomWord6 = 1;
      break;
    }
  }
  std::free(seed_xyz);
  nextPlacementOrder = 2;
}

/// Index of the ring frame that lays bond i-j: the frame of j's ring system
/// when i belongs to it too, else the frame of i's when j does; -1 for none.
int frame_of_bond(int i, int j) {
  const std::size_t n = static_cast<std::size_t>(currentCT->nAtoms) + 1;
  if (ringFrames.empty() || ringFrameOwner.size() != n) return -1;
  for (int owner :
       {ringFrameOwner[static_cast<std::size_t>(j)], ringFrameOwner[static_cast<std::size_t>(i)]}) {
    if (owner < 1 || owner > static_cast<int>(ringFrames.size())) continue;
    const RingFrame& frame = ringFrames[static_cast<std::size_t>(owner - 1)];
    if (frame.member.size() == n && frame.member[static_cast<std::size_t>(i)] != 0 &&
        frame.member[static_cast<std::size_t>(j)] == kFrameMember) {
      return owner - 1;
    }
  }
  return -1;
}

/// Smallest spread (Angstrom) of three placed frame atoms off the line
/// through the other two for the frame to be fitted on them.
constexpr double kFrameSpread = 0.3;

/// Puts j where its ring system's conformer has it, relative to the atoms
/// of the system already placed (least-squares rigid fit): a ring system is
/// laid down as built, closed, with its own angles and torsions. False when
/// bond i-j belongs to no frame or fewer than three placed atoms of the
/// frame span a plane; j is then grown from internal coordinates.
bool place_from_frame(int i, int j, Vec3& out) {
  const int f = frame_of_bond(i, j);
  if (f < 0) return false;
  const RingFrame& frame = ringFrames[static_cast<std::size_t>(f)];
  // The fit runs on the placed atoms the frame lays; with fewer than three
  // of them the placed cut neighbours (whose directions the frame knows)
  // orient it as well.
  std::vector<int> placed;
  for (int a = 1; a <= currentCT->nAtoms; ++a) {
    if (frame.member[static_cast<std::size_t>(a)] == kFrameMember && is_placed(a)) {
      placed.push_back(a);
    }
  }
  if (placed.size() < 3) {
    for (int a = 1; a <= currentCT->nAtoms; ++a) {
      if (frame.member[static_cast<std::size_t>(a)] == kFrameReference && is_placed(a)) {
        placed.push_back(a);
      }
    }
  }
  if (placed.size() < 3) return false;
  auto frame_at = [&frame](int a) {
    const std::size_t o = 3u * static_cast<std::size_t>(a - 1);
    return Vec3{frame.coords[o], frame.coords[o + 1], frame.coords[o + 2]};
  };
  // The placed atoms must span a plane: farthest from i, then farthest
  // from the line through the two.
  const Vec3 origin = atomPosition(coords3D, i);
  int far = 0;
  double far_d = 0.0;
  for (int a : placed) {
    const double d = distance(origin, atomPosition(coords3D, a));
    if (d > far_d) {
      far = a;
      far_d = d;
    }
  }
  if (far == 0 || far_d < kFrameSpread) return false;
  const Vec3 axis = unit(atomPosition(coords3D, far) - origin);
  double spread = 0.0;
  for (int a : placed) {
    const Vec3 v = atomPosition(coords3D, a) - origin;
    spread = std::max(spread, norm(v - dot(v, axis) * axis));
  }
  if (spread < kFrameSpread) return false;

  std::vector<double> fixed;
  std::vector<double> moving;
  for (int a : placed) {
    const Vec3 p = atomPosition(coords3D, a);
    const Vec3 q = frame_at(a);
    fixed.insert(fixed.end(), {p.x, p.y, p.z});
    moving.insert(moving.end(), {q.x, q.y, q.z});
  }
  double rotation[3][3];
  double centre_fixed[3];
  double centre_moving[3];
  if (!superposeMotion(fixed.data(), moving.data(), nullptr, static_cast<int>(placed.size()),
                       rotation, centre_fixed, centre_moving)) {
    return false;
  }
  const Vec3 q = frame_at(j);
  const double v[3] = {q.x - centre_moving[0], q.y - centre_moving[1], q.z - centre_moving[2]};
  double r[3];
  for (int a = 0; a < 3; ++a) {
    r[a] = rotation[a][0] * v[0] + rotation[a][1] * v[1] + rotation[a][2] * v[2] + centre_fixed[a];
    if (!std::isfinite(r[a])) return false;
  }
  out = Vec3{r[0], r[1], r[2]};
  return true;
}

/// Closest approach (Angstrom) of a new atom to another placed ligand of
/// the same centre that a construction may give.
constexpr double kLigandOverlap = 0.5;

/// True when `position` for j puts it on another placed neighbour of i: a
/// torsion read through standard substituent offsets can send two ligands of
/// a centre with more than four neighbours to one place; the next
/// construction is tried instead.
bool lands_on_ligand(int i, int j, const Vec3& position) {
  const CTAtom& centre = atom(i);
  for (int p = 0; p < kMaxNeighbours && centre.nbr[p] != 0; ++p) {
    const int k = centre.nbr[p];
    if (k == j || !is_placed(k)) continue;
    if (distance(position, atomPosition(coords3D, k)) < kLigandOverlap) return true;
  }
  return false;
}

/// One growth pass; true when it placed an atom.
bool growth_pass() {
  bool progress = false;
  for (int i = 1; i <= currentCT->nAtoms; ++i) {
    if (!is_placed(i)) continue;
    const CTAtom& centre = atom(i);
    for (int p = 0; p < kMaxNeighbours && centre.nbr[p] != 0; ++p) {
      const int j = centre.nbr[p];
      if (is_placed(j)) continue;
      if (Vec3 laid; place_from_frame(i, j, laid)) {
        setAtomPosition(coords3D, j, laid);
        mark_placed(j);
        progress = true;
        continue;
      }
      // A construction the geometry refuses hands over to the next usable
      // references rather than leaving j waiting for references that would
      // be found again unchanged in every later pass.
      bool have_fallback = false;
      Vec3 fallback;
      bool done = try_references(i, j, [&](const Candidate& c) {
        Vec3 position;
        if (!place_with(i, j, c, position)) return false;
        if (lands_on_ligand(i, j, position)) {
          if (!have_fallback) fallback = position;
          have_fallback = true;
          return false;
        }
        setAtomPosition(coords3D, j, position);
        return true;
      });
      // When every construction lands on a ligand the first one stands:
      // the atom is placed and the clean-up that follows moves it.
      if (!done && have_fallback) {
        setAtomPosition(coords3D, j, fallback);
        done = true;
      }
      if (done) {
        mark_placed(j);
        progress = true;
      }
    }
  }
  return progress;
}

}  // namespace

int inttocar(const _CT* seed) {
  const int n_atoms = currentCT->nAtoms;
  for (int n = 1; n <= n_atoms; ++n) atom(n).atomWord6 = 0;

  if (seed != nullptr && seed->nAtoms >= 3 && coords3D != nullptr) {
    place_seed(seed);
  } else {
    std::free(coords3D);
    coords3D = static_cast<double*>(Calloc(3 * static_cast<std::size_t>(n_atoms), sizeof(double)));
    nextPlacementOrder = 1;
    if (n_atoms == 1) {
      mark_placed(1);
    } else if (n_atoms == 2) {
      setAtomPosition(coords3D, 2, {0.0, targetBondLength(1, 2), 0.0});
      mark_placed(1);
      mark_placed(2);
    } else if (n_atoms >= 3 && !place_start_triple()) {
      return 0;
    }
  }

  while (growth_pass()) {
  }

  for (int n = 1; n <= n_atoms; ++n) {
    if (!is_placed(n)) {
      message("ERROR inttocar(): Can't process atom %d\n", atom(n).number);
      return 0;
    }
  }
  return 1;
}

namespace {

/// Torsion reference on i's side of bond i-j for cartoint: the neighbour a
/// (not j, not in line with j) with the smallest stored angle a-i-j, or, for
/// an atom in a linear segment, the first atom beyond the segment. Returns
/// (reference, centre it hangs on, the centre's neighbour towards the bond);
/// reference 0 when there is none. `avoid` (when non-zero) is never chosen:
/// in a three-membered ring the smallest angle on both sides of a bond points
/// to the same third atom, and a torsion through one atom twice is undefined.
struct SideReference {
  int ref = 0;
  int centre = 0;
  int toward = 0;
};

SideReference side_reference(int i, int j, const unsigned char* only, int avoid = 0) {
  const CTAtom& record = atom(i);
  int best = 0;
  double best_angle = 0.0;
  int other = 0;
  for (int p = 0; p < kMaxNeighbours && record.nbr[p] != 0; ++p) {
    const int a = record.nbr[p];
    if (a == j || a == avoid || (only != nullptr && only[a] == 0)) continue;
    if (other == 0) other = a;
    if (collinear(a, j, i)) continue;
    const AngleEntry* entry = angleEntry(a, i, j);
    const double value = entry != nullptr ? entry->angle : targetAngle(a, i, j);
    if (best == 0 || value < best_angle) {
      best = a;
      best_angle = value;
    }
  }
  if (best == 0 && neighbours_of(i) == 2) best = other;
  SideReference side;
  if (best == 0) return side;
  int wi = j;
  int wk = i;
  int wl = best;
  lintrip(wi, wk, wl);
  if (wl == 0 || wl == avoid || (only != nullptr && only[wl] == 0)) return side;
  side.ref = wl;
  side.centre = wk;
  side.toward = wi;
  return side;
}

/// Writes the torsion `torsion` (radians) of left.ref-left.centre-...-
/// right.centre-right.ref into every entry of the bond whose axis ends are
/// the two centres, converted to the entry's own reference atoms, so that
/// getta gives back `torsion` for (left.ref, right.ref). Returns the number
/// of entries written.
int store_sided_torsion(const SideReference& left, const SideReference& right, double torsion) {
  int written = 0;
  for (int t = 0; t < nTorsions; ++t) {
    TorsionEntry& entry = torsionList[t];
    const SideReference* first = nullptr;
    const SideReference* second = nullptr;
    if (entry.i == left.centre && entry.j == right.centre) {
      first = &left;
      second = &right;
    } else if (entry.i == right.centre && entry.j == left.centre) {
      first = &right;
      second = &left;
    } else {
      continue;
    }
    const double value = torsion -
                         substituentOffset(first->centre, entry.a, first->ref, first->toward) -
                         substituentOffset(second->centre, entry.b, second->ref, second->toward);
    entry.value = static_cast<float>(wrapAngle(value));
    entry.work = entry.value;
    ++written;
  }
  return written;
}

}  // namespace

void cartoint(int withAngles, const unsigned char* only) {
  const int n_atoms = currentCT->nAtoms;
  auto measured_here = [only](int a) { return only == nullptr || only[a] != 0; };
  for (int b = 0; b < nBonds; ++b) {
    const int i = bondList[3 * b];
    const int j = bondList[3 * b + 1];
    if (!measured_here(i) || !measured_here(j)) continue;
    if (BondLengthEntry* entry = bondLengthEntry(i, j)) {
      entry->workLength =
          static_cast<float>(distance(atomPosition(coords3D, i), atomPosition(coords3D, j)));
    }
  }

  for (int i = 1; i <= n_atoms; ++i) {
    if (!measured_here(i)) continue;
    const CTAtom& record = atom(i);
    const Vec3 centre = atomPosition(coords3D, i);
    for (int p = 0; p < kMaxNeighbours && record.nbr[p] != 0; ++p) {
      for (int q = 0; q < kMaxNeighbours && record.nbr[q] != 0; ++q) {
        const int j = record.nbr[p];
        const int k = record.nbr[q];
        if (j >= k || !measured_here(j) || !measured_here(k)) continue;
        if (AngleEntry* entry = angleEntry(j, i, k)) {
          entry->angle = static_cast<float>(
              angleAt(centre, atomPosition(coords3D, j), atomPosition(coords3D, k)));
        }
      }
    }
  }

  if (withAngles) {
    for (int n = 1; n <= n_atoms; ++n) optang(n);
  }

  for (int b = 0; b < nBonds; ++b) {
    const int i = bondList[3 * b];
    const int j = bondList[3 * b + 1];
    if (neighbours_of(i) < 2 || neighbours_of(j) < 2) continue;
    if (!measured_here(i) || !measured_here(j)) continue;
    SideReference left = side_reference(i, j, only);
    SideReference right = side_reference(j, i, only);
    if (left.ref != 0 && left.ref == right.ref) {
      const SideReference other_right = side_reference(j, i, only, left.ref);
      if (other_right.ref != 0) {
        right = other_right;
      } else {
        left = side_reference(i, j, only, right.ref);
      }
    }
    if (left.ref == 0 || right.ref == 0) continue;
    bool defined = false;
    const double measured =
        dihedral(atomPosition(coords3D, left.ref), atomPosition(coords3D, i),
                 atomPosition(coords3D, j), atomPosition(coords3D, right.ref), &defined);
    if (!defined) continue;
    store_sided_torsion(left, right, measured);
  }

  // A ring system's take-over: a torsion whose four atoms all lie in the
  // system is read straight from the coordinates. Converting one measured
  // torsion by standard substituent offsets is wrong in small rings, where
  // the neighbours of a ring atom are not 120 degrees apart about the bond.
  if (only == nullptr) return;
  for (int t = 0; t < nTorsions; ++t) {
    TorsionEntry& entry = torsionList[t];
    if (!measured_here(entry.a) || !measured_here(entry.i) || !measured_here(entry.j) ||
        !measured_here(entry.b)) {
      continue;
    }
    bool defined = false;
    const double measured =
        dihedral(atomPosition(coords3D, entry.a), atomPosition(coords3D, entry.i),
                 atomPosition(coords3D, entry.j), atomPosition(coords3D, entry.b), &defined);
    if (!defined) continue;
    entry.value = static_cast<float>(measured);
    entry.work = entry.value;
  }
}

int store_torsion(int x, int i, int j, int y, double torsion) {
  return store_sided_torsion(SideReference{x, i, j}, SideReference{y, j, i}, torsion);
}

}  // namespace Dravin::Implementation
