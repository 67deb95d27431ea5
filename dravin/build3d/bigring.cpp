// Large-ring fragments in 3D: a single large ring laid out as a crown with
// its cis/trans bonds honoured (onering3), and polycyclic large-ring
// fragments through a reduced secondary structure (bigring).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "dravin/build3d/bigring.h"
#include "dravin/build3d/rings.h"
#include "dravin/build3d/state.h"
#include "dravin/ct/ct.h"
#include "dravin/ct/rings.h"
#include "dravin/data/elements.h"
#include "dravin/misc/misc.h"
#include "dravin/misc/vec3.h"
#include "dravin/optimize/forcefield.h"
#include "dravin/optimize/state.h"
#include "dravin/prep/intcoords.h"
#include "dravin/prep/prepstate.h"
#include "dravin/prep/torsion_rules.h"

namespace Dravin::Implementation {

namespace {

/// Bond length the crown is sized for, Angstrom.
constexpr double kCrownBond = 1.5;
/// Alternating offset of the crown radius, Angstrom.
constexpr double kCrownPucker = 0.05;
/// Half the height difference of neighbouring crown atoms, Angstrom.
constexpr double kCrownHeight = 0.5;
/// Oxygens of rings of at least this size lie further in by kCrownOxygenShift.
constexpr int kCrownEtherSize = 16;
constexpr double kCrownOxygenShift = 1.5;

constexpr int kCis = -1;
constexpr int kTrans = 1;

}  // namespace

std::vector<Vec3> crown_positions(std::span<const int> config, const std::vector<bool>& is_oxygen) {
  const int n = static_cast<int>(is_oxygen.size());
  std::vector<Vec3> out(static_cast<std::size_t>(n));
  if (n == 0) return out;
  const double base = n * kCrownBond * 0.5 / kPi;
  int s = 1;
  int t = 1;
  for (int k = 0; k < n; ++k) {
    const double phi = k * 2.0 * kPi / n;
    double r = base + kCrownPucker * s;
    if (n >= kCrownEtherSize && is_oxygen[k]) r -= kCrownOxygenShift;
    out[k] = Vec3{r * std::cos(phi), r * std::sin(phi), kCrownHeight * t};
    s = -s;
    const int bond = k < static_cast<int>(config.size()) ? config[k] : 0;
    if (bond != kCis) t = -t;
  }
  return out;
}

int crown_rotation(std::span<const int> config) {
  const int n = static_cast<int>(config.size());
  bool any = false;
  bool any_cis = false;
  for (int c : config) {
    any = any || c != 0;
    any_cis = any_cis || c == kCis;
  }
  if (!any || n == 0) return 0;
  for (int r = 0; r <= n; ++r) {
    const int first = config[r % n];
    const int last = config[(r + n - 1) % n];
    if (any_cis) {
      if (first == kCis) return r;
    } else if (n % 2 == 0 || last != kTrans) {
      return r;
    }
  }
  return -1;
}

int onering3() {
  if (largeRingTrace) message("\nINFORMATION onering3(): Trying a single large ring\n");
  if (currentCT == nullptr || nRings < 1) return 0;
  const int n = ringSize(1);
  const int* members = ringMembers(1);
  std::vector<int> ring(members, members + n);

  // Configuration of each ring bond k (ring[k]-ring[k+1]) between trigonal
  // atoms, with the ring neighbours before and after as reference atoms.
  std::vector<int> config(static_cast<std::size_t>(n), 0);
  for (int k = 0; k < n; ++k) {
    const int a = ring[k];
    const int b = ring[(k + 1) % n];
    if (geometryType == nullptr || geometryType[a] != kGeomTrigonal ||
        geometryType[b] != kGeomTrigonal) {
      continue;
    }
    const int before = ring[(k + n - 1) % n];
    const int after = ring[(k + 2) % n];
    const int sense = cisTransSense(before, a, b, a, b, after);
    config[k] = sense > 0 ? kCis : sense < 0 ? kTrans : 0;
  }

  int rotation = crown_rotation(config);
  if (rotation < 0) {
    if (largeRingTrace)
      message("WARNING onering3(): Possibly cis/trans violation in a large ring\n");
    rotation = 0;
  }
  std::vector<int> order(static_cast<std::size_t>(n));
  std::vector<int> rotated(static_cast<std::size_t>(n));
  std::vector<bool> oxygen(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) {
    order[k] = ring[(k + rotation) % n];
    rotated[k] = config[(k + rotation) % n];
    oxygen[k] = atomOf(currentCT, order[k]).element == kOxygen;
  }
  const std::vector<Vec3> crown = crown_positions(rotated, oxygen);

  std::free(coords3D);
  coords3D =
      static_cast<double*>(Calloc(3 * static_cast<std::size_t>(currentCT->nAtoms), sizeof(double)));
  std::vector<int> placed(static_cast<std::size_t>(currentCT->nAtoms) + 1, 0);
  for (int k = 0; k < n; ++k) {
    setAtomPosition(coords3D, order[k], crown[k]);
    placed[order[k]] = 1;
  }
  // Atoms outside the ring (a fragment normally has none) point outwards.
  for (int a = 1; a <= currentCT->nAtoms; ++a) {
    if (placed[a]) continue;
    const CTAtom& rec = atomOf(currentCT, a);
    for (int s = 0; s < kMaxNeighbours && rec.nbr[s] != 0; ++s) {
      if (!placed[rec.nbr[s]]) continue;
      const Vec3 base = atomPosition(coords3D, rec.nbr[s]);
      Vec3 out = unit(Vec3{base.x, base.y, 0.0});
      if (norm2(out) == 0.0) out = Vec3{1, 0, 0};
      setAtomPosition(coords3D, a, base + out * kCrownBond);
      placed[a] = 1;
      break;
    }
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Secondary structure.

namespace {

/// Target length of a secondary bond standing for k primary bonds.
double secondary_target(int k) {
  return 1.2 * k + 0.4;
}

/// Most secondary atoms a secondary ring may have (the template path's
/// largest ring) and fewest.
constexpr int kMostSecondaryRingAtoms = 8;
constexpr int kFewestSecondaryRingAtoms = 3;
/// Secondary atoms a ring is given when it is long enough: three-membered
/// secondary rings fused to each other (bicyclobutane-like) find no
/// templates, and four per ring gave the closest primary geometry on fused
/// and bridged macrocycles (bond lengths within 0.03 Angstrom, angles within
/// 5 degrees after the clean-up, against 0.18 and 32 with six).
constexpr int kPreferredSecondaryRingAtoms = 4;

/// Secondary atoms wanted in a ring of `size` atoms: about every second
/// atom, between three and four.
int wanted_secondary_atoms(int size) {
  return std::clamp(size / 2, kFewestSecondaryRingAtoms, kPreferredSecondaryRingAtoms);
}

/// Chains of currentCT between secondary atoms (`secondary` per atom): each
/// walk from a secondary atom along one bond to the next secondary atom,
/// listed once.
std::vector<std::vector<int>> chains_between(const std::vector<int>& secondary) {
  std::vector<std::vector<int>> chains;
  const int n = currentCT->nAtoms;
  std::vector<std::vector<int>> seen(static_cast<std::size_t>(n) + 1);
  for (int a = 1; a <= n; ++a) {
    if (!secondary[a]) continue;
    const CTAtom& rec = atomOf(currentCT, a);
    for (int s = 0; s < kMaxNeighbours && rec.nbr[s] != 0; ++s) {
      std::vector<int> chain{a};
      int prev = a;
      int cur = rec.nbr[s];
      while (!secondary[cur] && static_cast<int>(chain.size()) <= n) {
        chain.push_back(cur);
        int next = 0;
        const CTAtom& c = atomOf(currentCT, cur);
        for (int t = 0; t < kMaxNeighbours && c.nbr[t] != 0; ++t) {
          if (c.nbr[t] != prev) {
            next = c.nbr[t];
            break;
          }
        }
        if (next == 0) break;
        prev = cur;
        cur = next;
      }
      if (!secondary[cur]) continue;  // a dead end (no ring), not a chain
      chain.push_back(cur);
      // Each chain is found from both ends; keep the walk from the lower end
      // (for a loop back to the same atom, the walk whose second atom is lower).
      const bool keep = chain.front() < chain.back() ||
                        (chain.front() == chain.back() && chain[1] <= chain[chain.size() - 2]);
      if (keep) chains.push_back(std::move(chain));
    }
  }
  return chains;
}

std::vector<int> ring_of(int r) {
  const int* m = ringMembers(r);
  return std::vector<int>(m, m + ringSize(r));
}

/// Promotes atoms of rings with fewer than three secondary atoms; true when
/// anything changed.
bool promote_in_rings(std::vector<int>& secondary, std::vector<int>& promoted) {
  bool changed = false;
  for (int r = 1; r <= nRings; ++r) {
    const std::vector<int> ring = ring_of(r);
    const int n = static_cast<int>(ring.size());
    for (;;) {
      std::vector<int> at;
      for (int k = 0; k < n; ++k) {
        if (secondary[ring[k]]) at.push_back(k);
      }
      if (static_cast<int>(at.size()) >= wanted_secondary_atoms(n)) break;
      int pick = -1;
      if (at.empty()) {
        pick = 0;
      } else {
        // The middle of the longest gap between secondary atoms.
        int best_gap = 0;
        for (std::size_t q = 0; q < at.size(); ++q) {
          const int start = at[q];
          const int end = q + 1 < at.size() ? at[q + 1] : at[0] + n;
          const int gap = end - start - 1;
          if (gap > best_gap) {
            best_gap = gap;
            pick = (start + 1 + gap / 2) % n;
          }
        }
      }
      if (pick < 0) break;  // too few atoms to promote
      secondary[ring[pick]] = 1;
      promoted[ring[pick]] = 1;
      changed = true;
    }
  }
  return changed;
}

/// Splits the longer of two chains that join the same pair of atoms, and
/// chains that return to their start; true when anything changed.
bool split_parallel_chains(std::vector<int>& secondary, std::vector<int>& promoted) {
  const std::vector<std::vector<int>> chains = chains_between(secondary);
  for (std::size_t c = 0; c < chains.size(); ++c) {
    const std::vector<int>& x = chains[c];
    const auto split = [&](const std::vector<int>& chain) {
      if (chain.size() < 3) return false;
      const int mid = chain[chain.size() / 2];
      secondary[mid] = 1;
      promoted[mid] = 1;
      return true;
    };
    if (x.front() == x.back() && split(x)) return true;
    for (std::size_t d = c + 1; d < chains.size(); ++d) {
      const std::vector<int>& y = chains[d];
      const bool same_ends = (x.front() == y.front() && x.back() == y.back()) ||
                             (x.front() == y.back() && x.back() == y.front());
      if (!same_ends) continue;
      if (split(x.size() >= y.size() ? x : y) || split(x.size() >= y.size() ? y : x)) return true;
    }
  }
  return false;
}

/// True when the secondary atoms form a structure that needs no promotion.
bool settled(std::vector<int> secondary) {
  std::vector<int> promoted(secondary.size(), 0);
  return !promote_in_rings(secondary, promoted) && !split_parallel_chains(secondary, promoted);
}

/// Demotes promoted atoms of rings with more than eight secondary atoms.
void demote_in_rings(std::vector<int>& secondary, std::vector<int>& promoted) {
  for (int r = 1; r <= nRings; ++r) {
    const std::vector<int> ring = ring_of(r);
    const int n = static_cast<int>(ring.size());
    for (;;) {
      std::vector<int> at;
      for (int k = 0; k < n; ++k) {
        if (secondary[ring[k]]) at.push_back(k);
      }
      if (static_cast<int>(at.size()) <= kMostSecondaryRingAtoms) break;
      int best = -1;
      int best_span = n + 1;
      const int m = static_cast<int>(at.size());
      for (int q = 0; q < m; ++q) {
        const int atom = ring[at[q]];
        if (!promoted[atom]) continue;
        const int before = at[(q + m - 1) % m];
        const int after = at[(q + 1) % m];
        const int span = (after - before + n) % n;
        if (span >= best_span) continue;
        secondary[atom] = 0;
        if (settled(secondary)) {
          best = atom;
          best_span = span;
        }
        secondary[atom] = 1;
      }
      if (best < 0) break;
      secondary[best] = 0;
      promoted[best] = 0;
    }
  }
}

}  // namespace

SecondaryStructure make_secondary_structure() {
  const int n = currentCT->nAtoms;
  std::vector<int> secondary(static_cast<std::size_t>(n) + 1, 0);
  std::vector<int> promoted(static_cast<std::size_t>(n) + 1, 0);
  for (int a = 1; a <= n; ++a) secondary[a] = neighbourCount(currentCT, a) > 2;
  for (int round = 0; round <= n; ++round) {
    const bool a = promote_in_rings(secondary, promoted);
    const bool b = split_parallel_chains(secondary, promoted);
    if (!a && !b) break;
  }
  demote_in_rings(secondary, promoted);

  SecondaryStructure out;
  out.atoms.push_back(0);
  out.index.assign(static_cast<std::size_t>(n) + 1, 0);
  for (int a = 1; a <= n; ++a) {
    if (!secondary[a]) continue;
    out.atoms.push_back(a);
    out.index[a] = static_cast<int>(out.atoms.size()) - 1;
  }
  for (std::vector<int>& chain : chains_between(secondary)) {
    SecondaryBond bond;
    bond.a = out.index[chain.front()];
    bond.b = out.index[chain.back()];
    bond.chain = std::move(chain);
    bond.target = secondary_target(bond.primaryBonds());
    out.bonds.push_back(std::move(bond));
  }
  return out;
}

_CT* secondary_ct(const SecondaryStructure& secondary) {
  const int n = static_cast<int>(secondary.atoms.size()) - 1;
  _CT* ct = newCT(n);
  ct->nAtoms = n;
  ct->fillHydrogens = 1;
  ct->nFragments = 1;
  ct->fragmentFirst = static_cast<int*>(Malloc(sizeof(int)));
  ct->fragmentLast = static_cast<int*>(Malloc(sizeof(int)));
  ct->fragmentFirst[0] = 1;
  ct->fragmentLast[0] = n;
  for (int a = 1; a <= n; ++a) {
    CTAtom& atom = atomOf(ct, a);
    atom.number = a;
    atom.element = kCarbon;
  }
  for (const SecondaryBond& bond : secondary.bonds) {
    if (bond.a == bond.b) continue;
    for (const auto& [x, y] : {std::pair{bond.a, bond.b}, std::pair{bond.b, bond.a}}) {
      CTAtom& atom = atomOf(ct, x);
      const int place = neighbourCount(ct, x);
      if (place >= kMaxNeighbours || neighbourPlace(ct, x, y) >= 0) continue;
      atom.nbr[place] = y;
      atom.bondOrder[place] = 1;
    }
  }
  for (int a = 1; a <= n; ++a) {
    atomOf(ct, a).nHydrogens = std::max(0, 4 - neighbourCount(ct, a));
  }
  return ct;
}

void limit_secondary_targets(SecondaryStructure& secondary,
                             const std::vector<std::vector<int>>& rings) {
  const auto bond_of = [&](int x, int y) -> SecondaryBond* {
    for (SecondaryBond& b : secondary.bonds) {
      if ((b.a == x && b.b == y) || (b.a == y && b.b == x)) return &b;
    }
    return nullptr;
  };
  for (const std::vector<int>& ring : rings) {
    std::vector<SecondaryBond*> bonds;
    for (std::size_t k = 0; k < ring.size(); ++k) {
      SecondaryBond* b = bond_of(ring[k], ring[(k + 1) % ring.size()]);
      if (b != nullptr) bonds.push_back(b);
    }
    if (bonds.size() < 3) continue;
    double sum = 0.0;
    SecondaryBond* longest = bonds[0];
    for (SecondaryBond* b : bonds) {
      sum += b->target;
      if (b->target > longest->target) longest = b;
    }
    const double others = sum - longest->target;
    if (longest->target > 0.7 * others) longest->target = 0.7 * others;
  }
  if (largeRingTrace) {
    for (const SecondaryBond& b : secondary.bonds) {
      message("   %2d-%2d  %.3f\n", b.a, b.b, b.target);
    }
  }
}

std::vector<Vec3> arc_positions(const Vec3& from, const Vec3& to, int k, const Vec3& bulge) {
  std::vector<Vec3> out;
  if (k < 2) return out;
  const Vec3 chord = to - from;
  const double length = norm(chord);
  const Vec3 e = length > 0.0 ? chord / length : Vec3{1, 0, 0};
  Vec3 u = bulge - e * dot(bulge, e);
  if (norm(u) < 1e-9) {
    // Any direction at right angles to the chord.
    const Vec3 helper = std::fabs(e.x) < 0.6 ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
    u = cross(e, helper);
  }
  u = unit(u);
  const double step = 50.0 / (k + 1) * kRadPerDeg;
  const double half = 0.5 * k * step;
  const double radius = length > 0.0 ? 0.5 * length / std::sin(half) : 0.0;
  const Vec3 mid = (from + to) * 0.5;
  const Vec3 centre = mid - u * (radius * std::cos(half));
  for (int m = 1; m < k; ++m) {
    const double alpha = -half + m * step;
    out.push_back(centre + e * (radius * std::sin(alpha)) + u * (radius * std::cos(alpha)));
  }
  return out;
}

void place_primary_atoms(const SecondaryStructure& secondary,
                         const std::vector<double>& secondary_xyz) {
  const int n = currentCT->nAtoms;
  std::free(coords3D);
  coords3D = static_cast<double*>(Calloc(3 * static_cast<std::size_t>(n), sizeof(double)));
  const int ns = static_cast<int>(secondary.atoms.size()) - 1;
  Vec3 centre;
  for (int s = 1; s <= ns; ++s) {
    const Vec3 p = atomPosition(secondary_xyz.data(), s);
    setAtomPosition(coords3D, secondary.atoms[s], p);
    centre += p / static_cast<double>(ns);
  }
  for (const SecondaryBond& bond : secondary.bonds) {
    const int k = bond.primaryBonds();
    if (k < 2) continue;
    const Vec3 from = atomPosition(coords3D, bond.chain.front());
    const Vec3 to = atomPosition(coords3D, bond.chain.back());
    const std::vector<Vec3> arc = arc_positions(from, to, k, (from + to) * 0.5 - centre);
    for (int m = 1; m < k; ++m) setAtomPosition(coords3D, bond.chain[m], arc[m - 1]);
  }
}

namespace {

/// Mean target length of the secondary bonds.
double mean_target(const SecondaryStructure& secondary) {
  double sum = 0.0;
  for (const SecondaryBond& b : secondary.bonds) sum += b.target;
  return secondary.bonds.empty() ? 1.2 : sum / static_cast<double>(secondary.bonds.size());
}

/// Steps 2 to 5 of bigring: the secondary structure built from ring
/// templates, blown up to its target lengths and cleaned with pseudo atoms;
/// its coordinates (3 per secondary atom) into `xyz`. 0 when the template
/// path cannot build it.
int build_secondary_structure(SecondaryStructure& secondary, std::vector<double>& xyz) {
  _CT* ct = secondary_ct(secondary);
  const int n = ct->nAtoms;
  int ok = 0;
  {
    PreparedWorkspace workspace(ct, true);
    std::vector<RingConformer> saved;
    saved.swap(ringConformers);
    const int built = ringfrag(1);
    if (built > 0 && !ringConformers.empty() &&
        ringConformers.front().coords.size() == 3 * static_cast<std::size_t>(n)) {
      xyz = ringConformers.front().coords;
      ok = 1;
    }
    ringConformers.swap(saved);
    if (ok) {
      std::free(coords3D);
      coords3D = static_cast<double*>(Calloc(3 * static_cast<std::size_t>(n), sizeof(double)));
      std::copy(xyz.begin(), xyz.end(), coords3D);
      traceStructure("Secondary Structure");

      // Step 3: blown up to the mean target length.
      const double factor = mean_target(secondary) / 1.2;
      for (int k = 0; k < 3 * n; ++k) coords3D[k] *= factor;
      traceStructure("Secondary Structure blown up");

      // Step 4: no bond of a secondary ring longer than the others allow.
      std::vector<std::vector<int>> rings;
      for (int r = 1; r <= nRings; ++r) {
        const int* m = ringMembers(r);
        rings.emplace_back(m, m + ringSize(r));
      }
      limit_secondary_targets(secondary, rings);
      for (const SecondaryBond& b : secondary.bonds) {
        if (BondLengthEntry* entry = bondLengthEntry(b.a, b.b)) {
          entry->workLength = static_cast<float>(b.target);
        }
      }

      // Step 5: clean-up with pseudo atoms at the three-connected atoms.
      const int saved_switch = ringTorsionSwitch;
      ringTorsionSwitch = 1;
      {
        const std::vector<int> sites = three_connected_atoms();
        PseudoAtomScope scope(sites);
        scope.position(mean_target(secondary), 0.2);
        traceStructure("Secondary Structure with Pseudo Atoms");
        rgeo(0);
        traceStructure("Secondary Structure with Pseudo Atoms optimized");
      }
      ringTorsionSwitch = saved_switch;
      xyz.assign(coords3D, coords3D + 3 * static_cast<std::size_t>(n));
    }
  }
  freeCT(ct);
  return ok;
}

}  // namespace

int bigring() {
  if (currentCT == nullptr) return 0;
  perceiveRings(1);
  if (nRings == 1) return onering3();
  if (nRings < 1) return 0;
  SecondaryStructure secondary = make_secondary_structure();
  std::vector<double> xyz;
  if (build_secondary_structure(secondary, xyz) == 0) {
    if (largeRingWarnings) message("\nERROR bigring(): Unable to build the secondary structure\n");
    return 0;
  }
  place_primary_atoms(secondary, xyz);
  return 1;
}

}  // namespace Dravin::Implementation
