// Hydrogen-bonding potential on the surface points: donor hydrogens on
// nitrogen or oxygen and acceptor lone pairs, each contributing a 10th-power
// distance term with a cos^4 angular term inside a 50 degree cone.
//
// Lone-pair construction. An acceptor Y with k real neighbours (unit
// directions u_j from Y) and geometry type t gets its lone pairs in the
// directions the neighbours leave free in the ideal polyhedron of t, at
// kLonePairDistance from Y:
//   tetrahedral (t = 4, 109.47 degrees between all four directions)
//     k = 3: -unit(u1 + u2 + u3);
//     k = 2: the two directions in the plane through the bisector
//            b = -unit(u1 + u2) and the normal n = unit(u1 x u2):
//            b cos(54.74) +- n sin(54.74);
//     k = 1: three directions at 109.47 degrees from u1, 120 degrees apart
//            about it, the first in the plane of u1 and a reference w;
//     k = 0: the four corners of a tetrahedron fixed in the molecule's frame;
//   trigonal (t = 3, 120 degrees in one plane)
//     k = 2: -unit(u1 + u2);
//     k = 1: u1 cos(120) +- w sin(120), in the plane of u1 and w;
//     k = 0: three directions in the plane of the frame's first two axes;
// with w the component perpendicular to u1 of the direction from the
// neighbour X to its first other neighbour (the plane of a carbonyl group
// with its substituents), or a perpendicular taken from the frame's axes
// when X has none. The first
// floor(freeElectrons / 2) of these directions are taken. Neighbours are
// taken in the order of surfaceAtomBefore (symmetry class, then place in the
// molecule's frame), so the lone pairs do not depend on the numbering.
#include <algorithm>
#include <cmath>

#include "dravin/ct/ct.h"
#include "dravin/misc/misc.h"
#include "dravin/prep/prepstate.h"
#include "dravin/surface/surface.h"

namespace Dravin::Implementation {

namespace {

constexpr int kHydrogen = 1;
constexpr int kNitrogen = 7;
constexpr int kOxygen = 8;
constexpr int kFluorine = 9;
constexpr int kSulfur = 16;

/// Only atoms this near a point (Angstrom) contribute.
constexpr double kCutoff = 3.0;
/// Half-opening of the cone in which a donor or lone pair acts.
constexpr double kConeAngle = 0.8727;
constexpr double kWellDepth = -57.0;
constexpr double kRadiusTerm = 1.75;
constexpr double kDonorOffset = 1.0;
constexpr double kAcceptorOffset = 0.74;

/// Half the tetrahedral angle, the tilt of two lone pairs out of the plane
/// of two neighbours.
constexpr double kHalfTetrahedral = 0.5 * 109.4712206 * kRadPerDeg;
constexpr double kTetrahedral = 109.4712206 * kRadPerDeg;
constexpr double kTrigonal = 120.0 * kRadPerDeg;

/// A unit vector perpendicular to unit vector u, taken from the axes of the
/// molecule's frame so that it turns with the molecule.
Vec3 any_perpendicular(const Vec3& u) {
  const Vec3& first = surfaceFrame.axes[0];
  const Vec3 axis = std::fabs(dot(u, first)) < 0.9 ? first : surfaceFrame.axes[1];
  return unit(cross(u, axis));
}

/// Direction d given in the molecule's frame, in the coordinates of the atoms.
Vec3 from_frame(const Vec3& d) {
  return surfaceFrame.axes[0] * d.x + surfaceFrame.axes[1] * d.y + surfaceFrame.axes[2] * d.z;
}

/// The neighbours of atom n in the order of surfaceAtomBefore.
std::vector<int> ordered_neighbours(int n) {
  const CTAtom& a = atomOf(currentCT, n);
  std::vector<int> out;
  for (int j = 0; j < kMaxNeighbours && a.nbr[j] != 0; ++j) out.push_back(a.nbr[j]);
  std::sort(out.begin(), out.end(), surfaceAtomBefore);
  return out;
}

/// Reference direction perpendicular to u1 (from Y towards its neighbour x)
/// for an acceptor y with one neighbour.
Vec3 reference_perpendicular(int y, int x, const Vec3& u1) {
  for (const int other : ordered_neighbours(x)) {
    if (other == y) continue;
    const Vec3 v = atomPosition(coords3D, other) - atomPosition(coords3D, x);
    const Vec3 w = v - u1 * dot(v, u1);
    if (norm(w) > 1e-6) return unit(w);
  }
  return any_perpendicular(u1);
}

/// The free directions of acceptor y (see the file comment).
std::vector<Vec3> free_directions(int y, int type) {
  const Vec3 centre = atomPosition(coords3D, y);
  std::vector<Vec3> u;
  std::vector<int> nbrs;
  for (const int other : ordered_neighbours(y)) {
    const Vec3 d = unit(atomPosition(coords3D, other) - centre);
    if (norm(d) > 0.0) {
      u.push_back(d);
      nbrs.push_back(other);
    }
  }
  std::vector<Vec3> out;
  if (type == kGeomTetrahedral) {
    switch (u.size()) {
      case 3:
        out.push_back(unit(-(u[0] + u[1] + u[2])));
        break;
      case 2: {
        const Vec3 b = unit(-(u[0] + u[1]));
        Vec3 n = unit(cross(u[0], u[1]));
        if (norm(n) == 0.0) n = any_perpendicular(u[0]);
        if (norm(b) == 0.0) break;
        out.push_back(b * std::cos(kHalfTetrahedral) + n * std::sin(kHalfTetrahedral));
        out.push_back(b * std::cos(kHalfTetrahedral) - n * std::sin(kHalfTetrahedral));
        break;
      }
      case 1: {
        const Vec3 w = reference_perpendicular(y, nbrs[0], u[0]);
        const Vec3 v = cross(u[0], w);
        for (int k = 0; k < 3; ++k) {
          const double phi = k * kTrigonal;
          out.push_back(u[0] * std::cos(kTetrahedral) +
                        (w * std::cos(phi) + v * std::sin(phi)) * std::sin(kTetrahedral));
        }
        break;
      }
      case 0: {
        const double c = 1.0 / std::sqrt(3.0);
        out = {from_frame({c, c, c}), from_frame({c, -c, -c}), from_frame({-c, c, -c}),
               from_frame({-c, -c, c})};
        break;
      }
      default:
        break;
    }
  } else if (type == kGeomTrigonal) {
    switch (u.size()) {
      case 2: {
        const Vec3 b = unit(-(u[0] + u[1]));
        if (norm(b) > 0.0) out.push_back(b);
        break;
      }
      case 1: {
        const Vec3 w = reference_perpendicular(y, nbrs[0], u[0]);
        out.push_back(u[0] * std::cos(kTrigonal) + w * std::sin(kTrigonal));
        out.push_back(u[0] * std::cos(kTrigonal) - w * std::sin(kTrigonal));
        break;
      }
      case 0:
        out = {from_frame({1.0, 0.0, 0.0}),
               from_frame({std::cos(kTrigonal), std::sin(kTrigonal), 0.0}),
               from_frame({std::cos(kTrigonal), -std::sin(kTrigonal), 0.0})};
        break;
      default:
        break;
    }
  }
  return out;
}

bool is_acceptor(int n) {
  const CTAtom& a = atomOf(currentCT, n);
  if (a.freeElectrons < 2) return false;
  const int type = geometryType[n];
  if (type != kGeomTrigonal && type != kGeomTetrahedral) return false;
  const int real = neighbourCount(currentCT, n);
  switch (a.element) {
    case kOxygen:
    case kFluorine:
      return true;
    case kNitrogen:
      return !(type == kGeomTrigonal && real > 2);
    case kSulfur:
      return real <= 3;
    default:
      return false;
  }
}

}  // namespace

std::vector<LonePair> lonePairs() {
  std::vector<LonePair> pairs;
  if (currentCT == nullptr || coords3D == nullptr || geometryType == nullptr) return pairs;
  for (int n = 1; n <= currentCT->nAtoms; ++n) {
    if (!is_acceptor(n)) continue;
    const int count = atomOf(currentCT, n).freeElectrons / 2;
    if (count < 1 || count > 3) continue;
    const std::vector<Vec3> directions = free_directions(n, geometryType[n]);
    const Vec3 centre = atomPosition(coords3D, n);
    for (std::size_t k = 0; k < directions.size() && k < static_cast<std::size_t>(count); ++k)
      pairs.push_back({n, centre + unit(directions[k]) * kLonePairDistance});
  }
  return pairs;
}

void hbonding() {
  if (currentCT == nullptr || coords3D == nullptr || geometryType == nullptr) {
    message("WARNING hbonding(): No prepared molecule, values set to 0\n");
    evaluateSurface([](const Vec3&) { return 0.0; });
    return;
  }
  struct Donor {
    Vec3 hydrogen;
    Vec3 heavy;
  };
  std::vector<Donor> donors;
  for (int n = 1; n <= currentCT->nAtoms; ++n) {
    const CTAtom& a = atomOf(currentCT, n);
    if (a.element != kHydrogen || a.nbr[0] == 0) continue;
    const int heavy = atomOf(currentCT, a.nbr[0]).element;
    if (heavy != kNitrogen && heavy != kOxygen) continue;
    donors.push_back({atomPosition(coords3D, n), atomPosition(coords3D, a.nbr[0])});
  }
  struct Acceptor {
    int number;
    Vec3 atom;
    std::vector<Vec3> lonePairs;
  };
  std::vector<Acceptor> acceptors;
  for (const LonePair& lp : lonePairs()) {
    if (acceptors.empty() || acceptors.back().number != lp.atom)
      acceptors.push_back({lp.atom, atomPosition(coords3D, lp.atom), {}});
    acceptors.back().lonePairs.push_back(lp.position);
  }
  evaluateSurface([&](const Vec3& p) {
    double donor = 0.0;
    for (const Donor& d : donors) {
      const double dist = distance(p, d.hydrogen);
      if (dist > kCutoff) continue;
      const double theta = angleAt(d.heavy, d.hydrogen, p);
      if (theta >= kConeAngle) continue;
      const double c = std::cos(theta);
      donor += kWellDepth * std::pow(kRadiusTerm / (dist + kDonorOffset), 10) * c * c * c * c;
    }
    double acceptor = 0.0;
    for (const Acceptor& a : acceptors) {
      const double dist = distance(p, a.atom);
      if (dist > kCutoff) continue;
      for (const Vec3& l : a.lonePairs) {
        const double theta = angleAt(a.atom, p, l);
        if (theta > kConeAngle) continue;
        const double c = std::cos(theta);
        acceptor +=
            kWellDepth * std::pow(kRadiusTerm / (dist + kAcceptorOffset), 10) * c * c * c * c;
      }
    }
    // 0 rather than -0 where neither term reaches the point.
    if (donor == 0.0 && acceptor == 0.0) return 0.0;
    return donor <= acceptor ? -std::fabs(donor) : std::fabs(acceptor);
  });
}

}  // namespace Dravin::Implementation
