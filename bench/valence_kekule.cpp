// Kekule assignment (covabo) on large aromatic systems: benzenoid sheets with
// and without a Kekule structure, sheets whose odd candidate count makes every
// neutral nitrogen a retry, and many separate benzene rings.
#include <benchmark/benchmark.h>

#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/prep/valence.h"
#include "support/ct_builder.h"

namespace {

using namespace Dravin::Implementation;

constexpr int kCarbon = 6, kNitrogen = 7;

// A sheet of k x k fused hexagons as a brick wall: (k + 1) x (2k + 2) grid
// places, every horizontal bond and the vertical bonds of alternating
// columns. `drop_corner` leaves out place (0, 0), making the count odd;
// `nitrogens` turns that many two-connected places of the bottom row into
// neutral nitrogens. They share the colour of the missing corner, so leaving
// any one of them out cannot balance the sheet and every retry fails.
_CT* make_sheet(int k, bool drop_corner, int nitrogens) {
  dravin_test::CTBuilder b;
  const int width = 2 * k + 2, height = k + 1;
  std::vector<int> id(static_cast<std::size_t>(width * height), 0);
  int placed = 0;
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      if (drop_corner && r == 0 && c == 0) continue;
      const bool nitrogen = r == k && (r + c) % 2 == 0 && c >= 2 && placed < nitrogens;
      if (nitrogen) ++placed;
      const int n = b.atom(nitrogen ? kNitrogen : kCarbon, 0, nitrogen ? 0 : 1);
      b.flags(n, kAtomAromatic);
      id[static_cast<std::size_t>(r * width + c)] = n;
    }
  }
  auto at = [&](int r, int c) { return id[static_cast<std::size_t>(r * width + c)]; };
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      if (at(r, c) == 0) continue;
      if (c + 1 < width && at(r, c + 1) != 0) b.bond(at(r, c), at(r, c + 1), 1, kBondAromatic);
      if (r + 1 < height && (r + c) % 2 == 0 && at(r + 1, c) != 0)
        b.bond(at(r, c), at(r + 1, c), 1, kBondAromatic);
    }
  }
  b.install(false);
  return duplicateCT(currentCT);
}

_CT* make_benzenes(int rings) {
  dravin_test::CTBuilder b;
  for (int i = 0; i < rings; ++i) {
    int first = 0;
    for (int j = 0; j < 6; ++j) {
      const int n = b.atom(kCarbon, 0, 1);
      b.flags(n, kAtomAromatic);
      if (j == 0) first = n;
      if (j > 0) b.bond(n - 1, n, 1, kBondAromatic);
    }
    b.bond(first + 5, first, 1, kBondAromatic);
  }
  b.install(false);
  return duplicateCT(currentCT);
}

// Times covabo on fresh copies of `tmpl`; the copy is not timed.
void run(benchmark::State& state, _CT* tmpl, int expected) {
  MessageSink previous = setMessageSink(nullptr);
  currentCT = newCT(tmpl->nAtoms);
  for (auto _ : state) {
    state.PauseTiming();
    copyCT(currentCT, tmpl);
    state.ResumeTiming();
    const int result = covabo();
    if (result != expected) state.SkipWithError("unexpected covabo result");
    benchmark::DoNotOptimize(result);
  }
  state.counters["atoms"] = tmpl->nAtoms;
  releaseCurrentCT();
  freeCT(tmpl);
  setMessageSink(previous);
}

void BM_CovaboSheet(benchmark::State& state) {
  run(state, make_sheet(static_cast<int>(state.range(0)), false, 0), 1);
}

void BM_CovaboSheetOddCount(benchmark::State& state) {
  run(state, make_sheet(static_cast<int>(state.range(0)), true, 0), 0);
}

void BM_CovaboSheetNitrogenRetries(benchmark::State& state) {
  const int k = static_cast<int>(state.range(0));
  run(state, make_sheet(k, true, k), 0);
}

void BM_CovaboManyBenzenes(benchmark::State& state) {
  run(state, make_benzenes(static_cast<int>(state.range(0))), 1);
}

BENCHMARK(BM_CovaboSheet)->Arg(5)->Arg(10)->Arg(20)->Arg(40)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CovaboSheetOddCount)->Arg(5)->Arg(10)->Arg(20)->Arg(40)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CovaboSheetNitrogenRetries)
    ->Arg(5)
    ->Arg(10)
    ->Arg(20)
    ->Arg(40)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CovaboManyBenzenes)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
