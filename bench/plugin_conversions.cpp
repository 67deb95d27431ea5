// Throughput of the plug-in conversions: SMILES texts to host compounds
// (convertSmiles with explicit hydrogens, which includes convertCT) and host
// compounds back to connection tables (convertCompound with its stereo
// preparation), over the development set and over growing chains.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/plugin/convert.h"
#include "dravin/plugin/plugin.h"
#include "support/ct_builder.h"
#include "vorel/compound.h"

namespace {

std::vector<std::string> read_smiles(const std::string& path) {
  std::vector<std::string> smiles;
  std::ifstream in(path);
  std::string line;
  // Each kept entry is the text before the first space or tab. A line with neither is kept whole,
  // so "CCO\tethanol" gives "CCO". Empty lines and lines that start with whitespace give no entry.
  while (std::getline(in, line)) {
    const std::string text = line.substr(0, line.find_first_of(" \t"));
    if (!text.empty()) smiles.push_back(text);
  }
  return smiles;
}

/// Host compounds of every readable SMILES of a data set.
std::vector<std::unique_ptr<Vorel::Compound>> compounds_of(const std::vector<std::string>& set) {
  std::vector<std::unique_ptr<Vorel::Compound>> compounds;
  for (const std::string& text : set) {
    // A SMILES that makes convertSmiles throw is dropped silently, so the result can be shorter
    // than the set. Each unique_ptr owns the compound it receives.
    try {
      compounds.emplace_back(Dravin::convertSmiles(text, true));
    } catch (const std::exception&) {
    }
  }
  return compounds;
}

/// A saturated chain of n carbons ("CC...C") with a cis/trans double bond and
/// a stereo centre every 10 carbons.
std::string chain_smiles(int n) {
  std::string text;
  // Position i % 10 == 4 writes a cis/trans pair of two carbons and skips the next i, and i % 10
  // == 7 writes a fluorinated stereo centre. For n = 10 the text is "CCCC/C=C/C[C@H](F)CC", which
  // has ten carbons.
  for (int i = 0; i < n; ++i) {
    if (i % 10 == 4) {
      text += "/C=C/";
      ++i;
    } else if (i % 10 == 7) {
      text += "[C@H](F)";
    } else {
      text += "C";
    }
  }
  return text;
}

void BM_ConvertSmilesDevelopmentSet(benchmark::State& state) {
  initDRAVIN();
  const std::string path = dravin_test::sharedDataPath("smiles-dev.smi");
  if (path.empty()) {
    state.SkipWithError("shared data set absent (../shared/datasets)");
    return;
  }
  const std::vector<std::string> set = read_smiles(path);
  // The returned vector is destroyed inside the loop body, so freeing every compound is timed
  // along with the conversion.
  for (auto _ : state) benchmark::DoNotOptimize(compounds_of(set));
  // Items count every SMILES read from the file, including those whose conversion threw.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(set.size()));
}
BENCHMARK(BM_ConvertSmilesDevelopmentSet)->Unit(benchmark::kMillisecond);

void BM_ConvertCompoundDevelopmentSet(benchmark::State& state) {
  initDRAVIN();
  const std::string path = dravin_test::sharedDataPath("smiles-dev.smi");
  if (path.empty()) {
    state.SkipWithError("shared data set absent (../shared/datasets)");
    return;
  }
  // The host compounds are built once, before timing, so only convertCompound and cleanupCT are
  // measured.
  const auto compounds = compounds_of(read_smiles(path));
  for (auto _ : state) {
    // Each CT goes straight to cleanupCT, so its release is part of the timed work.
    for (const auto& compound : compounds)
      Dravin::cleanupCT(Dravin::convertCompound(*compound, true));
  }
  // Items count only the compounds that converted, not the lines of the file.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(compounds.size()));
}
BENCHMARK(BM_ConvertCompoundDevelopmentSet)->Unit(benchmark::kMillisecond);

void BM_ConvertSmilesChain(benchmark::State& state) {
  initDRAVIN();
  const std::string text = chain_smiles(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::unique_ptr<Vorel::Compound> compound(Dravin::convertSmiles(text, true));
    benchmark::DoNotOptimize(compound.get());
  }
  state.SetComplexityN(state.range(0));
}
// With multiplier 2 the sizes are 250, 500, 1000 and 2000 carbons.
BENCHMARK(BM_ConvertSmilesChain)
    ->RangeMultiplier(2)
    ->Range(250, 2000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

void BM_ConvertCompoundChain(benchmark::State& state) {
  initDRAVIN();
  // The compound is converted once before timing, so each iteration times only the conversion back
  // to a CT and its cleanup.
  const std::unique_ptr<Vorel::Compound> compound(
      Dravin::convertSmiles(chain_smiles(static_cast<int>(state.range(0))), true));
  for (auto _ : state) Dravin::cleanupCT(Dravin::convertCompound(*compound, true));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ConvertCompoundChain)
    ->RangeMultiplier(2)
    ->Range(250, 2000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace
