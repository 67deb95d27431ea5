// The big-ring path for a whole ring system: division into small-ring and
// large-ring fragments, building each fragment, fitting them together by
// least-squares superposition on their shared atoms, exocyclic atoms, and the
// force-field clean-up with pseudo atoms at the bridgeheads.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <vector>

#include "dravin/build3d/bigring.h"
#include "dravin/build3d/chain.h"
#include "dravin/build3d/matcon.h"
#include "dravin/build3d/placement.h"
#include "dravin/build3d/rings.h"
#include "dravin/build3d/state.h"
#include "dravin/ct/ct.h"
#include "dravin/ct/rings.h"
#include "dravin/misc/misc.h"
#include "dravin/misc/vec3.h"
#include "dravin/optimize/forcefield.h"
#include "dravin/optimize/refine.h"
#include "dravin/optimize/state.h"
#include "dravin/prep/intcoords.h"
#include "dravin/prep/prepare.h"
#include "dravin/prep/prepstate.h"
#include "dravin/prep/stereo.h"

namespace Dravin::Implementation {

namespace {

/// Rings of fewer atoms than this are small rings of the division; the
/// others belong to the large-ring part.
constexpr int kSmallRingLimit = 9;

/// Crowding factors of the clean-up checks.
constexpr double kCrowdedFragments = 0.8;
constexpr double kCrowdedExo = 0.7;

/// Scale and weight with which pseudo atoms are placed on a system.
constexpr double kPseudoScale = 1.0;
constexpr double kPseudoWeight = 0.2;

bool ring_holds(int r, int atom) {
  const int* m = ringMembers(r);
  for (int k = 0; k < ringSize(r); ++k) {
    if (m[k] == atom) return true;
  }
  return false;
}

bool ring_has_bond(int r, int a, int b) {
  const int* m = ringMembers(r);
  const int size = ringSize(r);
  for (int k = 0; k < size; ++k) {
    const int x = m[k];
    const int y = m[(k + 1) % size];
    if ((x == a && y == b) || (x == b && y == a)) return true;
  }
  return false;
}

/// Per ring (index r - 1): true while the ring counts as small.
std::vector<bool> initial_small_rings() {
  std::vector<bool> small(static_cast<std::size_t>(nRings));
  for (int r = 1; r <= nRings; ++r) small[r - 1] = ringSize(r) < kSmallRingLimit;
  return small;
}

std::vector<int> marks_from(const std::vector<bool>& small) {
  std::vector<int> marks(static_cast<std::size_t>(currentCT->nAtoms) + 1, 0);
  for (int r = 1; r <= nRings; ++r) {
    const int bit = small[r - 1] ? 1 : 2;
    const int* m = ringMembers(r);
    for (int k = 0; k < ringSize(r); ++k) marks[m[k]] |= bit;
  }
  return marks;
}

/// True when bond a-b lies in a large ring and in no small ring.
bool only_in_large_rings(int a, int b, const std::vector<bool>& small) {
  bool large = false;
  for (int r = 1; r <= nRings; ++r) {
    if (!ring_has_bond(r, a, b)) continue;
    if (small[r - 1]) return false;
    large = true;
  }
  return large;
}

bool is_junction(int atom, const std::vector<int>& marks, const std::vector<bool>& small) {
  if (marks[atom] != 3) return false;
  const CTAtom& rec = atomOf(currentCT, atom);
  for (int s = 0; s < kMaxNeighbours && rec.nbr[s] != 0; ++s) {
    const int b = rec.nbr[s];
    if (marks[b] == 2 || only_in_large_rings(atom, b, small)) return true;
  }
  return false;
}

/// Rings after absorption of small rings with more than two junction atoms.
std::vector<bool> settled_small_rings() {
  std::vector<bool> small = initial_small_rings();
  bool changed = true;
  while (changed) {
    changed = false;
    const std::vector<int> marks = marks_from(small);
    for (int r = 1; r <= nRings; ++r) {
      if (!small[r - 1]) continue;
      int junctions = 0;
      const int* m = ringMembers(r);
      for (int k = 0; k < ringSize(r); ++k) junctions += is_junction(m[k], marks, small);
      if (junctions > 2) {
        small[r - 1] = false;
        changed = true;
        break;  // marks change with every absorbed ring
      }
    }
  }
  return small;
}

/// Groups of rings of one kind joined by sharing at least `shared` atoms.
std::vector<std::vector<int>> ring_groups(const std::vector<bool>& small, bool want_small,
                                          int shared) {
  std::vector<int> group(static_cast<std::size_t>(nRings) + 1, 0);
  std::vector<std::vector<int>> groups;
  for (int r = 1; r <= nRings; ++r) {
    if (small[r - 1] != want_small || group[r] != 0) continue;
    groups.push_back({r});
    group[r] = static_cast<int>(groups.size());
    for (std::size_t q = 0; q < groups.back().size(); ++q) {
      const int a = groups.back()[q];
      for (int b = 1; b <= nRings; ++b) {
        if (small[b - 1] != want_small || group[b] != 0) continue;
        int common = 0;
        const int* m = ringMembers(b);
        for (int k = 0; k < ringSize(b); ++k) common += ring_holds(a, m[k]);
        if (common >= shared) {
          group[b] = group[r];
          groups.back().push_back(b);
        }
      }
    }
  }
  return groups;
}

std::vector<int> mask_of(const std::vector<int>& rings) {
  std::vector<int> mask(static_cast<std::size_t>(currentCT->nAtoms) + 1, 0);
  for (int r : rings) {
    const int* m = ringMembers(r);
    for (int k = 0; k < ringSize(r); ++k) mask[m[k]] = 1;
  }
  return mask;
}

/// Flips the cis/trans bits of a flagged bond on both of its atoms.
void flip_descriptor(_CT* ct, int a, int b) {
  for (const auto& [x, y] : {std::pair{a, b}, std::pair{b, a}}) {
    const int place = neighbourPlace(ct, x, y);
    if (place < 0) continue;
    std::uint32_t& flags = atomOf(ct, x).bondFlags[place];
    const std::uint32_t bits = flags & (kBondCis | kBondTrans);
    if (bits == kBondCis || bits == kBondTrans) flags ^= (kBondCis | kBondTrans);
  }
}

void clear_descriptor(_CT* ct, int a, int b) {
  for (const auto& [x, y] : {std::pair{a, b}, std::pair{b, a}}) {
    const int place = neighbourPlace(ct, x, y);
    if (place >= 0) atomOf(ct, x).bondFlags[place] &= ~(kBondCis | kBondTrans);
  }
}

/// Lowest-numbered neighbour of `atom` other than `partner` in `ct`, among
/// those with a non-zero `map` entry when given; 0 when none.
int lowest_substituent(const _CT* ct, int atom, int partner, const std::vector<int>* map) {
  int best = 0;
  const CTAtom& rec = atomOf(ct, atom);
  for (int s = 0; s < kMaxNeighbours && rec.nbr[s] != 0; ++s) {
    const int x = rec.nbr[s];
    if (x == partner || (map != nullptr && (*map)[x] == 0)) continue;
    if (best == 0 || x < best) best = x;
  }
  return best;
}

/// A rebuilt system whose bonds miss their targets by more than this
/// (Angstrom) has not closed its rings.
constexpr double kRebuildTolerance = 0.25;

/// Largest deviation of a bond of currentCT from its target length in `xyz`.
double worst_bond_error(const double* xyz) {
  double worst = 0.0;
  for (int b = 0; b < nBonds; ++b) {
    const int i = bondList[3 * b];
    const int j = bondList[3 * b + 1];
    const double d = distance(atomPosition(xyz, i), atomPosition(xyz, j));
    worst = std::max(worst, std::fabs(d - targetBondLength(i, j)));
  }
  return worst;
}

Vec3 to_vec(const double v[3]) {
  return {v[0], v[1], v[2]};
}

}  // namespace

// ---------------------------------------------------------------------------
// Workspace.

PreparedWorkspace::PreparedWorkspace(_CT* ct, bool prepare)
    : saved_ct_(currentCT),
      saved_coords_(coords3D),
      saved_bonds_(bondList),
      saved_n_bonds_(nBonds),
      saved_rings_(ringList),
      saved_n_rings_(nRings),
      ct_(ct) {
  saved_prep_.take();
  numbers_.resize(static_cast<std::size_t>(ct->nAtoms) + 1);
  for (int n = 1; n <= ct->nAtoms; ++n) numbers_[n] = atomOf(ct, n).number;
  currentCT = ct;
  coords3D = nullptr;
  bondList = nullptr;
  nBonds = 0;
  ringList = nullptr;
  nRings = 0;
  buildBondList();
  perceiveRings(1);
  if (prepare) {
    // The molecule's own preparation has listed its tables already; the
    // listings of a re-prepared part would only repeat them.
    const int saved_prep_messages = prepMessages;
    const int saved_angle_messages = angleMessages;
    prepMessages = 0;
    angleMessages = 0;
    prepareGeometry();
    prepMessages = saved_prep_messages;
    angleMessages = saved_angle_messages;
  }
}

PreparedWorkspace::~PreparedWorkspace() {
  // A builder may have replaced the CT record (growing it); the numbers
  // belong to whatever record holds the atoms now.
  _CT* ct = currentCT != nullptr ? currentCT : ct_;
  for (int n = 1; n <= ct->nAtoms && n < static_cast<int>(numbers_.size()); ++n) {
    atomOf(ct, n).number = numbers_[n];
  }
  std::free(coords3D);
  std::free(bondList);
  std::free(ringList);
  saved_prep_.restore();
  currentCT = saved_ct_;
  coords3D = saved_coords_;
  bondList = saved_bonds_;
  nBonds = saved_n_bonds_;
  ringList = saved_rings_;
  nRings = saved_n_rings_;
}

// ---------------------------------------------------------------------------
// Cutting and fitting.

_CT* keep_atoms(const _CT* ct, std::span<const int> keep, std::vector<int>* kept) {
  const int n = ct->nAtoms;
  std::vector<int> new_index(static_cast<std::size_t>(n) + 1, 0);
  std::vector<int> old_of(1, 0);
  for (int a = 1; a <= n; ++a) {
    if (a < static_cast<int>(keep.size()) && keep[a] != 0) {
      old_of.push_back(a);
      new_index[a] = static_cast<int>(old_of.size()) - 1;
    }
  }
  const int m = static_cast<int>(old_of.size()) - 1;
  _CT* out = newCT(m);
  out->nAtoms = m;
  out->fillHydrogens = ct->fillHydrogens;
  std::memcpy(out->ident, ct->ident, sizeof out->ident);
  std::memcpy(out->name, ct->name, sizeof out->name);
  out->hybridisationGiven = ct->hybridisationGiven;
  out->nFragments = 1;
  out->fragmentFirst = static_cast<int*>(Malloc(sizeof(int)));
  out->fragmentLast = static_cast<int*>(Malloc(sizeof(int)));
  out->fragmentFirst[0] = 1;
  out->fragmentLast[0] = m;

  for (int i = 1; i <= m; ++i) {
    const int old = old_of[i];
    const CTAtom& src = atomOf(ct, old);
    CTAtom& dst = atomOf(out, i);
    dst = src;
    bool lost = false;
    int place = 0;
    for (int s = 0; s < kMaxNeighbours; ++s) {
      dst.nbr[s] = 0;
      dst.bondOrder[s] = 0;
      dst.bondFlags[s] = 0;
      dst.atomWords38_43[s] = 0;
    }
    for (int s = 0; s < kMaxNeighbours && src.nbr[s] != 0; ++s) {
      const int b = new_index[src.nbr[s]];
      if (b == 0) {
        lost = true;
        continue;
      }
      dst.nbr[place] = b;
      dst.bondOrder[place] = src.bondOrder[s];
      dst.bondFlags[place] = src.bondFlags[s];
      dst.atomWords38_43[place] = src.atomWords38_43[s];
      ++place;
    }
    // Stereo references follow the atoms; a centre that loses one of them
    // loses its parity, since the parity no longer names its neighbours.
    for (int r = 0; r < 6; ++r) {
      const int ref = src.stereoRefs[r];
      if (ref == 0) continue;
      const int mapped = ref <= n ? new_index[ref] : 0;
      if (mapped == 0) {
        dst.stereoParity = 0;
        std::fill(std::begin(dst.stereoRefs), std::end(dst.stereoRefs), 0);
        break;
      }
      dst.stereoRefs[r] = mapped;
    }
    if (lost && dst.stereoParity != 0 && std::abs(dst.stereoParity) < 5) {
      dst.stereoParity = 0;
      std::fill(std::begin(dst.stereoRefs), std::end(dst.stereoRefs), 0);
    }
  }

  // A cis/trans descriptor names the lowest-numbered substituent at each
  // end; where that one is cut away, the other substituent of a trigonal end
  // takes over on the opposite side.
  for (int i = 1; i <= m; ++i) {
    const CTAtom& rec = atomOf(out, i);
    for (int s = 0; s < kMaxNeighbours && rec.nbr[s] != 0; ++s) {
      const int j = rec.nbr[s];
      if (j < i || (rec.bondFlags[s] & (kBondCis | kBondTrans)) == 0) continue;
      int flips = 0;
      bool undefined = false;
      for (const auto& [end, partner] : {std::pair{i, j}, std::pair{j, i}}) {
        const int old_end = old_of[end];
        const int old_partner = old_of[partner];
        const int before = lowest_substituent(ct, old_end, old_partner, nullptr);
        const int after = lowest_substituent(ct, old_end, old_partner, &new_index);
        if (after == 0) {
          undefined = true;
        } else if (after != before) {
          ++flips;
        }
      }
      if (undefined) {
        clear_descriptor(out, i, j);
      } else if (flips % 2 == 1) {
        flip_descriptor(out, i, j);
      }
    }
  }

  // The valence of cut bonds goes to implicit hydrogens.
  if (out->fillHydrogens) {
    _CT* saved = currentCT;
    currentCT = out;
    for (int i = 1; i <= m; ++i) {
      if (neighbourCount(out, i) < neighbourCount(ct, old_of[i]) &&
          fills_hydrogens(atomOf(out, i).element)) {
        fillHydrogensOf(i);
      }
    }
    currentCT = saved;
  }
  if (kept != nullptr) *kept = std::move(old_of);
  return out;
}

Vec3 RigidMotion::apply(const Vec3& x) const {
  const Vec3 p = x - from;
  return Vec3{rotation[0][0] * p.x + rotation[0][1] * p.y + rotation[0][2] * p.z,
              rotation[1][0] * p.x + rotation[1][1] * p.y + rotation[1][2] * p.z,
              rotation[2][0] * p.x + rotation[2][1] * p.y + rotation[2][2] * p.z} +
         to;
}

bool fit_motion(std::span<const Vec3> fixed, std::span<const Vec3> moving, RigidMotion& motion) {
  const std::size_t n = std::min(fixed.size(), moving.size());
  if (n == 0) return false;
  motion = RigidMotion{};
  if (n == 1) {
    motion.from = moving[0];
    motion.to = fixed[0];
    return true;
  }
  std::vector<double> f;
  std::vector<double> m;
  for (std::size_t k = 0; k < n; ++k) {
    f.insert(f.end(), {fixed[k].x, fixed[k].y, fixed[k].z});
    m.insert(m.end(), {moving[k].x, moving[k].y, moving[k].z});
  }
  double cf[3];
  double cm[3];
  if (!superposeMotion(f.data(), m.data(), nullptr, static_cast<int>(n), motion.rotation, cf, cm)) {
    return false;
  }
  motion.from = to_vec(cm);
  motion.to = to_vec(cf);
  return true;
}

// ---------------------------------------------------------------------------
// Division into fragments.

std::vector<int> fragment_marks() {
  return marks_from(settled_small_rings());
}

std::vector<FragmentMask> fragment_masks() {
  const std::vector<bool> small = settled_small_rings();
  std::vector<FragmentMask> out;
  for (const std::vector<int>& group : ring_groups(small, true, 1))
    out.push_back({mask_of(group), 0});
  // Large rings that share a bond form one polycyclic large-ring fragment;
  // rings meeting in one atom are laid out one by one.
  for (const std::vector<int>& group : ring_groups(small, false, 2)) {
    out.push_back({mask_of(group), 1});
  }
  return out;
}

void divsys(std::span<const int> mask, int bigFragment, std::span<const int> marks) {
  int count = 0;
  bool small_ring_atom = false;
  for (int a = 1; a <= currentCT->nAtoms && a < static_cast<int>(mask.size()); ++a) {
    if (mask[a] == 0) continue;
    ++count;
    if (a < static_cast<int>(marks.size()) && (marks[a] & 1) != 0) small_ring_atom = true;
  }
  if (count < 3) {
    if (largeRingTrace) {
      message("\nWARNING divsys(): Removing (nearly) empty fragment (%d atoms)\n", count);
    }
    return;
  }
  if (!bigFragment && !small_ring_atom) {
    if (largeRingTrace)
      message("\nWARNING divsys(): Removing small ring fragment contained in large ring\n");
    return;
  }
  RingFragment fragment;
  fragment.ct = keep_atoms(currentCT, mask, &fragment.systemAtom);
  fragment.bigFragment = bigFragment;
  ringFragments.insert(ringFragments.begin(), std::move(fragment));
}

void order_fragments() {
  const std::size_t n = ringFragments.size();
  if (n == 0) return;
  auto shared = [&](std::size_t a, std::size_t b) {
    int count = 0;
    const std::vector<int>& x = ringFragments[a].systemAtom;
    const std::vector<int>& y = ringFragments[b].systemAtom;
    for (std::size_t i = 1; i < x.size(); ++i) {
      count += std::find(y.begin() + 1, y.end(), x[i]) != y.end();
    }
    return count;
  };
  std::vector<std::size_t> order{0};
  std::vector<int> parent{-1};
  std::vector<bool> used(n, false);
  used[0] = true;
  while (order.size() < n) {
    bool found = false;
    for (std::size_t c = 0; c < n && !found; ++c) {
      if (used[c]) continue;
      int best = -1;
      int best_count = 0;
      for (std::size_t p = 0; p < order.size(); ++p) {
        const int count = shared(order[p], c);
        if (count > best_count) {
          best_count = count;
          best = static_cast<int>(p);
        }
      }
      if (best >= 0) {
        order.push_back(c);
        parent.push_back(best);
        used[c] = true;
        found = true;
      }
    }
    if (!found) {
      for (std::size_t c = 0; c < n; ++c) {
        if (used[c]) continue;
        order.push_back(c);
        parent.push_back(-1);
        used[c] = true;
      }
    }
  }
  std::vector<RingFragment> sorted;
  sorted.reserve(n);
  for (std::size_t k = 0; k < n; ++k) {
    sorted.push_back(std::move(ringFragments[order[k]]));
    sorted.back().parent = parent[k];
  }
  ringFragments = std::move(sorted);
}

namespace {

/// Lays out one fragment with bigring() in its own workspace; its
/// coordinates go into the record.
int build_big_fragment(RingFragment& fragment) {
  PreparedWorkspace workspace(fragment.ct, true);
  const int result = bigring();
  if (result != 0 && coords3D != nullptr) {
    fragment.coords.assign(coords3D, coords3D + 3 * static_cast<std::size_t>(currentCT->nAtoms));
  }
  return result;
}

/// Builds one small fragment from ring templates in its own workspace; its
/// first (lowest-energy) conformer becomes the fragment's coordinates. The
/// system's conformer list is kept aside meanwhile.
int build_small_fragment(RingFragment& fragment) {
  PreparedWorkspace workspace(fragment.ct, true);
  std::vector<RingConformer> saved;
  saved.swap(ringConformers);
  const int built = ringfrag(0);
  const std::size_t size = 3 * static_cast<std::size_t>(fragment.ct->nAtoms);
  const bool usable =
      built > 0 && !ringConformers.empty() && ringConformers.front().coords.size() == size;
  if (usable) fragment.coords = ringConformers.front().coords;
  ringConformers.swap(saved);
  return usable ? 1 : 0;
}

}  // namespace

int procfrag() {
  for (RingFragment& fragment : ringFragments) {
    const int n = fragment.ct->nAtoms;
    if (largeRingTrace) {
      message("\nFRAGMENT (%d atoms) ", n);
      for (int a = 1; a <= n; ++a) message("%d ", atomOf(fragment.ct, a).number);
      if (fragment.bigFragment) message("\n   Big Ring System");
      message("\n");
    }
    if (!fragment.bigFragment) {
      if (build_small_fragment(fragment) != 0) continue;
      message("ERROR procfrag(): Can't process small ring system\n");
      message("                  Calling bigring()\n");
      fragment.bigFragment = 1;
    }
    const int result = build_big_fragment(fragment);
    if (result == 0) return result;
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Fitting and exocyclic atoms.

namespace {

/// Unit direction at right angles to `axis` of `v`; zero when v runs along
/// the axis.
Vec3 across(const Vec3& v, const Vec3& axis) {
  const Vec3 u = unit(axis);
  return unit(v - u * dot(v, u));
}

}  // namespace

namespace {

/// The rigid motion that puts `coords` (a fragment's coordinates, 3 per
/// fragment atom) onto the atoms of the fragment already placed in `xyz`.
RigidMotion motion_onto_placed(const RingFragment& fragment, const std::vector<double>& coords,
                               const std::vector<double>& xyz, const std::vector<int>& placed) {
  const int n = fragment.ct->nAtoms;
  std::vector<Vec3> fixed;
  std::vector<Vec3> moving;
  std::vector<int> shared_local;
  for (int a = 1; a <= n; ++a) {
    const int s = fragment.systemAtom[a];
    if (!placed[s]) continue;
    fixed.push_back(atomPosition(xyz.data(), s));
    moving.push_back(atomPosition(coords.data(), a));
    shared_local.push_back(a);
  }
  RigidMotion motion;
  if (fixed.size() == 1 || fixed.size() == 2) {
    // One or two shared atoms leave the fragment free to turn about them.
    // Where a shared atom has two placed neighbours, its new neighbours have
    // a place that the bond angles and the stereo signs give; the fragment is
    // fitted on those as well.
    std::vector<Vec3> ideal_fixed;
    std::vector<Vec3> ideal_moving;
    for (int a : shared_local) {
      const int s = fragment.systemAtom[a];
      std::vector<int> around;
      const CTAtom& rec = atomOf(currentCT, s);
      for (int k = 0; k < kMaxNeighbours && rec.nbr[k] != 0; ++k) {
        if (placed[rec.nbr[k]]) around.push_back(rec.nbr[k]);
      }
      if (around.size() < 2) continue;
      const CTAtom& own = atomOf(fragment.ct, a);
      for (int k = 0; k < kMaxNeighbours && own.nbr[k] != 0; ++k) {
        const int t = own.nbr[k];
        const int st = fragment.systemAtom[t];
        if (placed[st]) continue;
        Vec3 ideal;
        if (place_by_two_angles(atomPosition(xyz.data(), s), atomPosition(xyz.data(), around[0]),
                                atomPosition(xyz.data(), around[1]), targetBondLength(s, st),
                                targetAngle(around[0], s, st), targetAngle(around[1], s, st),
                                stereoSign(s, around[0], around[1], st), ideal)) {
          ideal_fixed.push_back(ideal);
          ideal_moving.push_back(atomPosition(coords.data(), t));
        }
      }
    }
    if (!ideal_fixed.empty()) {
      fixed.insert(fixed.end(), ideal_fixed.begin(), ideal_fixed.end());
      moving.insert(moving.end(), ideal_moving.begin(), ideal_moving.end());
    }
  }
  if (fixed.size() == 1 || fixed.size() == 2) {
    // Otherwise the new atoms go to the side away from the atoms already
    // there.
    Vec3 centre_fixed;
    Vec3 centre_moving;
    for (const Vec3& p : fixed) centre_fixed += p / static_cast<double>(fixed.size());
    for (const Vec3& p : moving) centre_moving += p / static_cast<double>(moving.size());
    // The atoms already placed next to the shared ones, and the fragment's
    // own atoms next to them, mark the two sides.
    Vec3 old_side;
    Vec3 new_side;
    for (int a : shared_local) {
      const int s = fragment.systemAtom[a];
      const CTAtom& rec = atomOf(currentCT, s);
      for (int k = 0; k < kMaxNeighbours && rec.nbr[k] != 0; ++k) {
        const int t = rec.nbr[k];
        const bool is_shared = std::any_of(shared_local.begin(), shared_local.end(),
                                           [&](int b) { return fragment.systemAtom[b] == t; });
        if (placed[t] && !is_shared) old_side += atomPosition(xyz.data(), t) - centre_fixed;
      }
      const CTAtom& own = atomOf(fragment.ct, a);
      for (int k = 0; k < kMaxNeighbours && own.nbr[k] != 0; ++k) {
        const int t = own.nbr[k];
        if (!placed[fragment.systemAtom[t]]) {
          new_side += atomPosition(coords.data(), t) - centre_moving;
        }
      }
    }
    if (fixed.size() == 2) {
      old_side = across(old_side, fixed[1] - fixed[0]);
      new_side = across(new_side, moving[1] - moving[0]);
    } else {
      old_side = unit(old_side);
      new_side = unit(new_side);
    }
    if (norm2(old_side) > 0.0 && norm2(new_side) > 0.0) {
      fixed.push_back(centre_fixed - old_side * 1.5);
      moving.push_back(centre_moving + new_side * 1.5);
    }
  }
  if (fixed.empty()) {
    // A fragment sharing nothing (not expected in one ring system) goes
    // beside what is there.
    double max_x = -1e5;
    for (int s = 1; s < static_cast<int>(placed.size()); ++s) {
      if (placed[s]) max_x = std::max(max_x, xyz[3 * (s - 1)]);
    }
    motion.to = Vec3{max_x > -1e5 ? max_x + 5.0 : 0.0, 0, 0};
  } else if (!fit_motion(fixed, moving, motion)) {
    motion = RigidMotion{};
    motion.from = moving[0];
    motion.to = fixed[0];
  }
  return motion;
}

/// Tetrahedral centres of currentCT whose parity the coordinates `xyz`
/// contradict, among the centres that have themselves and every neighbour
/// in `present` and at least one of them in `fresh`.
int violated_centres(const std::vector<double>& xyz, const std::vector<int>& present,
                     const std::vector<int>& fresh) {
  int violated = 0;
  for (int c = 1; c <= currentCT->nAtoms; ++c) {
    const int parity = atomOf(currentCT, c).stereoParity;
    if (parity != 1 && parity != -1) continue;
    std::vector<int> refs;
    const CTAtom& rec = atomOf(currentCT, c);
    for (int k = 0; k < kMaxNeighbours && rec.nbr[k] != 0; ++k) refs.push_back(rec.nbr[k]);
    if (refs.size() < 3 || refs.size() > 4 || !present[c]) continue;
    bool all = true;
    bool touched = fresh[c] != 0;
    for (int r : refs) {
      all = all && present[r];
      touched = touched || fresh[r] != 0;
    }
    if (!all || !touched) continue;
    std::sort(refs.begin(), refs.end());
    const int perceived = parityOfVolume(
        tetrahedralVolume(refs.data(), static_cast<int>(refs.size()), xyz.data(), c));
    if (perceived != 0 && perceived != parity) ++violated;
  }
  return violated;
}

}  // namespace

void fit_fragments(std::vector<double>& xyz, std::vector<int>& placed) {
  for (std::size_t f = 0; f < ringFragments.size(); ++f) {
    const RingFragment& fragment = ringFragments[f];
    const int n = fragment.ct->nAtoms;
    if (fragment.coords.size() < 3 * static_cast<std::size_t>(n)) continue;
    // A fragment cut out of its system has lost the configuration of atoms
    // it shares with others; its mirror image fits as well, and the one that
    // keeps more of the system's stereo centres is taken.
    std::vector<double> mirrored = fragment.coords;
    for (std::size_t k = 0; k < mirrored.size(); k += 3) mirrored[k] = -mirrored[k];
    std::vector<int> present = placed;
    std::vector<int> fresh(placed.size(), 0);
    for (int a = 1; a <= n; ++a) {
      const int s = fragment.systemAtom[a];
      if (!placed[s]) fresh[s] = 1;
      present[s] = 1;
    }
    int best_violations = -1;
    std::vector<double> best;
    const std::vector<double>* variants[2] = {&fragment.coords, &mirrored};
    for (const std::vector<double>* coords : variants) {
      const RigidMotion motion = motion_onto_placed(fragment, *coords, xyz, placed);
      std::vector<double> trial = xyz;
      for (int a = 1; a <= n; ++a) {
        const int s = fragment.systemAtom[a];
        if (!placed[s])
          setAtomPosition(trial.data(), s, motion.apply(atomPosition(coords->data(), a)));
      }
      const int violations = f == 0 ? 0 : violated_centres(trial, present, fresh);
      if (best_violations < 0 || violations < best_violations) {
        best_violations = violations;
        best = std::move(trial);
      }
      if (best_violations == 0) break;
    }
    xyz = std::move(best);
    for (int a = 1; a <= n; ++a) placed[fragment.systemAtom[a]] = 1;
  }
}

int place_exocyclic_atoms(std::vector<int>& placed) {
  const int n = currentCT->nAtoms;
  bool progress = true;
  while (progress) {
    progress = false;
    for (int j = 1; j <= n; ++j) {
      if (placed[j]) continue;
      const CTAtom& rec = atomOf(currentCT, j);
      int i = 0;
      for (int s = 0; s < kMaxNeighbours && rec.nbr[s] != 0 && i == 0; ++s) {
        if (placed[rec.nbr[s]]) i = rec.nbr[s];
      }
      if (i == 0) continue;
      std::vector<int> p;
      const CTAtom& ri = atomOf(currentCT, i);
      for (int s = 0; s < kMaxNeighbours && ri.nbr[s] != 0; ++s) {
        if (ri.nbr[s] != j && placed[ri.nbr[s]]) p.push_back(ri.nbr[s]);
      }
      const double d = targetBondLength(i, j);
      const Vec3 ci = atomPosition(coords3D, i);
      Vec3 out;
      bool ok = false;
      for (std::size_t a = 0; a < p.size() && !ok; ++a) {
        for (std::size_t b = a + 1; b < p.size() && !ok; ++b) {
          ok = place_by_two_angles(ci, atomPosition(coords3D, p[a]), atomPosition(coords3D, p[b]),
                                   d, targetAngle(p[a], i, j), targetAngle(p[b], i, j),
                                   stereoSign(i, p[a], p[b], j), out);
        }
      }
      if (!ok && p.size() == 1) {
        const int k = p[0];
        const CTAtom& rk = atomOf(currentCT, k);
        for (int s = 0; s < kMaxNeighbours && rk.nbr[s] != 0 && !ok; ++s) {
          const int l = rk.nbr[s];
          if (l == i || !placed[l]) continue;
          ok = place_by_torsion(atomPosition(coords3D, l), atomPosition(coords3D, k), ci, d,
                                targetAngle(k, i, j), kPi, out);
        }
      }
      if (!ok) {
        std::vector<Vec3> around;
        for (int k : p) around.push_back(atomPosition(coords3D, k));
        out = pseudo_atom_position(ci, around, d / kPseudoBondLength, 0.0);
      }
      setAtomPosition(coords3D, j, out);
      placed[j] = 1;
      progress = true;
    }
  }
  int unplaced = 0;
  for (int j = 1; j <= n; ++j) unplaced += placed[j] == 0;
  return unplaced;
}

namespace {

/// Force-field clean-up of currentCT with pseudo atoms at `sites`; with
/// `always_vdw` the repulsion is on from the start, otherwise it is added
/// when crowded pairs remain (factor `crowding`) with the message.
void clean_with_pseudo_atoms(const std::vector<int>& sites, bool always_vdw, double crowding,
                             const char* before_title, const char* after_title) {
  PseudoAtomScope scope(sites);
  scope.position(kPseudoScale, kPseudoWeight);
  if (before_title != nullptr) traceStructure(before_title);
  if (always_vdw) {
    rgeo(1);
  } else {
    rgeo(0);
    scope.leave();
    if (count_crowded_pairs(crowding) > 0) {
      message("\nINFORMATION bigsys(): Repulsion to force field added\n");
      scope.enter();
      rgeo(1);
    } else {
      scope.enter();
    }
  }
  if (after_title != nullptr) traceStructure(after_title);
}

}  // namespace

namespace {

/// Steps 2 to 7 of bigsys on the prepared system copy in currentCT; its
/// coordinates into `result`. 0 when a fragment cannot be built.
int build_system(std::vector<double>& result) {
  const int n = currentCT->nAtoms;
  const int saved_switch = ringTorsionSwitch;

  // Steps 1-2: fragments, each built on its own.
  releaseRingFragments();
  {
    const std::vector<int> marks = fragment_marks();
    for (const FragmentMask& f : fragment_masks()) divsys(f.mask, f.big, marks);
  }
  order_fragments();
  if (ringFragments.empty() || procfrag() == 0) {
    message("\nERROR bigsys(): Unable to process all fragments\n");
    releaseRingFragments();
    return 0;
  }

  // Step 3: fit the fragments together, then the exocyclic atoms.
  std::vector<double> xyz(3 * static_cast<std::size_t>(n), 0.0);
  std::vector<int> placed(static_cast<std::size_t>(n) + 1, 0);
  fit_fragments(xyz, placed);
  std::free(coords3D);
  coords3D = static_cast<double*>(Calloc(3 * static_cast<std::size_t>(n), sizeof(double)));
  std::copy(xyz.begin(), xyz.end(), coords3D);
  traceStructure("Matched fragments");
  if (place_exocyclic_atoms(placed) > 0) {
    message("\nERROR bigsys(): Unable to process all fragments\n");
    releaseRingFragments();
    return 0;
  }
  traceStructure("Matched fragments with exo atoms");

  // Steps 4-5: clean-up with pseudo atoms. The ring shapes come from the
  // fragments, so the force field holds no ring torsions of its own.
  ringTorsionSwitch = 1;
  clean_with_pseudo_atoms(bridgeheads_and_large_ring_nitrogens(), false, kCrowdedFragments,
                          "Matched fragments with pseudo atoms at bridge heads",
                          "Matched fragments with pseudo optimized");
  traceStructure("Optimized without exocyclic atoms");

  // Step 6: the system rebuilt from its own internal coordinates.
  stereoSignsFromGeometry(coords3D);
  cartoint(1);
  releaseRingFragments();
  std::vector<double> cleaned(coords3D, coords3D + 3 * static_cast<std::size_t>(n));
  const double cleaned_error = worst_bond_error(cleaned.data());
  if (inttocar(nullptr) == 0 ||
      worst_bond_error(coords3D) > std::max(kRebuildTolerance, 2.0 * cleaned_error)) {
    // The rebuild from internal coordinates can leave a large ring open
    // (its torsions are measured one per bond); the clean coordinates are
    // a sound conformer already.
    std::copy(cleaned.begin(), cleaned.end(), coords3D);
  }

  // Step 7: crowding left by the exocyclic atoms.
  if (count_crowded_pairs(kCrowdedExo) > 0) {
    message("\nINFORMATION bigsys(): Repulsion to force field added: exo atoms\n");
    clean_with_pseudo_atoms(sp3_bridgeheads(), true, kCrowdedExo, nullptr, nullptr);
    cartoint(1);
  }
  ringTorsionSwitch = saved_switch;
  result.assign(coords3D, coords3D + 3 * static_cast<std::size_t>(n));
  return 1;
}

}  // namespace

int bigsys() {
  if (largeRingTrace) message("\nINFORMATION bigsys(): Trying to process big ring system\n");
  _CT* work = duplicateCT(currentCT);
  std::vector<double> result;
  int built = 0;
  {
    PreparedWorkspace workspace(work, true);
    built = build_system(result);
  }
  freeCT(work);
  if (built == 0) return 0;

  // Step 8: the system's only conformer.
  RingConformer conformer;
  conformer.coords = std::move(result);
  conformer.energy = 0.0;
  ringConformers.push_back(std::move(conformer));
  return 1;
}

}  // namespace Dravin::Implementation
