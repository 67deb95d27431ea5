// The core's variable-metric minimiser: quasi-Newton steps with the BFGS
// update of the inverse Hessian, each followed by an exact line minimisation
// (golden-ratio bracketing with limited parabolic extrapolation, then Brent's
// method). Knows nothing of molecules: plain arrays and callables.
#pragma once

#include <functional>
#include <span>

namespace Dravin::Implementation {

/// A function of n variables: returns its value at x and, when `gradient` is
/// not empty (then of size n), stores the gradient there.
using ObjectiveFunction =
    std::function<double(std::span<const double> x, std::span<double> gradient)>;

/// A function of one variable, for the line minimisation.
using LineFunction = std::function<double(double)>;

/// Three abscissae a, b, c (b between a and c) with f(b) not above f(a) and
/// f(c): they enclose a minimum.
struct Bracket {
  double a, b, c;
  double fa, fb, fc;
};

/// Brackets a minimum of f downhill from the trial points a and b: steps grow
/// by the golden ratio 1.618034, and parabolic extrapolation through the last
/// three points may jump at most 30 times the last interval. Gives up after
/// `max_steps` extensions (a function without a minimum in that direction)
/// and then returns its last three points, the lowest in the middle slot
/// only when one was found.
Bracket bracket_minimum(double a, double b, const LineFunction& f, int max_steps = 60);

/// Brent's method inside a bracket: parabolic interpolation safeguarded by
/// golden-section steps (fraction 0.381966), to a tolerance of
/// 0.0002 |x| + 1e-10; at most `max_iterations` evaluations. Returns the
/// abscissa of the minimum found and stores its value in `*f_min`.
double brent_minimum(const Bracket& bracket, const LineFunction& f, double* f_min,
                     int max_iterations = 100);

/// Settings of one minimisation.
struct VariableMetricOptions {
  /// Stop when one iteration lowers the value by a fraction of at most
  /// `tolerance`: 2 |f_new - f_old| <= tolerance (|f_new| + |f_old| + 1e-10).
  double tolerance = 1e-8;
  /// Scale of the first step: the first line search starts from a trial step
  /// along the steepest descent that moves no variable by more than this.
  double initial_step = 0.1;
  /// Most quasi-Newton iterations.
  int max_iterations = 200;
  /// Milliseconds of the core's clock the run may take; 0 for no limit. The
  /// limit is checked once per iteration.
  int time_limit_ms = 0;
};

/// How a minimisation ended.
enum class VariableMetricStatus {
  kConverged,       ///< the tolerance test was met (or the gradient vanished)
  kIterationLimit,  ///< max_iterations iterations were used
  kTimeLimit,       ///< the time limit ran out
  kNotFinite,       ///< the function gave a value or gradient that is not finite
};

struct VariableMetricResult {
  VariableMetricStatus status = VariableMetricStatus::kConverged;
  int iterations = 0;   ///< quasi-Newton iterations done
  int evaluations = 0;  ///< calls of the function
  double value = 0.0;   ///< function value at the returned x
};

/// Minimises f from x (changed in place to the best point found) by
/// quasi-Newton iterations: direction -H g with H the inverse-Hessian
/// estimate (a scaled unit matrix at first, BFGS-updated after each step,
/// reset when it stops giving a descent direction), then a line minimisation
/// along it. Never throws; on a non-finite value x keeps the last finite point.
[[nodiscard]] VariableMetricResult variable_metric(std::span<double> x, const ObjectiveFunction& f,
                                                   const VariableMetricOptions& options);

}  // namespace Dravin::Implementation
