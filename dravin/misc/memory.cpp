// Guarded allocation: the core never checks an allocator result, so failure
// ends the process here after reporting.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dravin/misc/misc.h"

namespace Dravin::Implementation {
namespace {

// The largest std::uint32_t, which settle_ceiling installs while allocationCeiling is still 0.
constexpr std::uint32_t kNoCeiling = 4294967295u;
constexpr const char* kSizeOverflowExit =
    "\nEXIT ON FATAL ERROR: Memory allocation error: Size overflow\n";
constexpr const char* kOutOfMemoryExit =
    "\nEXIT ON FATAL ERROR: Memory allocation error: Out of memory\n";

// Reports twice: once through the message sink, which may drop or only buffer the line, and once
// straight to stderr so it is seen whichever sink is installed; it then exits with status -1 and
// never returns.
[[noreturn]] void fatal(const char* exit_line) {
  message("%s", exit_line);
  std::fwrite(exit_line, 1, std::strlen(exit_line), stderr);
  std::fflush(stderr);
  std::exit(-1);
}

// Runs before every allocation, so a ceiling of 0, as left by resetMiscState, becomes no ceiling
// before any size check.
void settle_ceiling() {
  if (allocationCeiling == 0) allocationCeiling = kNoCeiling;
}

}  // namespace

void* Malloc(std::size_t size) {
  settle_ceiling();
  // std::size_t can be wider than the 32-bit ceiling, so even with no ceiling a request above
  // 4294967295 bytes is refused here.
  if (size > allocationCeiling) {
    message("ERROR Malloc(): Size overflow. Can't alloc %lu Bytes (max. %lu)\n",
            static_cast<unsigned long>(size), static_cast<unsigned long>(allocationCeiling));
    fatal(kSizeOverflowExit);
  }
  // Asking for 1 byte instead of 0 keeps std::malloc from returning null for a zero-size request,
  // which would be taken for out of memory.
  std::size_t request = size == 0 ? 1 : size;
  void* block = std::malloc(request);
  if (block == nullptr) {
    message("ERROR Malloc(): Out of memory. Can't alloc %lu Bytes\n",
            static_cast<unsigned long>(size));
    fatal(kOutOfMemoryExit);
  }
  return block;
}

void* Calloc(std::size_t count, std::size_t size) {
  settle_ceiling();
  // The product is judged without wrap-around: a request whose true size
  // exceeds the ceiling is refused even when count * size overflows.
  bool overflow = size != 0 && count > static_cast<std::size_t>(allocationCeiling) / size;
  // The division test short-circuits the product before it can wrap; e.g. ceiling 100 and size 30
  // give 100 / 30 = 3, so a count of 4 (120 bytes) is refused and a count of 3 (90 bytes) passes.
  if (overflow || count * size > allocationCeiling) {
    message("ERROR Calloc(): Size overflow. Can't alloc %lu * %lu Bytes (max. %lu)\n",
            static_cast<unsigned long>(count), static_cast<unsigned long>(size),
            static_cast<unsigned long>(allocationCeiling));
    fatal(kSizeOverflowExit);
  }
  // Zero counts or sizes become 1 only for std::calloc; the messages still report the caller's
  // values.
  std::size_t n = count == 0 ? 1 : count;
  std::size_t s = size == 0 ? 1 : size;
  void* block = std::calloc(n, s);
  if (block == nullptr) {
    message("ERROR Calloc(): Out of memory. Can't alloc %lu * %lu Bytes\n",
            static_cast<unsigned long>(count), static_cast<unsigned long>(size));
    fatal(kOutOfMemoryExit);
  }
  return block;
}

}  // namespace Dravin::Implementation
