// The variable-metric minimiser and its line search on problems with known
// minima: parabolas and a cosine in one dimension, a convex quadratic and
// Rosenbrock's valley in several.
#include "dravin/optimize/vmin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using namespace Dravin::Implementation;

struct LineCase {
  const char* name;
  LineFunction f;
  double a, b;     // trial points for the bracket
  double minimum;  // abscissa of the minimum the search must find
};

TEST(LineSearch, BracketsAndRefinesOneDimensionalMinima) {
  const LineCase cases[] = {
      {"parabola ahead", [](double x) { return (x - 2.0) * (x - 2.0); }, 0.0, 1.0, 2.0},
      {"parabola far ahead", [](double x) { return (x - 250.0) * (x - 250.0) + 3.0; }, 0.0, 1.0,
       250.0},
      {"parabola behind", [](double x) { return (x + 3.0) * (x + 3.0); }, 0.0, 1.0, -3.0},
      {"quartic", [](double x) { return std::pow(x - 0.7, 4) + 0.1 * (x - 0.7) * (x - 0.7); }, 0.0,
       0.1, 0.7},
      {"cosine", [](double x) { return std::cos(x); }, 2.0, 2.5, M_PI},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bracket bracket = bracket_minimum(c.a, c.b, c.f);
    EXPECT_LE(bracket.fb, bracket.fa);
    EXPECT_LE(bracket.fb, bracket.fc);
    EXPECT_GT((bracket.b - bracket.a) * (bracket.c - bracket.b), 0.0) << "b lies between a and c";
    double f_min = 0.0;
    const double x = brent_minimum(bracket, c.f, &f_min);
    // Brent's tolerance is 0.0002 |x| + 1e-10 on the abscissa; a quartic is
    // flatter, so allow a little more.
    EXPECT_NEAR(x, c.minimum, 2e-3 * std::max(1.0, std::fabs(c.minimum)));
    EXPECT_DOUBLE_EQ(f_min, c.f(x));
  }
}

TEST(LineSearch, GivesUpOnAFunctionWithoutMinimum) {
  int calls = 0;
  const LineFunction slope = [&calls](double x) {
    ++calls;
    return -x;
  };
  const Bracket bracket = bracket_minimum(0.0, 1.0, slope);
  EXPECT_LT(calls, 200);
  EXPECT_TRUE(std::isfinite(bracket.c));
}

struct Problem {
  const char* name;
  std::vector<double> start;
  std::vector<double> minimum;
  ObjectiveFunction f;
};

// f = 1/2 x^T A x - b^T x with A symmetric positive definite, minimum A^-1 b.
double quadratic(std::span<const double> x, std::span<double> g) {
  static const double a[3][3] = {{4.0, 1.0, 0.5}, {1.0, 3.0, 0.2}, {0.5, 0.2, 2.0}};
  static const double b[3] = {1.0, 2.0, 3.0};
  double f = 0.0;
  for (int i = 0; i < 3; ++i) {
    double ax = 0.0;
    for (int k = 0; k < 3; ++k) ax += a[i][k] * x[k];
    f += 0.5 * x[i] * ax - b[i] * x[i];
    if (!g.empty()) g[i] = ax - b[i];
  }
  return f;
}

// Rosenbrock's function in n dimensions, minimum at (1, ..., 1).
double rosenbrock(std::span<const double> x, std::span<double> g) {
  double f = 0.0;
  if (!g.empty()) std::fill(g.begin(), g.end(), 0.0);
  for (std::size_t i = 0; i + 1 < x.size(); ++i) {
    const double u = x[i + 1] - x[i] * x[i];
    const double v = 1.0 - x[i];
    f += 100.0 * u * u + v * v;
    if (!g.empty()) {
      g[i] += -400.0 * x[i] * u - 2.0 * v;
      g[i + 1] += 200.0 * u;
    }
  }
  return f;
}

TEST(VariableMetric, FindsTheMinimaOfAQuadraticAndOfRosenbrock) {
  // Minimum of the quadratic: A^-1 b (numpy.linalg.solve).
  const Problem problems[] = {
      {"quadratic", {5.0, -4.0, 3.0}, {-0.0817285, 0.5965242, 1.4607797}, quadratic},
      {"Rosenbrock 2D", {-1.2, 1.0}, {1.0, 1.0}, rosenbrock},
      {"Rosenbrock 4D", {-1.2, 1.0, -1.2, 1.0}, {1.0, 1.0, 1.0, 1.0}, rosenbrock},
  };
  for (const Problem& p : problems) {
    SCOPED_TRACE(p.name);
    std::vector<double> x = p.start;
    VariableMetricOptions options;
    options.tolerance = 1e-14;
    options.initial_step = 0.1;
    options.max_iterations = 500;
    const VariableMetricResult result = variable_metric(x, p.f, options);
    EXPECT_EQ(result.status, VariableMetricStatus::kConverged);
    for (std::size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(x[i], p.minimum[i], 1e-3) << i;
    EXPECT_DOUBLE_EQ(result.value, p.f(x, {}));
    std::vector<double> g(x.size());
    p.f(x, g);
    for (const double gi : g) EXPECT_LT(std::fabs(gi), 1e-2);
  }
}

TEST(VariableMetric, QuadraticNeedsFewIterations) {
  // With exact line searches BFGS ends a quadratic in about n iterations.
  std::vector<double> x = {5.0, -4.0, 3.0};
  VariableMetricOptions options;
  options.tolerance = 1e-12;
  const VariableMetricResult result = variable_metric(x, quadratic, options);
  EXPECT_EQ(result.status, VariableMetricStatus::kConverged);
  EXPECT_LE(result.iterations, 8);
}

TEST(VariableMetric, StopsAtTheIterationLimitAndKeepsTheBestPoint) {
  std::vector<double> x = {-1.2, 1.0};
  const double start = rosenbrock(x, {});
  VariableMetricOptions options;
  options.tolerance = 1e-14;
  options.max_iterations = 3;
  const VariableMetricResult result = variable_metric(x, rosenbrock, options);
  EXPECT_EQ(result.status, VariableMetricStatus::kIterationLimit);
  EXPECT_EQ(result.iterations, 3);
  EXPECT_LT(result.value, start);
  EXPECT_DOUBLE_EQ(result.value, rosenbrock(x, {}));
}

TEST(VariableMetric, SurvivesValuesThatAreNotFinite) {
  // A well whose walls return infinity: the line searches must back away.
  const ObjectiveFunction walled = [](std::span<const double> x, std::span<double> g) {
    if (std::fabs(x[0]) > 3.0) return std::numeric_limits<double>::infinity();
    if (!g.empty()) g[0] = 2.0 * (x[0] - 1.0);
    return (x[0] - 1.0) * (x[0] - 1.0);
  };
  std::vector<double> x = {-2.5};
  VariableMetricOptions options;
  options.initial_step = 10.0;  // the first trial lands beyond the wall
  const VariableMetricResult result = variable_metric(x, walled, options);
  EXPECT_TRUE(std::isfinite(result.value));
  EXPECT_NEAR(x[0], 1.0, 1e-3);

  std::vector<double> y = {7.0};  // starts outside: nothing to do
  EXPECT_EQ(variable_metric(y, walled, options).status, VariableMetricStatus::kNotFinite);
  EXPECT_EQ(y[0], 7.0);
}

}  // namespace
