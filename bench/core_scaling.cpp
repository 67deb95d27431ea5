// Scaling of the core on big inputs, at several sizes:
//  - ring perception on linked benzenes (para-polyphenylene chains of N
//    rings, each ring its own ring system) and on fused ladders (polyacene
//    skeletons of N rings, one ring system);
//  - the topological distance matrix and the whole structure preparation
//    (valence check, bond and ring lists, prepareGeometry) on long alkane
//    chains, polyalanine peptides and para-polyphenylenes with explicit
//    hydrogens.
// Besides the time, each run reports the atom count, the bytes the distance
// matrix takes and the process's peak resident size so far (sizes run in
// ascending order, so the peak belongs to the largest size run yet).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <string>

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

double peak_resident_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

// Para-linked benzene rings: c1ccc(cc1)c1ccc(cc1)...c1ccccc1.
std::string linked_benzenes(int rings) {
  std::string s;
  for (int r = 1; r < rings; ++r) s += "c1ccc(cc1)";
  return s + "c1ccccc1";
}

// Straight alkane of `carbons` carbons.
std::string alkane(int carbons) {
  return std::string(static_cast<std::size_t>(carbons), 'C');
}

// Para-polyphenylene of `rings` rings as an all-carbon chain with hydrogens:
// one conjugated system over every ring, whose Hückel treatment is a dense
// eigenproblem of the system's size.
std::string polyphenylene(int rings) {
  return linked_benzenes(rings);
}

// Polyalanine of `residues` residues, free amine and acid ends.
std::string polyalanine(int residues) {
  std::string s;
  for (int r = 0; r < residues; ++r) s += "NC(C)C(=O)";
  return s + "O";
}

// Reads `smiles` as the current CT, hydrogens explicit when asked; false
// when the text is not read.
bool install_smiles(const std::string& smiles, bool explicit_hydrogens) {
  dravin_test::MessageCapture quiet;
  releaseCurrentCT();
  if (smilesct(smiles.c_str()) != 2) return false;
  resetSmilesState();
  if (explicit_hydrogens) makeHydrogensExplicit();
  return true;
}

// Polyacene skeleton of `rings` six-membered rings: two rails of 2 * rings + 1
// atoms, rungs at every second position.
void build_fused_ladder(dravin_test::CTBuilder& b, int rings) {
  const int rail = 2 * rings + 1;
  const int top = b.chain(6, rail);
  const int bottom = b.chain(6, rail);
  for (int i = 0; i < rail; i += 2) b.bond(top + i, bottom + i);
}

void report(benchmark::State& state) {
  state.counters["atoms"] = currentCT->nAtoms;
  state.counters["peak_MB"] = peak_resident_mb();
  state.SetComplexityN(state.range(0));
}

void BM_RingsLinkedBenzenes(benchmark::State& state) {
  loadStandardValues();
  if (!install_smiles(linked_benzenes(static_cast<int>(state.range(0))), false)) {
    state.SkipWithError("SMILES not read");
    return;
  }
  buildBondList();
  for (auto _ : state) {
    perceiveRings(1);
    benchmark::DoNotOptimize(nRings);
  }
  state.counters["rings"] = nRings;
  report(state);
  releaseCurrentCT();
}

void BM_RingsFusedLadder(benchmark::State& state) {
  dravin_test::CTBuilder b;
  build_fused_ladder(b, static_cast<int>(state.range(0)));
  b.install();
  buildBondList();
  for (auto _ : state) {
    perceiveRings(1);
    benchmark::DoNotOptimize(nRings);
  }
  state.counters["rings"] = nRings;
  report(state);
}

// The distance matrix alone: the preparation arrays and the breadth-first
// fill, on a molecule read from SMILES with its hydrogens.
template <std::string (*Smiles)(int)>
void BM_DistanceMatrix(benchmark::State& state) {
  loadStandardValues();
  if (!install_smiles(Smiles(static_cast<int>(state.range(0))), true)) {
    state.SkipWithError("SMILES not read");
    return;
  }
  buildBondList();
  for (auto _ : state) {
    allocatePrepArrays();
    buildDistanceMatrix();
    benchmark::DoNotOptimize(distanceMatrix);
  }
  const double n = currentCT->nAtoms;
  state.counters["dist_MB"] = n * n * sizeof(*distanceMatrix) / 1e6;
  report(state);
  releasePrepArrays();
  releaseCurrentCT();
}

// The whole preparation as `dravin inspect` runs it, from the SMILES on.
template <std::string (*Smiles)(int)>
void BM_Prepare(benchmark::State& state) {
  loadStandardValues();
  const std::string smiles = Smiles(static_cast<int>(state.range(0)));
  bool ok = true;
  for (auto _ : state) {
    if (!install_smiles(smiles, true)) {
      ok = false;
      break;
    }
    dravin_test::MessageCapture quiet;
    buildBondList();
    perceiveRings(1);
    if (correct(1) == 0) {
      ok = false;
      break;
    }
    prepareGeometry();
    benchmark::DoNotOptimize(stereoTable);
  }
  if (!ok) {
    state.SkipWithError("SMILES not read or not valid");
    return;
  }
  report(state);
  releasePrepArrays();
  releaseCurrentCT();
}

}  // namespace

BENCHMARK(BM_RingsLinkedBenzenes)
    ->Name("Rings/linked_benzenes")
    ->Arg(100)
    ->Arg(400)
    ->Arg(1600)
    ->Arg(3200)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(BM_RingsFusedLadder)
    ->Name("Rings/fused_ladder")
    ->Arg(100)
    ->Arg(400)
    ->Arg(1600)
    ->Arg(3200)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(BM_DistanceMatrix<alkane>)
    ->Name("DistanceMatrix/alkane_with_H")
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(BM_DistanceMatrix<polyalanine>)
    ->Name("DistanceMatrix/polyalanine_with_H")
    ->Arg(50)
    ->Arg(100)
    ->Arg(200)
    ->Arg(400)
    ->Arg(800)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(BM_Prepare<alkane>)
    ->Name("Prepare/alkane_with_H")
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(BM_Prepare<polyalanine>)
    ->Name("Prepare/polyalanine_with_H")
    ->Arg(25)
    ->Arg(50)
    ->Arg(100)
    ->Arg(200)
    ->Arg(400)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(BM_Prepare<polyphenylene>)
    ->Name("Prepare/polyphenylene_with_H")
    ->Arg(25)
    ->Arg(50)
    ->Arg(100)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
