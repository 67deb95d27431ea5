// Periodic quintic interpolating spline: the spline is a sum of uniform
// quintic B-splines, S(x) = sum_j c_j B5(x - j) in knot units. Interpolation
// asks sum_j c_j B5(k - j) = y_k with B5(0) = 66/120, B5(+-1) = 26/120,
// B5(+-2) = 1/120: a circulant system, solved exactly by its discrete
// Fourier transform (eigenvalues (66 + 52 cos w + 2 cos 2w) / 120, never
// below 16/120, so the system is well conditioned). The B-spline sum is C4
// across every knot.
#include "dravin/prep/taspline.h"

#include <array>
#include <cmath>
#include <numbers>

namespace Dravin::Implementation {

namespace {

constexpr int kN = kTaSplineKnots;

/// Inverse of the circulant interpolation matrix, as its first row:
/// c_j = sum_k w[(j - k) mod N] y_k.
std::array<double, kN> inverse_kernel() {
  std::array<double, kN> w{};
  for (int m = 0; m < kN; ++m) {
    double sum = 0.0;
    for (int f = 0; f < kN; ++f) {
      const double omega = 2.0 * std::numbers::pi * f / kN;
      const double lambda = (66.0 + 52.0 * std::cos(omega) + 2.0 * std::cos(2.0 * omega)) / 120.0;
      sum += std::cos(omega * m) / lambda;
    }
    w[m] = sum / kN;
  }
  return w;
}

/// Polynomial in u (0..1) of the B-spline piece B5(u + d), d = -3..2, as
/// coefficients of u^0..u^5: B5(x) = (1/120) sum_m (-1)^m C(6,m) (x+3-m)_+^5,
/// and on one interval each truncated power is either absent or a full
/// binomial.
std::array<std::array<double, kTaSplineOrder>, 6> basis_pieces() {
  const double c6[7] = {1, 6, 15, 20, 15, 6, 1};
  const double c5[6] = {1, 5, 10, 10, 5, 1};
  std::array<std::array<double, kTaSplineOrder>, 6> pieces{};
  for (int d = -3; d <= 2; ++d) {
    auto& piece = pieces[d + 3];
    for (int m = 0; m <= d + 3; ++m) {
      const double sign = (m % 2 == 0) ? 1.0 : -1.0;
      const double s = d + 3 - m;  // (u + s)^5
      for (int p = 0; p <= 5; ++p) {
        piece[p] += sign * c6[m] * c5[p] * std::pow(s, 5 - p) / 120.0;
      }
    }
  }
  return pieces;
}

}  // namespace

void fitPeriodicQuintic(const double (&values)[kTaSplineKnots], double spacing,
                        double (&coefficients)[kTaSplineKnots][kTaSplineOrder]) {
  static const std::array<double, kN> w = inverse_kernel();
  static const auto pieces = basis_pieces();
  double c[kN];
  for (int j = 0; j < kN; ++j) {
    // w[(j - k) mod N] for k = 0..N-1, the index wrapped without a division.
    double sum = 0.0;
    for (int k = 0; k <= j; ++k) sum += w[j - k] * values[k];
    for (int k = j + 1; k < kN; ++k) sum += w[j - k + kN] * values[k];
    c[j] = sum;
  }
  for (int k = 0; k < kN; ++k) {
    double u_coefficients[kTaSplineOrder] = {};
    // On [k, k+1] the B-splines centred at j = k-2..k+3 contribute, each by
    // its piece B5(u + (k - j)).
    for (int j = k - 2; j <= k + 3; ++j) {
      const int d = k - j;
      const double cj = c[j < 0 ? j + kN : (j >= kN ? j - kN : j)];
      for (int p = 0; p < kTaSplineOrder; ++p) u_coefficients[p] += cj * pieces[d + 3][p];
    }
    double scale = 1.0;
    for (int p = 0; p < kTaSplineOrder; ++p) {
      coefficients[k][p] = u_coefficients[p] / scale;
      scale *= spacing;
    }
  }
}

double evaluateQuinticPiece(const double (&coefficients)[kTaSplineOrder], double t) {
  double value = 0.0;
  for (int p = kTaSplineOrder - 1; p >= 0; --p) value = value * t + coefficients[p];
  return value;
}

}  // namespace Dravin::Implementation
