// General minimisers that know nothing of molecules: a block-diagonal
// Newton-Raphson over atoms (one 3x3 solve per atom) and Fletcher-Reeves
// conjugate gradients with a cubic line search.
#pragma once

#include <functional>
#include <span>

namespace Dravin::Implementation {

/// Energy at the positions x (3 doubles per atom).
using EnergyFunction = std::function<double(std::span<const double> x)>;
/// Gradient of the energy with respect to atom `atom` (0-based) at x.
using AtomGradientFunction =
    std::function<void(std::span<const double> x, int atom, double gradient[3])>;
/// Second-derivative block of atom `atom` (0-based) at x, as
/// (dxx, dxy, dxz, dyy, dyz, dzz).
using AtomBlockFunction = std::function<void(std::span<const double> x, int atom, double block[6])>;
/// Value at x; fills `gradient` (same length as x).
using ValueGradientFunction =
    std::function<double(std::span<const double> x, std::span<double> gradient)>;

/// Smallest pivot magnitude the 3x3 elimination of blkdiag accepts.
inline constexpr double kBlkdiagMinPivot = 1e-12;

/// blkdiag ("block-diagonal Newton-Raphson"): sweeps over the atoms in order,
/// moving each by the Newton step of its own 3x3 block (-H^-1 g) with the
/// move's |dx|+|dy|+|dz| scaled down to `max_move` (Angstrom); later atoms of
/// a sweep see the moved ones. Every fifth sweep compares the energy with the
/// last comparison: a rise ends the run unconverged, a change below `eps`
/// ends it converged. A pivot of magnitude below 1e-12 ends the run with 0.
/// Messages go to the sink only when the force-field trace switch is on.
/// `x` holds 3 n doubles and is changed in place. Returns 1 converged, 0 not.
[[nodiscard]] int blkdiag(int n, std::span<double> x, const EnergyFunction& energy,
                          const AtomGradientFunction& atom_gradient,
                          const AtomBlockFunction& atom_block, int max_iterations, double eps,
                          double max_move);

/// Result codes of fletcher.
enum FletcherResult : int {
  kFletcherConverged = 1,      ///< |g|^2 < eps/10
  kFletcherNotDownhill = 2,    ///< last direction not downhill, iterations exhausted
  kFletcherStepFailure = 3,    ///< unbounded step or interpolation interval collapsed
  kFletcherInterpolation = 4,  ///< cubic interpolation failed twice in a row
  kFletcherNoProgress = 5,     ///< value change below eps in four successive searches
  kFletcherFlaggedChange = 6,  ///< change of exactly eps after a flagged iteration
  kFletcherStuck = 7,          ///< tiny movement with a large gradient twice
  kFletcherStationary = 8,     ///< tiny movement with a small gradient
  kFletcherIterations = 9,     ///< iterations exhausted
  kFletcherEvaluations = 10,   ///< more than 100 x max_iterations line-search evaluations
};

/// fletcher: Fletcher-Reeves conjugate gradients (Fletcher & Reeves, Comput.
/// J. 7 (1964) 149; Nocedal & Wright, ch. 5) with a Davidon cubic line search.
/// The first direction is -g, later ones (|g|^2/|g_prev|^2) d_prev - g; a
/// direction that is not downhill is replaced by -g. The line search starts
/// with min(1/sum|d|, -2E/(g.d)) (the second only when positive), doubles the
/// step while the slope stays negative and the value falls, then interpolates
/// a cubic between the bracketing points until the value is below both ends.
/// `x` (n doubles) is changed in place. Returns a FletcherResult (1 to 10).
/// "ERROR fletcher(): dalfa = 0" is always sent when the interval collapses.
[[nodiscard]] int fletcher(int n, std::span<double> x, const ValueGradientFunction& function,
                           int max_iterations, double eps);

}  // namespace Dravin::Implementation
