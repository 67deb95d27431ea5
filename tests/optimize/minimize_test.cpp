// The general minimisers on problems with known minima: quadratics and
// Rosenbrock's valley for conjugate gradients, a separable per-atom quadratic
// and a spring network for the block-diagonal Newton-Raphson.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dravin/optimize/minimize.h"
#include "dravin/optimize/state.h"
#include "support/ct_builder.h"

namespace {

using namespace Dravin::Implementation;

// f = sum_k w_k (x_k - c_k)^2, minimum 0 at c.
struct Quadratic {
  // weight and centre need at least x.size() entries each. The terms are independent, so the
  // Hessian is diagonal with entries 2*w_k.
  std::vector<double> weight, centre;
  double operator()(std::span<const double> x, std::span<double> g) const {
    double f = 0.0;
    for (std::size_t k = 0; k < x.size(); ++k) {
      const double r = x[k] - centre[k];
      f += weight[k] * r * r;
      // Each gradient entry is overwritten, not added to, so the caller's buffer needs no zeroing.
      // Example for the one-variable case at its start: r = 10 - (-7) = 17, so f = 4*289 = 1156
      // and g = 2*4*17 = 136.
      g[k] = 2.0 * weight[k] * r;
    }
    return f;
  }
};

// Rosenbrock's function in n dimensions, minimum 0 at (1, ..., 1).
double rosenbrock(std::span<const double> x, std::span<double> g) {
  double f = 0.0;
  // Cleared first because the loop adds into both g[k] and g[k+1], so every interior entry
  // collects terms from two neighbouring pairs.
  for (double& v : g) v = 0.0;
  // Writing k + 1 < size rather than k < size - 1 keeps the loop empty for zero or one variable
  // without unsigned wrap-around.
  for (std::size_t k = 0; k + 1 < x.size(); ++k) {
    const double a = x[k + 1] - x[k] * x[k];
    const double b = 1.0 - x[k];
    f += 100.0 * a * a + b * b;
    // At the start (-1.2, 1): a = 1 - 1.44 = -0.44 and b = 2.2, so f = 19.36 + 4.84 = 24.2, g[0] =
    // -211.2 - 4.4 = -215.6 and g[1] = -88.
    g[k] += -400.0 * x[k] * a - 2.0 * b;
    g[k + 1] += 200.0 * a;
  }
  return f;
}

TEST(Fletcher, QuadraticConverges) {
  struct Case {
    const char* name;
    std::vector<double> weight, centre, start;
  };
  const Case cases[] = {
      {"isotropic", {1, 1, 1}, {1, -2, 3}, {0, 0, 0}},
      {"ill-conditioned", {1, 10, 100, 1000}, {0.5, 0.5, -1, 2}, {3, -3, 3, -3}},
      {"one variable", {4}, {-7}, {10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Quadratic q{c.weight, c.centre};
    std::vector<double> x = c.start;
    // fletcher takes the dimension, updates x in place, calls q for value and gradient, and stops
    // after 200 iterations or at tolerance 1e-10.
    const int result = fletcher(static_cast<int>(x.size()), x, q, 200, 1e-10);
    EXPECT_EQ(result, kFletcherConverged);
    for (std::size_t k = 0; k < x.size(); ++k) EXPECT_NEAR(x[k], c.centre[k], 1e-4);
  }
}

TEST(Fletcher, RosenbrockReachesTheValleyFloor) {
  for (int n : {2, 4}) {
    SCOPED_TRACE(n);
    // Only x[1] is reset, so for n = 4 the start is (-1.2, 1, -1.2, -1.2).
    std::vector<double> x(static_cast<std::size_t>(n), -1.2);
    x[1] = 1.0;
    std::vector<double> g(x.size());
    // The starting energy is taken before fletcher moves x; g is only scratch space here.
    const double start = rosenbrock(x, g);
    const int result = fletcher(n, x, rosenbrock, 2000, 1e-12);
    // Any return code from 1 to 10 is accepted, so the test rests on the final energy and
    // position, not on which stopping code is reported.
    EXPECT_GE(result, 1);
    EXPECT_LE(result, 10);
    const double end = rosenbrock(x, g);
    // For n = 2 the start energy is 24.2, so the end energy must fall below 2.42e-5.
    EXPECT_LT(end, 1e-6 * start) << "result " << result;
    for (double v : x) EXPECT_NEAR(v, 1.0, 1e-2);
  }
}

TEST(Fletcher, AlreadyAtMinimumIsConverged) {
  Quadratic q{{1, 2}, {3, 4}};
  std::vector<double> x{3, 4};
  // The start is the centre, so the gradient is zero on entry.
  EXPECT_EQ(fletcher(2, x, q, 10, 1e-6), kFletcherConverged);
  // Exact equality: a run that starts converged must not move x at all.
  EXPECT_EQ(x[0], 3.0);
  EXPECT_EQ(x[1], 4.0);
}

TEST(Fletcher, UnboundedFunctionStopsWithStepFailure) {
  // A linear function has no minimum: the bracketing step grows past 1e10.
  auto linear = [](std::span<const double> x, std::span<double> g) {
    g[0] = 1.0;
    return x[0];
  };
  std::vector<double> x{0.0};
  // The expected code is the step failure, not the iteration limit, even though only 10 iterations
  // are allowed.
  EXPECT_EQ(fletcher(1, x, linear, 10, 1e-6), kFletcherStepFailure);
}

TEST(Fletcher, IterationLimit) {
  std::vector<double> x{-1.2, 1.0};
  // Two iterations from the classic start (f = 24.2) cannot reach the tolerance, so the
  // iteration-limit code is expected.
  EXPECT_EQ(fletcher(2, x, rosenbrock, 2, 1e-12), kFletcherIterations);
}

// blkdiag on atoms: energy, per-atom gradient and block of a separable
// quadratic sum_a sum_k w_k (x_ak - c_ak)^2 plus optional x-y coupling.
struct AtomQuadratic {
  std::vector<double> centre;
  // With these defaults the 3x3 block has diagonal 2, 4, 6 and xy entry 0.5, so it is positive
  // definite.
  double wx = 1.0, wy = 2.0, wz = 3.0, coupling = 0.5;
  double energy(std::span<const double> x) const {
    double e = 0.0;
    // a runs over whole atoms, three coordinates each, so centre must be at least as long as x.
    for (std::size_t a = 0; 3 * a < x.size(); ++a) {
      const double dx = x[3 * a] - centre[3 * a];
      const double dy = x[3 * a + 1] - centre[3 * a + 1];
      const double dz = x[3 * a + 2] - centre[3 * a + 2];
      e += wx * dx * dx + wy * dy * dy + wz * dz * dz + coupling * dx * dy;
    }
    return e;
  }
  void gradient(std::span<const double> x, int a, double g[3]) const {
    const double dx = x[3 * a] - centre[3 * a];
    const double dy = x[3 * a + 1] - centre[3 * a + 1];
    const double dz = x[3 * a + 2] - centre[3 * a + 2];
    g[0] = 2 * wx * dx + coupling * dy;
    g[1] = 2 * wy * dy + coupling * dx;
    g[2] = 2 * wz * dz;
  }
  // h holds the symmetric block packed as xx, xy, xz, yy, yz, zz. It is constant because the
  // energy is quadratic, so the position and atom arguments are ignored.
  void block(std::span<const double>, int, double h[6]) const {
    h[0] = 2 * wx;
    h[1] = coupling;
    h[2] = 0.0;
    h[3] = 2 * wy;
    h[4] = 0.0;
    h[5] = 2 * wz;
  }
};

TEST(Blkdiag, SeparableQuadraticInOneSweepPerAtom) {
  AtomQuadratic q;
  q.centre = {1, 2, 3, -1, -2, -3, 0.5, 0.25, 0.125};
  std::vector<double> x(9, 0.0);
  // Arguments are atom count, coordinates, energy, per-atom gradient, per-atom block, 50
  // iterations, tolerance 1e-8 and a maximum move of 100, far larger than any needed step.
  const int result = blkdiag(
      3, x, [&](std::span<const double> p) { return q.energy(p); },
      [&](std::span<const double> p, int a, double g[3]) { q.gradient(p, a, g); },
      [&](std::span<const double> p, int a, double h[6]) { q.block(p, a, h); }, 50, 1e-8, 100.0);
  // The block is the exact Hessian of a separable quadratic, so one Newton step per atom lands on
  // its centre. Elsewhere in these tests, 1 goes with success and 0 with no convergence or an
  // error.
  EXPECT_EQ(result, 1);
  for (std::size_t k = 0; k < x.size(); ++k) EXPECT_NEAR(x[k], q.centre[k], 1e-12);
}

TEST(Blkdiag, MaximumMoveLimitsEachStep) {
  AtomQuadratic q;
  q.centre = {10, 0, 0};
  std::vector<double> x(3, 0.0);
  // Five sweeps of at most 0.25 each cannot reach 10; the energy falls, so the
  // run continues to its iteration limit without converging.
  const int result = blkdiag(
      1, x, [&](std::span<const double> p) { return q.energy(p); },
      [&](std::span<const double> p, int a, double g[3]) { q.gradient(p, a, g); },
      [&](std::span<const double> p, int a, double h[6]) { q.block(p, a, h); }, 5, 1e-8, 0.25);
  EXPECT_EQ(result, 0);
  // The sum of absolute coordinates is bounded by five moves of 0.25, plus slack for rounding.
  EXPECT_LE(std::fabs(x[0]) + std::fabs(x[1]) + std::fabs(x[2]), 5 * 0.25 + 1e-12);
  // x[0] above 1 needs most of the 1.25 allowance to have gone along x, so the steps were taken
  // and pointed toward the centre.
  EXPECT_GT(x[0], 1.0);
}

// Spring network: E = sum k (|ri - rj|^2 - l^2)^2 over the edges of a
// tetrahedron with the first atom pinned by a strong tether.
struct SpringNetwork {
  struct Spring {
    int i, j;
    // l2 is the squared rest length; i and j index atoms from 0 into x.
    double l2;
  };
  std::vector<Spring> springs;
  // Weight of a harmonic pull on atom 0 toward the origin, so the network cannot drift as a whole.
  double tether = 100.0;
  double energy(std::span<const double> x) const {
    double e = 0.0;
    for (const Spring& s : springs) {
      double d2 = 0.0;
      for (int k = 0; k < 3; ++k) {
        const double d = x[3 * s.i + k] - x[3 * s.j + k];
        d2 += d * d;
      }
      // The squared distance is compared with l2, so no square root is needed in the energy or its
      // derivatives.
      e += (d2 - s.l2) * (d2 - s.l2);
    }
    for (int k = 0; k < 3; ++k) e += tether * x[k] * x[k];
    return e;
  }
  void gradient(std::span<const double> x, int a, double g[3]) const {
    g[0] = g[1] = g[2] = 0.0;
    for (const Spring& s : springs) {
      if (s.i != a && s.j != a) continue;
      // o is the spring's other atom. d below is a minus o, so the gradient is taken with respect
      // to atom a.
      const int o = s.i == a ? s.j : s.i;
      double d[3], d2 = 0.0;
      for (int k = 0; k < 3; ++k) {
        d[k] = x[3 * a + k] - x[3 * o + k];
        d2 += d[k] * d[k];
      }
      // d/dr_a of (d2 - l2)^2 is 2(d2 - l2) * 2d.
      for (int k = 0; k < 3; ++k) g[k] += 4.0 * (d2 - s.l2) * d[k];
    }
    if (a == 0) {
      for (int k = 0; k < 3; ++k) g[k] += 2.0 * tether * x[k];
    }
  }
  void block(std::span<const double> x, int a, double h[6]) const {
    // Cleared because every spring on atom a adds into the block.
    for (int k = 0; k < 6; ++k) h[k] = 0.0;
    for (const Spring& s : springs) {
      if (s.i != a && s.j != a) continue;
      const int o = s.i == a ? s.j : s.i;
      double d[3], d2 = 0.0;
      for (int k = 0; k < 3; ++k) {
        d[k] = x[3 * a + k] - x[3 * o + k];
        d2 += d[k] * d[k];
      }
      // Maps (p, q) to the packed xx, xy, xz, yy, yz, zz slot; only p <= q is used.
      const int index[3][3] = {{0, 1, 2}, {1, 3, 4}, {2, 4, 5}};
      for (int p = 0; p < 3; ++p) {
        for (int q = p; q < 3; ++q) {
          // Second derivative 8 d_p d_q + 4 (d2 - l2) on the diagonal. A compressed spring (d2 <
          // l2) makes the diagonal term negative.
          h[index[p][q]] += 8.0 * d[p] * d[q] + (p == q ? 4.0 * (d2 - s.l2) : 0.0);
        }
      }
    }
    if (a == 0) {
      // The tether energy tether*|x|^2 adds 2*tether to each diagonal entry and nothing off the
      // diagonal.
      h[0] += 2.0 * tether;
      h[3] += 2.0 * tether;
      h[5] += 2.0 * tether;
    }
  }
};

TEST(Blkdiag, SpringNetworkRelaxesToItsRestLengths) {
  SpringNetwork net;
  for (int i = 0; i < 4; ++i) {
    // All six tetrahedron edges with l2 = 2.25, so every rest length is 1.5, as the final loop
    // checks.
    for (int j = i + 1; j < 4; ++j) net.springs.push_back({i, j, 2.25});
  }
  // A distorted tetrahedron around the origin.
  std::vector<double> x{0.0, 0.0, 0.0, 1.7, 0.1, 0.0, 0.6, 1.2, 0.2, 0.7, 0.5, 1.3};
  const double start = net.energy(x);
  const int result = blkdiag(
      4, x, [&](std::span<const double> p) { return net.energy(p); },
      [&](std::span<const double> p, int a, double g[3]) { net.gradient(p, a, g); },
      [&](std::span<const double> p, int a, double h[6]) { net.block(p, a, h); }, 200, 1e-12, 0.25);
  EXPECT_EQ(result, 1);
  const double end = net.energy(x);
  EXPECT_LT(end, 1e-6 * start);
  for (const auto& s : net.springs) {
    double d2 = 0.0;
    for (int k = 0; k < 3; ++k) {
      const double d = x[3 * s.i + k] - x[3 * s.j + k];
      d2 += d * d;
    }
    EXPECT_NEAR(std::sqrt(d2), 1.5, 1e-3);
  }
}

TEST(Blkdiag, SingularBlockStopsWithItsPivotMessage) {
  struct Case {
    double h[6];
    const char* text;
  };
  // With packing xx, xy, xz, yy, yz, zz, the cases give in turn a zero first pivot, a 2x2 minor of
  // 1*1 - 1*1 = 0, and a zero zz entry that leaves the third pivot zero.
  const Case cases[] = {
      {{0, 0, 0, 1, 0, 1}, "ERROR blkdiag(): dxx = 0 (point 1)"},
      {{1, 1, 0, 1, 0, 1}, "ERROR blkdiag(): q2 = 0 (point 1)"},
      {{1, 0, 0, 1, 0, 0}, "ERROR blkdiag(): (p2*p2/q2+dxz*dxz/dxx-dzz) = 0 (point 1)"},
  };
  // The messages below are expected with forceFieldTrace set to 1. resetOptimizeState afterwards
  // restores the shared state for later tests.
  forceFieldTrace = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    dravin_test::MessageCapture capture;
    std::vector<double> x{1.0, 2.0, 3.0};
    const int result = blkdiag(
        1, x, [](std::span<const double>) { return 1.0; },
        [](std::span<const double>, int, double g[3]) { g[0] = g[1] = g[2] = 1.0; },
        [&](std::span<const double>, int, double h[6]) {
          for (int k = 0; k < 6; ++k) h[k] = c.h[k];
        },
        5, 1e-6, 0.25);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(capture.contains(c.text)) << capture.text();
    // The failing pivot stops the run before any coordinate moves.
    EXPECT_EQ(x[0], 1.0);
  }
  resetOptimizeState();
}

TEST(Blkdiag, RisingEnergyEndsTheRun) {
  // An energy that grows with every call: the fifth-sweep check sees it rise.
  int calls = 0;
  forceFieldTrace = 1;
  dravin_test::MessageCapture capture;
  std::vector<double> x{0.0, 0.0, 0.0};
  const int result = blkdiag(
      1, x, [&](std::span<const double>) { return static_cast<double>(++calls); },
      [](std::span<const double>, int, double g[3]) { g[0] = g[1] = g[2] = 0.0; },
      [](std::span<const double>, int, double h[6]) {
        h[0] = h[3] = h[5] = 1.0;
        h[1] = h[2] = h[4] = 0.0;
      },
      50, 1e-6, 0.25);
  resetOptimizeState();
  EXPECT_EQ(result, 0);
  // With a zero gradient no atom moves. The energy is read twice, the second value (2) exceeds the
  // first (1), and the run stops with the warning and result 0.
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(capture.contains("WARNING blkdiag(): Function value has gone up\n"));
}

}  // namespace
