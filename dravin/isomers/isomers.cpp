// Stereoisomer enumeration: open elements from the preparation's ranks and
// geometry types, combinations counted through lazily, small-polycycle rules,
// duplicates by canonical SMILES and an optional 3D build.
#include "dravin/isomers/isomers.h"

#include <algorithm>
#include <climits>
#include <set>

#include "dravin/build3d/gen3d.h"
#include "dravin/build3d/state.h"
#include "dravin/ct/ct.h"
#include "dravin/ct/rings.h"
#include "dravin/prep/prepare.h"
#include "dravin/prep/prepstate.h"
#include "dravin/prep/stereo.h"
#include "dravin/prep/valence.h"
#include "dravin/rwbuff/rsmiles.h"
#include "dravin/rwbuff/wsmiles.h"

namespace Dravin::Implementation {

namespace {

/// Stands for an implicit hydrogen among a centre's neighbours; sorts last.
constexpr int kImplicitHydrogen = INT_MAX;

/// Rings of a bicycle up to this size force its bridgeheads' configuration.
constexpr int kLargestBridgedRing = 8;

/// One open element: a centre (partner 0) or the double bond atom=partner.
struct OpenElement {
  int atom = 0;
  int partner = 0;
};

std::vector<int> neighbours(const _CT* ct, int n) {
  std::vector<int> out;
  const CTAtom& a = atomOf(ct, n);
  for (int k = 0; k < kMaxNeighbours; ++k) {
    if (a.nbr[k] > 0) out.push_back(a.nbr[k]);
  }
  return out;
}

int hydrogens(const _CT* ct, int n) {
  int count = atomOf(ct, n).nHydrogens;
  for (int m : neighbours(ct, n)) {
    if (atomOf(ct, m).element == 1) ++count;
  }
  return count;
}

bool in_small_ring(int a, int b, int limit) {
  for (int r = 1; r <= nRings; ++r) {
    const int size = ringSize(r);
    if (size >= limit) continue;
    const int* m = ringMembers(r);
    for (int i = 0; i < size; ++i) {
      const int x = m[i];
      const int y = m[(i + 1) % size];
      if ((x == a && y == b) || (x == b && y == a)) return true;
    }
  }
  return false;
}

bool has_other_double_bond(const _CT* ct, int a, int b) {
  const CTAtom& rec = atomOf(ct, a);
  for (int k = 0; k < kMaxNeighbours; ++k) {
    if (rec.nbr[k] > 0 && rec.nbr[k] != b && rec.bondOrder[k] >= 2) return true;
  }
  return false;
}

/// What open_centre found.
enum class CentreKind {
  kNone,   ///< not an open stereocentre
  kOpen,   ///< an open stereocentre
  kPseudo  ///< open only if the branches behind its equal pair carry configurations
};

/// Open tetrahedral centre test on the prepared currentCT. A centre whose only
/// pair of equal-ranked neighbours lies outside rings is pseudo-asymmetric
/// (r/s, as C3 of 2,3,4-trihydroxyglutaric acid) when the two branches carry
/// configurations that can make them mirror images; the caller decides that.
CentreKind open_centre(int n) {
  const _CT* ct = currentCT;
  const CTAtom& a = atomOf(ct, n);
  if (a.stereoParity != 0 || geometryType[n] != kGeomTetrahedral) return CentreKind::kNone;
  const std::vector<int> nb = neighbours(ct, n);
  const int count = static_cast<int>(nb.size());
  if (hydrogens(ct, n) > 1 || (count != 3 && count != 4)) return CentreKind::kNone;
  if (count + a.nHydrogens == 3 && a.freeElectrons < 2) return CentreKind::kNone;
  if (isInvertibleAmine(n)) return CentreKind::kNone;
  int equal_pairs = 0;
  bool ring_pair = true;
  bool open_pair = true;
  for (std::size_t i = 0; i < nb.size(); ++i) {
    for (std::size_t j = i + 1; j < nb.size(); ++j) {
      const CTAtom& p = atomOf(ct, nb[i]);
      const CTAtom& q = atomOf(ct, nb[j]);
      if (p.atomWord8 != q.atomWord8) continue;
      ++equal_pairs;
      if (!bondInRing(n, nb[i]) || !bondInRing(n, nb[j])) ring_pair = false;
      if (bondInRing(n, nb[i]) || bondInRing(n, nb[j])) open_pair = false;
    }
  }
  if (equal_pairs == 0) return CentreKind::kOpen;
  if (equal_pairs != 1) return CentreKind::kNone;
  if (ring_pair && (a.atomFlags & kAtomRing) != 0) return CentreKind::kOpen;
  return open_pair ? CentreKind::kPseudo : CentreKind::kNone;
}

/// True when the branch that starts at `start` and leads away from `centre`
/// holds an atom marked in `stereo`.
bool branch_has_stereo(const _CT* ct, int centre, int start, const std::vector<char>& stereo) {
  std::vector<char> seen(static_cast<std::size_t>(ct->nAtoms) + 1, 0);
  seen[static_cast<std::size_t>(centre)] = 1;
  seen[static_cast<std::size_t>(start)] = 1;
  std::vector<int> queue{start};
  for (std::size_t head = 0; head < queue.size(); ++head) {
    const int x = queue[head];
    if (stereo[static_cast<std::size_t>(x)]) return true;
    for (int y : neighbours(ct, x)) {
      if (seen[static_cast<std::size_t>(y)]) continue;
      seen[static_cast<std::size_t>(y)] = 1;
      queue.push_back(y);
    }
  }
  return false;
}

/// The equal-ranked pair of neighbours of centre n (its first member).
int first_of_equal_pair(const _CT* ct, int n) {
  const std::vector<int> nb = neighbours(ct, n);
  for (std::size_t i = 0; i < nb.size(); ++i) {
    for (std::size_t j = i + 1; j < nb.size(); ++j) {
      if (atomOf(ct, nb[i]).atomWord8 == atomOf(ct, nb[j]).atomWord8) return nb[i];
    }
  }
  return 0;
}

/// Open double bond test on the prepared currentCT (a < b).
bool open_double_bond(int a, int b, std::uint32_t flags) {
  const _CT* ct = currentCT;
  if (flags & (kBondCis | kBondTrans | kBondAromaticBit)) return false;
  for (const auto& [x, y] : {std::pair{a, b}, std::pair{b, a}}) {
    const int element = atomOf(ct, x).element;
    if (element != 6 && element != 7) return false;
    if (has_other_double_bond(ct, x, y) || hydrogens(ct, x) > 1) return false;
    std::vector<int> sub;
    for (int m : neighbours(ct, x)) {
      if (m != y) sub.push_back(m);
    }
    if (sub.empty() || sub.size() > 2) return false;
    if (sub.size() == 2 && atomOf(ct, sub[0]).atomWord9 == atomOf(ct, sub[1]).atomWord9) {
      return false;
    }
  }
  return !in_small_ring(a, b, 8);
}

/// Handedness of centre x for the neighbour order `tuple` (atom numbers,
/// kImplicitHydrogen for the implicit hydrogen): -1 when, seen from the
/// first, the others run anticlockwise.
int handedness(const _CT* ct, int x, const std::vector<long long>& tuple) {
  int inversions = 0;
  for (std::size_t i = 0; i < tuple.size(); ++i) {
    for (std::size_t j = i + 1; j < tuple.size(); ++j) {
      if (tuple[i] > tuple[j]) ++inversions;
    }
  }
  const int parity = atomOf(ct, x).stereoParity;
  return inversions % 2 ? -parity : parity;
}

/// Ring neighbours and the fourth token of a tetrahedral centre with three
/// ring bonds; false when x is no such centre.
bool ring_centre(const _CT* ct, int x, std::vector<int>& ring, long long& exo) {
  const CTAtom& a = atomOf(ct, x);
  if (a.stereoParity != 1 && a.stereoParity != -1) return false;
  ring.clear();
  exo = -1;
  int others = 0;
  for (int k = 0; k < kMaxNeighbours; ++k) {
    const int m = a.nbr[k];
    if (m <= 0) continue;
    if (a.bondFlags[k] & kBondRing) {
      ring.push_back(m);
    } else {
      exo = m;
      ++others;
    }
  }
  if (ring.size() != 3) return false;
  if (others == 0 && a.nHydrogens == 1) exo = kImplicitHydrogen;
  return others + a.nHydrogens == 1;
}

/// Shortest path of ring atoms from `from` to `to` avoiding `blocked`, at most
/// `max_atoms` atoms; empty when none.
std::vector<int> ring_path(const _CT* ct, int from, int to, const std::vector<int>& blocked,
                           int max_atoms) {
  std::vector<int> parent(static_cast<std::size_t>(ct->nAtoms) + 1, 0);
  std::vector<int> depth(static_cast<std::size_t>(ct->nAtoms) + 1, 0);
  for (int b : blocked) parent[static_cast<std::size_t>(b)] = -1;
  std::vector<int> queue{from};
  parent[static_cast<std::size_t>(from)] = from;
  for (std::size_t head = 0; head < queue.size(); ++head) {
    const int x = queue[head];
    if (x == to) {
      std::vector<int> path;
      for (int z = to; z != from; z = parent[static_cast<std::size_t>(z)]) path.push_back(z);
      path.push_back(from);
      std::reverse(path.begin(), path.end());
      return path;
    }
    if (depth[static_cast<std::size_t>(x)] + 1 >= max_atoms) continue;
    const CTAtom& a = atomOf(ct, x);
    for (int k = 0; k < kMaxNeighbours; ++k) {
      const int y = a.nbr[k];
      if (y <= 0 || !(a.bondFlags[k] & kBondRing) || parent[static_cast<std::size_t>(y)] != 0) {
        continue;
      }
      parent[static_cast<std::size_t>(y)] = x;
      depth[static_cast<std::size_t>(y)] = depth[static_cast<std::size_t>(x)] + 1;
      queue.push_back(y);
    }
  }
  return {};
}

/// Bridgeheads x, y (not bonded) of a small bicycle: their bridges must leave
/// x and arrive at y on facing sides, so the two handednesses (fourth
/// substituent first, then the bridges in matching order) are opposite.
bool bridged_pair_possible(const _CT* ct, int x, const std::vector<int>& xr, long long xe, int y,
                           long long ye) {
  std::vector<int> ends;
  std::vector<int> lengths;
  std::vector<int> used;
  for (int ni : xr) {
    std::vector<int> blocked{x};
    for (int nj : xr) {
      if (nj != ni) blocked.push_back(nj);
    }
    const std::vector<int> path = ring_path(ct, ni, y, blocked, kLargestBridgedRing);
    if (path.size() < 2) return true;
    for (std::size_t k = 0; k + 1 < path.size(); ++k) {
      if (std::find(used.begin(), used.end(), path[k]) != used.end()) return true;
      used.push_back(path[k]);
    }
    ends.push_back(path[path.size() - 2]);
    lengths.push_back(static_cast<int>(path.size()) - 1);
  }
  for (std::size_t i = 0; i < 3; ++i) {
    for (std::size_t j = i + 1; j < 3; ++j) {
      if (lengths[i] + lengths[j] + 2 > kLargestBridgedRing) return true;
    }
  }
  const int hx = handedness(ct, x, {xe, xr[0], xr[1], xr[2]});
  const int hy = handedness(ct, y, {ye, ends[0], ends[1], ends[2]});
  return hx == -hy;
}

/// Bonded ring-fusion atoms x, y of a three- or four-ring fused to a small
/// ring: the fusion is cis. Looking along x-y, the fused rings' atoms and the
/// fourth substituents stand eclipsed, so the handednesses (partner, small
/// ring atom, other ring atom, fourth substituent) are opposite.
bool fused_pair_possible(const _CT* ct, int x, const std::vector<int>& xr, long long xe, int y,
                         const std::vector<int>& yr, long long ye) {
  std::vector<int> xo, yo;
  for (int m : xr) {
    if (m != y) xo.push_back(m);
  }
  for (int m : yr) {
    if (m != x) yo.push_back(m);
  }
  if (xo.size() != 2 || yo.size() != 2) return true;
  int a = 0, a2 = 0, small = 0;
  for (int u : xo) {
    for (int w : yo) {
      if (u == w && small == 0) {
        a = u;
        a2 = w;
        small = 3;
      }
    }
  }
  if (small == 0) {
    for (int u : xo) {
      for (int w : yo) {
        if (small == 0 && u != w && neighbourPlace(ct, u, w) >= 0) {
          a = u;
          a2 = w;
          small = 4;
        }
      }
    }
  }
  if (small == 0) return true;
  const int b = xo[0] == a ? xo[1] : xo[0];
  const int b2 = yo[0] == a2 ? yo[1] : yo[0];
  if (b == b2) return true;
  const std::vector<int> path = ring_path(ct, b, b2, {x, y, a, a2}, 6);
  if (path.empty()) return true;
  const int other = static_cast<int>(path.size()) + 2;
  const bool forced = (small == 3 && other <= 6) || (small == 4 && other <= 4);
  if (!forced) return true;
  const int hx = handedness(ct, x, {y, a, b, xe});
  const int hy = handedness(ct, y, {x, a2, b2, ye});
  return hx == -hy;
}

/// True when the configurations of `ct` fit its small polycycles; only pairs
/// with an enumerated centre are judged.
bool polycycles_possible(const _CT* ct, const std::vector<char>& enumerated) {
  std::vector<int> centres;
  std::vector<std::vector<int>> rings;
  std::vector<long long> exo;
  for (int n = 1; n <= ct->nAtoms; ++n) {
    std::vector<int> ring;
    long long e = 0;
    if (!ring_centre(ct, n, ring, e)) continue;
    centres.push_back(n);
    rings.push_back(ring);
    exo.push_back(e);
  }
  for (std::size_t i = 0; i < centres.size(); ++i) {
    for (std::size_t j = i + 1; j < centres.size(); ++j) {
      const int x = centres[i];
      const int y = centres[j];
      if (!enumerated[static_cast<std::size_t>(x)] && !enumerated[static_cast<std::size_t>(y)]) {
        continue;
      }
      const bool bonded = neighbourPlace(ct, x, y) >= 0;
      const bool fine = bonded ? fused_pair_possible(ct, x, rings[i], exo[i], y, rings[j], exo[j])
                               : bridged_pair_possible(ct, x, rings[i], exo[i], y, exo[j]);
      if (!fine) return false;
    }
  }
  return true;
}

void set_cis_trans(_CT* ct, int a, int b, std::uint32_t bits) {
  for (const auto& [x, y] : {std::pair{a, b}, std::pair{b, a}}) {
    const int place = neighbourPlace(ct, x, y);
    if (place < 0) continue;
    std::uint32_t& flags = atomOf(ct, x).bondFlags[place];
    flags = (flags & ~(kBondCis | kBondTrans)) | bits;
  }
}

/// Releases the per-molecule arrays this module's callees allocate.
void release_work() {
  releaseBuild3dMolecule();
  releasePrepArrays();
  release_ct_arrays();
}

/// Builds `ct` with the 3D builder; true when a structure came out whose
/// tetrahedral centres (atoms 1..n of `ct`) have the parities asked for.
bool builds_in_3d(const _CT* ct) {
  release_work();
  currentCT = duplicateCT(ct);
  buildBondList();
  perceiveRings(1);
  bool ok = correct(1) != 0;
  // The builder works on complete molecules (bicycles fail without their
  // hydrogens); added hydrogens come behind the other atoms, so each centre's
  // implicit hydrogen becomes its highest-numbered, last reference.
  if (ok && makeHydrogensExplicit() > 0) {
    buildBondList();
    perceiveRings(1);
  }
  ok = ok && gen3d() != 0 && coords3D != nullptr;
  if (ok && currentCT->nAtoms >= ct->nAtoms) {
    for (int n = 1; n <= ct->nAtoms && ok; ++n) {
      const CTAtom& want = atomOf(ct, n);
      if (atomOf(currentCT, n).element != want.element) break;  // renumbered: trust the build
      if (want.stereoParity != 1 && want.stereoParity != -1) continue;
      std::vector<int> refs;
      for (int k = 0; k < kMaxNeighbours; ++k) {
        if (atomOf(currentCT, n).nbr[k] > 0) refs.push_back(atomOf(currentCT, n).nbr[k]);
      }
      std::sort(refs.begin(), refs.end());
      if (refs.size() != 3 && refs.size() != 4) continue;
      const int got = parityOfVolume(
          tetrahedralVolume(refs.data(), static_cast<int>(refs.size()), coords3D, n));
      const int asked = neighbourCount(ct, n);
      const bool same_refs =
          static_cast<int>(refs.size()) == asked ||
          (static_cast<int>(refs.size()) == asked + 1 && refs.back() > ct->nAtoms);
      if (same_refs && got != 0 && got != want.stereoParity) ok = false;
    }
  }
  release_work();
  return ok;
}

}  // namespace

int enumerateStereoisomers(const StereoisomerOptions& options, StereoisomerResult& result) {
  result = StereoisomerResult();
  _CT* base = duplicateCT(currentCT);

  // Open elements on a prepared copy.
  prepare_geometry_until(PrepStage::kStereo);
  std::vector<OpenElement> open;
  bool same_numbering = currentCT->nAtoms == base->nAtoms;
  for (int n = 1; same_numbering && n <= base->nAtoms; ++n) {
    if (atomOf(currentCT, n).element != atomOf(base, n).element) same_numbering = false;
  }
  if (same_numbering) {
    const std::size_t size = static_cast<std::size_t>(base->nAtoms) + 1;
    std::vector<char> centre(size, 0);  // open centres
    std::vector<char> pseudo(size, 0);  // pseudo-asymmetric candidates
    std::vector<char> stereo(size, 0);  // atoms carrying a configuration, given or open
    for (int n = 1; n <= base->nAtoms; ++n) {
      const std::size_t i = static_cast<std::size_t>(n);
      if (atomOf(base, n).stereoParity != 0) {
        stereo[i] = 1;
        continue;
      }
      const CentreKind kind = open_centre(n);
      centre[i] = kind == CentreKind::kOpen;
      pseudo[i] = kind == CentreKind::kPseudo;
      stereo[i] = centre[i];
    }
    std::vector<OpenElement> bonds;
    for (int n = 1; n <= base->nAtoms; ++n) {
      const CTAtom& a = atomOf(currentCT, n);
      for (int k = 0; k < kMaxNeighbours; ++k) {
        const int m = a.nbr[k];
        if (m <= n || a.bondOrder[k] != 2) continue;
        const std::uint32_t given = bondFlagsOf(base, n - 1, m - 1);
        const bool open_bond = !(given & (kBondCis | kBondTrans)) &&
                               open_double_bond(n, m, a.bondFlags[k] & ~(kBondCis | kBondTrans));
        if (open_bond) bonds.push_back({n, m});
        if (open_bond || (given & (kBondCis | kBondTrans))) {
          stereo[static_cast<std::size_t>(n)] = 1;
          stereo[static_cast<std::size_t>(m)] = 1;
        }
      }
    }
    // A pseudo-asymmetric candidate counts when its equal branches carry
    // configurations; found centres may in turn make an outer candidate count.
    for (bool changed = true; changed;) {
      changed = false;
      for (int n = 1; n <= base->nAtoms; ++n) {
        const std::size_t i = static_cast<std::size_t>(n);
        if (!pseudo[i] ||
            !branch_has_stereo(currentCT, n, first_of_equal_pair(currentCT, n), stereo)) {
          continue;
        }
        pseudo[i] = 0;
        centre[i] = 1;
        stereo[i] = 1;
        changed = true;
      }
    }
    for (int n = 1; n <= base->nAtoms; ++n) {
      if (centre[static_cast<std::size_t>(n)]) open.push_back({n, 0});
    }
    result.openCentres = static_cast<int>(open.size());
    open.insert(open.end(), bonds.begin(), bonds.end());
    result.openBonds = static_cast<int>(bonds.size());
  }
  release_work();
  if (!same_numbering) {
    freeCT(base);
    return 0;
  }

  std::vector<char> enumerated(static_cast<std::size_t>(base->nAtoms) + 1, 0);
  for (const OpenElement& e : open) {
    if (e.partner == 0) enumerated[static_cast<std::size_t>(e.atom)] = 1;
  }
  // Elements past the 62nd keep their first choice; the cap notes it.
  const std::size_t varied = std::min<std::size_t>(open.size(), 62);
  const std::int64_t combinations = std::int64_t{1} << varied;
  std::set<std::string> seen;
  std::int64_t t = 0;
  for (; t < combinations; ++t) {
    if (static_cast<int>(result.smiles.size()) >= options.maxIsomers || t >= options.maxTrials) {
      break;
    }
    _CT* ct = duplicateCT(base);
    for (std::size_t i = 0; i < open.size(); ++i) {
      const bool second = i < varied && ((t >> i) & 1) != 0;
      const OpenElement& e = open[i];
      if (e.partner == 0) {
        atomOf(ct, e.atom).stereoParity = second ? 1 : -1;
      } else {
        set_cis_trans(ct, e.atom, e.partner, second ? kBondTrans : kBondCis);
      }
    }
    ++result.trials;
    if (!polycycles_possible(ct, enumerated)) {
      ++result.impossible;
      freeCT(ct);
      continue;
    }
    std::string smiles = canonicalSmiles(ct);
    if (!seen.insert(smiles).second) {
      ++result.duplicates;
      freeCT(ct);
      continue;
    }
    if (options.check3d && !builds_in_3d(ct)) {
      ++result.failed3d;
      freeCT(ct);
      continue;
    }
    result.smiles.push_back(std::move(smiles));
    freeCT(ct);
  }
  result.capped = t < combinations || varied < open.size();
  currentCT = base;
  buildBondList();
  perceiveRings(1);
  return 1;
}

}  // namespace Dravin::Implementation
