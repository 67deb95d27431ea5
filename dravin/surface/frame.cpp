// The molecule's own frame for the surface points and the order of the atom
// spheres. The surface points are random draws on a latitude-longitude grid
// per sphere, taken sphere by sphere from one seeded sequence; the grid axes
// and the order of the spheres decide which draw lands where. Taking the
// axes from the molecule's shape and the order from its symmetry classes
// makes the same molecule get the same points whatever its placement in
// space and whatever the numbering of its atoms.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/prep/symeigen.h"
#include "dravin/surface/surface.h"

namespace Dravin::Implementation {

namespace {

/// Atoms that get a sphere (element numbers 1 to 104) with a finite position.
bool frame_atom(int n) {
  const int element = atomOf(currentCT, n).element;
  if (element < 1 || element > 104) return false;
  const Vec3 p = atomPosition(coords3D, n);
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

}  // namespace

void setSurfaceFrame() {
  surfaceFrame = SurfaceFrame{};
  if (currentCT == nullptr || coords3D == nullptr) return;
  // Weighted centre: the atomic numbers tell a C-O axis from an O-C one.
  double weights = 0.0;
  Vec3 centre;
  for (int n = 1; n <= currentCT->nAtoms; ++n) {
    if (!frame_atom(n)) continue;
    const double w = atomOf(currentCT, n).element;
    weights += w;
    centre += atomPosition(coords3D, n) * w;
  }
  if (!(weights > 0.0)) return;
  centre = centre / weights;
  surfaceFrame.origin = centre;
  if (surfaceSettings.moleculeFrame == 0) return;

  double spread[9] = {};
  for (int n = 1; n <= currentCT->nAtoms; ++n) {
    if (!frame_atom(n)) continue;
    const double w = atomOf(currentCT, n).element;
    const Vec3 d = atomPosition(coords3D, n) - centre;
    const double c[3] = {d.x, d.y, d.z};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) spread[3 * i + j] += w * c[i] * c[j];
  }
  double values[3];
  double vectors[9];
  if (jacobi_eigen(3, spread, values, vectors) == 0) return;
  // All atoms at one place: no shape to take axes from.
  if (!(values[0] > 1e-12 * weights)) return;
  Vec3 axes[2];
  for (int k = 0; k < 2; ++k) {
    axes[k] = unit(Vec3{vectors[0 * 3 + k], vectors[1 * 3 + k], vectors[2 * 3 + k]});
    // The sign of an eigenvector is arbitrary: point it to the side where
    // the weighted atoms reach farther (positive third moment).
    double third = 0.0;
    for (int n = 1; n <= currentCT->nAtoms; ++n) {
      if (!frame_atom(n)) continue;
      const double t = dot(atomPosition(coords3D, n) - centre, axes[k]);
      third += atomOf(currentCT, n).element * t * t * t;
    }
    if (third < 0.0) axes[k] = -axes[k];
  }
  surfaceFrame.axes[0] = axes[0];
  surfaceFrame.axes[1] = unit(axes[1] - axes[0] * dot(axes[1], axes[0]));
  surfaceFrame.axes[2] = cross(surfaceFrame.axes[0], surfaceFrame.axes[1]);
}

Vec3 inSurfaceFrame(const Vec3& p) {
  const Vec3 d = p - surfaceFrame.origin;
  return {dot(d, surfaceFrame.axes[0]), dot(d, surfaceFrame.axes[1]), dot(d, surfaceFrame.axes[2])};
}

bool surfaceAtomBefore(int a, int b) {
  // Symmetry classes first (they do not depend on the numbering), then the
  // place in the molecule's frame, which separates equivalent atoms.
  const auto ca = static_cast<unsigned>(atomOf(currentCT, a).atomWord9);
  const auto cb = static_cast<unsigned>(atomOf(currentCT, b).atomWord9);
  if (ca != cb) return ca < cb;
  if (coords3D != nullptr) {
    const Vec3 pa = inSurfaceFrame(atomPosition(coords3D, a));
    const Vec3 pb = inSurfaceFrame(atomPosition(coords3D, b));
    // An atom without a finite place goes after those with one (a strict
    // order needs comparable keys).
    const bool fa = std::isfinite(pa.x) && std::isfinite(pa.y) && std::isfinite(pa.z);
    const bool fb = std::isfinite(pb.x) && std::isfinite(pb.y) && std::isfinite(pb.z);
    if (fa != fb) return fa;
    if (!fa) return a < b;
    if (pa.x != pb.x) return pa.x < pb.x;
    if (pa.y != pb.y) return pa.y < pb.y;
    if (pa.z != pb.z) return pa.z < pb.z;
  }
  return a < b;
}

std::vector<int> surfaceAtomOrder() {
  std::vector<int> order;
  if (currentCT == nullptr) return order;
  order.resize(static_cast<std::size_t>(currentCT->nAtoms));
  std::iota(order.begin(), order.end(), 1);
  std::stable_sort(order.begin(), order.end(), surfaceAtomBefore);
  return order;
}

}  // namespace Dravin::Implementation
