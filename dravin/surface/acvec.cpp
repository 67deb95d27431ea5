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

  // Structure of arrays for the pair loop.
  std::vector<double> x(n), y(n), z(n), v(n);
  for (std::size_t i = 0; i < n; ++i) {
    x[i] = positions[i].x;
    y[i] = positions[i].y;
    z[i] = positions[i].z;
    v[i] = model == kAutocorrMoran ? values[i] - mean : values[i];
  }
  std::vector<double> sums(static_cast<std::size_t>(intervals), 0.0);
  std::vector<long long> pairs(static_cast<std::size_t>(intervals), 0);
  const double low2 = dmin > 0.0 ? dmin * dmin : 0.0;
  const double high2 = dmax * dmax;
  for (std::size_t i = 0; i < n; ++i) {
    const double xi = x[i], yi = y[i], zi = z[i], vi = v[i];
    for (std::size_t j = i; j < n; ++j) {
      const double dx = x[j] - xi, dy = y[j] - yi, dz = z[j] - zi;
      const double d2 = dx * dx + dy * dy + dz * dz;
      if (d2 < low2 || d2 >= high2) continue;
      const long k = static_cast<long>(std::floor((std::sqrt(d2) - dmin) / width));
      if (k < 0 || k >= intervals) continue;
      double term;
      if (model == kAutocorrGeary) {
        const double diff = (vi - v[j]) - mean;
        term = diff * diff;
      } else {
        term = vi * v[j];
      }
      sums[static_cast<std::size_t>(k)] += term;
      ++pairs[static_cast<std::size_t>(k)];
    }
  }
  const double count = static_cast<double>(n);
  long long total = 0;
  for (long long p : pairs) total += p;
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
