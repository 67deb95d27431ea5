// The conformation matcher: energy, per-atom descriptor and superposition
// stages; atom mappings within symmetry classes found by alternating
// superposition and nearest-partner assignment.
#include "dravin/build3d/matcon.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <numeric>
#include <vector>

#include "dravin/build3d/state.h"
#include "dravin/ct/ct.h"
#include "dravin/misc/misc.h"
#include "dravin/prep/symeigen.h"

namespace Dravin::Implementation {

bool superposeMotion(const double* fixed, const double* moving, const int* map, int n,
                     double rotation[3][3], double centre_fixed[3], double centre_moving[3]) {
  // Rotation is found with a quaternion fit. Fixed atom i is paired with moving atom map[i], or
  // with moving atom i when map is null. It returns false for an empty set, null coordinates, a
  // failed eigen solve or a non-finite result.
  if (n < 1 || fixed == nullptr || moving == nullptr) return false;
  auto m = [&](int i) { return map != nullptr ? map[i] : i; };
  double cf[3] = {0, 0, 0};
  double cm[3] = {0, 0, 0};
  for (int i = 0; i < n; ++i) {
    for (int c = 0; c < 3; ++c) {
      cf[c] += fixed[3 * i + c];
      cm[c] += moving[3 * m(i) + c];
    }
  }
  // n is at least 1 here, so both centroids are plain means of the paired atoms.
  for (int c = 0; c < 3; ++c) {
    cf[c] /= n;
    cm[c] /= n;
  }
  // S[a][b] = sum over atoms of moving_a * fixed_b, both centred.
  double s[3][3] = {};
  for (int i = 0; i < n; ++i) {
    for (int a = 0; a < 3; ++a) {
      const double pa = moving[3 * m(i) + a] - cm[a];
      for (int b = 0; b < 3; ++b) s[a][b] += pa * (fixed[3 * i + b] - cf[b]);
    }
  }
  // Symmetric 4x4 matrix built from S. Its top eigenvector is the unit quaternion of the rotation
  // that, applied to centred moving coordinates, best matches centred fixed ones (fit applies it
  // exactly that way).
  const double nmat[16] = {s[0][0] + s[1][1] + s[2][2],
                           s[1][2] - s[2][1],
                           s[2][0] - s[0][2],
                           s[0][1] - s[1][0],
                           s[1][2] - s[2][1],
                           s[0][0] - s[1][1] - s[2][2],
                           s[0][1] + s[1][0],
                           s[2][0] + s[0][2],
                           s[2][0] - s[0][2],
                           s[0][1] + s[1][0],
                           -s[0][0] + s[1][1] - s[2][2],
                           s[1][2] + s[2][1],
                           s[0][1] - s[1][0],
                           s[2][0] + s[0][2],
                           s[1][2] + s[2][1],
                           -s[0][0] - s[1][1] + s[2][2]};
  double values[4];
  double vectors[16];
  if (jacobi_eigen(4, nmat, values, vectors) == 0) return false;
  // Eigenvector of the largest eigenvalue: column 0.
  const double q0 = vectors[0], q1 = vectors[4], q2 = vectors[8], q3 = vectors[12];
  // Quaternion-to-matrix conversion; q = (1,0,0,0) gives the identity.
  const double r[3][3] = {
      {q0 * q0 + q1 * q1 - q2 * q2 - q3 * q3, 2 * (q1 * q2 - q0 * q3), 2 * (q1 * q3 + q0 * q2)},
      {2 * (q1 * q2 + q0 * q3), q0 * q0 - q1 * q1 + q2 * q2 - q3 * q3, 2 * (q2 * q3 - q0 * q1)},
      {2 * (q1 * q3 - q0 * q2), 2 * (q2 * q3 + q0 * q1), q0 * q0 - q1 * q1 - q2 * q2 + q3 * q3}};
  // The outputs are written even when the result is not finite. Callers must check the return
  // value before using them.
  bool finite = true;
  for (int a = 0; a < 3; ++a) {
    centre_fixed[a] = cf[a];
    centre_moving[a] = cm[a];
    for (int b = 0; b < 3; ++b) {
      rotation[a][b] = r[a][b];
      finite = finite && std::isfinite(r[a][b]);
    }
    finite = finite && std::isfinite(cf[a]) && std::isfinite(cm[a]);
  }
  return finite;
}

namespace {

/// Rounds of superposition and reassignment tried per remembered conformation.
constexpr int kMappingRounds = 4;

/// Fits `moving` (through `map`) onto `fixed` and writes the moved
/// coordinates in fixed's atom order into `fitted`. Returns the RMS or kNoFit.
double fit(const double* fixed, const double* moving, const int* map, int n,
           std::vector<double>& fitted) {
  double r[3][3];
  double cf[3];
  double cm[3];
  if (!superposeMotion(fixed, moving, map, n, r, cf, cm)) return kNoFit;
  auto m = [&](int i) { return map != nullptr ? map[i] : i; };
  // fitted is in fixed atom order: slot i holds moving atom map[i] after the move, so it can be
  // compared with fixed[i] directly.
  fitted.assign(static_cast<std::size_t>(3 * n), 0.0);
  double sum = 0.0;
  for (int i = 0; i < n; ++i) {
    const double p[3] = {moving[3 * m(i)] - cm[0], moving[3 * m(i) + 1] - cm[1],
                         moving[3 * m(i) + 2] - cm[2]};
    for (int a = 0; a < 3; ++a) {
      const double v = r[a][0] * p[0] + r[a][1] * p[1] + r[a][2] * p[2] + cf[a];
      fitted[static_cast<std::size_t>(3 * i + a)] = v;
      const double d = v - fixed[3 * i + a];
      sum += d * d;
    }
  }
  // For example, two atoms each off by 0.1 in x give sum 0.02, so rms = sqrt(0.02 / 2) = 0.1.
  const double rms = std::sqrt(sum / n);
  // NaN or infinity from degenerate input is reported the same way as a failed superposition.
  return std::isfinite(rms) ? rms : kNoFit;
}

double pair_distance(const double* a, const double* b, int i, int j) {
  const double dx = a[3 * i] - b[3 * j];
  const double dy = a[3 * i + 1] - b[3 * j + 1];
  const double dz = a[3 * i + 2] - b[3 * j + 2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

/// Relative difference of two descriptors (0 when both vanish).
double relative_difference(double a, double b) {
  // Scaling by the larger magnitude keeps the result in [0, 2]; 2 and 3 give 1/3.
  const double scale = std::max(std::fabs(a), std::fabs(b));
  return scale > 0.0 ? std::fabs(a - b) / scale : 0.0;
}

/// Atoms of the current CT grouped by symmetry class, in class order.
std::vector<std::vector<int>> symmetry_groups(int n) {
  std::map<int, std::vector<int>> groups;
  for (int i = 0; i < n; ++i) {
    // atomWord9 serves as the class only for atoms the current CT covers. Any other atom gets its
    // own index, making it a class of one.
    const int cls =
        currentCT != nullptr && i < currentCT->nAtoms ? currentCT->atoms[i].atomWord9 : i;
    groups[cls].push_back(i);
  }
  std::vector<std::vector<int>> out;
  out.reserve(groups.size());
  // std::map iterates by ascending class value, and every atom 0..n-1 lands in exactly one group.
  for (auto& [cls, atoms] : groups) out.push_back(std::move(atoms));
  return out;
}

/// Descriptor stages: every class's sorted descriptors agree one by one.
bool descriptors_agree(const std::vector<double>& a, const std::vector<double>& b,
                       const std::vector<std::vector<int>>& groups) {
  double sum = 0.0;
  int count = 0;
  std::vector<double> da;
  std::vector<double> db;
  for (const std::vector<int>& group : groups) {
    da.clear();
    db.clear();
    for (int i : group) {
      da.push_back(a[static_cast<std::size_t>(i)]);
      db.push_back(b[static_cast<std::size_t>(i)]);
    }
    // Sorting within a class makes the comparison independent of how equivalent atoms are
    // numbered.
    std::sort(da.begin(), da.end());
    std::sort(db.begin(), db.end());
    for (std::size_t k = 0; k < da.size(); ++k) {
      const double d = relative_difference(da[k], db[k]);
      // First stage: one large per-atom difference rejects at once. Second stage: the RMS over all
      // atoms must also pass. With no atoms, count is 0 and they agree.
      if (d > matconTolerances.descriptor) return false;
      sum += d * d;
      ++count;
    }
  }
  return count == 0 || std::sqrt(sum / count) <= matconTolerances.descriptorRms;
}

/// The mapping of `moving`'s atoms onto `fixed`'s within each symmetry class
/// that pairs nearest partners first (greedy), from fitted coordinates.
std::vector<int> nearest_mapping(const double* fixed, const std::vector<double>& fitted,
                                 const std::vector<int>& map,
                                 const std::vector<std::vector<int>>& groups) {
  std::vector<int> out(map.size());
  std::vector<std::tuple<double, int, int>> pairs;
  for (const std::vector<int>& group : groups) {
    pairs.clear();
    // fitted[i] is moving atom map[i]; pair fixed atom i with moving map[j].
    for (int i : group) {
      // All n² pairs within the class are scored. Sorting orders them by distance, with ties
      // broken by the fixed then the moving index.
      for (int j : group) pairs.emplace_back(pair_distance(fixed, fitted.data(), i, j), i, j);
    }
    std::sort(pairs.begin(), pairs.end());
    std::vector<int> used_fixed;
    std::vector<int> used_moving;
    for (const auto& [d, i, j] : pairs) {
      // Greedy assignment: the closest remaining pair wins whenever neither atom is taken yet.
      // Both sides draw from the same group, so every fixed atom in it receives a partner.
      if (std::find(used_fixed.begin(), used_fixed.end(), i) != used_fixed.end()) continue;
      if (std::find(used_moving.begin(), used_moving.end(), j) != used_moving.end()) continue;
      used_fixed.push_back(i);
      used_moving.push_back(j);
      // The new map is composed through the old one, because fitted slot j holds moving atom
      // map[j], not atom j.
      out[static_cast<std::size_t>(i)] = map[static_cast<std::size_t>(j)];
    }
  }
  return out;
}

/// A mapping is a permutation of 0..n-1.
bool is_permutation_of_size(const std::vector<int>& map, int n) {
  // Any wrong length, an out-of-range entry or a repeated entry fails.
  if (static_cast<int>(map.size()) != n) return false;
  std::vector<char> seen(static_cast<std::size_t>(n), 0);
  for (int v : map) {
    if (v < 0 || v >= n || seen[static_cast<std::size_t>(v)]) return false;
    seen[static_cast<std::size_t>(v)] = 1;
  }
  return true;
}

}  // namespace

double superposeRms(const double* fixed, const double* moving, const int* map, int n,
                    double* max_pair) {
  std::vector<double> fitted;
  const double rms = fit(fixed, moving, map, n, fitted);
  if (max_pair != nullptr) {
    // When the fit fails, max_pair is set to kNoFit as well. Otherwise it holds the largest
    // single-atom displacement after superposition.
    double largest = rms == kNoFit ? kNoFit : 0.0;
    if (rms != kNoFit) {
      for (int i = 0; i < n; ++i)
        largest = std::max(largest, pair_distance(fitted.data(), fixed, i, i));
    }
    *max_pair = largest;
  }
  return rms;
}

void matconDescriptor(const double* xyz, int n, double* out) {
  // out is cleared first because each pair adds to both of its atoms.
  for (int i = 0; i < n; ++i) out[i] = 0.0;
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      const double d = pair_distance(xyz, xyz, i, j);
      // Coincident atoms (closer than 1e-6) count as 1e6. Three atoms on a line at 0, 1, 2 give
      // 1.5, 2, 1.5.
      const double inv = d > 1e-6 ? 1.0 / d : 1e6;
      out[i] += inv;
      out[j] += inv;
    }
  }
}

int matcon(const double* xyz, int n, double energy, int first, double* rms) {
  // Returns the 1-based index of a matching remembered conformation, or 0 after storing this one.
  // A nonzero first empties the memory beforehand.
  if (first) matconMemory.clear();
  RememberedConformation entry;
  entry.energy = energy;
  entry.coords.assign(xyz, xyz + 3 * n);
  entry.descriptor.assign(static_cast<std::size_t>(n), 0.0);
  matconDescriptor(xyz, n, entry.descriptor.data());
  // The classes are read from the current CT, so it must describe the same atoms as xyz.
  const std::vector<std::vector<int>> groups = symmetry_groups(n);

  for (std::size_t k = 0; k < matconMemory.size(); ++k) {
    const RememberedConformation& old = matconMemory[k];
    // Cheap filters run first: atom count, then the energy window, then descriptors. Only
    // survivors are superposed.
    if (static_cast<int>(old.descriptor.size()) != n) continue;
    if (std::fabs(old.energy - energy) > matconTolerances.energy) continue;
    if (!descriptors_agree(old.descriptor, entry.descriptor, groups)) continue;
    std::vector<int> map(static_cast<std::size_t>(n));
    // The first round tries the identity mapping. Later rounds use the nearest-partner
    // reassignment from the previous fit.
    std::iota(map.begin(), map.end(), 0);
    std::vector<double> fitted;
    for (int round = 0; round < kMappingRounds; ++round) {
      // nearest_mapping should always yield a permutation. If it does not, the program exits.
      if (!is_permutation_of_size(map, n)) {
        message("FATAL ERROR matcon(): Ambiguous list size\n");
        std::exit(-1);
      }
      const double r = fit(old.coords.data(), xyz, map.data(), n, fitted);
      if (r == kNoFit) break;
      double largest = 0.0;
      for (int i = 0; i < n; ++i) {
        largest = std::max(largest, pair_distance(fitted.data(), old.coords.data(), i, i));
      }
      // A match needs both the overall RMS and the worst single atom within tolerance.
      if (r <= matconTolerances.rms && largest <= matconTolerances.pair) {
        if (rms != nullptr) *rms = r;
        return static_cast<int>(k) + 1;
      }
      std::vector<int> next = nearest_mapping(old.coords.data(), fitted, map, groups);
      // An unchanged mapping would give the same fit again, so the search for this conformation
      // stops early.
      if (next == map) break;
      map = std::move(next);
    }
  }
  // A conformation is remembered only when it matched none of the stored ones.
  matconMemory.push_back(std::move(entry));
  if (rms != nullptr) *rms = 0.0;
  return 0;
}

}  // namespace Dravin::Implementation
