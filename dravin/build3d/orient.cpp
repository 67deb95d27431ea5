// Orientation of a conformation along its principal axes of inertia, with
// the standard atomic weights as masses.
#include <algorithm>
#include <array>
#include <cmath>

#include "dravin/build3d/gen3d.h"
#include "dravin/ct/ct.h"
#include "dravin/misc/vec3.h"
#include "dravin/prep/symeigen.h"

namespace Dravin::Implementation {

namespace {

/// Standard atomic weights (IUPAC, two decimals; hydrogen 1.008) of atomic
/// numbers 1..98; elements without a standard weight take the mass number
/// of their longest-lived isotope. Index 0 is the unknown element.
constexpr std::array<double, 99> kAtomicMass = {
    0.0,    1.008,  4.00,   6.94,   9.01,   10.81,  12.01,  14.01,  16.00,  19.00,  20.18,
    22.99,  24.31,  26.98,  28.09,  30.97,  32.06,  35.45,  39.95,  39.10,  40.08,  44.96,
    47.87,  50.94,  52.00,  54.94,  55.85,  58.93,  58.69,  63.55,  65.38,  69.72,  72.63,
    74.92,  78.97,  79.90,  83.80,  85.47,  87.62,  88.91,  91.22,  92.91,  95.95,  98.00,
    101.07, 102.91, 106.42, 107.87, 112.41, 114.82, 118.71, 121.76, 127.60, 126.90, 131.29,
    132.91, 137.33, 138.91, 140.12, 140.91, 144.24, 145.00, 150.36, 151.96, 157.25, 158.93,
    162.50, 164.93, 167.26, 168.93, 173.05, 174.97, 178.49, 180.95, 183.84, 186.21, 190.23,
    192.22, 195.08, 196.97, 200.59, 204.38, 207.20, 208.98, 209.00, 210.00, 222.00, 223.00,
    226.00, 227.00, 232.04, 231.04, 238.03, 237.00, 244.00, 243.00, 247.00, 247.00, 251.00};

}  // namespace

double atomicMass(int z) {
  return z >= 1 && z <= 98 ? kAtomicMass[static_cast<std::size_t>(z)] : 0.0;
}

void orientConformation(double* xyz, int n) {
  if (xyz == nullptr || n < 2) return;
  auto at = [&](int i) { return Vec3{xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]}; };
  // Atoms of currentCT weigh their mass; without a CT, or when nothing weighs
  // anything (pseudo atoms only), every atom weighs 1 so the frame exists.
  std::vector<double> mass(static_cast<std::size_t>(n), 1.0);
  double total = 0.0;
  if (currentCT != nullptr && currentCT->nAtoms >= n) {
    for (int i = 0; i < n; ++i) {
      const int z = currentCT->atoms[i].element;
      mass[static_cast<std::size_t>(i)] = z <= 130 ? atomicMass(z) : 0.0;
      total += mass[static_cast<std::size_t>(i)];
    }
  }
  if (total <= 0.0) {
    std::fill(mass.begin(), mass.end(), 1.0);
    total = n;
  }
  Vec3 centre;
  for (int i = 0; i < n; ++i) centre += at(i) * mass[static_cast<std::size_t>(i)];
  centre = centre / total;

  double inertia[9] = {};
  for (int i = 0; i < n; ++i) {
    const Vec3 r = at(i) - centre;
    const double m = mass[static_cast<std::size_t>(i)];
    const double p[3] = {r.x, r.y, r.z};
    const double r2 = norm2(r);
    for (int a = 0; a < 3; ++a) {
      for (int b = 0; b < 3; ++b) inertia[3 * a + b] += m * ((a == b ? r2 : 0.0) - p[a] * p[b]);
    }
  }
  double values[3];
  double vectors[9];
  Vec3 axis[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  if (jacobi_eigen(3, inertia, values, vectors) != 0) {
    // Values come in descending order: the smallest moment is column 2.
    for (int k = 0; k < 3; ++k) {
      const int col = 2 - k;
      axis[k] = Vec3{vectors[col], vectors[3 + col], vectors[6 + col]};
    }
    // A reflection would invert every stereo centre: keep a right-handed frame.
    if (dot(axis[2], cross(axis[0], axis[1])) < 0.0) axis[2] = -axis[2];
  }
  for (int i = 0; i < n; ++i) {
    const Vec3 r = at(i) - centre;
    xyz[3 * i] = dot(r, axis[0]);
    xyz[3 * i + 1] = dot(r, axis[1]);
    xyz[3 * i + 2] = dot(r, axis[2]);
  }
}

}  // namespace Dravin::Implementation
