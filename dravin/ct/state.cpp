// Definitions of the connection-table module state, its per-molecule release
// and its reset.
#include <cstdlib>

#include "dravin/ct/ct.h"

namespace Dravin::Implementation {

_CT* currentCT = nullptr;
double* coords3D = nullptr;
double* coords2D = nullptr;
int* bondList = nullptr;
int nBonds = 0;
int* ringList = nullptr;
int nRings = 0;

int ringMessages = 1;
int ringTiming = 0;

void release_ct_arrays() {
  releaseCurrentCT();
  std::free(coords3D);
  std::free(coords2D);
  coords3D = nullptr;
  coords2D = nullptr;
  nBonds = 0;
  nRings = 0;
}

void resetCTState() {
  release_ct_arrays();
  ringMessages = 1;
  ringTiming = 0;
}

}  // namespace Dravin::Implementation
