// Surface points: a jittered latitude-longitude grid on every sphere whose
// point count follows the sphere's area, minus the points buried in
// overlapping spheres.
//
// The grid's row and column counts are rounded up to even numbers, which
// gives a sphere a few per cent more grid places than its area times the
// density (a probe-enlarged hydrogen about 4 % at 10 points per square
// Angstrom). With areaCount each row keeps only its share of area x density
// places, chosen evenly along the row, so that the number of exposed points
// over the density estimates the exposed area; the kept points are a subset
// of the full grid's points (every place still takes its two draws).
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "dravin/misc/misc.h"
#include "dravin/misc/random.h"
#include "dravin/surface/surface.h"

namespace Dravin::Implementation {

namespace {

/// Fractional part of the golden ratio: row offsets that never repeat.
constexpr double kGoldenFraction = 0.6180339887498949;

/// round(value) made even by adding 1 when odd.
long even_round(double value) {
  long n = std::lround(value);
  if (n % 2 != 0) ++n;
  return n;
}

/// True when column j of a row of n places is one of the `keep` places taken
/// evenly along the row; `offset` in [0, 1) shifts the pattern so that the
/// left-out places of successive rows do not line up along one meridian.
bool kept_place(long j, long keep, long n, double offset) {
  const double step = static_cast<double>(keep) / static_cast<double>(n);
  return std::floor(static_cast<double>(j + 1) * step + offset) -
             std::floor(static_cast<double>(j) * step + offset) >
         0.5;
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
    // Row i stands for the band between its two half-row borders, whose area
    // goes with sin(theta_i); the rows together stand for the whole sphere
    // (the sum of sin(theta_i) over the inner rows is cot(row / 2)).
    const double places = 4.0 * kPi * r * r * surfaceSettings.density;
    const double per_sine = places * std::tan(0.5 * row);
    double share = 0.0;
    long taken = 0;
    for (long i = 0; i <= n_theta; ++i) {
      const double theta_i = static_cast<double>(i) * row;
      const long n_phi = even_round(2.0 * kPi * s * r * std::sin(theta_i));
      if (n_phi <= 0) continue;
      long keep = n_phi;
      if (surfaceSettings.areaCount != 0) {
        // Rounded running sum: the sphere keeps round(area x density) places.
        share += per_sine * std::sin(theta_i);
        keep = std::clamp(std::lround(share) - taken, 0L, n_phi);
        taken += keep;
      }
      const double offset = std::fmod(static_cast<double>(i) * kGoldenFraction, 1.0);
      const double column = 2.0 * kPi / static_cast<double>(n_phi);
      for (long j = 0; j < n_phi; ++j) {
        const double theta = theta_i + (randomUniform() - 0.5) * row;
        const double phi = static_cast<double>(j) * column + (randomUniform() - 0.5) * column;
        if (keep < n_phi && !kept_place(j, keep, n_phi, offset)) continue;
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
