// Torsion-space optimisation of the bonds between crowded atoms: library or
// generic torsion potentials plus a repulsive C/d^12 term, minimised over the
// torsion angles with the variable-metric minimiser. The gradient with respect
// to a torsion is the torque of the Cartesian gradient on the turning side
// about the bond axis, since d r / d theta = u x (r - p) for a point r turned
// about the unit axis u through p.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/data/stdvalues.h"
#include "dravin/misc/misc.h"
#include "dravin/misc/random.h"
#include "dravin/misc/vec3.h"
#include "dravin/optimize/refine.h"
#include "dravin/optimize/state.h"
#include "dravin/optimize/vmin.h"
#include "dravin/prep/prepstate.h"

namespace Dravin::Implementation {
namespace {

/// Seed of the random generator for the initial twists, as for the force field.
constexpr unsigned kRandomSeed = 2677;
/// Initial twist of each bond, either sign.
constexpr double kTwist = 5.0 * kRadPerDeg;
/// Amide wall: height factor and half-width of its flat bottom (25 degrees).
constexpr double kWallHeight = 100.0;
constexpr double kWallWindow = 0.436;
/// Pair weights: hydrogen and any other atom.
constexpr double kHydrogenWeight = 0.09;
constexpr double kHeavyWeight = 0.3;
/// Pairs from 4 Angstrom on contribute nothing.
constexpr double kCutoffSquared = 16.0;
/// Step of the central difference of the library potential (radians).
constexpr double kDifferenceStep = 1e-5;
/// Minimiser settings: relative tolerance, first step (10 degrees), time.
constexpr double kTolerance = 0.01;
constexpr double kInitialStep = 0.1745;
constexpr int kTimeLimitMs = 10000;

double torsion_in(const double* xyz, int a, int i, int j, int b) {
  return dihedral(atomPosition(xyz, a), atomPosition(xyz, i), atomPosition(xyz, j),
                  atomPosition(xyz, b));
}

/// First neighbour of `centre` other than `other`, 0 when none.
int first_other_neighbour(int centre, int other) {
  const CTAtom& rec = atomOf(currentCT, centre);
  for (int k = 0; k < kMaxNeighbours && rec.nbr[k] != 0; ++k) {
    if (rec.nbr[k] != other) return rec.nbr[k];
  }
  return 0;
}

/// Carbon that carries a doubly bonded oxygen.
bool is_carbonyl_carbon(int n) {
  const CTAtom& rec = atomOf(currentCT, n);
  if (rec.element != 6) return false;
  for (int k = 0; k < kMaxNeighbours && rec.nbr[k] != 0; ++k) {
    if (rec.bondOrder[k] == 2 && atomOf(currentCT, rec.nbr[k]).element == 8) return true;
  }
  return false;
}

/// Single bond between a carbonyl carbon and a nitrogen.
bool is_amide_bond(int i, int j) {
  const int place = neighbourPlace(currentCT, i, j);
  if (place < 0 || atomOf(currentCT, i).bondOrder[place] != 1) return false;
  return (is_carbonyl_carbon(i) && atomOf(currentCT, j).element == 7) ||
         (is_carbonyl_carbon(j) && atomOf(currentCT, i).element == 7);
}

}  // namespace

TorsionSpace::TorsionSpace(std::span<const RotatableBond> bonds, const double* start_xyz) {
  const int n_atoms = currentCT->nAtoms;
  const std::size_t n_coords = 3 * static_cast<std::size_t>(n_atoms);
  reference_.assign(coords3D, coords3D + n_coords);
  if (start_xyz == nullptr) start_xyz = coords3D;

  for (const RotatableBond& rb : bonds) {
    std::optional<BondSide> side = bond_side(rb.i, rb.j);
    if (!side) continue;
    Bond bond;
    bond.side = std::move(*side);
    bond.record = tabond(rb.i, rb.j);
    if (bond.record != nullptr && reference_quadruple(*bond.record, &bond.a, &bond.b)) {
      bond.i = bond.record->i;
      bond.j = bond.record->j;
      bond.amide = is_amide_bond(bond.i, bond.j);
    } else {
      // Generic rule k (1 + s cos n phi) by the geometry types of the two
      // atoms; every substituent pair gives the same potential.
      bond.record = nullptr;
      bond.i = rb.i;
      bond.j = rb.j;
      bond.a = first_other_neighbour(bond.i, bond.j);
      bond.b = first_other_neighbour(bond.j, bond.i);
      const int k_bond = bondIndexOf(bond.i, bond.j);
      const int order = k_bond >= 0 ? bondList[3 * k_bond + 2] : 1;
      const int cls = k_bond >= 0 ? bondClass[k_bond] : 0;
      switch (geometryType[bond.i] + geometryType[bond.j]) {
        case kGeomTrigonal + kGeomTetrahedral:
          bond.s = -1.0, bond.n = 12, bond.k = 15.0;
          break;
        case kGeomTrigonal + kGeomTrigonal:
          bond.s = -1.0, bond.n = 2, bond.k = (order == 2 || cls > 10) ? 44.0 : 10.0;
          break;
        case kGeomTetrahedral + kGeomTetrahedral:
          bond.s = 1.0, bond.n = 3, bond.k = 2.7;
          break;
        default:
          bond.s = 1.0, bond.n = 3, bond.k = 0.0;
          break;
      }
      if (bond.a == 0 || bond.b == 0) bond.k = 0.0;
    }
    if (bond.a != 0 && bond.b != 0) {
      bond.phi0 = torsion_in(coords3D, bond.a, bond.i, bond.j, bond.b);
      bond.phi_start = torsion_in(start_xyz, bond.a, bond.i, bond.j, bond.b);
    }
    bonds_.push_back(std::move(bond));
  }

  // Pairs more than three bonds apart whose distance the rotations change:
  // their atoms lie on different sides of at least one of the bonds.
  const std::size_t words = (bonds_.size() + 63) / 64;
  std::vector<std::uint64_t> sides((static_cast<std::size_t>(n_atoms) + 1) * words, 0);
  for (std::size_t k = 0; k < bonds_.size(); ++k) {
    for (const int atom : bonds_[k].side.atoms) {
      sides[atom * words + k / 64] |= std::uint64_t{1} << (k % 64);
    }
  }
  auto same_sides = [&](int p, int q) {
    for (std::size_t w = 0; w < words; ++w) {
      if (sides[p * words + w] != sides[q * words + w]) return false;
    }
    return true;
  };
  for (int p = 1; p <= n_atoms; ++p) {
    if (atomOf(currentCT, p).number == 0) continue;
    for (int q = p + 1; q <= n_atoms; ++q) {
      if (atomOf(currentCT, q).number == 0 || same_sides(p, q)) continue;
      const int d = topologicalDistance(p, q, n_atoms);
      if (d >= 0 && d <= 3) continue;
      const double wp = atomOf(currentCT, p).element == 1 ? kHydrogenWeight : kHeavyWeight;
      const double wq = atomOf(currentCT, q).element == 1 ? kHydrogenWeight : kHeavyWeight;
      const double r = crowding_radius(p) + crowding_radius(q);
      pairs_.push_back({p, q, wp * wq * std::pow(r, 12)});
    }
  }
  work_.resize(n_coords);
  gradient_.resize(n_coords);
}

double TorsionSpace::bond_potential(const Bond& bond, double phi, double* derivative) const {
  if (bond.record == nullptr) {
    *derivative = -bond.k * bond.s * bond.n * std::sin(bond.n * phi);
    return bond.k * (1.0 + bond.s * std::cos(bond.n * phi));
  }
  double value = taenergy(bond.record, phi);
  *derivative = (taenergy(bond.record, phi + kDifferenceStep) -
                 taenergy(bond.record, phi - kDifferenceStep)) /
                (2.0 * kDifferenceStep);
  if (bond.amide) {
    // Flat-bottomed wall 100 (tanh(D + w) + tanh(D - w))^2 about the start
    // torsion: nearly zero within +-w, rising to 400 beyond.
    const double delta = wrapAngle(phi - bond.phi_start);
    const double t1 = std::tanh(delta + kWallWindow);
    const double t2 = std::tanh(delta - kWallWindow);
    const double sum = t1 + t2;
    value += kWallHeight * sum * sum;
    *derivative += 2.0 * kWallHeight * sum * ((1.0 - t1 * t1) + (1.0 - t2 * t2));
  }
  return value;
}

void TorsionSpace::place(std::span<const double> theta, double* xyz) const {
  std::copy(reference_.begin(), reference_.end(), xyz);
  for (std::size_t k = 0; k < bonds_.size(); ++k) rotate_side(bonds_[k].side, theta[k], xyz);
}

double TorsionSpace::energy(std::span<const double> theta, std::span<double> gradient) {
  place(theta, work_.data());
  const bool want_gradient = !gradient.empty();
  double total = 0.0;
  for (std::size_t k = 0; k < bonds_.size(); ++k) {
    double derivative = 0.0;
    total += bond_potential(bonds_[k], wrapAngle(bonds_[k].phi0 + theta[k]), &derivative);
    if (want_gradient) gradient[k] = derivative;
  }
  if (want_gradient) std::fill(gradient_.begin(), gradient_.end(), 0.0);
  for (const Pair& pair : pairs_) {
    const Vec3 delta = atomPosition(work_.data(), pair.p) - atomPosition(work_.data(), pair.q);
    const double d2 = norm2(delta);
    if (d2 >= kCutoffSquared) continue;
    const double inv6 = 1.0 / (d2 * d2 * d2 * d2 * d2 * d2);
    total += pair.c * inv6;
    if (want_gradient) {
      // dE/dr_p = -12 C / d^14 (r_p - r_q)
      const Vec3 g = delta * (-12.0 * pair.c * inv6 / d2);
      double* gp = &gradient_[3 * static_cast<std::size_t>(pair.p - 1)];
      double* gq = &gradient_[3 * static_cast<std::size_t>(pair.q - 1)];
      gp[0] += g.x, gp[1] += g.y, gp[2] += g.z;
      gq[0] -= g.x, gq[1] -= g.y, gq[2] -= g.z;
    }
  }
  if (want_gradient) {
    for (std::size_t k = 0; k < bonds_.size(); ++k) {
      const BondSide& side = bonds_[k].side;
      const Vec3 origin = atomPosition(work_.data(), side.moving);
      const Vec3 u = unit(origin - atomPosition(work_.data(), side.fixed));
      Vec3 torque;
      for (const int atom : side.atoms) {
        torque +=
            cross(atomPosition(work_.data(), atom) - origin, atomPosition(gradient_.data(), atom));
      }
      gradient[k] += dot(u, torque);
    }
  }
  return total;
}

void opttor(std::span<const RotatableBond> bonds) {
  const std::size_t n_coords = 3 * static_cast<std::size_t>(currentCT->nAtoms);
  const std::vector<double> start(coords3D, coords3D + n_coords);

  seedRandom(kRandomSeed);
  for (const RotatableBond& bond : bonds) {
    const double twist = randomUniform() >= 0.5 ? kTwist : -kTwist;
    if (const std::optional<BondSide> side = bond_side(bond.i, bond.j)) {
      rotate_side(*side, twist, coords3D);
    }
  }

  TorsionSpace space(bonds, start.data());
  std::vector<double> theta(static_cast<std::size_t>(space.size()), 0.0);
  if (refine_info) message("Begin opttor(): %f\n", space.energy(theta, {}));
  if (!theta.empty()) {
    VariableMetricOptions options;
    options.tolerance = kTolerance;
    options.initial_step = kInitialStep;
    options.time_limit_ms = kTimeLimitMs;
    // Whatever stopped the search, theta holds the best point found, and that is placed.
    (void)variable_metric(
        theta,
        [&space](std::span<const double> x, std::span<double> g) { return space.energy(x, g); },
        options);
    space.place(theta, coords3D);
  }
  if (refine_info) message("End %f\n", space.energy(theta, {}));
}

}  // namespace Dravin::Implementation
