// Symmetric eigen-solvers against spectra known in closed form, against each
// other, and by the invariants of a diagonalisation (A V = V diag(x), V
// orthonormal, eigenvalues descending).
#include "dravin/prep/symeigen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "support/fullerene.h"

namespace {

using Dravin::Implementation::jacobi_eigen;
using Dravin::Implementation::symmetric_eigen;

using Solver = int (*)(int, const double*, double*, double*);

struct Eigen {
  std::vector<double> values;
  std::vector<double> vectors;
};

Eigen solve(Solver solver, int n, const std::vector<double>& a) {
  Eigen e{std::vector<double>(static_cast<std::size_t>(n)),
          std::vector<double>(static_cast<std::size_t>(n) * static_cast<std::size_t>(n))};
  EXPECT_EQ(solver(n, a.data(), e.values.data(), e.vectors.data()), 1);
  return e;
}

// Largest violation of A v_i = x_i v_i, of V^T V = 1 and of descending order.
void expectDiagonalises(int n, const std::vector<double>& a, const Eigen& e, double tolerance) {
  double residual = 0.0;
  double orthogonality = 0.0;
  for (int i = 0; i < n; ++i) {
    for (int r = 0; r < n; ++r) {
      double av = 0.0;
      for (int k = 0; k < n; ++k) av += a[r * n + k] * e.vectors[k * n + i];
      residual = std::max(residual, std::fabs(av - e.values[i] * e.vectors[r * n + i]));
    }
    for (int j = 0; j < n; ++j) {
      double dot = 0.0;
      for (int k = 0; k < n; ++k) dot += e.vectors[k * n + i] * e.vectors[k * n + j];
      orthogonality = std::max(orthogonality, std::fabs(dot - (i == j ? 1.0 : 0.0)));
    }
    if (i > 0) {
      EXPECT_GE(e.values[i - 1], e.values[i]) << "order at " << i;
    }
  }
  EXPECT_LT(residual, tolerance);
  EXPECT_LT(orthogonality, tolerance);
}

std::vector<double> cycleMatrix(int n) {
  std::vector<double> a(static_cast<std::size_t>(n * n), 0.0);
  for (int i = 0; i < n; ++i) {
    const int j = (i + 1) % n;
    a[i * n + j] = 1.0;
    a[j * n + i] = 1.0;
  }
  return a;
}

std::vector<double> pathMatrix(int n) {
  std::vector<double> a(static_cast<std::size_t>(n * n), 0.0);
  for (int i = 0; i + 1 < n; ++i) {
    a[i * n + i + 1] = 1.0;
    a[(i + 1) * n + i] = 1.0;
  }
  return a;
}

std::vector<double> randomSymmetric(int n, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> value(-2.0, 2.0);
  std::vector<double> a(static_cast<std::size_t>(n * n));
  for (int i = 0; i < n; ++i) {
    for (int j = i; j < n; ++j) {
      const double v = value(random);
      a[i * n + j] = v;
      a[j * n + i] = v;
    }
  }
  return a;
}

struct SolverCase {
  const char* name;
  Solver solver;
};

class EigenSolverTest : public ::testing::TestWithParam<SolverCase> {};

// Cyclic polyenes (Hückel annulenes): x_k = 2 cos(2 pi k / n), with the pairs
// k, n - k degenerate; the degeneracy must not cost accuracy.
TEST_P(EigenSolverTest, CyclicPolyeneSpectra) {
  for (int n : {3, 4, 5, 6, 7, 8, 12, 18, 30, 60}) {
    SCOPED_TRACE(n);
    const std::vector<double> a = cycleMatrix(n);
    const Eigen e = solve(GetParam().solver, n, a);
    std::vector<double> expected;
    for (int k = 0; k < n; ++k) expected.push_back(2.0 * std::cos(2.0 * std::numbers::pi * k / n));
    std::sort(expected.rbegin(), expected.rend());
    for (int i = 0; i < n; ++i) EXPECT_NEAR(e.values[i], expected[i], 1e-10) << "level " << i;
    expectDiagonalises(n, a, e, 1e-10);
  }
}

// Linear polyenes: x_k = 2 cos(k pi / (n + 1)), all distinct.
TEST_P(EigenSolverTest, LinearPolyeneSpectra) {
  for (int n : {2, 3, 4, 9, 25}) {
    SCOPED_TRACE(n);
    const std::vector<double> a = pathMatrix(n);
    const Eigen e = solve(GetParam().solver, n, a);
    for (int k = 1; k <= n; ++k) {
      EXPECT_NEAR(e.values[k - 1], 2.0 * std::cos(k * std::numbers::pi / (n + 1)), 1e-10);
    }
    expectDiagonalises(n, a, e, 1e-10);
  }
}

TEST_P(EigenSolverTest, RandomMatricesAreDiagonalised) {
  for (int n : {1, 2, 5, 17, 64}) {
    SCOPED_TRACE(n);
    const std::vector<double> a = randomSymmetric(n, 1234u + static_cast<unsigned>(n));
    const Eigen e = solve(GetParam().solver, n, a);
    expectDiagonalises(n, a, e, 1e-9);
    double trace = 0.0;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
      trace += a[i * n + i];
      sum += e.values[i];
    }
    EXPECT_NEAR(sum, trace, 1e-9);
  }
}

// Matrices with zero rows or a multiple of the identity exercise the
// branches where a Householder step has nothing to reflect.
TEST_P(EigenSolverTest, DegenerateMatrices) {
  const int n = 6;
  std::vector<double> zero(n * n, 0.0);
  const Eigen z = solve(GetParam().solver, n, zero);
  for (double x : z.values) EXPECT_EQ(x, 0.0);
  expectDiagonalises(n, zero, z, 1e-12);

  std::vector<double> scaled(n * n, 0.0);
  for (int i = 0; i < n; ++i) scaled[i * n + i] = 1.5;
  const Eigen s = solve(GetParam().solver, n, scaled);
  for (double x : s.values) EXPECT_NEAR(x, 1.5, 1e-14);
  expectDiagonalises(n, scaled, s, 1e-12);

  // Two disconnected ethylenes with different Coulomb parameters.
  std::vector<double> blocks(16, 0.0);
  blocks[0 * 4 + 1] = blocks[1 * 4 + 0] = 1.0;
  blocks[2 * 4 + 3] = blocks[3 * 4 + 2] = 1.0;
  blocks[2 * 4 + 2] = blocks[3 * 4 + 3] = 0.5;
  const Eigen b = solve(GetParam().solver, 4, blocks);
  EXPECT_NEAR(b.values[0], 1.5, 1e-12);
  EXPECT_NEAR(b.values[1], 1.0, 1e-12);
  EXPECT_NEAR(b.values[2], -0.5, 1e-12);
  EXPECT_NEAR(b.values[3], -1.0, 1e-12);
}

// Buckminsterfullerene: the cubic graph's largest eigenvalue is 3; the
// Hückel HOMO (h_u) lies at x = (sqrt 5 - 1)/2 fivefold and the LUMO (t_1u)
// threefold at -0.139; sum of squares = twice the 90 edges.
TEST_P(EigenSolverTest, FullereneSpectrum) {
  const std::vector<std::pair<int, int>> edges = dravin_test::fullereneEdges();
  ASSERT_EQ(edges.size(), 90u);
  const int n = 60;
  std::vector<double> a(n * n, 0.0);
  for (const auto& [u, v] : edges) {
    a[u * n + v] = 1.0;
    a[v * n + u] = 1.0;
  }
  const Eigen e = solve(GetParam().solver, n, a);
  expectDiagonalises(n, a, e, 1e-9);
  EXPECT_NEAR(e.values[0], 3.0, 1e-10);
  double squares = 0.0;
  for (double x : e.values) squares += x * x;
  EXPECT_NEAR(squares, 180.0, 1e-8);
  // 25 levels lie above the HOMO (1+3+5+3+4+9, the ninefold x = 1 level
  // included), then h_u.
  const double homo = (std::sqrt(5.0) - 1.0) / 2.0;
  for (int i = 25; i < 30; ++i) EXPECT_NEAR(e.values[i], homo, 1e-9) << "level " << i;
  for (int i = 30; i < 33; ++i) EXPECT_NEAR(e.values[i], -0.1386, 1e-4) << "level " << i;
  EXPECT_GT(e.values[29] - e.values[30], 0.7);
}

INSTANTIATE_TEST_SUITE_P(Solvers, EigenSolverTest,
                         ::testing::Values(SolverCase{"HouseholderQL", symmetric_eigen},
                                           SolverCase{"Jacobi", jacobi_eigen}),
                         [](const ::testing::TestParamInfo<SolverCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(SymmetricEigen, AgreesWithJacobiOnLargeMatrix) {
  const int n = 80;
  const std::vector<double> a = randomSymmetric(n, 99u);
  const Eigen ql = solve(symmetric_eigen, n, a);
  const Eigen jacobi = solve(jacobi_eigen, n, a);
  for (int i = 0; i < n; ++i) EXPECT_NEAR(ql.values[i], jacobi.values[i], 1e-9) << "level " << i;
  expectDiagonalises(n, a, ql, 1e-9);
}

TEST(SymmetricEigen, EmptyMatrixIsRefused) {
  EXPECT_EQ(symmetric_eigen(0, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(jacobi_eigen(0, nullptr, nullptr, nullptr), 0);
}

}  // namespace
