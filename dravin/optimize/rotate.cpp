// Rotation about a single bond: breadth-first collection of one side of the
// bond and Rodrigues' formula for the rigid turn of that side.
#include "dravin/optimize/rotate.h"

#include <cmath>

#include "dravin/ct/ct.h"
#include "dravin/misc/vec3.h"

namespace Dravin::Implementation {
namespace {

/// Atoms reachable from `start` without using the bond start-other; the flag
/// tells whether `other` was reached on another way (a ring bond).
std::vector<int> reachable_from(int start, int other, bool* ring) {
  const int n_atoms = currentCT->nAtoms;
  std::vector<char> seen(static_cast<std::size_t>(n_atoms) + 1, 0);
  std::vector<int> atoms{start};
  seen[start] = 1;
  *ring = false;
  for (std::size_t head = 0; head < atoms.size(); ++head) {
    const int a = atoms[head];
    const CTAtom& rec = atomOf(currentCT, a);
    for (int k = 0; k < kMaxNeighbours && rec.nbr[k] != 0; ++k) {
      const int b = rec.nbr[k];
      if (a == start && b == other) continue;
      if (b < 1 || b > n_atoms || seen[b]) continue;
      if (b == other) {
        *ring = true;
        return {};
      }
      seen[b] = 1;
      atoms.push_back(b);
    }
  }
  return atoms;
}

}  // namespace

std::optional<BondSide> bond_side(int i, int j, int side) {
  if (currentCT == nullptr || i < 1 || j < 1 || i > currentCT->nAtoms || j > currentCT->nAtoms ||
      i == j || neighbourPlace(currentCT, i, j) < 0) {
    return std::nullopt;
  }
  if (side != 0 && side != i && side != j) return std::nullopt;
  bool ring = false;
  if (side != 0) {
    std::vector<int> atoms = reachable_from(side, side == i ? j : i, &ring);
    if (ring) return std::nullopt;
    return BondSide{side == i ? j : i, side, std::move(atoms)};
  }
  std::vector<int> j_side = reachable_from(j, i, &ring);
  if (ring) return std::nullopt;
  std::vector<int> i_side = reachable_from(i, j, &ring);
  if (i_side.size() < j_side.size()) return BondSide{j, i, std::move(i_side)};
  return BondSide{i, j, std::move(j_side)};
}

void rotate_atoms(int fixed, int moving, std::span<const int> atoms, double angle, double* xyz) {
  const Vec3 origin = atomPosition(xyz, moving);
  const Vec3 axis = origin - atomPosition(xyz, fixed);
  if (norm2(axis) == 0.0 || angle == 0.0) return;
  const Vec3 u = unit(axis);
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  // Rodrigues: v' = v cos + (u x v) sin + u (u . v)(1 - cos), v relative to
  // a point on the axis.
  for (const int a : atoms) {
    const Vec3 v = atomPosition(xyz, a) - origin;
    const Vec3 turned = v * c + cross(u, v) * s + u * (dot(u, v) * (1.0 - c));
    setAtomPosition(xyz, a, origin + turned);
  }
}

void rotate_side(const BondSide& side, double angle, double* xyz) {
  rotate_atoms(side.fixed, side.moving, side.atoms, angle, xyz);
}

}  // namespace Dravin::Implementation
