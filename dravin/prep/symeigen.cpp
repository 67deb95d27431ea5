// Symmetric eigen-solvers: Householder tridiagonalisation with implicit QL,
// and cyclic Jacobi rotations as a fallback and cross-check.
#include "dravin/prep/symeigen.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

namespace Dravin::Implementation {
namespace {

// Sorts eigenpairs into descending eigenvalue order; `z` holds the vectors as
// columns (row-major n x n).
void sort_descending(int n, std::vector<double>& d, std::vector<double>& z, double* values,
                     double* vectors) {
  std::vector<int> order(static_cast<std::size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
    return d[static_cast<std::size_t>(x)] > d[static_cast<std::size_t>(y)];
  });
  for (int i = 0; i < n; ++i) {
    const int from = order[static_cast<std::size_t>(i)];
    values[i] = d[static_cast<std::size_t>(from)];
    for (int k = 0; k < n; ++k) {
      vectors[k * n + i] = z[static_cast<std::size_t>(k * n + from)];
    }
  }
}

// Householder reduction of the symmetric matrix in `a` (row-major) to
// tridiagonal form: on return d holds the diagonal, e[i] the element (i, i-1)
// (e[0] = 0) and `a` the orthogonal transformation Q with A = Q T Q^T.
void householder_tridiagonalise(int n, std::vector<double>& a, std::vector<double>& d,
                                std::vector<double>& e) {
  auto at = [&](int i, int j) -> double& { return a[static_cast<std::size_t>(i * n + j)]; };
  for (int i = n - 1; i > 0; --i) {
    const int l = i - 1;
    double h = 0.0;
    if (l > 0) {
      double scale = 0.0;
      for (int k = 0; k <= l; ++k) scale += std::fabs(at(i, k));
      if (scale == 0.0) {
        e[static_cast<std::size_t>(i)] = at(i, l);
      } else {
        // Reflect row i below the subdiagonal onto its last element; scaling
        // guards the sum of squares against overflow and underflow.
        for (int k = 0; k <= l; ++k) {
          at(i, k) /= scale;
          h += at(i, k) * at(i, k);
        }
        double f = at(i, l);
        double g = f >= 0.0 ? -std::sqrt(h) : std::sqrt(h);
        e[static_cast<std::size_t>(i)] = scale * g;
        h -= f * g;
        at(i, l) = f - g;
        f = 0.0;
        for (int j = 0; j <= l; ++j) {
          at(j, i) = at(i, j) / h;
          g = 0.0;
          for (int k = 0; k <= j; ++k) g += at(j, k) * at(i, k);
          for (int k = j + 1; k <= l; ++k) g += at(k, j) * at(i, k);
          e[static_cast<std::size_t>(j)] = g / h;
          f += e[static_cast<std::size_t>(j)] * at(i, j);
        }
        const double hh = f / (h + h);
        for (int j = 0; j <= l; ++j) {
          f = at(i, j);
          g = e[static_cast<std::size_t>(j)] - hh * f;
          e[static_cast<std::size_t>(j)] = g;
          for (int k = 0; k <= j; ++k) {
            at(j, k) -= f * e[static_cast<std::size_t>(k)] + g * at(i, k);
          }
        }
      }
    } else {
      e[static_cast<std::size_t>(i)] = at(i, l);
    }
    d[static_cast<std::size_t>(i)] = h;
  }
  d[0] = 0.0;
  e[0] = 0.0;
  // Accumulate the reflections into Q.
  for (int i = 0; i < n; ++i) {
    const int l = i - 1;
    if (d[static_cast<std::size_t>(i)] != 0.0) {
      for (int j = 0; j <= l; ++j) {
        double g = 0.0;
        for (int k = 0; k <= l; ++k) g += at(i, k) * at(k, j);
        for (int k = 0; k <= l; ++k) at(k, j) -= g * at(k, i);
      }
    }
    d[static_cast<std::size_t>(i)] = at(i, i);
    at(i, i) = 1.0;
    for (int j = 0; j <= l; ++j) {
      at(j, i) = 0.0;
      at(i, j) = 0.0;
    }
  }
}

// QL iteration with implicit shifts on the tridiagonal matrix (d, e), applying
// the rotations to the vectors held as ROWS of zt (zt = Z^T, so that each
// rotation runs over contiguous memory). Returns false when an eigenvalue
// needs more than 60 sweeps.
bool tridiagonal_ql(int n, std::vector<double>& d, std::vector<double>& e,
                    std::vector<double>& zt) {
  auto dd = [&](int i) -> double& { return d[static_cast<std::size_t>(i)]; };
  auto ee = [&](int i) -> double& { return e[static_cast<std::size_t>(i)]; };
  const double eps = std::numeric_limits<double>::epsilon();
  for (int i = 1; i < n; ++i) ee(i - 1) = ee(i);
  ee(n - 1) = 0.0;
  for (int l = 0; l < n; ++l) {
    int iterations = 0;
    int m;
    do {
      // Split off a block where the subdiagonal is negligible.
      for (m = l; m < n - 1; ++m) {
        const double scale = std::fabs(dd(m)) + std::fabs(dd(m + 1));
        if (std::fabs(ee(m)) <= eps * scale) break;
      }
      if (m == l) break;
      if (++iterations > 60) return false;
      // Wilkinson-type shift from the leading 2 x 2 block.
      double g = (dd(l + 1) - dd(l)) / (2.0 * ee(l));
      double r = std::hypot(g, 1.0);
      g = dd(m) - dd(l) + ee(l) / (g + std::copysign(r, g));
      double s = 1.0;
      double c = 1.0;
      double p = 0.0;
      int i;
      bool deflated = false;
      for (i = m - 1; i >= l; --i) {
        const double f = s * ee(i);
        const double b = c * ee(i);
        r = std::hypot(f, g);
        ee(i + 1) = r;
        if (r == 0.0) {
          // Underflow: the matrix splits here; restart on the smaller block.
          dd(i + 1) -= p;
          ee(m) = 0.0;
          deflated = true;
          break;
        }
        s = f / r;
        c = g / r;
        g = dd(i + 1) - p;
        r = (dd(i) - g) * s + 2.0 * c * b;
        p = s * r;
        dd(i + 1) = g + p;
        g = c * r - b;
        double* row_i = zt.data() + static_cast<std::size_t>(i) * n;
        double* row_next = row_i + n;
        for (int k = 0; k < n; ++k) {
          const double t = row_next[k];
          row_next[k] = s * row_i[k] + c * t;
          row_i[k] = c * row_i[k] - s * t;
        }
      }
      if (deflated) continue;
      dd(l) -= p;
      ee(l) = g;
      ee(m) = 0.0;
    } while (true);
  }
  return true;
}

}  // namespace

int jacobi_eigen(int n, const double* matrix, double* values, double* vectors) {
  if (n < 1) return 0;
  const std::size_t size = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
  std::vector<double> a(matrix, matrix + size);
  std::vector<double> v(size, 0.0);
  for (int i = 0; i < n; ++i) v[static_cast<std::size_t>(i * n + i)] = 1.0;
  auto at = [&](int i, int j) -> double& { return a[static_cast<std::size_t>(i * n + j)]; };
  auto vv = [&](int i, int j) -> double& { return v[static_cast<std::size_t>(i * n + j)]; };

  double total = 0.0;
  for (std::size_t i = 0; i < size; ++i) total += a[i] * a[i];
  const double tiny = std::numeric_limits<double>::epsilon() *
                      std::numeric_limits<double>::epsilon() * (total > 0.0 ? total : 1.0);
  for (int sweep = 0; sweep < 100; ++sweep) {
    double off = 0.0;
    for (int p = 0; p < n; ++p) {
      for (int q = p + 1; q < n; ++q) off += at(p, q) * at(p, q);
    }
    if (off <= tiny) break;
    for (int p = 0; p < n; ++p) {
      for (int q = p + 1; q < n; ++q) {
        if (at(p, q) == 0.0) continue;
        // Rotation that annihilates a(p, q): tan(2 phi) = 2 a_pq / (a_qq - a_pp).
        const double theta = (at(q, q) - at(p, p)) / (2.0 * at(p, q));
        const double t = std::copysign(1.0, theta) / (std::fabs(theta) + std::hypot(theta, 1.0));
        const double c = 1.0 / std::hypot(t, 1.0);
        const double s = t * c;
        for (int k = 0; k < n; ++k) {
          const double akp = at(k, p);
          const double akq = at(k, q);
          at(k, p) = c * akp - s * akq;
          at(k, q) = s * akp + c * akq;
        }
        for (int k = 0; k < n; ++k) {
          const double apk = at(p, k);
          const double aqk = at(q, k);
          at(p, k) = c * apk - s * aqk;
          at(q, k) = s * apk + c * aqk;
        }
        for (int k = 0; k < n; ++k) {
          const double vkp = vv(k, p);
          const double vkq = vv(k, q);
          vv(k, p) = c * vkp - s * vkq;
          vv(k, q) = s * vkp + c * vkq;
        }
      }
    }
  }
  std::vector<double> d(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) d[static_cast<std::size_t>(i)] = at(i, i);
  sort_descending(n, d, v, values, vectors);
  return 1;
}

int symmetric_eigen(int n, const double* matrix, double* values, double* vectors) {
  if (n < 1) return 0;
  const std::size_t size = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
  std::vector<double> z(matrix, matrix + size);
  std::vector<double> d(static_cast<std::size_t>(n), 0.0);
  std::vector<double> e(static_cast<std::size_t>(n), 0.0);
  householder_tridiagonalise(n, z, d, e);
  std::vector<double> zt(size);
  for (int i = 0; i < n; ++i) {
    for (int k = 0; k < n; ++k)
      zt[static_cast<std::size_t>(i * n + k)] = z[static_cast<std::size_t>(k * n + i)];
  }
  if (!tridiagonal_ql(n, d, e, zt)) return jacobi_eigen(n, matrix, values, vectors);
  // Back to vectors as columns.
  for (int i = 0; i < n; ++i) {
    for (int k = 0; k < n; ++k)
      z[static_cast<std::size_t>(k * n + i)] = zt[static_cast<std::size_t>(i * n + k)];
  }
  sort_descending(n, d, z, values, vectors);
  return 1;
}

}  // namespace Dravin::Implementation
