// Ring perception and symmetry ranking on large fused ring systems: a linear
// ladder of six-membered rings (polyacene skeleton) and a hexagonal sheet
// (graphene-like patch), at several atom counts.
#include <benchmark/benchmark.h>

#include <cmath>

#include "dravin/ct/ct.h"
#include "dravin/ct/rings.h"
#include "dravin/prep/symmetry.h"
#include "support/ct_builder.h"

namespace {

using namespace Dravin::Implementation;

// Polyacene skeleton with about `atoms` carbons: two rails of equal length,
// rungs at every second position.
void build_ladder(dravin_test::CTBuilder& b, int atoms) {
  const int rail = atoms / 2;
  const int top = b.chain(6, rail);
  const int bottom = b.chain(6, rail);
  for (int i = 0; i < rail; i += 2) b.bond(top + i, bottom + i);
}

// Hexagonal sheet (brick-wall form of the honeycomb lattice) of about
// `atoms` carbons: rows of equal length, vertical bonds alternating between
// even and odd columns from row to row.
void build_sheet(dravin_test::CTBuilder& b, int atoms) {
  const int width = static_cast<int>(std::sqrt(static_cast<double>(atoms)));
  const int rows = atoms / width;
  int first_of_previous = 0;
  for (int r = 0; r < rows; ++r) {
    const int first = b.chain(6, width);
    if (r > 0) {
      for (int c = (r % 2); c < width; c += 2) b.bond(first_of_previous + c, first + c);
    }
    first_of_previous = first;
  }
}

template <void (*Build)(dravin_test::CTBuilder&, int)>
void BM_PerceiveRings(benchmark::State& state) {
  dravin_test::CTBuilder b;
  Build(b, static_cast<int>(state.range(0)));
  b.install();
  for (auto _ : state) {
    perceiveRings(1);
    benchmark::DoNotOptimize(nRings);
  }
  state.counters["atoms"] = currentCT->nAtoms;
  state.counters["rings"] = nRings;
  state.SetComplexityN(state.range(0));
}

template <void (*Build)(dravin_test::CTBuilder&, int)>
void BM_RankAtoms(benchmark::State& state) {
  dravin_test::CTBuilder b;
  Build(b, static_cast<int>(state.range(0)));
  b.install();
  perceiveRings(1);
  for (auto _ : state) {
    rankAtoms(1);
    benchmark::DoNotOptimize(currentCT->atoms[0].atomWord8);
  }
  state.counters["atoms"] = currentCT->nAtoms;
  state.SetComplexityN(state.range(0));
}

}  // namespace

BENCHMARK(BM_PerceiveRings<build_ladder>)
    ->Name("PerceiveRings/ladder")
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(BM_PerceiveRings<build_sheet>)
    ->Name("PerceiveRings/sheet")
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(BM_RankAtoms<build_ladder>)
    ->Name("RankAtoms/ladder")
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(BM_RankAtoms<build_sheet>)
    ->Name("RankAtoms/sheet")
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
