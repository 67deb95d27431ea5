// Rotation about a single bond: the atoms on one side of an open-chain bond
// and their rigid turn about the bond axis (Rodrigues' rotation formula).
#pragma once

#include <optional>
#include <span>
#include <vector>

namespace Dravin::Implementation {

/// The half of a molecule that turns when an open-chain bond is rotated.
struct BondSide {
  int fixed = 0;           ///< bond atom that stays in place
  int moving = 0;          ///< bond atom whose side turns (it lies on the axis)
  std::vector<int> atoms;  ///< atoms of the moving side, `moving` first, 1-based
};

/// The atoms of currentCT reachable from `side` (i or j) without crossing
/// bond i-j. With `side` 0 the side with fewer atoms is taken (j's side when
/// both halves are equal). Nothing when i and j are not bonded, when `side`
/// is neither atom, or when the bond lies in a ring (both halves are then one
/// piece and no rigid turn exists).
std::optional<BondSide> bond_side(int i, int j, int side = 0);

/// Turns the atoms of `side` by `angle` radians about the axis from `fixed`
/// to `moving` in the coordinate array `xyz` (3 doubles per atom, CT order).
/// The turn follows the right-hand rule about that axis, so every torsion
/// x-fixed-moving-y with x on the fixed side grows by `angle`. Bond lengths
/// and angles within each side are unchanged. A zero-length axis is ignored.
void rotate_side(const BondSide& side, double angle, double* xyz);

/// As above for an explicit atom list.
void rotate_atoms(int fixed, int moving, std::span<const int> atoms, double angle, double* xyz);

}  // namespace Dravin::Implementation
