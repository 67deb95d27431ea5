// Test helper: central finite differences of a scalar function of a
// coordinate vector, compared with an analytic gradient (the check every
// energy term's gradient gets).
#pragma once

#include <cmath>
#include <cstddef>
#include <functional>
#include <vector>

namespace dravin_test {

/// The worst disagreement of an analytic gradient with finite differences.
struct GradientComparison {
  std::size_t worstIndex = 0;  ///< component with the largest error
  double analytic = 0.0;       ///< analytic value of that component
  double numeric = 0.0;        ///< finite-difference value of that component
  double error = 0.0;          ///< |analytic - numeric| / max(1, |numeric|)
};

/// Central differences (f(x + h e_i) - f(x - h e_i)) / 2h of `f` at `x` for
/// every component i; truncation error O(h^2).
inline std::vector<double> numericGradient(
    const std::function<double(const std::vector<double>&)>& f, std::vector<double> x,
    double h = 1e-5) {
  std::vector<double> g(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double keep = x[i];
    x[i] = keep + h;
    const double up = f(x);
    x[i] = keep - h;
    const double down = f(x);
    x[i] = keep;
    g[i] = (up - down) / (2.0 * h);
  }
  return g;
}

/// Compares `analytic` (the gradient of `f` at `x`) with numericGradient and
/// reports the component with the largest error, relative to the numeric
/// value where that exceeds 1 and absolute below. A NaN in either gradient
/// counts as an infinite error.
inline GradientComparison compareGradient(
    const std::function<double(const std::vector<double>&)>& f, const std::vector<double>& x,
    const std::vector<double>& analytic, double h = 1e-5) {
  const std::vector<double> numeric = numericGradient(f, x, h);
  GradientComparison worst;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double a = i < analytic.size() ? analytic[i] : NAN;
    double error = std::fabs(a - numeric[i]) / std::fmax(1.0, std::fabs(numeric[i]));
    if (std::isnan(error)) error = INFINITY;
    if (i == 0 || error > worst.error) worst = {i, a, numeric[i], error};
  }
  return worst;
}

}  // namespace dravin_test
