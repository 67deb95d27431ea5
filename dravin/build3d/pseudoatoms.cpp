// Pseudo atoms at bridgeheads: added on a working copy of the CT, placed in
// the free valence direction of their bridgehead, held there during the
// force-field clean-up, and gone again when the copy is left; and the trace
// of intermediate structures.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "dravin/build3d/bigring.h"
#include "dravin/build3d/rings.h"
#include "dravin/build3d/state.h"
#include "dravin/ct/ct.h"
#include "dravin/ct/rings.h"
#include "dravin/data/elements.h"
#include "dravin/misc/misc.h"
#include "dravin/misc/vec3.h"
#include "dravin/optimize/forcefield.h"
#include "dravin/prep/prepstate.h"

namespace Dravin::Implementation {

namespace {

/// Below this length a sum of unit vectors counts as vanishing (the
/// neighbours balance each other: collinear or planar).
constexpr double kVanishing = 1e-3;

/// A unit vector at right angles to `axis` (which need not be unit).
Vec3 perpendicular(const Vec3& axis) {
  const Vec3 a = unit(axis);
  // Cross with the coordinate axis least aligned with `a`.
  const Vec3 helper = std::fabs(a.x) < 0.6 ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
  const Vec3 p = unit(cross(a, helper));
  return norm2(p) > 0.0 ? p : Vec3{0, 0, 1};
}

bool is_pseudo(const _CT* ct, int n) {
  return atomOf(ct, n).element == kPseudoElement;
}

// True when atom n is a member of any ring 1..nRings with more than `size` members; rings at or
// below `size` are skipped before their members are scanned.
bool in_ring_larger_than(int n, int size) {
  for (int r = 1; r <= nRings; ++r) {
    if (ringSize(r) <= size) continue;
    const int* m = ringMembers(r);
    for (int k = 0; k < ringSize(r); ++k) {
      if (m[k] == n) return true;
    }
  }
  return false;
}

}  // namespace

// Atoms with exactly three neighbours and tetrahedral geometry, in ascending atom order: each has
// one free tetrahedral valence for a pseudo atom to fill.
std::vector<int> sp3_bridgeheads() {
  std::vector<int> sites;
  for (int n = 1; n <= currentCT->nAtoms; ++n) {
    if (neighbourCount(currentCT, n) == 3 && geometryType[n] == kGeomTetrahedral)
      sites.push_back(n);
  }
  return sites;
}

// Adds two-connected trigonal nitrogens lying in a ring of 9 or more members (larger than 8) to
// the tetrahedral three-connected sites.
std::vector<int> bridgeheads_and_large_ring_nitrogens() {
  std::vector<int> sites;
  for (int n = 1; n <= currentCT->nAtoms; ++n) {
    const int count = neighbourCount(currentCT, n);
    if (count == 3 && geometryType[n] == kGeomTetrahedral) {
      sites.push_back(n);
    } else if (count == 2 && atomOf(currentCT, n).element == kNitrogen &&
               geometryType[n] == kGeomTrigonal && in_ring_larger_than(n, 8)) {
      sites.push_back(n);
    }
  }
  return sites;
}

// Every three-connected atom, whatever its geometry.
std::vector<int> three_connected_atoms() {
  std::vector<int> sites;
  for (int n = 1; n <= currentCT->nAtoms; ++n) {
    if (neighbourCount(currentCT, n) == 3) sites.push_back(n);
  }
  return sites;
}

// The point kPseudoBondLength * scale from `centre` along the free valence. With two neighbours in
// unit directions (1,0,0) and (0,1,0) the sum is (1,1,0), so the direction is -(1,1,0)/sqrt(2),
// opposite the bisector.
Vec3 pseudo_atom_position(const Vec3& centre, std::span<const Vec3> neighbours, double scale,
                          double weight) {
  const double d = kPseudoBondLength * scale;
  Vec3 sum;
  for (const Vec3& p : neighbours) sum += unit(p - centre);
  Vec3 direction;
  if (neighbours.empty()) {
    direction = {1, 0, 0};
  } else if (neighbours.size() == 1) {
    direction = norm2(sum) > 0.0 ? -unit(sum) : Vec3{1, 0, 0};
  } else if (neighbours.size() == 2) {
    // Opposite the bisector; collinear bonds leave the free valence anywhere
    // around the axis.
    direction = norm(sum) > kVanishing ? -unit(sum) : perpendicular(neighbours[0] - centre);
  } else {
    // Three neighbours: the normal of the plane through them, turned to the side away from the
    // bond sum, is blended with the anti-sum direction; the clamped weight runs from 0 (pure
    // anti-sum) to 1 (pure normal), and 0.5 gives the unit mean of the two.
    const Vec3 normal_raw = cross(neighbours[1] - neighbours[0], neighbours[2] - neighbours[0]);
    Vec3 normal = unit(normal_raw);
    if (norm2(normal) == 0.0) normal = perpendicular(neighbours[0] - centre);
    if (norm(sum) > kVanishing) {
      const Vec3 anti = -unit(sum);
      if (dot(normal, anti) < 0.0) normal = -normal;
      const double w = std::clamp(weight, 0.0, 1.0);
      direction = unit(anti * (1.0 - w) + normal * w);
      if (norm2(direction) == 0.0) direction = anti;
    } else {
      direction = normal;
    }
  }
  const Vec3 out = centre + direction * d;
  // A non-finite result falls back to the point d along x from the centre.
  if (!std::isfinite(out.x) || !std::isfinite(out.y) || !std::isfinite(out.z)) {
    return centre + Vec3{d, 0, 0};
  }
  return out;
}

// Saves the global state pointers, builds a copy of the CT with one pseudo atom per usable site
// appended after the real atoms and bonded to it, extends the per-atom arrays, then enters. Sites
// outside 1..real_atoms_ or with a full neighbour list are dropped.
PseudoAtomScope::PseudoAtomScope(std::span<const int> sites) {
  base_ct_ = currentCT;
  base_coords_ = coords3D;
  base_geometry_ = geometryType;
  base_size_ = atomSize;
  base_first_bond_ = firstBondOf;
  base_first_angle_ = firstAngleOf;
  real_atoms_ = base_ct_->nAtoms;

  std::vector<int> usable;
  for (int s : sites) {
    if (s >= 1 && s <= real_atoms_ && neighbourCount(base_ct_, s) < kMaxNeighbours) {
      usable.push_back(s);
    }
  }
  const int total = real_atoms_ + static_cast<int>(usable.size());
  ct_ = newCT(total);
  copyCT(ct_, base_ct_);
  for (int s : usable) {
    CTAtom& atom = ct_->atoms[ct_->nAtoms];
    std::memset(&atom, 0, sizeof atom);
    atom.element = kPseudoElement;
    // Pseudo atoms carry number 0, which traceStructure prints as their number.
    atom.number = 0;
    ++ct_->nAtoms;
    const int p = ct_->nAtoms;
    atom.nbr[0] = s;
    atom.bondOrder[0] = 1;
    CTAtom& head = atomOf(ct_, s);
    // The bridgehead's first free neighbour slot, so the bond to p is recorded on both atoms.
    const int place = neighbourCount(ct_, s);
    head.nbr[place] = p;
    head.bondOrder[place] = 1;
    head.bondFlags[place] = 0;
    bridgeheads_.push_back(s);
  }
  // The pseudo atoms are counted into the last fragment so its range covers them.
  if (ct_->nFragments > 0 && ct_->fragmentLast != nullptr) {
    ct_->fragmentLast[ct_->nFragments - 1] += static_cast<int>(usable.size());
  }

  // Zero-filled: the real rows are copied from the base, and the pseudo rows stay at the origin
  // until position() is called.
  coords_ = static_cast<double*>(Calloc(3 * static_cast<std::size_t>(total), sizeof(double)));
  if (base_coords_ != nullptr) {
    std::memcpy(coords_, base_coords_, 3 * static_cast<std::size_t>(real_atoms_) * sizeof(double));
  }
  // Builds a vector indexed 0..total, hence total + 1 entries, and copies base entries
  // 0..real_atoms_; pseudo atoms keep `fill`: terminal geometry, size 0, first bond nBonds and no
  // angle.
  const auto extended = [&](auto* base, auto fill) {
    std::vector<std::remove_cv_t<std::remove_pointer_t<decltype(base)>>> v(
        static_cast<std::size_t>(total) + 1, fill);
    if (base != nullptr) {
      for (int n = 0; n <= real_atoms_; ++n) v[static_cast<std::size_t>(n)] = base[n];
    }
    return v;
  };
  geometry_ = extended(base_geometry_, kGeomTerminal);
  size_ = extended(base_size_, 0.0);
  first_bond_ = extended(base_first_bond_, nBonds);
  first_angle_ = extended(base_first_angle_, kNoAngle);
  enter();
}

// Leaves first, so the real coordinates are written back and the globals point at the base arrays
// again before the copy and its coordinates are freed.
PseudoAtomScope::~PseudoAtomScope() {
  leave();
  freeCT(ct_);
  std::free(coords_);
}

// Recopies the real coordinates from the base, so moves made there while outside reach the copy,
// then points the globals at the copy; a second call does nothing.
void PseudoAtomScope::enter() {
  if (entered_) return;
  if (base_coords_ != nullptr) {
    std::memcpy(coords_, base_coords_, 3 * static_cast<std::size_t>(real_atoms_) * sizeof(double));
  }
  currentCT = ct_;
  coords3D = coords_;
  geometryType = geometry_.data();
  atomSize = size_.data();
  firstBondOf = first_bond_.data();
  firstAngleOf = first_angle_.data();
  entered_ = true;
}

// Writes only the real atoms' coordinates back, so the pseudo atoms vanish with the copy; a second
// call does nothing.
void PseudoAtomScope::leave() {
  if (!entered_) return;
  if (base_coords_ != nullptr) {
    std::memcpy(base_coords_, coords_, 3 * static_cast<std::size_t>(real_atoms_) * sizeof(double));
  }
  currentCT = base_ct_;
  coords3D = base_coords_;
  geometryType = base_geometry_;
  atomSize = base_size_;
  firstBondOf = base_first_bond_;
  firstAngleOf = base_first_angle_;
  entered_ = false;
}

void PseudoAtomScope::position(double scale, double weight) {
  for (int k = 0; k < count(); ++k) {
    const int head = bridgehead(k);
    std::vector<Vec3> real;
    const CTAtom& atom = atomOf(ct_, head);
    // The neighbour scan stops at the first empty slot; pseudo neighbours are left out so only
    // real bonds steer the direction.
    for (int s = 0; s < kMaxNeighbours && atom.nbr[s] != 0; ++s) {
      if (!is_pseudo(ct_, atom.nbr[s])) real.push_back(atomPosition(coords_, atom.nbr[s]));
    }
    setAtomPosition(coords_, pseudo_atom(k),
                    pseudo_atom_position(atomPosition(coords_, head), real, scale, weight));
  }
}

// Prints nothing unless structureTrace is set; pseudo atoms show as "Ps".
void traceStructure(const char* title) {
  if (structureTrace == 0 || currentCT == nullptr) return;
  message("\nSTRUCTURE %s (%d atoms)\n", title, currentCT->nAtoms);
  for (int n = 1; n <= currentCT->nAtoms; ++n) {
    const int element = atomOf(currentCT, n).element;
    const char* symbol = element == kPseudoElement ? "Ps" : elementSymbol(element);
    const Vec3 p = coords3D != nullptr ? atomPosition(coords3D, n) : Vec3{};
    message("%4d %-3s %10.4f %10.4f %10.4f\n", atomOf(currentCT, n).number, symbol, p.x, p.y, p.z);
  }
}

// The scope lives to the end of the function, so rgeo(1) works on the copy with the pseudo atoms
// placed at scale 1; on return the destructor writes the real atoms' new coordinates back and
// drops the pseudo atoms.
void PseudoAtoms(double weight, const char* title) {
  if (currentCT == nullptr || coords3D == nullptr || geometryType == nullptr) return;
  if (ringTrace) message("   Putting pseudo atoms to bridge heads\n");
  const std::vector<int> sites = sp3_bridgeheads();
  PseudoAtomScope scope(sites);
  scope.position(1.0, weight);
  if (structureTrace) {
    char label[160];
    std::snprintf(label, sizeof label, "PseudoBefore_%s", title != nullptr ? title : "");
    traceStructure(label);
  }
  rgeo(1);
  if (structureTrace) {
    char label[160];
    std::snprintf(label, sizeof label, "PseudoAfter_%s", title != nullptr ? title : "");
    traceStructure(label);
  }
}

}  // namespace Dravin::Implementation
