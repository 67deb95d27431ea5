// Placement primitives: the natural extension reference frame construction
// for bond length, angle and dihedral (Parsons et al., J. Comput. Chem. 26,
// 1063 (2005)), the two-angle construction in the frame of two bond vectors,
// and the straight extension of a line.
#include "dravin/build3d/placement.h"

#include <cmath>

namespace Dravin::Implementation {

namespace {

/// Relative length below which a vector derived from references counts as
/// zero (a sine of 1e-8 between two reference directions).
constexpr double kDegenerate = 1e-8;

bool finite(const Vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool finite(double a) {
  return std::isfinite(a);
}

constexpr double kStartRotation = 0.0174532925199433;
constexpr Vec3 kStartAxisFrom{0.5, 0.5, 0.5};
constexpr Vec3 kStartAxisTo{2.1, 3.3, 4.5};

}  // namespace

Vec3 rotate_about_axis(const Vec3& p, const Vec3& from, const Vec3& to, double angle) {
  const Vec3 axis = to - from;
  if (norm2(axis) == 0.0) return p;
  const Vec3 u = unit(axis);
  const Vec3 v = p - from;
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  return from + c * v + s * cross(u, v) + ((1.0 - c) * dot(u, v)) * u;
}

Vec3 turn_start_position(const Vec3& p) {
  return rotate_about_axis(p, kStartAxisFrom, kStartAxisTo, kStartRotation);
}

bool place_by_torsion(const Vec3& l, const Vec3& k, const Vec3& i, double d, double theta,
                      double tau, Vec3& out) {
  if (!finite(l) || !finite(k) || !finite(i) || !finite(d) || !finite(theta) || !finite(tau)) {
    return false;
  }
  const Vec3 axis = i - k;
  const double axis_length = norm(axis);
  const Vec3 lk = k - l;
  const double lk_length = norm(lk);
  if (axis_length == 0.0 || lk_length == 0.0) return false;
  const Vec3 bc = axis / axis_length;
  // n is normal to the plane l-k-i; its length is |l-k| sin(l-k, axis), the
  // part of l-k perpendicular to the axis.
  const Vec3 normal = cross(lk, bc);
  const double normal_length = norm(normal);
  if (normal_length <= kDegenerate * lk_length) return false;
  const Vec3 n = normal / normal_length;
  const Vec3 m = cross(n, bc);
  // In the frame (bc, m, n) with i at the origin, j lies at
  // (-d cos theta, d sin theta cos tau, d sin theta sin tau).
  const double along = -d * std::cos(theta);
  const double across = d * std::sin(theta);
  const Vec3 j = i + along * bc + (across * std::cos(tau)) * m + (across * std::sin(tau)) * n;
  if (!finite(j)) return false;
  out = j;
  return true;
}

bool place_by_two_angles(const Vec3& i, const Vec3& k, const Vec3& l, double d, double theta1,
                         double theta2, int sign, Vec3& out) {
  if (!finite(i) || !finite(k) || !finite(l) || !finite(d) || !finite(theta1) || !finite(theta2)) {
    return false;
  }
  const Vec3 u_raw = k - i;
  const Vec3 v_raw = l - i;
  const double u_length = norm(u_raw);
  const double v_length = norm(v_raw);
  if (u_length == 0.0 || v_length == 0.0) return false;
  const Vec3 u = u_raw / u_length;
  const Vec3 v = v_raw / v_length;
  const Vec3 normal = cross(u, v);
  const double sin2 = norm2(normal);  // sin^2 of the angle k-i-l
  if (sin2 <= kDegenerate * kDegenerate) return false;
  const Vec3 n = normal / std::sqrt(sin2);
  // The direction w = a u + b v + h n has w.u = cos theta1 and w.v = cos
  // theta2: a + b c = c1 and a c + b = c2 with c = u.v, solved by Cramer's rule
  // over the determinant 1 - c^2 = sin2; h follows from |w| = 1.
  const double c = dot(u, v);
  const double c1 = std::cos(theta1);
  const double c2 = std::cos(theta2);
  const double a = (c1 - c * c2) / sin2;
  const double b = (c2 - c * c1) / sin2;
  const double in_plane2 = a * a + b * b + 2.0 * a * b * c;
  double h2 = 1.0 - in_plane2;
  Vec3 w;
  if (h2 >= 0.0) {
    // The triple product (k-i) x (l-i) . (j-i) is |u x v| h d |k-i| |l-i|, so
    // the side follows the sign of h.
    const double h = (sign < 0 ? -1.0 : 1.0) * std::sqrt(h2);
    w = a * u + b * v + h * n;
  } else if (h2 >= -kPlanarSlack) {
    w = unit(a * u + b * v);
    if (norm2(w) == 0.0) return false;
  } else {
    return false;
  }
  const Vec3 j = i + d * w;
  if (!finite(j)) return false;
  out = j;
  return true;
}

bool place_on_line(const Vec3& k, const Vec3& i, double d, Vec3& out) {
  if (!finite(k) || !finite(i) || !finite(d)) return false;
  const Vec3 direction = i - k;
  const double length = norm(direction);
  if (length == 0.0) return false;
  const Vec3 j = i + (d / length) * direction;
  if (!finite(j)) return false;
  out = j;
  return true;
}

}  // namespace Dravin::Implementation
