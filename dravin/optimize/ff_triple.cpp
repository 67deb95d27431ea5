// Terms on the triple product of four atoms: planarity (V pulled to 0) of
// trigonal centres and conjugated bonds, and ring or cumulene torsions (V
// pulled to the value of the target torsion).
#include "dravin/optimize/ffterms.h"

namespace Dravin::Implementation {

namespace {

void crossProduct(const double a[3], const double b[3], double c[3]) {
  c[0] = a[1] * b[2] - a[2] * b[1];
  c[1] = a[2] * b[0] - a[0] * b[2];
  c[2] = a[0] * b[1] - a[1] * b[0];
}

// dV/dp for the four atoms: p1 v2 x v3, p2 v3 x v1, p3 v1 x v2, p0 minus
// their sum. Returns V.
double volumeDerivatives(const PlanarTerm& t, const double* x, double dv[4][3]) {
  double v[3][3];
  const double* p0 = x + 3 * (t.p[0] - 1);
  for (int m = 0; m < 3; ++m) {
    const double* pm = x + 3 * (t.p[m + 1] - 1);
    for (int k = 0; k < 3; ++k) v[m][k] = pm[k] - p0[k];
  }
  crossProduct(v[1], v[2], dv[1]);
  crossProduct(v[2], v[0], dv[2]);
  crossProduct(v[0], v[1], dv[3]);
  for (int k = 0; k < 3; ++k) dv[0][k] = -(dv[1][k] + dv[2][k] + dv[3][k]);
  return dv[3][0] * v[2][0] + dv[3][1] * v[2][1] + dv[3][2] * v[2][2];
}

// Adds 2k r dV/dp to the gradient of every atom of the term.
void addGradient(const PlanarTerm& t, const double* x, double t0, double* gradient) {
  double dv[4][3];
  const double f = 2.0 * t.k * (volumeDerivatives(t, x, dv) - t0);
  for (int m = 0; m < 4; ++m) {
    for (int k = 0; k < 3; ++k) gradient[3 * (t.p[m] - 1) + k] += f * dv[m][k];
  }
}

// Adds one atom's gradient and block; an atom may appear more than once.
void addAtom(const PlanarTerm& t, const double* x, double t0, int atom, double g[3], double h[6]) {
  bool present = false;
  for (int m = 0; m < 4; ++m) present = present || t.p[m] == atom;
  if (!present) return;
  double dv[4][3];
  const double f = 2.0 * t.k * (volumeDerivatives(t, x, dv) - t0);
  double d[3] = {0.0, 0.0, 0.0};
  for (int m = 0; m < 4; ++m) {
    if (t.p[m] != atom) continue;
    for (int k = 0; k < 3; ++k) d[k] += dv[m][k];
  }
  for (int p = 0; p < 3; ++p) {
    g[p] += f * d[p];
    for (int q = p; q < 3; ++q) h[kBlockIndex[p][q]] += 2.0 * t.k * d[p] * d[q];
  }
}

}  // namespace

double tripleProduct(PlanarTerm& t, const double* x) {
  const double* p0 = x + 3 * (t.p[0] - 1);
  const double* p1 = x + 3 * (t.p[1] - 1);
  const double* p2 = x + 3 * (t.p[2] - 1);
  const double* p3 = x + 3 * (t.p[3] - 1);
  for (int k = 0; k < 3; ++k) {
    t.v1[k] = p1[k] - p0[k];
    t.v2[k] = p2[k] - p0[k];
    t.v3[k] = p3[k] - p0[k];
  }
  crossProduct(t.v1, t.v2, t.n);
  t.volume = t.n[0] * t.v3[0] + t.n[1] * t.v3[1] + t.n[2] * t.v3[2];
  return t.volume;
}

double planarEnergy(PlanarTerm& t, const double* x) {
  const double v = tripleProduct(t, x);
  return t.k * v * v;
}

void planarGradient(const PlanarTerm& t, const double* x, double* gradient) {
  addGradient(t, x, 0.0, gradient);
}

void planarAtom(const PlanarTerm& t, const double* x, int atom, double g[3], double h[6]) {
  addAtom(t, x, 0.0, atom, g, h);
}

double torsionEnergy(TorsionTerm& t, const double* x) {
  const double r = t.t0 - tripleProduct(t, x);
  return t.k * r * r;
}

void torsionGradient(const TorsionTerm& t, const double* x, double* gradient) {
  addGradient(t, x, t.t0, gradient);
}

void torsionAtom(const TorsionTerm& t, const double* x, int atom, double g[3], double h[6]) {
  addAtom(t, x, t.t0, atom, g, h);
}

}  // namespace Dravin::Implementation
