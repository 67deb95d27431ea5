// The structure preparation driver: turns a checked CT with its bond and ring
// lists into a prepared molecule (symmetry classes, geometry types, pi systems,
// Hückel bond orders, planarity corrections, stereo table, contact sizes,
// standard bond lengths and angles, predefined internal coordinates).
#pragma once

#include "dravin/prep/prepstate.h"

namespace Dravin::Implementation {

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
/// When prepare_geometry_kept() prepared this very CT and nothing the
/// preparation reads has changed since, the arrays are taken as they are: the
/// atom records are set as the preparation leaves them and its messages are
/// given again, so the outcome is that of a second run.
void prepareGeometry();

/// prepareGeometry, keeping a record of what it read (the atom records, the
/// bond and ring lists, the switches) and of what it wrote to the atom
/// records and said, for the next prepareGeometry() of the same CT. The
/// record is dropped by that call and by any release of the arrays.
void prepare_geometry_kept();

/// The stages of prepareGeometry, in the order it runs them.
enum class PrepStage {
  kGeometryTypes,  ///< arrays, distances, symmetry classes, initgeom
  kHmo,            ///< ... and hmoboord
  kPlanarity,      ///< ... corrplan and cpgeom
  kStereo,         ///< ... initster
  kTables,         ///< ... contact sizes, initbl, initba
  kAll,            ///< ... cppredef: the whole of prepareGeometry
};

/// prepareGeometry stopped after stage `last`; with PrepStage::kAll the two
/// are the same. Lets a caller (and the tests) look at a stage's results in
/// the pipeline the driver itself runs.
void prepare_geometry_until(PrepStage last);

}  // namespace Dravin::Implementation
