// Cost of the standard value loader, the keyed table scan and the standard
// bond-length and bond-angle lookups that the preparation runs per bond and
// per angle.
#include <benchmark/benchmark.h>

#include <vector>

#include "dravin/ct/rings.h"
#include "dravin/data/stdvalues.h"
#include "dravin/prep/stdgeom.h"
#include "support/ct_builder.h"

namespace {

using namespace Dravin::Implementation;

struct Loaded {
  Loaded() {
    dravin_test::MessageCapture quiet;
    loadStandardValues();
  }
};

void BM_LoadStandardValues(benchmark::State& state) {
  dravin_test::MessageCapture quiet;
  for (auto _ : state) loadStandardValues();
}
BENCHMARK(BM_LoadStandardValues);

void BM_KeyedLookup(benchmark::State& state) {
  static Loaded loaded;
  // Argument 0: the last row of the bond-length table; 1: a key that is absent.
  const char* key = state.range(0) == 0 ? "SSP3-RhD2SP3" : "CSP3-XeSP3";
  for (auto _ : state) benchmark::DoNotOptimize(lookupKeyed(key, bondLengthTable));
}
BENCHMARK(BM_KeyedLookup)->Arg(0)->Arg(1);

// Per-bond lookup over the bonds of a long alkyl chain with one ether oxygen
// and one conjugated carbon pair, geometry types as the preparation sets them.
void BM_BondLength(benchmark::State& state) {
  static Loaded loaded;
  dravin_test::CTBuilder builder;
  const int n = 64;
  builder.chain(6, n);
  builder.install();
  atomOf(currentCT, n / 2).element = 8;
  std::vector<int> geometry(n + 1, 4);
  geometry[10] = geometry[11] = 3;
  for (auto _ : state) {
    double sum = 0.0;
    for (int a = 1; a < n; ++a) {
      int bond_class = a == 10 ? 15 : 10;
      sum += bondlen(a, a + 1, 1, &bond_class, a == 10 ? 0.6 : 0.0, geometry.data());
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * (n - 1));
}
BENCHMARK(BM_BondLength);

// Per-angle lookup around a cyclohexane ring with ring perception done.
void BM_BondAngle(benchmark::State& state) {
  static Loaded loaded;
  dravin_test::CTBuilder builder;
  builder.chain(6, 6);
  builder.bond(6, 1);
  builder.install();
  perceiveRings(0);
  std::vector<int> geometry(7, 4);
  for (auto _ : state) {
    double sum = 0.0;
    int fixed = 0;
    for (int b = 1; b <= 6; ++b) {
      sum += bondAngle(b == 1 ? 6 : b - 1, b, b == 6 ? 1 : b + 1, geometry.data(), &fixed);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 6);
}
BENCHMARK(BM_BondAngle);

}  // namespace
