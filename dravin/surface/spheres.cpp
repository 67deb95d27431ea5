// Atom spheres and crevice-filling spheres of the molecular surface.
// The crevice filling follows Connolly's idea of a probe rolling over the
// van der Waals surface (M. L. Connolly, J. Appl. Cryst. 16 (1983) 548):
// where a probe sphere cannot pass between two atoms, an extra sphere on
// their axis, touching the probe in its resting place, closes the crevice.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "dravin/ct/ct.h"
#include "dravin/data/stdvalues.h"
#include "dravin/misc/misc.h"
#include "dravin/surface/surface.h"

namespace Dravin::Implementation {

namespace {

/// Elements that get a sphere.
constexpr int kFirstSphereElement = 1;
constexpr int kLastSphereElement = 104;
/// An overlapping pair is no crevice when the overlap circle is seen from
/// the earlier sphere's centre under more than this angle from the axis.
constexpr double kMaxOverlapAngle = 75.0 * kRadPerDeg;
/// A crevice is already filled when the overlap midpoint lies within this
/// fraction of a third sphere's radius from its centre.
constexpr double kFilledFraction = 0.6;
/// Smallest crevice-filling sphere, Angstrom.
constexpr double kMinAddedRadius = 0.9;
/// Guards of a runaway filling: pairs of two added spheres per earlier
/// sphere, and coincident centres per pass.
constexpr long kMaxAddedPairs = 1000000;
constexpr int kMaxCoincident = 1000;
/// A last bound on the filling: at most this many added spheres per atom
/// sphere (a drug-sized molecule needs about one).
constexpr std::size_t kMaxAddedPerAtom = 4;

bool finite(const Vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

void add_sphere(int atom, double radius, const Vec3& centre) {
  SurfaceSphere s;
  s.atom = atom;
  s.number = static_cast<int>(surfaceSpheres.size());
  s.radius = radius;
  s.centre = centre;
  surfaceSpheres.push_back(std::move(s));
}

/// Radius of a sphere centred at distance x from A on the A-B axis that
/// touches a probe (radius probe) resting on both spheres; negative when
/// none exists.
double touching_radius(double x, double d, double ra, double rb, double probe) {
  const double ra_p = ra + probe;
  const double rb_p = rb + probe;
  const double cos_alpha = (d * d + ra_p * ra_p - rb_p * rb_p) / (2.0 * ra_p * d);
  const double squared = x * x + ra_p * ra_p - 2.0 * ra_p * x * cos_alpha;
  if (!(squared >= 0.0)) return -1.0;
  return std::sqrt(squared) - probe;
}

/// True when the point lies within kFilledFraction of the radius of a
/// sphere other than a and b.
bool already_filled(const Vec3& p, std::size_t a, std::size_t b) {
  for (std::size_t c = 0; c < surfaceSpheres.size(); ++c) {
    if (c == a || c == b) continue;
    const SurfaceSphere& s = surfaceSpheres[c];
    if (distance(p, s.centre) < kFilledFraction * s.radius) return true;
  }
  return false;
}

/// One pass of crevice filling over the pairs not yet examined. Returns the
/// number of spheres added, or -1 after a not-a-number error. `examined`
/// holds, per sphere, the later spheres it has been paired with.
int fill_pass(std::vector<std::vector<char>>& examined, std::size_t limit) {
  const double probe = surfaceSettings.probeRadius;
  int added = 0;
  int coincident = 0;
  long added_pairs = 0;
  for (std::size_t a = 0; a < surfaceSpheres.size(); ++a) {
    for (std::size_t b = a + 1; b < surfaceSpheres.size(); ++b) {
      std::vector<char>& seen = examined[a];
      if (seen.size() <= b) seen.resize(surfaceSpheres.size(), 0);
      if (seen[b]) continue;
      seen[b] = 1;
      const SurfaceSphere& sa = surfaceSpheres[a];
      const SurfaceSphere& sb = surfaceSpheres[b];
      const double ra = sa.radius;
      const double rb = sb.radius;
      if (std::isnan(ra) || std::isnan(rb)) {
        message("ERROR spheres(): Unable to add new sphere %d for %d-%d,\n",
                static_cast<int>(surfaceSpheres.size()), sa.atom, sb.atom);
        message("                 radii of %f and %f (nan error)\n", ra, rb);
        return -1;
      }
      if (sa.atom == 0 && sb.atom == 0 && ++added_pairs >= kMaxAddedPairs) {
        added_pairs = 0;
        break;
      }
      const Vec3 axis = sb.centre - sa.centre;
      const double d = norm(axis);
      if (d <= 1e-18) {
        if (++coincident >= kMaxCoincident) return added;
        continue;
      }
      if (d >= ra + rb + 2.0 * probe) continue;
      const bool overlap = d < ra + rb;
      if (overlap) {
        const double cos_a = std::clamp((ra * ra + d * d - rb * rb) / (2.0 * ra * d), -1.0, 1.0);
        if (std::acos(cos_a) > kMaxOverlapAngle) continue;
        const Vec3 mid = sa.centre + axis * ((ra - (ra + rb - d) / 2.0) / d);
        if (already_filled(mid, a, b)) continue;
      }
      const Vec3 sa_centre = sa.centre;
      const int before = static_cast<int>(surfaceSpheres.size());
      // A candidate is created only where no sphere already fills the place
      // (see kFilledFraction); without this test the spheres added across
      // open gaps would pair with every other sphere and multiply.
      auto try_sphere = [&](double x) {
        const double r = touching_radius(x, d, ra, rb, probe);
        if (!(r >= kMinAddedRadius)) return false;
        const Vec3 centre = sa_centre + axis * (x / d);
        if (!overlap && already_filled(centre, a, b)) return false;
        if (surfaceSpheres.size() >= limit) return false;
        add_sphere(0, r, centre);
        return true;
      };
      if (!try_sphere((d - ra - rb) / 2.0 + ra) && !overlap) {
        // A gap too narrow for the mid-axis sphere: try one centred on the
        // surface of either sphere, facing the other.
        if (!try_sphere(ra)) (void)try_sphere(d - rb);
      }
      if (static_cast<int>(surfaceSpheres.size()) > before) {
        ++added;
        examined.resize(surfaceSpheres.size());
      }
    }
  }
  return added;
}

void build_neighbour_lists() {
  for (SurfaceSphere& s : surfaceSpheres) s.neighbours.clear();
  for (std::size_t a = 0; a < surfaceSpheres.size(); ++a) {
    for (std::size_t b = a + 1; b < surfaceSpheres.size(); ++b) {
      SurfaceSphere& sa = surfaceSpheres[a];
      SurfaceSphere& sb = surfaceSpheres[b];
      if (distance(sa.centre, sb.centre) < sa.radius + sb.radius) {
        sa.neighbours.push_back(static_cast<int>(b));
        sb.neighbours.push_back(static_cast<int>(a));
      }
    }
  }
}

}  // namespace

void freeSurface() {
  surfaceFrame = SurfaceFrame{};
  surfaceSpheres.clear();
  surfaceSpheres.shrink_to_fit();
}

int surfacePointCount() {
  std::size_t n = 0;
  for (const SurfaceSphere& s : surfaceSpheres) n += s.points.size();
  return static_cast<int>(n);
}

int spheres() {
  std::uint32_t clock = 0;
  elapsed(&clock, 1);
  freeSurface();
  bool ok = currentCT != nullptr && coords3D != nullptr;
  const bool richards = surfaceSettings.model == kSurfaceRichards;
  auto radius_of = [&](int element) {
    double radius = surfaceSettings.radiusScale * contactRadius(element);
    if (richards) radius += surfaceSettings.probeRadius;
    return radius;
  };
  for (int n = 1; ok && n <= currentCT->nAtoms; ++n) {
    const int element = atomOf(currentCT, n).element;
    if (element < kFirstSphereElement || element > kLastSphereElement) continue;
    // A coordinate that is no number would poison every distance.
    if (!finite(atomPosition(coords3D, n)) || !std::isfinite(radius_of(element))) {
      message("ERROR spheres(): Atom %d has no finite position or radius\n", n);
      ok = false;
    }
  }
  if (ok) {
    // The atoms in an order of their own (symmetry classes, then places in
    // the molecule's frame): the crevice filling and the point draws follow
    // the sphere order, and the numbering of the input must not matter.
    setSurfaceFrame();
    for (const int n : surfaceAtomOrder()) {
      const int element = atomOf(currentCT, n).element;
      if (element < kFirstSphereElement || element > kLastSphereElement) continue;
      add_sphere(n, radius_of(element), atomPosition(coords3D, n));
    }
  }
  if (ok && surfaceSettings.model == kSurfaceConolly) {
    std::vector<std::vector<char>> examined(surfaceSpheres.size());
    const std::size_t limit = surfaceSpheres.size() * (1 + kMaxAddedPerAtom);
    for (;;) {
      const int added = fill_pass(examined, limit);
      if (added < 0) ok = false;
      if (added <= 0) break;
    }
  }
  if (!ok) {
    freeSurface();
    message("ERROR spheres(): Generation of spheres failed\n");
    return 0;
  }
  build_neighbour_lists();
  message("INFORMATION spheres(): ");
  message("%d spheres generated in %d msec\n", static_cast<int>(surfaceSpheres.size()),
          elapsed(&clock, 0));
  return 1;
}

}  // namespace Dravin::Implementation
