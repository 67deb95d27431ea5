// Throughput of structure preparation over the development set: the valence
// check (correct) followed by the full preparation driver (prepareGeometry),
// with bond and ring lists rebuilt per molecule as a caller does. SMILES are
// read once before timing; each iteration prepares a fresh copy of every CT.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/ct/rings.h"
#include "dravin/data/stdvalues.h"
#include "dravin/prep/prepare.h"
#include "dravin/prep/prepstate.h"
#include "dravin/prep/valence.h"
#include "dravin/rwbuff/rsmiles.h"
#include "support/ct_builder.h"

namespace {

using namespace Dravin::Implementation;

/// The development set as connection tables, read once.
struct DevSet {
  std::vector<_CT*> molecules;
  DevSet() {
    dravin_test::MessageCapture quiet;
    loadStandardValues();
    std::ifstream in(dravin_test::sharedDataPath("smiles-dev.smi"));
    for (std::string line; std::getline(in, line);) {
      const std::string smiles = line.substr(0, line.find('\t'));
      if (smilesct(smiles.c_str()) != 2) continue;
      molecules.push_back(duplicateCT(currentCT));
    }
    releaseCurrentCT();
  }
};

void BM_CorrectAndPrepare(benchmark::State& state) {
  static DevSet set;
  if (set.molecules.empty()) {
    state.SkipWithError("shared data set smiles-dev.smi not found");
    return;
  }
  int accepted = 0;
  for (auto _ : state) {
    accepted = 0;
    for (const _CT* molecule : set.molecules) {
      releaseCurrentCT();
      currentCT = duplicateCT(molecule);
      buildBondList();
      perceiveRings(1);
      if (correct(1) == 0) continue;
      ++accepted;
      prepareGeometry();
      benchmark::DoNotOptimize(stereoTable);
    }
  }
  releasePrepArrays();
  releaseCurrentCT();
  state.counters["molecules"] = static_cast<double>(set.molecules.size());
  state.counters["accepted"] = accepted;
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(set.molecules.size()));
}
BENCHMARK(BM_CorrectAndPrepare)->Unit(benchmark::kMillisecond);

}  // namespace
