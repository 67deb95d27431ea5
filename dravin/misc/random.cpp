// The core's pseudo-random numbers.
#include "dravin/misc/random.h"

#include <cstdlib>

namespace Dravin::Implementation {

void seedRandom(unsigned seed) { std::srand(seed); }

double randomUniform() {
  constexpr int kDivisor = RAND_MAX / 32768 + 1;
  return (std::rand() / kDivisor) / 32767.0;
}

}  // namespace Dravin::Implementation
