// The quality check of a finished 3D structure: distorted bond lengths and
// angles, violated tetrahedral and double-bond configurations, bad contacts.
#pragma once

namespace Dravin::Implementation {

/// Largest relative deviation of a bond from its working length that passes.
inline constexpr double kMaxBondDeviation = 0.25;
/// Contact ratio below which a structure fails.
inline constexpr double kMinContactRatio = 0.5;

/// quality: 1 when coords3D of currentCT passes every check, else 0 with the
/// failed check's message (always sent): "ERROR quality(): Some internal
/// coordinates are heavily distorted", "ERROR quality(): Violated stereo atom
/// %d", "ERROR quality: Violated cis/trans bond %d-%d" and, with
/// `checkContacts` non-zero, "ERROR quality(): Bad contacts detected". The
/// contact check stores its smallest ratio (at most 1.0) in minContactRatio.
/// Requires the preparation arrays (geometry types, bond-length and angle
/// tables), symmetry classes and ranks, the ring list and coordinates for
/// every atom.
[[nodiscard]] int quality(int checkContacts);

}  // namespace Dravin::Implementation
