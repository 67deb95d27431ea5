// Three-vectors for coordinate work: arithmetic, dot and cross products,
// lengths, bond angles and dihedral angles, in Angstrom and radians.
#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Dravin::Implementation {

/// pi, for every angle conversion of the core.
inline constexpr double kPi = std::numbers::pi;
/// Degrees per radian and radians per degree.
inline constexpr double kDegPerRad = 180.0 / kPi;
inline constexpr double kRadPerDeg = kPi / 180.0;

/// A point or direction in space, Angstrom.
struct Vec3 {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;

  constexpr Vec3& operator+=(const Vec3& o) {
    x += o.x;
    y += o.y;
    z += o.z;
    return *this;
  }
  constexpr Vec3& operator-=(const Vec3& o) {
    x -= o.x;
    y -= o.y;
    z -= o.z;
    return *this;
  }
  constexpr Vec3& operator*=(double s) {
    x *= s;
    y *= s;
    z *= s;
    return *this;
  }
};

constexpr Vec3 operator+(Vec3 a, const Vec3& b) {
  return a += b;
}
constexpr Vec3 operator-(Vec3 a, const Vec3& b) {
  return a -= b;
}
constexpr Vec3 operator-(const Vec3& a) {
  return {-a.x, -a.y, -a.z};
}
constexpr Vec3 operator*(Vec3 a, double s) {
  return a *= s;
}
constexpr Vec3 operator*(double s, Vec3 a) {
  return a *= s;
}
constexpr Vec3 operator/(const Vec3& a, double s) {
  return {a.x / s, a.y / s, a.z / s};
}

constexpr double dot(const Vec3& a, const Vec3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
constexpr Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
/// Triple product a x b . c: six times the signed volume of the tetrahedron
/// the three vectors span from a common corner.
constexpr double det(const Vec3& a, const Vec3& b, const Vec3& c) {
  return dot(cross(a, b), c);
}
constexpr double norm2(const Vec3& a) {
  return dot(a, a);
}
inline double norm(const Vec3& a) {
  return std::sqrt(norm2(a));
}
inline double distance(const Vec3& a, const Vec3& b) {
  return norm(a - b);
}

/// a scaled to unit length; the zero vector stays zero.
inline Vec3 unit(const Vec3& a) {
  const double n = norm(a);
  return n > 0.0 ? a / n : Vec3{};
}

/// Angle a-centre-b in radians (0..pi); 0 when either arm has no length.
inline double angleAt(const Vec3& centre, const Vec3& a, const Vec3& b) {
  const Vec3 u = a - centre;
  const Vec3 v = b - centre;
  const double nu = norm(u);
  const double nv = norm(v);
  if (nu == 0.0 || nv == 0.0) return 0.0;
  return std::acos(std::clamp(dot(u, v) / (nu * nv), -1.0, 1.0));
}

/// Dihedral angle a-b-c-d in radians (-pi..pi), IUPAC sign convention
/// (clockwise seen along b->c is positive). `defined` becomes false when
/// three consecutive points are collinear, and the result is then 0.
inline double dihedral(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d,
                       bool* defined = nullptr) {
  const Vec3 b1 = b - a;
  const Vec3 b2 = c - b;
  const Vec3 b3 = d - c;
  const Vec3 n1 = cross(b1, b2);
  const Vec3 n2 = cross(b2, b3);
  const double len = norm(b2);
  const bool ok = norm2(n1) > 1e-20 && norm2(n2) > 1e-20 && len > 0.0;
  if (defined != nullptr) *defined = ok;
  if (!ok) return 0.0;
  const double y = dot(cross(n1, n2), b2) / len;
  const double x = dot(n1, n2);
  return std::atan2(y, x);
}

/// Angle in radians wrapped to (-pi, pi].
inline double wrapAngle(double a) {
  a = std::remainder(a, 2.0 * kPi);
  return a <= -kPi ? a + 2.0 * kPi : a;
}

/// Position of atom n (1-based) in a coordinate array of 3 doubles per atom.
inline Vec3 atomPosition(const double* xyz, int n) {
  const double* p = xyz + 3 * (n - 1);
  return {p[0], p[1], p[2]};
}
inline void setAtomPosition(double* xyz, int n, const Vec3& v) {
  double* p = xyz + 3 * (n - 1);
  p[0] = v.x;
  p[1] = v.y;
  p[2] = v.z;
}

}  // namespace Dravin::Implementation
