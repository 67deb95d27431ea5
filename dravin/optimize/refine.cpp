// Crowded-atom refinement: counting crowded pairs, choosing the bonds whose
// rotation can separate them (rotbonds) and the refinement driver (rrefine).
#include "dravin/optimize/refine.h"

#include <algorithm>
#include <cmath>

#include "dravin/ct/ct.h"
#include "dravin/data/stdvalues.h"
#include "dravin/misc/misc.h"
#include "dravin/misc/vec3.h"
#include "dravin/optimize/state.h"
#include "dravin/prep/prepstate.h"

namespace Dravin::Implementation {
namespace {

/// Most bonds of one rotation system the conformer search handles.
constexpr int kMaxSystemBonds = 6;
/// Crowded pairs for rotbonds: closer than this fraction of the radius sum.
constexpr double kRotbondsFactor = 0.7;
/// Crowded pairs after refinement: at most this fraction of the size sum.
constexpr double kRefineFactor = 0.75;

/// A pair of atoms too close in space, with the bonds between them.
struct CrowdedPair {
  int i = 0;
  int j = 0;
  std::vector<int> path;  // atoms of the shortest bond path from i to j
  int system = 0;         // 0: none yet
  int best = -1;          // bondList index of its best bond
  bool has_best = false;
};

/// More than three bonds apart; atoms in different fragments count as far.
bool far_apart(int a, int b, int n_atoms) {
  const int d = topologicalDistance(a, b, n_atoms);
  return d < 0 || d > 3;
}

/// Rotatability weight of bond k of bondList.
int bond_weight(int k) {
  const int i = bondList[3 * k];
  const int j = bondList[3 * k + 1];
  const int order = bondList[3 * k + 2];
  const int place = neighbourPlace(currentCT, i, j);
  if (place < 0) return 0;
  if (atomOf(currentCT, i).bondFlags[place] & kBondRing) return 0;
  if (geometryType[i] == kGeomLinear || geometryType[j] == kGeomLinear) return 0;
  // A library record of a freely rotating bond; a rigid record (a bond with a
  // defined double-bond configuration) falls through to its Hueckel class.
  if (const TaBond* record = tabond(i, j); record != nullptr && record->rigid == 0) return 400;
  const int cls = bondClass[k];
  if (cls == 0) return order == 1 ? 400 : 1;
  if (cls < 10) return 0;
  if (cls == 10) return 300;
  if (cls <= 15) return order == 1 ? 100 : 1;
  return 1;
}

}  // namespace

bool reference_quadruple(const TaBond& record, int* a, int* b) {
  if (record.nQuadruples <= 0) return false;
  int ref = 0;
  for (int q = 0; q < record.nQuadruples; ++q) {
    if (record.quadruple[q].entry != nullptr) {
      ref = q;
      break;
    }
  }
  *a = record.quadruple[ref].a;
  *b = record.quadruple[ref].b;
  return true;
}

double crowding_radius(int n) {
  static constexpr double kHydrogenAllowance[4] = {0.0, 0.7, 1.1, 1.3};
  const CTAtom& atom = atomOf(currentCT, n);
  const int h = std::clamp(atom.nHydrogens, 0, 3);
  return contactRadius(atom.element) + kHydrogenAllowance[h];
}

int count_crowded_pairs(double factor, int min_separation) {
  const int n_atoms = currentCT->nAtoms;
  int count = 0;
  for (int i = 1; i <= n_atoms; ++i) {
    if (atomOf(currentCT, i).number == 0) continue;
    const Vec3 pi = atomPosition(coords3D, i);
    for (int j = i + 1; j <= n_atoms; ++j) {
      if (atomOf(currentCT, j).number == 0 || !far_apart(i, j, n_atoms)) continue;
      const int bonds = topologicalDistance(i, j, n_atoms);
      if (bonds >= 0 && bonds < min_separation) continue;
      const double limit = factor * (atomSize[i] + atomSize[j]);
      if (distance(pi, atomPosition(coords3D, j)) <= limit) ++count;
    }
  }
  return count;
}

std::optional<std::vector<int>> rotbonds(int mode) {
  const int n_atoms = currentCT->nAtoms;

  std::vector<int> weight(static_cast<std::size_t>(nBonds));
  for (int k = 0; k < nBonds; ++k) weight[k] = bond_weight(k);

  std::vector<double> radius(static_cast<std::size_t>(n_atoms) + 1);
  for (int n = 1; n <= n_atoms; ++n) radius[n] = crowding_radius(n);

  std::vector<CrowdedPair> pairs;
  for (int i = 1; i <= n_atoms; ++i) {
    if (atomOf(currentCT, i).number == 0) continue;
    const Vec3 pi = atomPosition(coords3D, i);
    for (int j = i + 1; j <= n_atoms; ++j) {
      if (atomOf(currentCT, j).number == 0) continue;
      const int d = topologicalDistance(i, j, n_atoms);
      if (d <= 3) continue;  // close in the graph, or no path to rotate along
      if (distance(pi, atomPosition(coords3D, j)) >= kRotbondsFactor * (radius[i] + radius[j])) {
        continue;
      }
      std::vector<int> path = shortestBondPath(i, j);
      if (path.empty()) continue;
      pairs.push_back(CrowdedPair{i, j, std::move(path)});
    }
  }
  if (pairs.empty()) return std::nullopt;

  // Descriptor of a path bond: its weight times its distance in bonds from
  // the nearer pair atom, so the middle of a long path collects the most.
  std::vector<int> descriptor(static_cast<std::size_t>(nBonds), 0);
  for (CrowdedPair& pair : pairs) {
    const int length = static_cast<int>(pair.path.size()) - 1;
    for (int k = 0; k < length; ++k) {
      const int bond = bondIndexOf(pair.path[k], pair.path[k + 1]);
      if (bond < 0) continue;
      descriptor[bond] += weight[bond] * std::min(k, length - k - 1);
    }
  }

  if (refine_info) {
    message("\nINFORMATION rotbonds(): Bond descriptors\n");
    for (int k = 0; k < nBonds; ++k) {
      if (descriptor[k] != 0)
        message("   %3d-%-3d %d\n", bondList[3 * k], bondList[3 * k + 1], descriptor[k]);
    }
    message("\nINFORMATION rotbonds(): Crowded atoms\n");
    for (const CrowdedPair& pair : pairs) message("   %3d--%-3d\n", pair.i, pair.j);
  }

  std::vector<int> result(static_cast<std::size_t>(nBonds), 0);
  if (mode == 1) {
    for (int k = 0; k < nBonds; ++k) result[k] = descriptor[k] != 0 ? 1 : 0;
    return result;
  }

  // Path bonds of a pair, as bondList indexes.
  auto path_bonds = [](const CrowdedPair& pair) {
    std::vector<int> bonds;
    for (std::size_t k = 0; k + 1 < pair.path.size(); ++k) {
      const int bond = bondIndexOf(pair.path[k], pair.path[k + 1]);
      if (bond >= 0) bonds.push_back(bond);
    }
    return bonds;
  };

  for (CrowdedPair& pair : pairs) {
    int best_value = 0;
    for (const int bond : path_bonds(pair)) {
      if (descriptor[bond] > best_value) {
        best_value = descriptor[bond];
        pair.best = bond;
        pair.has_best = true;
      }
    }
  }

  // Systems: pairs joined by shared path bonds of nonzero descriptor.
  std::vector<char> marked(static_cast<std::size_t>(nBonds), 0);
  auto mark_path = [&](const CrowdedPair& pair) {
    for (const int bond : path_bonds(pair)) {
      if (descriptor[bond] != 0) marked[bond] = 1;
    }
  };
  int n_systems = 0;
  for (CrowdedPair& seed : pairs) {
    if (!seed.has_best || seed.system != 0) continue;
    seed.system = ++n_systems;
    mark_path(seed);
    for (bool grown = true; grown;) {
      grown = false;
      for (CrowdedPair& pair : pairs) {
        if (pair.system != 0) continue;
        const std::vector<int> bonds = path_bonds(pair);
        if (std::none_of(bonds.begin(), bonds.end(), [&](int b) { return marked[b] != 0; })) {
          continue;
        }
        pair.system = n_systems;
        mark_path(pair);
        grown = true;
      }
    }
  }
  for (const CrowdedPair& pair : pairs) {
    if (pair.has_best && pair.system != 0) result[pair.best] = pair.system;
  }

  // At most six bonds per system: drop those of smallest descriptor.
  for (int s = 1; s <= n_systems; ++s) {
    for (;;) {
      int count = 0;
      int weakest = -1;
      for (int k = 0; k < nBonds; ++k) {
        if (result[k] != s) continue;
        ++count;
        if (weakest < 0 || descriptor[k] < descriptor[weakest]) weakest = k;
      }
      if (count <= kMaxSystemBonds) break;
      result[weakest] = 0;
    }
  }
  return result;
}

int rrefine(int finalOptimisation) {
  const std::optional<std::vector<int>> systems = rotbonds(0);
  std::optional<std::vector<int>> flags;
  if (systems) {
    flags = rotbonds(1);
    const int n_systems = *std::max_element(systems->begin(), systems->end());
    for (int s = 1; s <= n_systems; ++s) {
      std::vector<RotatableBond> bonds;
      for (int k = 0; k < nBonds; ++k) {
        if ((*systems)[k] == s) bonds.push_back({bondList[3 * k], bondList[3 * k + 1]});
      }
      if (bonds.empty()) continue;
      if (refine_info) {
        message("\nINFORMATION rrefine(): System %d: %d bond(s) to be rotated\n", s,
                static_cast<int>(bonds.size()));
        for (const RotatableBond& bond : bonds) message("   %3d-%-3d\n", bond.i, bond.j);
      }
      const int tried = confanal(refine_debug ? 4 : 1, bonds, 1);
      if (refine_info) message("   %d conformer(s)\n", tried);
    }
  }

  if (finalOptimisation) {
    const std::optional<std::vector<int>> after = rotbonds(1);
    std::vector<RotatableBond> bonds;
    for (int k = 0; k < nBonds; ++k) {
      const bool before_flag = flags && (*flags)[k] != 0;
      const bool after_flag = after && (*after)[k] != 0;
      if (before_flag || after_flag) bonds.push_back({bondList[3 * k], bondList[3 * k + 1]});
    }
    if (bonds.empty()) return 1;
    opttor(bonds);
  }

  const int crowded = count_crowded_pairs(kRefineFactor);
  if (crowded > 0) {
    message("\nWARNING rrefine(): %d pair(s) of crowded atoms\n", crowded);
    return 0;
  }
  return 1;
}

}  // namespace Dravin::Implementation
