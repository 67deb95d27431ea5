// Surface points: a jittered latitude-longitude grid on every sphere whose
// point count follows the sphere's area, minus the points buried in
// overlapping spheres.
#include <cmath>
#include <cstdint>

#include "dravin/misc/misc.h"
#include "dravin/misc/random.h"
#include "dravin/surface/surface.h"

namespace Dravin::Implementation {

namespace {

/// round(value) made even by adding 1 when odd.
long even_round(double value) {
  long n = std::lround(value);
  if (n % 2 != 0) ++n;
  return n;
}

bool buried(const SurfaceSphere& s, const Vec3& p) {
  for (int other : s.neighbours) {
    const SurfaceSphere& o = surfaceSpheres[static_cast<std::size_t>(other)];
    if (distance(p, o.centre) < o.radius) return true;
  }
  return false;
}

}  // namespace

int points() {
  std::uint32_t clock = 0;
  elapsed(&clock, 1);
  seedRandom(kSurfacePointSeed);
  for (SurfaceSphere& sphere : surfaceSpheres) sphere.points.clear();
  if (!(surfaceSettings.density > 0.0) || !std::isfinite(surfaceSettings.density)) {
    message("ERROR points(): Point density %g is not a positive number\n", surfaceSettings.density);
    return 0;
  }
  const double s = std::sqrt(surfaceSettings.density);

  // The grid over whole spheres holds about 4 pi r^2 D points; refuse before
  // allocating when even a quarter of that exceeds the bound.
  double expected = 0.0;
  for (const SurfaceSphere& sphere : surfaceSpheres)
    expected += 4.0 * kPi * sphere.radius * sphere.radius * surfaceSettings.density;
  if (!(expected <= 4.0 * kMaxSurfacePoints)) {
    message("ERROR points(): About %.0f points expected, more than %d\n", expected,
            kMaxSurfacePoints);
    return kMaxSurfacePoints + 1;
  }

  // Grid axes: the molecule's frame, so the points turn with the molecule.
  const Vec3 ex = surfaceFrame.axes[0];
  const Vec3 ey = surfaceFrame.axes[1];
  const Vec3 ez = surfaceFrame.axes[2];
  long count = 0;
  for (SurfaceSphere& sphere : surfaceSpheres) {
    const double r = sphere.radius;
    const long n_theta = even_round(s * kPi * r);
    if (n_theta <= 0) continue;
    const double row = kPi / static_cast<double>(n_theta);
    for (long i = 0; i <= n_theta; ++i) {
      const double theta_i = static_cast<double>(i) * row;
      const long n_phi = even_round(2.0 * kPi * s * r * std::sin(theta_i));
      if (n_phi <= 0) continue;
      const double column = 2.0 * kPi / static_cast<double>(n_phi);
      for (long j = 0; j < n_phi; ++j) {
        const double theta = theta_i + (randomUniform() - 0.5) * row;
        const double phi = static_cast<double>(j) * column + (randomUniform() - 0.5) * column;
        const Vec3 p =
            sphere.centre + (ex * (std::sin(theta) * std::cos(phi)) +
                             ey * (std::sin(theta) * std::sin(phi)) + ez * std::cos(theta)) *
                                r;
        if (buried(sphere, p)) continue;
        sphere.points.push_back({sphere.atom, p, 0.0});
        if (++count > kMaxSurfacePoints) {
          message("ERROR points(): More than %d surface points; generation stopped\n",
                  kMaxSurfacePoints);
          return static_cast<int>(count);
        }
      }
    }
  }
  message("INFORMATION points(): %d points generated in %d msec\n", static_cast<int>(count),
          elapsed(&clock, 0));
  return static_cast<int>(count);
}

}  // namespace Dravin::Implementation
