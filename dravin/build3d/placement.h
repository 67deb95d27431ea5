// Placement primitives of the chain builder: put one atom from internal
// coordinates (bond length, bond angles, torsion) relative to atoms already
// placed. Pure geometry on 3-vectors; no molecule state is read.
#pragma once

#include "dravin/misc/vec3.h"

namespace Dravin::Implementation {

/// Places atom j bonded to i from the reference chain l-k-i (the natural
/// extension reference frame construction): |j - i| = d, angle k-i-j = theta and
/// dihedral l-k-i-j = tau (radians, the sign convention of `dihedral`).
/// Returns false and leaves `out` alone when the references are degenerate
/// (k on i, or l on the line k-i so that the projection of l-k perpendicular
/// to the axis has no length) or an input or the result is not finite.
[[nodiscard]] bool place_by_torsion(const Vec3& l, const Vec3& k, const Vec3& i, double d,
                                    double theta, double tau, Vec3& out);

/// Places atom j bonded to i with |j - i| = d, angle k-i-j = theta1 and angle
/// l-i-j = theta2 (radians), on the side where the triple product
/// (k - i) x (l - i) . (j - i) has the sign of `sign` (+1 or -1; a solution
/// in the plane of k, i, l serves both signs). The angles may miss a planar
/// solution by a little (kPlanarSlack): stored angles are single precision
/// and a trigonal centre's three angles add up to 360 degrees only within
/// rounding; such a j is put in the plane, on the bisecting direction the
/// two angles ask for. Returns false and leaves
/// `out` alone when k or l sits on i, k-i and l-i are collinear, the angles
/// admit no direction, or an input or the result is not finite.
[[nodiscard]] bool place_by_two_angles(const Vec3& i, const Vec3& k, const Vec3& l, double d,
                                       double theta1, double theta2, int sign, Vec3& out);

/// Places atom j on the extension of the line k -> i beyond i: j = i + d
/// (i - k) / |i - k|. Returns false and leaves `out` alone when k sits on i
/// or an input or the result is not finite.
[[nodiscard]] bool place_on_line(const Vec3& k, const Vec3& i, double d, Vec3& out);

/// p turned by `angle` (radians, right-handed) about the axis through `from`
/// and `to` (Rodrigues' rotation formula); p itself when from == to.
Vec3 rotate_about_axis(const Vec3& p, const Vec3& from, const Vec3& to, double angle);

/// A start position turned by 1 degree about the axis through (0.5, 0.5,
/// 0.5) and (2.1, 3.3, 4.5). The builders turn their first atoms so that no
/// atom placed later lies exactly on a coordinate plane, where ties in later
/// geometric tests would hang on the sign of a zero.
Vec3 turn_start_position(const Vec3& p);

/// How far the squared out-of-plane component of the unit direction of
/// place_by_two_angles may fall below zero and still be taken as planar.
/// At a trigonal centre whose three angles add up to 360 degrees plus an
/// excess e (both bond angles to j too large by e/2), the squared component
/// comes to about -0.03 per degree of e; 1e-2 thus accepts an excess of up
/// to about a third of a degree, far above single-precision rounding, and
/// refuses angle sets that are truly inconsistent.
inline constexpr double kPlanarSlack = 1e-2;

}  // namespace Dravin::Implementation
