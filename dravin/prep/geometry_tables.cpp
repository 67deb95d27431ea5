// The standard bond-length and bond-angle tables of currentCT (initbl,
// initba) and the angle optimisation around crowded centres (optang).
#include "dravin/prep/geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/ct/queries.h"
#include "dravin/ct/rings.h"
#include "dravin/data/elements.h"
#include "dravin/data/stdvalues.h"
#include "dravin/misc/misc.h"
#include "dravin/misc/vec3.h"
#include "dravin/prep/hmo.h"
#include "dravin/prep/prepstate.h"
#include "dravin/prep/stdgeom.h"
#include "dravin/prep/valence.h"

namespace Dravin::Implementation {

// ---------------------------------------------------------------------------
// Bond lengths.

void initbl() {
  const int n_atoms = currentCT->nAtoms;
  int bond = 0;
  // The cursor only moves forward, so this relies on bondList being ordered by its first atom;
  // firstBondOf[n] becomes the index of the first bond whose first atom is at least n. For first
  // atoms 1,1,2,4 it gives firstBondOf[1]=0, [2]=2, [3]=3 and [4]=3, so atom 3, which has no
  // bonds, gets an empty range.
  for (int n = 0; n <= n_atoms; ++n) {
    while (bond < nBonds && bondList[3 * bond] < n) ++bond;
    firstBondOf[n] = bond;
  }

  nBondLengths = nBonds;
  // Each bond gets its standard length from bondlen, which sees the listed order, the HMO bond
  // order and the geometry types and may update bondClass through the pointer; workLength starts
  // equal to length.
  for (int i = 0; i < nBonds; ++i) {
    const int a = bondList[3 * i];
    const int b = bondList[3 * i + 1];
    const double length =
        bondlen(a, b, bondList[3 * i + 2], &bondClass[i], hmoBondOrder[i], geometryType);
    BondLengthEntry& entry = bondLengths[i];
    entry.lower = a;
    entry.higher = b;
    entry.length = static_cast<float>(length);
    entry.workLength = entry.length;
    entry.reserved[0] = 0;
    entry.reserved[1] = 0;
  }

  // Bonds between atoms of the same two symmetry classes get one length.
  struct Record {
    int bond;
    int low_class;
    int high_class;
  };
  // Each bond is keyed by the atomWord9 values of its two ends, lower first, so the key does not
  // depend on which end the bond list names first.
  std::vector<Record> records;
  records.reserve(static_cast<std::size_t>(nBonds));
  for (int i = 0; i < nBonds; ++i) {
    const int ka = atomOf(currentCT, bondList[3 * i]).atomWord9;
    const int kb = atomOf(currentCT, bondList[3 * i + 1]).atomWord9;
    records.push_back({i, std::min(ka, kb), std::max(ka, kb)});
  }
  // The stable sort makes bonds with equal keys contiguous and keeps them in bond-list order
  // within a group.
  std::stable_sort(records.begin(), records.end(), [](const Record& x, const Record& y) {
    if (x.low_class != y.low_class) return x.low_class < y.low_class;
    return x.high_class < y.high_class;
  });
  for (std::size_t start = 0; start < records.size();) {
    std::size_t end = start + 1;
    while (end < records.size() && records[end].low_class == records[start].low_class &&
           records[end].high_class == records[start].high_class) {
      ++end;
    }
    // A group of one keeps its own length; a larger group gets the plain mean. For lengths 1.39
    // and 1.41 both become 1.40, and both changes exceed 0.001, so both are reported.
    if (end - start > 1) {
      double sum = 0.0;
      for (std::size_t k = start; k < end; ++k) sum += bondLengths[records[k].bond].length;
      const double mean = sum / static_cast<double>(end - start);
      for (std::size_t k = start; k < end; ++k) {
        BondLengthEntry& entry = bondLengths[records[k].bond];
        const double old = entry.length;
        entry.length = static_cast<float>(mean);
        entry.workLength = entry.length;
        if (std::fabs(mean - old) > 0.001 && bondLengthWarnings) {
          message("   Symmetric bond length %2d-%-2d %.3f --> %.3f\n", entry.lower, entry.higher,
                  old, mean);
        }
      }
    }
    start = end;
  }

  if (bondLengthWarnings) {
    message("\nBond lengths\n");
    for (int i = 0; i < nBonds; ++i) {
      const int a = bondList[3 * i];
      const int b = bondList[3 * i + 1];
      const std::string key =
          bondLengthKeyOf(a, b, bondList[3 * i + 2], bondClass[i], geometryType);
      message("   %2d-%-2d  %6.3f", a, b, static_cast<double>(bondLengths[i].length));
      message("   %s\n", key.c_str());
    }
  }
}

// ---------------------------------------------------------------------------
// Bond angles.

namespace {

// Angles centred on atom n: [first, end) in bondAngles.
void angles_of(int n, int* first, int* end) {
  *first = firstAngleOf[n];
  *end = *first;
  // kNoAngle marks a centre with fewer than two neighbours and gives an empty range. Otherwise the
  // scan relies on initba writing a centre's angles contiguously.
  if (*first == kNoAngle) return;
  while (*end < nAngles && bondAngles[*end].b == n) ++*end;
}

// Gives 0 both when no ring data exist and when firstRingWith finds no ring through the three
// atoms.
int ring_size_through(int a, int b, int c) {
  if (ringList == nullptr || nRings == 0) return 0;
  const int ring = firstRingWith(a, b, c);
  return ring > 0 ? ringSize(ring) : 0;
}

}  // namespace

// Every unordered pair of a centre's neighbours becomes one angle, with the lower atom number as
// a. A centre with four neighbours gets six entries. Centres are visited in ascending order, so
// each centre's angles are contiguous, which angles_of and optang depend on.
void initba() {
  const int n_atoms = currentCT->nAtoms;
  std::vector<int> ring_angles(static_cast<std::size_t>(n_atoms) + 1, 0);
  std::vector<double> ring_sum(static_cast<std::size_t>(n_atoms) + 1, 0.0);

  int count = 0;
  for (int b = 1; b <= n_atoms; ++b) {
    firstAngleOf[b] = kNoAngle;
    const CTAtom& centre = atomOf(currentCT, b);
    for (int i = 0; i < kMaxNeighbours && centre.nbr[i] != 0; ++i) {
      for (int j = i + 1; j < kMaxNeighbours && centre.nbr[j] != 0; ++j) {
        const int a = std::min(centre.nbr[i], centre.nbr[j]);
        const int c = std::max(centre.nbr[i], centre.nbr[j]);
        // firstAngleOf is set only when the centre's first pair is written; a centre with fewer
        // than two neighbours keeps kNoAngle.
        if (firstAngleOf[b] == kNoAngle) firstAngleOf[b] = count;
        int fixed = 0;
        const double value = bondAngle(a, b, c, geometryType, &fixed);
        AngleEntry& entry = bondAngles[count++];
        entry.a = a;
        entry.b = b;
        entry.c = c;
        entry.angle = static_cast<float>(value);
        entry.workAngle = entry.angle;
        entry.standardAngle = entry.angle;
        entry.fixed = fixed;
        entry.workFixed = fixed;
        // The per-centre count and sum of ring angles, in radians, feed the strain test below.
        if (ring_size_through(a, b, c) > 0) {
          ++ring_angles[static_cast<std::size_t>(b)];
          ring_sum[static_cast<std::size_t>(b)] += entry.angle;
        }
      }
    }
  }
  nAngles = count;

  // Ring angles far below 120 degrees cannot be met by a planar centre.
  for (int b = 1; b <= n_atoms; ++b) {
    if (geometryType[b] != kGeomTrigonal) continue;
    const int m = ring_angles[static_cast<std::size_t>(b)];
    if (m < 2) continue;
    // Dividing by kRadPerDeg converts the radian sum to degrees. Two ring angles of 60 degrees
    // give m=2 and mean 60 < 80, so the centre turns tetrahedral. A centre with m=2, mean 100 and
    // piElectrons 2 also turns tetrahedral. The new type then affects the averaging filter and
    // optang below.
    const double sum_deg = ring_sum[static_cast<std::size_t>(b)] / kRadPerDeg;
    const double mean_deg = sum_deg / m;
    const bool strained = (m == 2 && mean_deg < 80.0) || (m > 2 && mean_deg < 99.5) ||
                          (m == 2 && mean_deg < 102.0 && piElectrons[b] == 2);
    if (!strained) continue;
    geometryType[b] = kGeomTetrahedral;
    if (angleMessages) {
      message("\nWARNING initba(): Geometry type for atom %2d PLANAR --> TETRAEDER changed\n", b);
      message("   Sum of %d angles: %.1f\n", m, sum_deg);
    }
  }

  // Angles alike by the symmetry classes of their atoms and their smallest
  // ring get one value.
  struct Record {
    int angle;
    int centre_class;
    int low_end;
    int high_end;
    int ring;
  };
  // Centres whose geometryType is above kGeomTetrahedral are left out and keep their own values.
  // The ring size in the key keeps a ring angle apart from an open-chain angle between atoms of
  // the same classes.
  std::vector<Record> records;
  for (int i = 0; i < nAngles; ++i) {
    const AngleEntry& e = bondAngles[i];
    if (geometryType[e.b] > kGeomTetrahedral) continue;
    const int ka = atomOf(currentCT, e.a).atomWord9;
    const int kc = atomOf(currentCT, e.c).atomWord9;
    records.push_back({i, atomOf(currentCT, e.b).atomWord9, std::min(ka, kc), std::max(ka, kc),
                       ring_size_through(e.a, e.b, e.c)});
  }
  auto same = [](const Record& x, const Record& y) {
    return x.centre_class == y.centre_class && x.low_end == y.low_end && x.high_end == y.high_end &&
           x.ring == y.ring;
  };
  std::stable_sort(records.begin(), records.end(), [](const Record& x, const Record& y) {
    if (x.centre_class != y.centre_class) return x.centre_class < y.centre_class;
    if (x.low_end != y.low_end) return x.low_end < y.low_end;
    if (x.high_end != y.high_end) return x.high_end < y.high_end;
    return x.ring < y.ring;
  });
  for (std::size_t start = 0; start < records.size();) {
    std::size_t end = start + 1;
    while (end < records.size() && same(records[end], records[start])) ++end;
    if (end - start > 1) {
      double sum = 0.0;
      for (std::size_t k = start; k < end; ++k) sum += bondAngles[records[k].angle].angle;
      const double mean = sum / static_cast<double>(end - start);
      for (std::size_t k = start; k < end; ++k) {
        AngleEntry& e = bondAngles[records[k].angle];
        const double old = e.angle;
        e.angle = static_cast<float>(mean);
        e.workAngle = e.angle;
        // Changes to angles with a hydrogen at either end are applied but not reported.
        if (angleMessages && std::fabs(mean - old) > 0.001 &&
            atomOf(currentCT, e.a).element != kHydrogen &&
            atomOf(currentCT, e.c).element != kHydrogen) {
          message("   Symmetric bond angle %2d-%2d-%2d %.1f --> %.1f\n", e.a, e.b, e.c,
                  old / kRadPerDeg, mean / kRadPerDeg);
        }
      }
    }
    start = end;
  }

  // optang runs after averaging, so it starts from the averaged values. Centres it returns from
  // early keep the standardAngle that bondAngle gave before averaging.
  for (int n = 1; n <= n_atoms; ++n) optang(n);

  if (angleMessages) {
    message("\nBond angles\n");
    for (int i = 0; i < nAngles; ++i) {
      const AngleEntry& e = bondAngles[i];
      std::string triple;
      std::string single;
      bondAngleKeys(e.a, e.b, e.c, geometryType, &triple, &single);
      message("   %2d-%2d-%2d   %6.1f %s (%s)\n", e.a, e.b, e.c, e.angle / kRadPerDeg,
              triple.c_str(), single.c_str());
    }
  }
}

namespace {

// Clamping keeps acos defined when rounding pushes the dot product of two unit vectors slightly
// past plus or minus 1.
double angle_between(const Vec3& u, const Vec3& v) {
  return std::acos(std::clamp(dot(u, v), -1.0, 1.0));
}

// One construction from a seed angle: the seed's two bonds in the xy plane,
// every other bond placed from its angles to these two (on the side that fits
// its angles to the bonds already placed best). Returns per angle of the
// centre the value measured in the construction; empty for a linear seed.
std::vector<double> measure_from_seed(int k, const std::vector<std::vector<int>>& index,
                                      const std::vector<double>& value,
                                      const std::vector<int>& fixed, int seed_i, int seed_j) {
  // An angle whose bond could not be placed reports 5 degrees less than its current value, so each
  // such seed pulls it down by 5 degrees before averaging over seeds.
  constexpr double kNotConstructed = 5.0 * kRadPerDeg;
  std::vector<Vec3> dir(static_cast<std::size_t>(k), Vec3{0, 0, 0});
  std::vector<int> state(static_cast<std::size_t>(k), 0);  // 0 open, 1 placed, -1 failed
  auto theta = [&](int p, int q) {
    return value[static_cast<std::size_t>(
        index[static_cast<std::size_t>(p)][static_cast<std::size_t>(q)])];
  };
  const double seed = theta(seed_i, seed_j);
  // Two bonds in line fix no plane: such a seed places nothing and has
  // nothing to say about the other angles (an octahedral or trigonal
  // bipyramidal centre would otherwise have every angle shrunk by each of its
  // axial pairs until its ligands fall on one another).
  if (1.0 - std::cos(seed) * std::cos(seed) < 1e-10) return {};
  dir[static_cast<std::size_t>(seed_i)] = {1.0, 0.0, 0.0};
  dir[static_cast<std::size_t>(seed_j)] = {std::cos(seed), std::sin(seed), 0.0};
  state[static_cast<std::size_t>(seed_i)] = 1;
  state[static_cast<std::size_t>(seed_j)] = 1;
  const double cij = std::cos(seed);
  const double det = 1.0 - cij * cij;
  bool first_other = true;
  for (int l = 0; l < k; ++l) {
    if (l == seed_i || l == seed_j) continue;
    if (det < 1e-10) {
      state[static_cast<std::size_t>(l)] = -1;
      continue;
    }
    // u = alpha e_i + beta e_j + gamma z with u.e_i = cos(theta_il) and
    // u.e_j = cos(theta_jl); gamma^2 = 1 - |alpha e_i + beta e_j|^2.
    const double ci = std::cos(theta(seed_i, l));
    const double cj = std::cos(theta(seed_j, l));
    const double alpha = (ci - cj * cij) / det;
    const double beta = (cj - ci * cij) / det;
    double gamma2 = 1.0 - (alpha * alpha + beta * beta + 2.0 * alpha * beta * cij);
    // A clearly negative gamma2 means the two angles to the seed bonds cannot both be met. The
    // bond then stays unplaced, and its angles get the kNotConstructed penalty.
    if (gamma2 < 0.0) {
      // Angles are stored in single precision: a bond in the plane of the
      // seed (gamma 0) can come out a little below zero.
      if (gamma2 < -1e-5) {
        state[static_cast<std::size_t>(l)] = -1;
        continue;
      }
      gamma2 = 0.0;
    }
    const Vec3& ei = dir[static_cast<std::size_t>(seed_i)];
    const Vec3& ej = dir[static_cast<std::size_t>(seed_j)];
    const Vec3 in_plane{alpha * ei.x + beta * ej.x, alpha * ei.y + beta * ej.y, 0.0};
    const double gamma = std::sqrt(gamma2);
    Vec3 up{in_plane.x, in_plane.y, gamma};
    Vec3 down{in_plane.x, in_plane.y, -gamma};
    // The first bond placed off the seed may take either side, since the mirror image has the same
    // angles. Each later bond takes the side whose angles to the bonds already placed, other than
    // the seed pair, have the smaller squared error.
    Vec3 chosen = up;
    if (!first_other) {
      double err_up = 0.0;
      double err_down = 0.0;
      for (int m = 0; m < k; ++m) {
        // The seed bonds are skipped because the angles to them are met exactly by construction.
        if (m == seed_i || m == seed_j || state[static_cast<std::size_t>(m)] != 1) continue;
        const double target = theta(l, m);
        const double du = angle_between(up, dir[static_cast<std::size_t>(m)]) - target;
        const double dd = angle_between(down, dir[static_cast<std::size_t>(m)]) - target;
        err_up += du * du;
        err_down += dd * dd;
      }
      if (err_down < err_up) chosen = down;
    }
    first_other = false;
    dir[static_cast<std::size_t>(l)] = chosen;
    state[static_cast<std::size_t>(l)] = 1;
  }
  // Every pair of neighbours has an angle, since initba lists all pairs, so each slot of measured
  // is written. A fixed angle reports its current value, so its difference is zero and it never
  // moves.
  std::vector<double> measured(value.size());
  for (int p = 0; p < k; ++p) {
    for (int q = p + 1; q < k; ++q) {
      const int idx = index[static_cast<std::size_t>(p)][static_cast<std::size_t>(q)];
      const double current = value[static_cast<std::size_t>(idx)];
      if (fixed[static_cast<std::size_t>(idx)]) {
        measured[static_cast<std::size_t>(idx)] = current;
      } else if (state[static_cast<std::size_t>(p)] != 1 ||
                 state[static_cast<std::size_t>(q)] != 1) {
        measured[static_cast<std::size_t>(idx)] = current - kNotConstructed;
      } else {
        measured[static_cast<std::size_t>(idx)] =
            angle_between(dir[static_cast<std::size_t>(p)], dir[static_cast<std::size_t>(q)]);
      }
    }
  }
  return measured;
}

}  // namespace

void optang(int n) {
  int first = 0;
  int end = 0;
  angles_of(n, &first, &end);
  const int count = end - first;
  const int g = geometryType[n];
  // Nothing is done for a centre with fewer than three angles, or one whose type is below
  // kGeomTrigonal.
  if (count < 3 || g < kGeomTrigonal) return;

  std::vector<double> before(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) before[static_cast<std::size_t>(i)] = bondAngles[first + i].angle;

  // A planar three-neighbour centre shares the rest of 360 degrees among its free angles. With one
  // fixed angle of 100 degrees, each of the two free angles becomes 130. With all three fixed,
  // nothing changes.
  if (g == kGeomTrigonal && count == 3) {
    double fixed_sum = 0.0;
    int unfixed = 0;
    for (int i = first; i < end; ++i) {
      if (bondAngles[i].fixed) {
        fixed_sum += bondAngles[i].angle;
      } else {
        ++unfixed;
      }
    }
    if (unfixed > 0) {
      const double share = (2.0 * kPi - fixed_sum) / unfixed;
      for (int i = first; i < end; ++i) {
        if (!bondAngles[i].fixed) bondAngles[i].angle = static_cast<float>(share);
      }
    }
  } else {
    // Local numbering of the centre's neighbours and the angle of each pair.
    std::vector<int> neighbours;
    for (int i = first; i < end; ++i) {
      for (int atom_no : {bondAngles[i].a, bondAngles[i].c}) {
        if (std::find(neighbours.begin(), neighbours.end(), atom_no) == neighbours.end()) {
          neighbours.push_back(atom_no);
        }
      }
    }
    const int k = static_cast<int>(neighbours.size());
    auto local = [&](int atom_no) {
      return static_cast<int>(std::find(neighbours.begin(), neighbours.end(), atom_no) -
                              neighbours.begin());
    };
    std::vector<std::vector<int>> index(static_cast<std::size_t>(k),
                                        std::vector<int>(static_cast<std::size_t>(k), -1));
    std::vector<double> value(static_cast<std::size_t>(count));
    std::vector<int> fixed(static_cast<std::size_t>(count));
    std::vector<std::pair<int, int>> pairs(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      const AngleEntry& e = bondAngles[first + i];
      const int p = local(e.a);
      const int q = local(e.c);
      index[static_cast<std::size_t>(p)][static_cast<std::size_t>(q)] = i;
      index[static_cast<std::size_t>(q)][static_cast<std::size_t>(p)] = i;
      value[static_cast<std::size_t>(i)] = e.angle;
      fixed[static_cast<std::size_t>(i)] = e.fixed;
      pairs[static_cast<std::size_t>(i)] = {p, q};
    }
    const int max_passes = g <= kGeomTetrahedral ? 11 : 31;
    // In each pass every angle serves once as the seed. The differences between measured and
    // current values are summed, then applied together as their mean over the non-linear seeds.
    // Centres above tetrahedral get up to 31 passes instead of 11.
    for (int pass = 0; pass < max_passes; ++pass) {
      std::vector<double> difference(static_cast<std::size_t>(count), 0.0);
      int seeds = 0;
      for (int s = 0; s < count; ++s) {
        const std::vector<double> measured =
            measure_from_seed(k, index, value, fixed, pairs[static_cast<std::size_t>(s)].first,
                              pairs[static_cast<std::size_t>(s)].second);
        if (measured.empty()) continue;
        ++seeds;
        for (int i = 0; i < count; ++i) {
          difference[static_cast<std::size_t>(i)] +=
              measured[static_cast<std::size_t>(i)] - value[static_cast<std::size_t>(i)];
        }
      }
      // If every seed is linear, no construction says anything and the values stay as they are.
      if (seeds == 0) break;
      double moved = 0.0;
      for (int i = 0; i < count; ++i) {
        const double move = difference[static_cast<std::size_t>(i)] / seeds;
        value[static_cast<std::size_t>(i)] += move;
        moved += std::fabs(move);
      }
      // Angles are in radians, so the pass loop stops once the total absolute move over all angles
      // is at most 0.015, about 0.86 degrees.
      if (moved <= 0.015) break;
    }
    for (int i = 0; i < count; ++i) {
      bondAngles[first + i].angle = static_cast<float>(value[static_cast<std::size_t>(i)]);
    }
  }

  // From here the optimised value is also the standard value that later steps measure against.
  for (int i = first; i < end; ++i) bondAngles[i].standardAngle = bondAngles[i].angle;

  // Only geometries other than trigonal and tetrahedral are reported. The before column holds the
  // values optang started from, which already include initba's averaging.
  if (angleMessages && g != kGeomTrigonal && g != kGeomTetrahedral) {
    message("\nINFORMATION optang():\n");
    for (int i = 0; i < count; ++i) {
      const AngleEntry& e = bondAngles[first + i];
      message("      %d-%d-%d: %.2f %.2f (%d)\n", e.a, e.b, e.c,
              before[static_cast<std::size_t>(i)] / kRadPerDeg, e.angle / kRadPerDeg, e.fixed);
    }
  }
}

}  // namespace Dravin::Implementation
