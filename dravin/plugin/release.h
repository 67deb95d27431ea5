// The core-wide per-molecule release: the one place that lists the
// per-molecule state of every core module. It lives in the plug-in layer,
// the only module allowed to know all the others.
#pragma once

namespace Dravin {

/// Releases everything the core holds for one molecule: currentCT with its
/// bond and ring lists and both coordinate arrays (ct), the preparation
/// arrays with the torsion list and torsion records (prep), the 3D driver's
/// ring systems, conformation store and matcher memory (build3d), the 2D
/// layout's work arrays (layout2d) and the surface spheres, points and atom
/// property table (surface). Leaves the switches, the
/// predefined internal coordinates and the process-wide tables (standard
/// values, ring templates, 2D polygon templates) alone. Safe to call when
/// nothing is allocated. cleanupCT, the command-line front end and the tests
/// call this rather than releasing module by module.
void release_molecule_state();

}  // namespace Dravin
