// Speed and memory of the ring conformer search: ring systems cut out of a
// prepared molecule and given their conformer lists (template path or
// big-ring path), as the 3D driver does before it builds chains. Peak
// resident memory of the process is reported as a counter.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <string>

#include "dravin/build3d/rings.h"
#include "dravin/build3d/state.h"
#include "dravin/ct/ct.h"
#include "dravin/ct/rings.h"
#include "dravin/data/ringtemplates.h"
#include "dravin/data/stdvalues.h"
#include "dravin/plugin/release.h"
#include "dravin/prep/prepare.h"
#include "dravin/prep/prepstate.h"
#include "dravin/prep/valence.h"
#include "dravin/rwbuff/rsmiles.h"
#include "support/ct_builder.h"

namespace {

using namespace Dravin::Implementation;

/// A ladder of `rings` (at least 2) linearly fused cyclohexanes
/// (perhydro-polyacene), written with ring labels 1 and 2 only.
std::string ladder(int rings) {
  std::string smiles = "C1CCC2C(C1)";
  const int middle = rings - 2;
  for (int j = 0; j < middle; ++j) smiles += j % 2 == 0 ? "CC1C(C2)" : "CC2C(C1)";
  smiles += middle % 2 == 1 ? "CCCC1" : "CCCC2";
  return smiles;
}

double peak_megabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

/// Reads, checks and prepares `smiles`, then builds its ring systems' conformer
/// lists once per iteration.
void run_search(benchmark::State& state, const std::string& smiles) {
  dravin_test::MessageCapture quiet;
  loadStandardValues();
  (void)loadRingTemplates();
  resetGeneratorSettings();
  int systems = 0;
  std::size_t conformers = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Dravin::release_molecule_state();
    if (smilesct(smiles.c_str()) != 2) {
      state.SkipWithError("SMILES refused");
      return;
    }
    makeHydrogensExplicit();
    if (correct(1) == 0) {
      state.SkipWithError("valence check failed");
      return;
    }
    buildBondList();
    perceiveRings(1);
    prepareGeometry();
    state.ResumeTiming();
    ringsystems();
    const int ok = ringconfs();
    benchmark::DoNotOptimize(ok);
    systems = static_cast<int>(ringSystems.size());
    conformers = 0;
    for (const RingSystem& s : ringSystems) conformers += s.conformers.size();
  }
  Dravin::release_molecule_state();
  state.counters["systems"] = systems;
  state.counters["conformers"] = static_cast<double>(conformers);
  state.counters["peak_MB"] = peak_megabytes();
}

void BM_Cyclohexane(benchmark::State& state) {
  run_search(state, "C1CCCCC1");
}
void BM_Decalin(benchmark::State& state) {
  run_search(state, "C1CC[C@H]2CCCC[C@@H]2C1");
}
void BM_Steroid(benchmark::State& state) {
  // Testosterone.
  run_search(state, "C[C@]12CC[C@H]3[C@@H](CCC4=CC(=O)CC[C@]34C)[C@@H]1CC[C@@H]2O");
}
void BM_Macrolide14(benchmark::State& state) {
  // A 14-membered lactone with methyl and hydroxyl substituents.
  run_search(state,
             "CC[C@H]1OC(=O)[C@H](C)[C@@H](O)[C@H](C)C(=O)[C@H](C)C[C@@H](C)[C@H](O)[C@@H]1C");
}
void BM_Ladder200(benchmark::State& state) {
  run_search(state, ladder(200));
}

BENCHMARK(BM_Cyclohexane)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decalin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Steroid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Macrolide14)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ladder200)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
