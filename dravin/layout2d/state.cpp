// Definitions of the 2D layout's module-wide work arrays and polygon templates.
#include "dravin/layout2d/layout2d.h"

namespace Dravin::Implementation {

Layout2DWork layoutWork;
std::vector<std::vector<std::array<int, 2>>> ringTemplates2D;

void release_layout2d_work() {
  layoutWork = Layout2DWork{};
}

void resetLayout2DState() {
  release_layout2d_work();
  ringTemplates2D.clear();
  ringTemplates2D.shrink_to_fit();
}

}  // namespace Dravin::Implementation
