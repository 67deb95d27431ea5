// Bond stretching and angle bending of the pseudo force field, both written
// as a pull of a squared distance towards its target (no square roots).
#include "dravin/optimize/ffterms.h"

namespace Dravin::Implementation {

namespace {

// D = ri - rj and its squared length.
double difference(const DistanceTerm& t, const double* x, double d[3]) {
  const double* a = x + 3 * (t.i - 1);
  const double* b = x + 3 * (t.j - 1);
  double dsq = 0.0;
  for (int k = 0; k < 3; ++k) {
    d[k] = a[k] - b[k];
    dsq += d[k] * d[k];
  }
  return dsq;
}

}  // namespace

double distanceEnergy(DistanceTerm& t, const double* x) {
  double d[3];
  t.dsq = difference(t, x, d);
  const double r = t.d0sq - t.dsq;
  return t.k * r * r;
}

void distanceGradient(const DistanceTerm& t, const double* x, double* gradient) {
  double d[3];
  const double f = 4.0 * t.k * (difference(t, x, d) - t.d0sq);
  for (int k = 0; k < 3; ++k) {
    gradient[3 * (t.i - 1) + k] += f * d[k];
    gradient[3 * (t.j - 1) + k] -= f * d[k];
  }
}

void distanceAtom(const DistanceTerm& t, const double* x, int atom, double g[3], double h[6]) {
  if (atom != t.i && atom != t.j) return;
  double d[3];
  const double f = 4.0 * t.k * (difference(t, x, d) - t.d0sq);
  const double sign = atom == t.i ? 1.0 : -1.0;
  for (int p = 0; p < 3; ++p) {
    g[p] += sign * f * d[p];
    for (int q = p; q < 3; ++q) {
      h[kBlockIndex[p][q]] += 8.0 * t.k * d[p] * d[q] + (p == q ? f : 0.0);
    }
  }
}

}  // namespace Dravin::Implementation
