// Stand-ins for construction stages that are built on other branches; each
// goes when its stage lands. inttocar fails, so no conformation is built.
#include "dravin/build3d/stages.h"
#include "dravin/misc/misc.h"

namespace Dravin::Implementation {

int inttocar(const _CT*) {
  return 0;
}

void cartoint(int) {}

void biphenyl() {}

int rrefine(int) {
  return 1;
}

int quality(int) {
  return 1;
}

}  // namespace Dravin::Implementation
