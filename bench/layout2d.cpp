// Speed of the 2D layout: the development SMILES set (rings perceived once,
// layout timed) and synthetic chains, ring ladders and crowded trees of
// growing size.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/ct/rings.h"
#include "dravin/layout2d/layout2d.h"
#include "dravin/rwbuff/rsmiles.h"
#include "support/ct_builder.h"

namespace {

using namespace Dravin::Implementation;

/// A prepared molecule: its CT and a copy of its ring list.
struct Prepared {
  _CT* ct = nullptr;
  std::vector<int> rings;
  int n_rings = 0;
};

/// Parses every SMILES of the set once and keeps the CTs with their rings.
std::vector<Prepared>& dev_set() {
  static std::vector<Prepared> set = [] {
    std::vector<Prepared> out;
    const std::string path = dravin_test::sharedDataPath("smiles-dev.smi");
    if (path.empty()) return out;
    dravin_test::MessageCapture quiet;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string smiles;
      fields >> smiles;
      if (smiles.empty() || smilesct(smiles.c_str()) == 0 || currentCT == nullptr) {
        releaseCurrentCT();
        continue;
      }
      buildBondList();
      perceiveRings(1);
      Prepared p;
      p.ct = duplicateCT(currentCT);
      p.n_rings = nRings;
      if (ringList != nullptr) {
        int length = 1 + nRings;
        for (int r = 1; r <= nRings; ++r) length += ringSize(r);
        p.rings.assign(ringList, ringList + length);
      }
      out.push_back(std::move(p));
      releaseCurrentCT();
    }
    return out;
  }();
  return set;
}

/// Lays out one prepared molecule without taking ownership of it.
int lay_out(Prepared& p) {
  int* rings = nullptr;
  if (!p.rings.empty()) {
    rings = static_cast<int*>(Malloc(p.rings.size() * sizeof(int)));
    std::memcpy(rings, p.rings.data(), p.rings.size() * sizeof(int));
  }
  currentCT = p.ct;
  ringList = rings;
  nRings = p.n_rings;
  const int status = layout2D();
  std::free(ringList);
  ringList = nullptr;
  nRings = 0;
  currentCT = nullptr;
  return status;
}

void BM_Layout2DDevSet(benchmark::State& state) {
  std::vector<Prepared>& set = dev_set();
  if (set.empty()) {
    state.SkipWithError("shared data set smiles-dev.smi not found");
    return;
  }
  for (auto _ : state) {
    for (Prepared& p : set) benchmark::DoNotOptimize(lay_out(p));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * set.size()));
}
BENCHMARK(BM_Layout2DDevSet)->Unit(benchmark::kMillisecond);

/// Installs a synthetic molecule with its rings: 0 chain, 1 ladder of fused
/// four-membered rings (at most 100), 2 crowded tree of quaternary centres.
void install_synthetic(int kind, int atoms, dravin_test::CTBuilder& b) {
  if (kind == 0) {
    b.chain(6, atoms);
  } else if (kind == 1) {
    const int half = atoms / 2;
    const int top = b.chain(6, half), bottom = b.chain(6, half);
    for (int i = 0; i < half; ++i) b.bond(top + i, bottom + i);
  } else {
    // Every atom takes up to three children: a dense branched tree.
    b.atom(6);
    for (int n = 2; n <= atoms; ++n) b.bond((n - 2) / 3 + 1, b.atom(6));
  }
  b.install();
  buildBondList();
  perceiveRings(1);
}

void BM_Layout2DSynthetic(benchmark::State& state) {
  dravin_test::CTBuilder b;
  install_synthetic(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), b);
  for (auto _ : state) benchmark::DoNotOptimize(layout2D());
  state.SetComplexityN(state.range(1));
}
BENCHMARK(BM_Layout2DSynthetic)
    ->ArgNames({"kind", "atoms"})
    ->Args({0, 125})
    ->Args({0, 250})
    ->Args({0, 500})
    ->Args({0, 1000})
    ->Args({1, 50})
    ->Args({1, 100})
    ->Args({1, 200})
    ->Args({2, 125})
    ->Args({2, 250})
    ->Args({2, 500})
    ->Args({2, 1000})
    ->Unit(benchmark::kMillisecond);

}  // namespace
