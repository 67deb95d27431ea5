// The structure preparation driver: turns a checked CT with its bond and ring
// lists into a prepared molecule (symmetry classes, geometry types, pi systems,
// Hückel bond orders, planarity corrections, stereo table, contact sizes,
// standard bond lengths and angles, predefined internal coordinates).
#pragma once

#include <vector>

namespace Dravin::Implementation {

/// A bond length imposed from outside, Angstrom.
struct PredefinedBondLength {
  int a, b;
  double length;
};

/// A bond angle a-b-c (centre b) imposed from outside, radians.
struct PredefinedBondAngle {
  int a, b, c;
  double angle;
};

// ---------------------------------------------------------------------------
// Module-wide state (defined in prep/prepare.cpp): internal coordinates that
// a caller imposes on the next preparation. Nothing in the library fills
// them; prepareGeometry() empties them after use.

/// predefinedBondLengths: lengths written over the standard ones.
extern std::vector<PredefinedBondLength> predefinedBondLengths;
/// predefinedBondAngles: angles written over the standard ones and fixed.
extern std::vector<PredefinedBondAngle> predefinedBondAngles;

/// Empties the predefined lists and releases the preparation arrays.
void resetPrepareState();

/// cppredef ("copy predefined"): writes the predefined bond lengths into the
/// bond-length table and the predefined angles into the angle table (all
/// three angle fields, fixed). An angle within 5 degrees of 180 at a centre
/// with fewer than three neighbours plus hydrogens makes the centre linear
/// (geometry type 2, "WARNING cppredef(): Linear atom n"). Entries naming a
/// bond or angle that does not exist are skipped. Empties both lists.
void cppredef();

/// prepareGeometry: prepares currentCT for coordinate generation, in order:
/// fresh preparation arrays; the topological distance matrix; symmetry
/// classes and ranks with stereo splitting (rankAtoms(1)), saved in
/// savedSymmetryClass, and every atom's number set to its position;
/// initgeom(), hmoboord(), corrplan(); cpgeom() when the CT carries given
/// atom types; initster(1); contact sizes; initbl(), initba(); goodtor(),
/// inittors(), stretch(); cppredef().
/// Requires currentCT, bondList, ringList (with ring marks) and the loaded
/// standard values. Reports only through the steps' messages; never stops.
/// The arrays stay valid until the next preparation or releasePrepArrays().
void prepareGeometry();

}  // namespace Dravin::Implementation
