/*
 * Reads 1-based atom positions from a flat array of three doubles per atom and compares them with
 * currentCT's preparation tables; each check walks its table, every atom or every atom pair and
 * appends one formatted text per fault. geometryFaults runs the finiteness check first and the
 * other four only when every coordinate is finite, concatenating their faults in a fixed order.
 */
#include "support/geometry_checks.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "dravin/ct/ct.h"
#include "dravin/prep/prepstate.h"
#include "dravin/prep/stereo.h"

namespace dravin_test {

using namespace Dravin::Implementation;

namespace {

using P3 = std::array<double, 3>;

// Atom n sits at offsets 3(n - 1) to 3(n - 1) + 2, so atom 2 reads xyz[3..5].
P3 at(const double* xyz, int n) {
  const double* p = xyz + 3 * static_cast<std::ptrdiff_t>(n - 1);
  return {p[0], p[1], p[2]};
}
P3 minus(const P3& a, const P3& b) {
  return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
double dot(const P3& a, const P3& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
P3 cross(const P3& a, const P3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double distance(const double* xyz, int a, int b) {
  const P3 d = minus(at(xyz, a), at(xyz, b));
  return std::sqrt(dot(d, d));
}

// The integers are printed before the doubles whatever the argument order; for two-atom messages c
// stays 0 and its "%.0d" prints no characters, so atoms 4 and 7 give "bond 4-7: ...".
std::string format(const char* pattern, double x, double y, int a, int b, int c = 0) {
  char text[160];
  std::snprintf(text, sizeof text, pattern, a, b, c, x, y);
  return text;
}

}  // namespace

std::vector<std::string> nonFiniteCoordinates(const double* xyz) {
  std::vector<std::string> faults;
  for (int n = 1; n <= currentCT->nAtoms; ++n) {
    const P3 p = at(xyz, n);
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) {
      faults.push_back("atom " + std::to_string(n) + " has a non-finite coordinate");
    }
  }
  return faults;
}

std::vector<std::string> bondLengthFaults(const double* xyz, double tolerance) {
  std::vector<std::string> faults;
  for (int i = 0; i < nBondLengths; ++i) {
    const BondLengthEntry& e = bondLengths[i];
    const double d = distance(xyz, e.lower, e.higher);
    // The negated comparison also counts a NaN distance as a fault.
    if (!(std::fabs(d - e.length) <= tolerance)) {
      faults.push_back(
          format("bond %d-%d%.0d: %.3f A, table %.3f A", d, e.length, e.lower, e.higher));
    }
  }
  return faults;
}

std::vector<std::string> bondAngleFaults(const double* xyz, double tolerance_deg) {
  std::vector<std::string> faults;
  constexpr double kDeg = 180.0 / std::numbers::pi;
  for (int i = 0; i < nAngles; ++i) {
    const AngleEntry& e = bondAngles[i];
    const P3 u = minus(at(xyz, e.a), at(xyz, e.b));
    const P3 v = minus(at(xyz, e.c), at(xyz, e.b));
    // Clamping keeps acos defined when rounding pushes the cosine just past plus or minus 1; the
    // table's standard angle is converted from radians.
    const double c = dot(u, v) / std::sqrt(dot(u, u) * dot(v, v));
    const double angle = std::acos(std::fmax(-1.0, std::fmin(1.0, c))) * kDeg;
    const double target = e.standardAngle * kDeg;
    if (!(std::fabs(angle - target) <= tolerance_deg)) {
      faults.push_back(
          format("angle %d-%d-%d: %.1f deg, table %.1f deg", angle, target, e.a, e.b, e.c));
    }
  }
  return faults;
}

std::vector<std::string> chiralityFaults(const double* xyz) {
  std::vector<std::string> faults;
  if (stereoTable == nullptr) return faults;
  for (int n = 1; n <= currentCT->nAtoms; ++n) {
    // Row n starts at kStereoRow * n; its first entry is the parity, followed by up to four
    // reference atoms ended by 0.
    const int* row = stereoTable + kStereoRow * n;
    if (row[0] != 1 && row[0] != -1) continue;
    int refs[4] = {};
    int count = 0;
    for (int k = 1; k <= 4 && row[k] != 0; ++k) refs[count++] = row[k];
    // With fewer than three references no volume can be formed, so the centre is skipped.
    if (count < 3) continue;
    // The parity convention of the stereo table: V = (r1 - q) x (r2 - q) .
    // (r3 - q), q the centre for three references and the fourth for four;
    // parity -1 goes with V > 0.
    const P3 q = count == 4 ? at(xyz, refs[3]) : at(xyz, n);
    const double volume = dot(cross(minus(at(xyz, refs[0]), q), minus(at(xyz, refs[1]), q)),
                              minus(at(xyz, refs[2]), q));
    const int parity = volume > 0.0 ? -1 : 1;
    // A nearly flat arrangement, with the volume's size below 1e-3, counts as a fault whatever its
    // sign.
    if (std::fabs(volume) < 1e-3 || parity != row[0]) {
      faults.push_back("centre " + std::to_string(n) + ": parity " + std::to_string(row[0]) +
                       ", volume " + std::to_string(volume));
    }
  }
  return faults;
}

std::vector<std::string> contactFaults(const double* xyz, double closest) {
  std::vector<std::string> faults;
  const int atoms = currentCT->nAtoms;
  for (int a = 1; a <= atoms; ++a) {
    for (int b = a + 1; b <= atoms; ++b) {
      // Pairs one or two bonds apart are skipped; without a distance matrix, or when the distance
      // given is negative, the pair is checked.
      const int bonds = distanceMatrix != nullptr ? topologicalDistance(a, b, atoms) : -1;
      if (bonds >= 0 && bonds < 3) continue;
      const double d = distance(xyz, a, b);
      if (d < closest)
        faults.push_back(format("contact %d-%d%.0d: %.3f A < %.3f A", d, closest, a, b));
    }
  }
  return faults;
}

std::vector<std::string> geometryFaults(const double* xyz, const GeometryTolerances& tol) {
  std::vector<std::string> faults = nonFiniteCoordinates(xyz);
  // Returning early keeps the other checks from reporting faults caused only by NaN or infinite
  // positions.
  if (!faults.empty()) return faults;
  for (auto part : {bondLengthFaults(xyz, tol.bondLength), bondAngleFaults(xyz, tol.angleDeg),
                    chiralityFaults(xyz), contactFaults(xyz, tol.contact)}) {
    faults.insert(faults.end(), part.begin(), part.end());
  }
  return faults;
}

}  // namespace dravin_test
