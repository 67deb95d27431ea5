// Variable-metric (quasi-Newton) minimisation with the BFGS inverse-Hessian
// update and exact line searches: golden-ratio bracketing with parabolic
// extrapolation and Brent's one-dimensional minimiser (Brent, "Algorithms for
// Minimization without Derivatives", 1973, ch. 5; Press et al., "Numerical
// Recipes", sections 10.1, 10.2 and 10.7).
#include "dravin/optimize/vmin.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "dravin/misc/misc.h"

namespace Dravin::Implementation {
namespace {

constexpr double kGoldenRatio = 1.618034;     // bracketing step growth
constexpr double kExtrapolationLimit = 30.0;  // longest parabolic jump, in last intervals
constexpr double kTiny = 1e-20;               // keeps the parabola's denominator non-zero
constexpr double kGoldenFraction = 0.381966;  // Brent's golden-section fraction
constexpr double kLineTolerance = 2e-4;       // relative abscissa tolerance of Brent
constexpr double kAbsoluteTolerance = 1e-10;  // absolute part, for a minimum at 0
constexpr double kEps = 1e-10;                // guards the relative convergence test
// Stand-in for a value that is not finite, so that the searches back away
// from it with ordinary arithmetic.
constexpr double kBadValue = 1e100;

double with_sign(double magnitude, double sign) {
  return sign >= 0.0 ? std::fabs(magnitude) : -std::fabs(magnitude);
}

double finite_or_bad(double v) {
  return std::isfinite(v) ? v : kBadValue;
}

}  // namespace

Bracket bracket_minimum(double a, double b, const LineFunction& f, int max_steps) {
  double fa = finite_or_bad(f(a));
  double fb = finite_or_bad(f(b));
  if (fb > fa) {
    std::swap(a, b);
    std::swap(fa, fb);
  }
  double c = b + kGoldenRatio * (b - a);
  double fc = finite_or_bad(f(c));
  for (int step = 0; fb > fc && step < max_steps; ++step) {
    // Parabola through a, b, c; its vertex u is the extrapolation.
    const double r = (b - a) * (fb - fc);
    const double q = (b - c) * (fb - fa);
    double u = b - ((b - c) * q - (b - a) * r) /
                       (2.0 * with_sign(std::max(std::fabs(q - r), kTiny), q - r));
    const double u_limit = b + kExtrapolationLimit * (c - b);
    double fu = 0.0;
    if ((b - u) * (u - c) > 0.0) {
      // Vertex between b and c.
      fu = finite_or_bad(f(u));
      if (fu < fc) {
        return {b, u, c, fb, fu, fc};
      }
      if (fu > fb) {
        return {a, b, u, fa, fb, fu};
      }
      u = c + kGoldenRatio * (c - b);
      fu = finite_or_bad(f(u));
    } else if ((c - u) * (u - u_limit) > 0.0) {
      // Vertex beyond c but within the limit.
      fu = finite_or_bad(f(u));
      if (fu < fc) {
        b = c;
        c = u;
        u = c + kGoldenRatio * (c - b);
        fb = fc;
        fc = fu;
        fu = finite_or_bad(f(u));
      }
    } else if ((u - u_limit) * (u_limit - c) >= 0.0) {
      u = u_limit;
      fu = finite_or_bad(f(u));
    } else {
      u = c + kGoldenRatio * (c - b);
      fu = finite_or_bad(f(u));
    }
    a = b;
    b = c;
    c = u;
    fa = fb;
    fb = fc;
    fc = fu;
  }
  return {a, b, c, fa, fb, fc};
}

double brent_minimum(const Bracket& bracket, const LineFunction& f, double* f_min,
                     int max_iterations) {
  double a = std::min(bracket.a, bracket.c);
  double b = std::max(bracket.a, bracket.c);
  double x = bracket.b;
  double w = x;
  double v = x;
  double fx = bracket.fb;
  double fw = fx;
  double fv = fx;
  double d = 0.0;
  double e = 0.0;  // distance moved on the step before last
  for (int iteration = 0; iteration < max_iterations; ++iteration) {
    const double xm = 0.5 * (a + b);
    const double tol1 = kLineTolerance * std::fabs(x) + kAbsoluteTolerance;
    const double tol2 = 2.0 * tol1;
    if (std::fabs(x - xm) <= tol2 - 0.5 * (b - a)) break;
    bool golden = true;
    if (std::fabs(e) > tol1) {
      // Trial parabola through x, w, v.
      const double r = (x - w) * (fx - fv);
      double q = (x - v) * (fx - fw);
      double p = (x - v) * q - (x - w) * r;
      q = 2.0 * (q - r);
      if (q > 0.0) p = -p;
      q = std::fabs(q);
      const double e_before = e;
      e = d;
      // Accept the parabolic step only when it falls inside (a, b) and moves
      // less than half the step before last.
      if (!(std::fabs(p) >= std::fabs(0.5 * q * e_before) || p <= q * (a - x) ||
            p >= q * (b - x))) {
        d = p / q;
        const double u = x + d;
        if (u - a < tol2 || b - u < tol2) d = with_sign(tol1, xm - x);
        golden = false;
      }
    }
    if (golden) {
      e = x >= xm ? a - x : b - x;
      d = kGoldenFraction * e;
    }
    const double u = std::fabs(d) >= tol1 ? x + d : x + with_sign(tol1, d);
    const double fu = finite_or_bad(f(u));
    if (fu <= fx) {
      if (u >= x) {
        a = x;
      } else {
        b = x;
      }
      v = w;
      w = x;
      x = u;
      fv = fw;
      fw = fx;
      fx = fu;
    } else {
      if (u < x) {
        a = u;
      } else {
        b = u;
      }
      if (fu <= fw || w == x) {
        v = w;
        w = u;
        fv = fw;
        fw = fu;
      } else if (fu <= fv || v == x || v == w) {
        v = u;
        fv = fu;
      }
    }
  }
  *f_min = fx;
  return x;
}

VariableMetricResult variable_metric(std::span<double> x, const ObjectiveFunction& f,
                                     const VariableMetricOptions& options) {
  VariableMetricResult result;
  const std::size_t n = x.size();
  if (n == 0) return result;
  std::uint32_t clock_mark = 0;
  elapsed(&clock_mark, 1);

  std::vector<double> g(n), g_old(n), direction(n), dx(n), dg(n), hdg(n), trial(n);
  std::vector<double> h(n * n);  // inverse-Hessian estimate, row-major

  auto all_finite = [](const std::vector<double>& values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
  };
  auto reset_inverse_hessian = [&]() {
    // A scaled unit matrix: the first trial step moves the variable of
    // largest gradient component by initial_step.
    double g_max = 0.0;
    for (const double gi : g) g_max = std::max(g_max, std::fabs(gi));
    const double scale = g_max > 0.0 ? options.initial_step / g_max : 1.0;
    std::fill(h.begin(), h.end(), 0.0);
    for (std::size_t i = 0; i < n; ++i) h[i * n + i] = scale;
  };
  auto descent_direction = [&]() {
    double slope = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      double s = 0.0;
      for (std::size_t k = 0; k < n; ++k) s -= h[i * n + k] * g[k];
      direction[i] = s;
      slope += s * g[i];
    }
    return slope;
  };

  double fp = f(x, g);
  ++result.evaluations;
  result.value = fp;
  if (!std::isfinite(fp) || !all_finite(g)) {
    result.status = VariableMetricStatus::kNotFinite;
    return result;
  }
  reset_inverse_hessian();
  bool fresh_hessian = true;  // H is the scaled unit matrix

  const LineFunction along = [&](double lambda) {
    for (std::size_t i = 0; i < n; ++i) trial[i] = x[i] + lambda * direction[i];
    ++result.evaluations;
    return f(trial, {});
  };

  for (int iteration = 1; iteration <= options.max_iterations; ++iteration) {
    if (options.time_limit_ms > 0 && elapsed(&clock_mark, 0) > options.time_limit_ms) {
      result.status = VariableMetricStatus::kTimeLimit;
      return result;
    }
    result.iterations = iteration;
    if (std::all_of(g.begin(), g.end(), [](double gi) { return gi == 0.0; })) {
      result.status = VariableMetricStatus::kConverged;
      return result;
    }
    if (descent_direction() >= 0.0 && !fresh_hessian) {
      reset_inverse_hessian();
      fresh_hessian = true;
      descent_direction();
    }

    const Bracket bracket = bracket_minimum(0.0, 1.0, along);
    double f_line = 0.0;
    double lambda = brent_minimum(bracket, along, &f_line);
    if (!(f_line < fp)) {
      // No point along the line is lower: stay where we are, and once more
      // along the steepest descent before giving up.
      if (!fresh_hessian) {
        reset_inverse_hessian();
        fresh_hessian = true;
        continue;
      }
      lambda = 0.0;
      f_line = fp;
    }
    fresh_hessian = false;
    for (std::size_t i = 0; i < n; ++i) {
      dx[i] = lambda * direction[i];
      x[i] += dx[i];
    }
    const double f_new = f_line;
    result.value = f_new;
    if (2.0 * std::fabs(f_new - fp) <=
        options.tolerance * (std::fabs(f_new) + std::fabs(fp) + kEps)) {
      result.status = VariableMetricStatus::kConverged;
      return result;
    }
    fp = f_new;
    g_old = g;
    const double f_check = f(x, g);
    ++result.evaluations;
    if (!std::isfinite(f_check) || !all_finite(g)) {
      for (std::size_t i = 0; i < n; ++i) x[i] -= dx[i];
      result.status = VariableMetricStatus::kNotFinite;
      result.value = f(x, {});
      return result;
    }

    // BFGS update of the inverse Hessian:
    //   H += (dx dx^T)/(dx.dg) - (H dg)(H dg)^T/(dg.H dg) + (dg.H dg) u u^T,
    //   u = dx/(dx.dg) - (H dg)/(dg.H dg),
    // skipped when the curvature dx.dg is not clearly positive.
    double fac = 0.0;
    double fae = 0.0;
    double sum_dg = 0.0;
    double sum_dx = 0.0;
    for (std::size_t i = 0; i < n; ++i) dg[i] = g[i] - g_old[i];
    for (std::size_t i = 0; i < n; ++i) {
      double s = 0.0;
      for (std::size_t k = 0; k < n; ++k) s += h[i * n + k] * dg[k];
      hdg[i] = s;
    }
    for (std::size_t i = 0; i < n; ++i) {
      fac += dg[i] * dx[i];
      fae += dg[i] * hdg[i];
      sum_dg += dg[i] * dg[i];
      sum_dx += dx[i] * dx[i];
    }
    if (fac > std::sqrt(kEps * sum_dg * sum_dx) && fae > 0.0) {
      const double inv_fac = 1.0 / fac;
      const double inv_fae = 1.0 / fae;
      for (std::size_t i = 0; i < n; ++i) dg[i] = inv_fac * dx[i] - inv_fae * hdg[i];  // u
      for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t k = i; k < n; ++k) {
          h[i * n + k] += inv_fac * dx[i] * dx[k] - inv_fae * hdg[i] * hdg[k] + fae * dg[i] * dg[k];
          h[k * n + i] = h[i * n + k];
        }
      }
    }
  }
  result.status = VariableMetricStatus::kIterationLimit;
  return result;
}

}  // namespace Dravin::Implementation
