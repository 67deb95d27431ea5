// Definitions of the molecular surface's module-wide state.
#include "dravin/surface/state.h"

#include "dravin/surface/surface.h"

namespace Dravin::Implementation {

SurfaceSettings surfaceSettings;
PropertySettings propertySettings;
std::vector<SurfaceSphere> surfaceSpheres;
std::vector<AtomProperty> atomProperties;
SurfaceFrame surfaceFrame;

void release_surface_molecule() {
  freeSurface();
  atomProperties.clear();
  // shrink_to_fit after clear also asks the vector to give back its storage, so one molecule's
  // large table does not stay allocated.
  atomProperties.shrink_to_fit();
}

void resetSurfaceState() {
  release_surface_molecule();
  // The member defaults come back, for instance density 10 and the Conolly model.
  surfaceSettings = SurfaceSettings{};
  propertySettings = PropertySettings{};
}

}  // namespace Dravin::Implementation
