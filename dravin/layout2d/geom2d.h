// Plane geometry of the 2D layout and its quality check: points, reflections,
// orientation tests, segment intersection and circular arcs.
#pragma once

#include <algorithm>
#include <cmath>

#include "dravin/misc/vec3.h"

namespace Dravin::Implementation {

/// A point or direction in the drawing plane.
struct Vec2 {
  double x = 0.0, y = 0.0;
};

/// Reflection of p across the line through o with unit direction t.
inline Vec2 reflect(Vec2 p, Vec2 o, Vec2 t) {
  const double dx = p.x - o.x, dy = p.y - o.y;
  const double along = dx * t.x + dy * t.y;
  return {o.x + 2.0 * along * t.x - dx, o.y + 2.0 * along * t.y - dy};
}

/// Sign (+1 left turn, -1 right turn, 0 collinear) of the cross product
/// (b - a) x (c - a); magnitudes up to `eps` count as collinear. With eps 0
/// and integer-valued coordinates below 2^26 the test is exact.
inline int turn_sign(Vec2 a, Vec2 b, Vec2 c, double eps) {
  const double v = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  return (v > eps) - (v < -eps);
}

/// True when p lies in the bounding box of a and b widened by `eps`.
inline bool in_box(Vec2 a, Vec2 b, Vec2 p, double eps) {
  return std::min(a.x, b.x) - eps <= p.x && p.x <= std::max(a.x, b.x) + eps &&
         std::min(a.y, b.y) - eps <= p.y && p.y <= std::max(a.y, b.y) + eps;
}

/// Whether an end point lying on the other segment counts as a crossing.
enum class Touching { kCounts, kIgnored };

/// True when the segments p1-p2 and q1-q2 cross: each separates the end
/// points of the other, with cross products within `eps` taken as collinear.
/// With Touching::kCounts an end point on the other segment (collinear
/// overlap included) counts too.
inline bool segments_cross(Vec2 p1, Vec2 p2, Vec2 q1, Vec2 q2, double eps, Touching touching) {
  const int o1 = turn_sign(p1, p2, q1, eps), o2 = turn_sign(p1, p2, q2, eps);
  const int o3 = turn_sign(q1, q2, p1, eps), o4 = turn_sign(q1, q2, p2, eps);
  if (o1 * o2 < 0 && o3 * o4 < 0) return true;
  if (touching == Touching::kIgnored) return false;
  return (o1 == 0 && in_box(p1, p2, q1, eps)) || (o2 == 0 && in_box(p1, p2, q2, eps)) ||
         (o3 == 0 && in_box(q1, q2, p1, eps)) || (o4 == 0 && in_box(q1, q2, p2, eps));
}

/// Central angle of a circular arc over a chord of length `chord` whose
/// length is `arc` (0 when the arc is not longer than the chord).
inline double natural_arc_angle(double chord, double arc) {
  if (chord <= 0 || arc <= chord) return 0.0;
  double lo = 1e-6, hi = 2 * kPi - 1e-6;
  for (int i = 0; i < 60; ++i) {
    const double mid = (lo + hi) / 2;
    const double length = chord / (2 * std::sin(mid / 2)) * mid;
    (length < arc ? lo : hi) = mid;
  }
  return (lo + hi) / 2;
}

/// The point at fraction t along the arc from a to b that spans the central
/// angle `theta` (signed: the arc bulges to the left of a->b for theta > 0); a
/// straight segment for theta 0.
inline Vec2 arc_point(Vec2 a, Vec2 b, double theta, double t) {
  if (std::fabs(theta) < 1e-9) return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
  const double cx = b.x - a.x, cy = b.y - a.y;
  const double chord = std::hypot(cx, cy);
  const double half = std::fabs(theta) / 2;
  const double radius = chord / (2 * std::sin(half));
  // Centre on the perpendicular bisector, on the side opposite the bulge.
  const double nx = -cy / chord, ny = cx / chord;  // left normal
  const double sign = theta > 0 ? 1.0 : -1.0;
  const double to_centre = radius * std::cos(half);
  const Vec2 centre{(a.x + b.x) / 2 - sign * nx * to_centre,
                    (a.y + b.y) / 2 - sign * ny * to_centre};
  const double start = std::atan2(a.y - centre.y, a.x - centre.x);
  const double swept = -sign * std::fabs(theta) * t;
  return {centre.x + radius * std::cos(start + swept), centre.y + radius * std::sin(start + swept)};
}

}  // namespace Dravin::Implementation
