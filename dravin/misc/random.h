// The core's pseudo-random numbers: the C library's generator, re-seeded with a
// fixed seed at the start of every use so that each result is reproducible.
#pragma once

namespace Dravin::Implementation {

/// Re-seeds the C library generator (srand).
void seedRandom(unsigned seed);

/// Uniform number in [0, 1]: a 15-bit draw (0..32767) of the C library
/// generator divided by 32767, whatever the library's RAND_MAX (glibc's is
/// 2^31 - 1, so rand()/32767.0 itself would reach 65536).
double randomUniform();

}  // namespace Dravin::Implementation
