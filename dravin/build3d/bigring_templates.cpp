// The big-ring path's access to the template path for small fragments and
// secondary structures.
#include "dravin/build3d/bigring.h"

namespace Dravin::Implementation {

int template_path_conformers(int /*withHistory*/) {
  return 0;
}

}  // namespace Dravin::Implementation
