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

// One SMILES of about 5,000 heavy atoms: building the connection table atom by
// atom, the ring closures and the completion passes must stay near linear.
// Shapes: 0 a plain chain, 1 a chain of 833 para-linked benzene rings (each
// given its own Kekule structure), 2 a chain of cyclohexyl rings with methyl
// branches and cis/trans-marked links.
std::string long_smiles(int shape) {
  std::string text;
  switch (shape) {
    case 0:
      text.assign(5000, 'C');
      break;
    case 1:
      for (int i = 0; i < 833; ++i) text += "c1ccc(cc1)";
      break;
    default:
      for (int i = 0; i < 555; ++i) text += "C1CC(C)C(CC1)/C=C/";
      text += "C";
      break;
  }
  return text;
}

void BM_ParseLongSmiles(benchmark::State& state) {
  const std::string text = long_smiles(static_cast<int>(state.range(0)));
  int atoms = 0;
  for (auto _ : state) {
    if (smilesct(text.c_str()) != 2) {
      state.SkipWithError(smilesErrorReason.c_str());
      break;
    }
    atoms = currentCT->nAtoms;
    releaseCurrentCT();
  }
  resetSmilesState();
  state.counters["atoms"] = atoms;
}
BENCHMARK(BM_ParseLongSmiles)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
