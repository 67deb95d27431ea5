// Conformer search over a small system of rotatable bonds: every combination
// of the torsion values the torsion library prefers for each bond (bounded),
// scored by a repulsive C/d^12 sum read from the sixth-power table plus the
// library energies, keeping the lowest.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/misc/misc.h"
#include "dravin/misc/vec3.h"
#include "dravin/optimize/refine.h"
#include "dravin/optimize/state.h"
#include "dravin/prep/prepstate.h"

namespace Dravin::Implementation {
namespace {

/// Most combinations one search tries.
constexpr int kMaxCombinations = 145;
/// Milliseconds one search may take.
constexpr int kSearchTimeLimitMs = 10000;
/// Conformer energies above this mark a geometry with hard clashes.
constexpr double kEnergyCeiling = 10000000.0;
/// Weights of the pair coefficients: hydrogen and any other atom.
constexpr double kHydrogenWeight = 0.09;
constexpr double kHeavyWeight = 0.3;
/// Squared clash limits between atoms moved by different bonds (Angstrom^2):
/// two hydrogens, one hydrogen, none.
constexpr double kClashBothHydrogen = 0.2;
constexpr double kClashOneHydrogen = 1.0;
constexpr double kClashNoHydrogen = 2.25;
/// Pairs from 4 Angstrom on contribute nothing.
constexpr double kCutoffSquared = 16.0;

bool is_hydrogen(int n) {
  return atomOf(currentCT, n).element == 1;
}

/// Table entry of round(10 x), held inside the table.
double sixth_power_of(double x) {
  const long index = std::lround(10.0 * x);
  return kSixthPowers[static_cast<std::size_t>(
      std::clamp(index, 0L, long{kSixthPowerEntries - 1}))];
}

/// One bond of the system being searched.
struct SearchBond {
  std::optional<BondSide> side;  // none: the bond keeps its torsion
  const TaBond* record = nullptr;
  int a = 0, i = 0, j = 0, b = 0;  // reference quadruple of the record
  std::vector<double> values;      // preferred torsions of the quadruple, radians
};

struct CoefficientPair {
  int p, q;
  double c;
};

}  // namespace

int confanal(int mode, std::span<const RotatableBond> bonds, int flag) {
  const int n_atoms = currentCT->nAtoms;
  const std::size_t n_coords = 3 * static_cast<std::size_t>(n_atoms);

  // The bonds, the atoms each one moves, and their value lists.
  std::vector<SearchBond> system;
  std::vector<std::uint32_t> moved_by(static_cast<std::size_t>(n_atoms) + 1, 0);
  for (const RotatableBond& bond : bonds) {
    SearchBond entry;
    entry.side = bond_side(bond.i, bond.j);
    entry.record = tabond(bond.i, bond.j);
    if (entry.side && entry.record != nullptr && entry.record->nPreferred > 0 &&
        reference_quadruple(*entry.record, &entry.a, &entry.b)) {
      entry.i = entry.record->i;
      entry.j = entry.record->j;
      for (int k = 0; k < entry.record->nPreferred; ++k) {
        entry.values.push_back(entry.record->preferredAngle[k] * kRadPerDeg);
      }
    } else {
      entry.record = nullptr;
    }
    if (entry.side && !entry.values.empty() && system.size() < 32) {
      for (const int atom : entry.side->atoms) moved_by[atom] |= 1u << system.size();
    } else {
      entry.side.reset();
      entry.values.clear();
    }
    system.push_back(std::move(entry));
  }

  long long combinations = 1;
  for (const SearchBond& bond : system) {
    combinations *= std::max<long long>(1, static_cast<long long>(bond.values.size()));
    combinations = std::min(combinations, static_cast<long long>(INT_MAX));
  }
  if (combinations > kMaxCombinations - 1 && refine_info) {
    message("\nWARNING confanal(): Too many conformations: %d\n", static_cast<int>(combinations));
  }

  // Pair coefficients C = wi wj R^6 R^6 for pairs more than three bonds apart
  // with at least one moving atom; clash pairs are those moved differently.
  std::vector<CoefficientPair> coefficient_pairs;
  std::vector<CoefficientPair> clash_pairs;
  for (int p = 1; p <= n_atoms; ++p) {
    if (atomOf(currentCT, p).number == 0) continue;
    for (int q = p + 1; q <= n_atoms; ++q) {
      if (atomOf(currentCT, q).number == 0) continue;
      if (moved_by[p] == 0 && moved_by[q] == 0) continue;
      const int d = topologicalDistance(p, q, n_atoms);
      if (d >= 0 && d <= 3) continue;
      const double wp = is_hydrogen(p) ? kHydrogenWeight : kHeavyWeight;
      const double wq = is_hydrogen(q) ? kHydrogenWeight : kHeavyWeight;
      const double r6 = sixth_power_of(crowding_radius(p) + crowding_radius(q));
      coefficient_pairs.push_back({p, q, wp * wq * r6 * r6});
      if (moved_by[p] != 0 && moved_by[q] != 0 && moved_by[p] != moved_by[q]) {
        const int hydrogens = (is_hydrogen(p) ? 1 : 0) + (is_hydrogen(q) ? 1 : 0);
        const double limit = hydrogens == 2   ? kClashBothHydrogen
                             : hydrogens == 1 ? kClashOneHydrogen
                                              : kClashNoHydrogen;
        clash_pairs.push_back({p, q, limit});
      }
    }
  }

  auto conformer_energy = [&]() {
    double sum = 0.0;
    bool overflow = false;
    for (const CoefficientPair& pair : coefficient_pairs) {
      const double d2 = norm2(atomPosition(coords3D, pair.p) - atomPosition(coords3D, pair.q));
      if (d2 >= kCutoffSquared) continue;
      const double d12 = sixth_power_of(d2);
      // Atoms on top of each other: the table has no finite entry.
      if (d12 <= 0.0) {
        overflow = true;
        continue;
      }
      sum += pair.c / d12;
    }
    if (flag != 0) {
      for (const SearchBond& bond : system) {
        if (bond.record == nullptr) continue;
        const double phi = dihedral(atomPosition(coords3D, bond.a), atomPosition(coords3D, bond.i),
                                    atomPosition(coords3D, bond.j), atomPosition(coords3D, bond.b));
        sum += taenergy(bond.record, phi);
      }
    }
    if (overflow || sum > kEnergyCeiling) {
      return kEnergyCeiling + 1000.0 * count_crowded_pairs(0.75);
    }
    return sum;
  };

  const std::vector<double> start(coords3D, coords3D + n_coords);
  std::vector<double> best = start;
  double best_energy = conformer_energy();

  std::uint32_t clock_mark = 0;
  elapsed(&clock_mark, 1);
  std::vector<std::size_t> index(system.size(), 0);
  int tried = 0;
  bool first_taken = false;
  for (bool more = true; more && tried < kMaxCombinations;) {
    if (elapsed(&clock_mark, 0) > kSearchTimeLimitMs) break;
    ++tried;
    std::copy(start.begin(), start.end(), coords3D);
    for (std::size_t k = 0; k < system.size(); ++k) {
      const SearchBond& bond = system[k];
      if (!bond.side) continue;
      const double phi = dihedral(atomPosition(coords3D, bond.a), atomPosition(coords3D, bond.i),
                                  atomPosition(coords3D, bond.j), atomPosition(coords3D, bond.b));
      rotate_side(*bond.side, bond.values[index[k]] - phi, coords3D);
    }
    // Odometer step, last bond fastest.
    more = false;
    for (std::size_t k = system.size(); k-- > 0;) {
      if (index[k] + 1 < std::max<std::size_t>(1, system[k].values.size())) {
        ++index[k];
        more = true;
        break;
      }
      index[k] = 0;
    }

    const bool clash = std::any_of(clash_pairs.begin(), clash_pairs.end(), [](const auto& pair) {
      return norm2(atomPosition(coords3D, pair.p) - atomPosition(coords3D, pair.q)) < pair.c;
    });
    if (clash) continue;
    const double energy = conformer_energy();
    if (mode == 4) message("CONFORMER_energy_%f", energy);
    if (mode == 0) {
      best_energy = energy;
      best.assign(coords3D, coords3D + n_coords);
      first_taken = true;
      break;
    }
    if (energy < best_energy) {
      best_energy = energy;
      best.assign(coords3D, coords3D + n_coords);
    }
  }
  if (first_taken) message("\nWARNING confanal(): First conformation taken\n");

  std::copy(best.begin(), best.end(), coords3D);
  if (refine_debug) message("CONFORMER_taken: energy %.1f\n", best_energy);
  return tried;
}

}  // namespace Dravin::Implementation
