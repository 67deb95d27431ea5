// Repulsion of non-bonded atoms closer than their radius sum: C / dsq^6,
// cut at 4 Angstrom.
#include "dravin/optimize/ffterms.h"

namespace Dravin::Implementation {

namespace {

// As in the distance terms, D = ri - rj for 1-based atoms i and j, returning |D|^2 so the cutoff
// test and the powers need no square root.
double difference(const VdwPair& p, const double* x, double d[3]) {
  const double* a = x + 3 * (p.i - 1);
  const double* b = x + 3 * (p.j - 1);
  double dsq = 0.0;
  for (int k = 0; k < 3; ++k) {
    d[k] = a[k] - b[k];
    dsq += d[k] * d[k];
  }
  return dsq;
}

// Integer power by repeated multiplication, with n = 0 giving 1; on dsq, n = 6 gives r^12 and n =
// 7 and 8 give the derivative denominators.
double power(double s, int n) {
  double r = 1.0;
  for (int k = 0; k < n; ++k) r *= s;
  return r;
}

}  // namespace

double vdwEnergy(VdwPair& p, const double* x) {
  double d[3];
  p.dsq = difference(p, x, d);
  if (p.dsq >= kVdwCutoffSq) return 0.0;
  return p.c / power(p.dsq, 6);
}

void vdwGradient(const VdwPair& p, const double* x, double* gradient) {
  double d[3];
  const double dsq = difference(p, x, d);
  if (dsq >= kVdwCutoffSq) return;
  // d(C dsq^-6)/dri = -6 C dsq^-7 * 2D = -12 C dsq^-7 D; atom j gets the negative because D
  // changes sign.
  const double f = -12.0 * p.c / power(dsq, 7);
  for (int k = 0; k < 3; ++k) {
    gradient[3 * (p.i - 1) + k] += f * d[k];
    gradient[3 * (p.j - 1) + k] -= f * d[k];
  }
}

void vdwAtom(const VdwPair& p, const double* x, int atom, double g[3], double h[6]) {
  if (atom != p.i && atom != p.j) return;
  double d[3];
  const double dsq = difference(p, x, d);
  if (dsq >= kVdwCutoffSq) return;
  const double f = -12.0 * p.c / power(dsq, 7);
  const double f2 = 168.0 * p.c / power(dsq, 8);
  // The sign flips only the gradient; the block is the same for i and j.
  const double sign = atom == p.i ? 1.0 : -1.0;
  for (int a = 0; a < 3; ++a) {
    g[a] += sign * f * d[a];
    for (int b = a; b < 3; ++b) h[kBlockIndex[a][b]] += f2 * d[a] * d[b] + (a == b ? f : 0.0);
  }
}

}  // namespace Dravin::Implementation
