// Fletcher-Reeves conjugate gradients with a Davidon cubic line search
// (Fletcher & Reeves, Comput. J. 7 (1964) 149; Davidon's cubic as in
// Nocedal & Wright, Numerical Optimization, eq. 3.59).
#include <cmath>
#include <vector>

#include "dravin/misc/misc.h"
#include "dravin/optimize/minimize.h"

namespace Dravin::Implementation {

namespace {

/// A step longer than this (times sum|d|) means the function has no minimum
/// along the direction.
constexpr double kMaxStepLength = 1e10;
/// Smallest interval (in step units) the cubic interpolation works on.
constexpr double kMinInterval = 1e-16;

double dotProduct(std::span<const double> a, std::span<const double> b) {
  double s = 0.0;
  for (std::size_t k = 0; k < a.size(); ++k) s += a[k] * b[k];
  return s;
}

// One point of the line search: step alpha, value f, slope g.d.
struct LinePoint {
  double alpha;
  double f;
  double slope;
};

enum class SearchOutcome { kFound, kUnbounded, kCollapsed, kCubicFailed, kBudget };

// Moves x to x0 + alpha d and evaluates value, gradient and slope there.
LinePoint evaluateAt(double alpha, std::span<const double> x0, std::span<const double> d,
                     std::span<double> x, std::span<double> g, const ValueGradientFunction& f) {
  for (std::size_t k = 0; k < x.size(); ++k) x[k] = x0[k] + alpha * d[k];
  const double value = f(x, g);
  return {alpha, value, dotProduct(g, d)};
}

}  // namespace

int fletcher(int n, std::span<double> x, const ValueGradientFunction& function, int max_iterations,
             double eps) {
  const std::size_t size = static_cast<std::size_t>(n);
  std::vector<double> g(size), d(size), x0(size), g0(size);
  double f = function(x, g);
  double gg = dotProduct(g, g);
  if (gg < eps / 10.0) return kFletcherConverged;
  for (std::size_t k = 0; k < size; ++k) d[k] = -g[k];

  const long evaluation_budget = 100L * max_iterations;
  long evaluations = 0;
  int small_changes = 0;              // successive searches changing f by less than eps
  bool interpolation_failed = false;  // the previous search's cubic failed
  bool small_move_flag = false;       // the previous iteration barely moved
  bool last_not_downhill = false;

  for (int iteration = 1; iteration <= max_iterations; ++iteration) {
    double slope = dotProduct(g, d);
    last_not_downhill = slope >= 0.0;
    if (last_not_downhill) {
      // Not a descent direction: restart along steepest descent.
      for (std::size_t k = 0; k < size; ++k) d[k] = -g[k];
      slope = -gg;
    }
    double sum_d = 0.0;
    for (double v : d) sum_d += std::fabs(v);
    if (sum_d == 0.0) return kFletcherConverged;

    std::copy(x.begin(), x.end(), x0.begin());
    std::copy(g.begin(), g.end(), g0.begin());
    const double f0 = f;
    double step = 1.0 / sum_d;
    const double newton = -2.0 * f0 / slope;
    if (newton > 0.0 && newton < step) step = newton;

    // Bracket: extend while the slope stays negative and the value falls.
    LinePoint a{0.0, f0, slope};
    LinePoint b{};
    SearchOutcome outcome = SearchOutcome::kFound;
    for (;;) {
      if (step * sum_d > kMaxStepLength) {
        outcome = SearchOutcome::kUnbounded;
        break;
      }
      if (++evaluations > evaluation_budget) {
        outcome = SearchOutcome::kBudget;
        break;
      }
      b = evaluateAt(a.alpha + step, x0, d, x, g, function);
      if (b.slope < 0.0 && b.f < a.f) {
        a = b;
        step += step;
        continue;
      }
      break;
    }
    // Cubic interpolation between a and b until the value lies below both.
    LinePoint c = b;
    while (outcome == SearchOutcome::kFound) {
      const double interval = b.alpha - a.alpha;
      if (interval * sum_d < kMinInterval) {
        outcome = SearchOutcome::kCollapsed;
        break;
      }
      const double z = 3.0 * (a.f - b.f) / interval + a.slope + b.slope;
      const double w2 = z * z - a.slope * b.slope;
      if (w2 < 0.0) {
        outcome = SearchOutcome::kCubicFailed;
        break;
      }
      const double w = std::sqrt(w2);
      const double denominator = b.slope - a.slope + 2.0 * w;
      double t =
          denominator != 0.0 ? interval * (1.0 - (b.slope + w - z) / denominator) : 0.5 * interval;
      if (!(t > 0.0 && t < interval)) t = 0.5 * interval;
      if (++evaluations > evaluation_budget) {
        outcome = SearchOutcome::kBudget;
        break;
      }
      c = evaluateAt(a.alpha + t, x0, d, x, g, function);
      if (c.f < a.f && c.f < b.f) break;
      if (c.slope < 0.0 && c.f < a.f) {
        a = c;
      } else {
        b = c;
      }
    }

    switch (outcome) {
      case SearchOutcome::kUnbounded:
        return kFletcherStepFailure;
      case SearchOutcome::kCollapsed:
        message("ERROR fletcher(): dalfa = 0\n");
        return kFletcherStepFailure;
      case SearchOutcome::kBudget:
        return kFletcherEvaluations;
      case SearchOutcome::kCubicFailed:
        if (interpolation_failed) return kFletcherInterpolation;
        interpolation_failed = true;
        // Back to the start of the search and on along steepest descent.
        std::copy(x0.begin(), x0.end(), x.begin());
        std::copy(g0.begin(), g0.end(), g.begin());
        f = f0;
        for (std::size_t k = 0; k < size; ++k) d[k] = -g[k];
        continue;
      case SearchOutcome::kFound:
        break;
    }
    interpolation_failed = false;

    f = c.f;
    const double change = f0 - f;
    if (small_move_flag && change == eps) return kFletcherFlaggedChange;
    small_changes = std::fabs(change) < eps ? small_changes + 1 : 0;
    if (small_changes > 3) return kFletcherNoProgress;

    const double gg_previous = gg;
    gg = dotProduct(g, g);
    if (gg < eps / 10.0) return kFletcherConverged;

    double movement = 0.0;
    for (std::size_t k = 0; k < size; ++k) movement += std::fabs(x[k] - x0[k]);
    if (movement <= eps) {
      if (iteration >= n + 1 && gg <= eps) return kFletcherStationary;
      if (gg > eps) {
        if (small_move_flag) return kFletcherStuck;
        small_move_flag = true;
      }
    } else {
      small_move_flag = false;
    }

    // As in Fletcher and Reeves' method, every (n + 1)-th direction starts
    // afresh along -g: conjugacy is lost on a function that is not quadratic.
    const double beta = iteration % (n + 1) == 0 ? 0.0 : gg / gg_previous;
    for (std::size_t k = 0; k < size; ++k) d[k] = beta * d[k] - g[k];
  }
  return last_not_downhill ? kFletcherNotDownhill : kFletcherIterations;
}

}  // namespace Dravin::Implementation
