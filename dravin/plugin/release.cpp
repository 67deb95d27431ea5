// The core-wide per-molecule release.
#include "dravin/plugin/release.h"

#include "dravin/build3d/state.h"
#include "dravin/ct/ct.h"
#include "dravin/layout2d/layout2d.h"
#include "dravin/prep/prepstate.h"
#include "dravin/surface/state.h"

namespace Dravin {

// Calls each module's release routine in a fixed order, build3d first and the connection-table
// arrays last, so one call drops every module's state for the current molecule.
void release_molecule_state() {
  Implementation::releaseBuild3dMolecule();
  Implementation::releasePrepArrays();
  Implementation::release_layout2d_work();
  Implementation::release_surface_molecule();
  Implementation::release_ct_arrays();
}

}  // namespace Dravin
