// Throughput of the SMILES reader: every SMILES of a shared data set parsed
// into a connection table per iteration; items per second are SMILES per
// second.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/rwbuff/rsmiles.h"
#include "support/ct_builder.h"

namespace {

using namespace Dravin::Implementation;

std::vector<std::string> read_smiles(const std::string& path) {
  std::vector<std::string> smiles;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const std::string text = line.substr(0, line.find_first_of(" \t"));
    if (!text.empty()) smiles.push_back(text);
  }
  return smiles;
}

void parse_set(benchmark::State& state, const char* file) {
  const std::string path = dravin_test::sharedDataPath(file);
  if (path.empty()) {
    state.SkipWithError("shared data set absent (../shared/datasets)");
    return;
  }
  const std::vector<std::string> smiles = read_smiles(path);
  int failures = 0;
  for (auto _ : state) {
    for (const std::string& text : smiles) {
      if (smilesct(text.c_str()) != 2) ++failures;
      releaseCurrentCT();
    }
  }
  resetSmilesState();
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(smiles.size()));
  state.counters["failures"] =
      static_cast<double>(failures) / static_cast<double>(state.iterations());
}

void BM_ParseDevelopmentSet(benchmark::State& state) {
  parse_set(state, "smiles-dev.smi");
}
BENCHMARK(BM_ParseDevelopmentSet)->Unit(benchmark::kMillisecond);

void BM_ParseSpeedSet(benchmark::State& state) {
  parse_set(state, "smiles-speed.smi");
}
BENCHMARK(BM_ParseSpeedSet)->Unit(benchmark::kMillisecond);

}  // namespace
