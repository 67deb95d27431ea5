// Spatial autocorrelation of the surface property over point-pair distances
// in the forms of Moreau and Broto (Nouv. J. Chim. 4 (1980) 359), Moran
// (Biometrika 37 (1950) 17) and Geary (The Incorporated Statistician 5
// (1954) 115), as applied to surface properties by Wagener, Sadowski and
// Gasteiger (J. Am. Chem. Soc. 117 (1995) 7769).
#include <algorithm>
#include <cmath>
#include <vector>

#include "dravin/misc/misc.h"
#include "dravin/surface/surface.h"

namespace Dravin::Implementation {

int autocorrelate(std::span<const Vec3> positions, std::span<const double> values, double dmin,
                  double dmax, int intervals, double* out, int model) {
  if (intervals >= 1) std::fill(out, out + intervals, 0.0);
  if (intervals < 1 || !std::isfinite(dmin) || !std::isfinite(dmax) || !(dmin < dmax)) {
    message("ERROR acvec(): No distance intervals between %g and %g in %d steps\n", dmin, dmax,
            intervals);
    return 0;
  }
  const std::size_t n = std::min(positions.size(), values.size());
  if (n > static_cast<std::size_t>(kMaxSurfacePoints)) {
    message("ERROR acvec(): %d surface points, more than %d\n", static_cast<int>(n),
            kMaxSurfacePoints);
    return 0;
  }
  if (n == 0) return 1;
  const double width = (dmax - dmin) / intervals;
  double mean = 0.0;
  for (std::size_t i = 0; i < n; ++i) mean += values[i];
  mean /= static_cast<double>(n);
  double variance_sum = 0.0;
  double square_sum = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    variance_sum += (values[i] - mean) * (values[i] - mean);
    square_sum += values[i] * values[i];
  }
  // A spread at the level of rounding errors is no spread: a constant
  // property must give zero Moran and Geary vectors, not ratios of noise.
  if (variance_sum <= 1e-24 * square_sum) variance_sum = 0.0;

  // Points come sphere by sphere, so runs of consecutive points lie close
  // together. Each run of kRun points gets a bounding sphere; a point whose
  // distance to every point of a run is surely outside [dmin, dmax) skips
  // the run. Skipping pairs that fall in no bin leaves the sums and their
  // order as they are.
  constexpr std::size_t kRun = 32;
  const std::size_t runs = (n + kRun - 1) / kRun;

  // Structure of arrays for the pair loop, filled up to whole runs (the
  // places past the last point are computed and never read).
  const std::size_t padded = runs * kRun;
  std::vector<double> x(padded, 0.0), y(padded, 0.0), z(padded, 0.0), v(n);
  for (std::size_t i = 0; i < n; ++i) {
    x[i] = positions[i].x;
    y[i] = positions[i].y;
    z[i] = positions[i].z;
    v[i] = model == kAutocorrMoran ? values[i] - mean : values[i];
  }
  std::vector<Vec3> run_centre(runs);
  std::vector<double> run_radius(runs, 0.0);
  for (std::size_t r = 0; r < runs; ++r) {
    const std::size_t first = r * kRun;
    const std::size_t last = std::min(n, first + kRun);
    Vec3 c;
    for (std::size_t j = first; j < last; ++j) c += Vec3{x[j], y[j], z[j]};
    c = c / static_cast<double>(last - first);
    double radius = 0.0;
    for (std::size_t j = first; j < last; ++j)
      radius = std::max(radius, distance(c, Vec3{x[j], y[j], z[j]}));
    run_centre[r] = c;
    run_radius[r] = radius;
  }
  // A margin far above the rounding of a distance of a few hundred Angstrom.
  const double margin = 1e-6 * (1.0 + std::fabs(dmin) + std::fabs(dmax));

  // One more bin than intervals: pairs outside [dmin, dmax) are added to
  // the last, which is never read, so the pair loop needs no branches.
  const auto bins = static_cast<std::size_t>(intervals);
  std::vector<double> sums(bins + 1, 0.0);
  std::vector<long long> pairs(bins + 1, 0);
  const double low2 = dmin > 0.0 ? dmin * dmin : 0.0;
  const double high2 = dmax * dmax;
  const double top = static_cast<double>(intervals);
  const bool geary = model == kAutocorrGeary;
  int bin[kRun];
  for (std::size_t i = 0; i < n; ++i) {
    const double xi = x[i], yi = y[i], zi = z[i], vi = v[i];
    for (std::size_t r = i / kRun; r < runs; ++r) {
      const double to_centre = distance(Vec3{xi, yi, zi}, run_centre[r]);
      if (to_centre - run_radius[r] >= dmax + margin) continue;
      if (to_centre + run_radius[r] < dmin - margin) continue;
      // The bins of the whole run first (a fixed loop without branches the
      // compiler turns into vector instructions), then the sums pair by pair
      // in order. Bin k = floor((d - dmin) / width), and floor() of a
      // non-negative number is its integer part.
      const double* rx = x.data() + r * kRun;
      const double* ry = y.data() + r * kRun;
      const double* rz = z.data() + r * kRun;
      for (std::size_t b = 0; b < kRun; ++b) {
        const double dx = rx[b] - xi, dy = ry[b] - yi, dz = rz[b] - zi;
        const double d2 = dx * dx + dy * dy + dz * dz;
        const double t = (std::sqrt(d2) - dmin) / width;
        const bool counted = (d2 >= low2) & (d2 < high2) & (t >= 0.0) & (t < top);
        bin[b] = static_cast<int>(counted ? t : top);
      }
      const std::size_t from = std::max(i, r * kRun) - r * kRun;
      const std::size_t to = std::min(n - r * kRun, kRun);
      const double* rv = v.data() + r * kRun;
      if (geary) {
        for (std::size_t b = from; b < to; ++b) {
          const double diff = (vi - rv[b]) - mean;
          sums[static_cast<std::size_t>(bin[b])] += diff * diff;
          ++pairs[static_cast<std::size_t>(bin[b])];
        }
      } else {
        for (std::size_t b = from; b < to; ++b) {
          sums[static_cast<std::size_t>(bin[b])] += vi * rv[b];
          ++pairs[static_cast<std::size_t>(bin[b])];
        }
      }
    }
  }
  const double count = static_cast<double>(n);
  long long total = 0;
  for (std::size_t k = 0; k < bins; ++k) total += pairs[k];
  for (int k = 0; k < intervals; ++k) {
    const double sum = sums[static_cast<std::size_t>(k)];
    const double nk = static_cast<double>(pairs[static_cast<std::size_t>(k)]);
    if (model == kAutocorrMoran) {
      out[k] = (sum == 0.0 || nk == 0.0 || variance_sum == 0.0)
                   ? 0.0
                   : count * sum / (2.0 * nk * variance_sum);
    } else if (model == kAutocorrGeary) {
      out[k] = (sum == 0.0 || nk == 0.0 || variance_sum == 0.0)
                   ? 0.0
                   : (count - 1.0) * sum / (4.0 * nk * variance_sum);
    } else {
      // No pair in any bin: nothing to normalise, all zero.
      out[k] = total == 0 ? 0.0 : sum / (static_cast<double>(total) * width);
    }
  }
  return 1;
}

int acvec(double dmin, double dmax, int intervals, double* out, int model) {
  std::vector<Vec3> positions;
  std::vector<double> values;
  for (const SurfaceSphere& s : surfaceSpheres) {
    for (const SurfacePoint& p : s.points) {
      positions.push_back(p.position);
      values.push_back(p.value);
    }
  }
  return autocorrelate(positions, values, dmin, dmax, intervals, out, model);
}

}  // namespace Dravin::Implementation
