// Hückel bond orders of large pi systems: C60, large annulenes, and the
// symmetric eigen-solver alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/ct/rings.h"
#include "dravin/data/stdvalues.h"
#include "dravin/prep/geometry.h"
#include "dravin/prep/hmo.h"
#include "dravin/prep/prepstate.h"
#include "dravin/prep/stdgeom.h"
#include "dravin/prep/symeigen.h"
#include "dravin/prep/symmetry.h"
#include "dravin/rwbuff/rsmiles.h"
#include "support/ct_builder.h"
#include "support/fullerene.h"

namespace {

using namespace Dravin::Implementation;

// Installs the built molecule with completed hydrogens and runs the
// preparation up to the pi systems, messages off.
void prepareUpToPiSystems(dravin_test::CTBuilder& builder) {
  // The steps run in a fixed order: standard values, then hydrogens filled in the builder before
  // it is installed, then completion, bond list, rings, preparation arrays, ranks and geometry
  // types. Each timed hmoboord call starts from the state this sequence leaves.
  loadStandardValues();
  prepMessages = 0;
  angleMessages = 0;
  bondLengthWarnings = 0;
  builder.fillHydrogens(1);
  builder.install();
  completeCT(currentCT);
  buildBondList();
  perceiveRings(1);
  allocatePrepArrays();
  rankAtoms(1);
  initgeom();
}

// Called once after a benchmark's timed loop, never inside it, so the preparation state is reset
// only when the run is over.
void finish() {
  resetPrepState();
}

void BM_HmoFullerene(benchmark::State& state) {
  dravin_test::CTBuilder builder;
  dravin_test::addFullerene(builder);
  prepareUpToPiSystems(builder);
  for (auto _ : state) {
    hmoboord();
    benchmark::DoNotOptimize(hmoBondOrder[0]);
  }
  // The counter is fixed at 60 because all 60 carbons of the fullerene form the one pi system; it
  // is not read back from the prepared molecule.
  state.counters["pi_atoms"] = 60;
  finish();
}
BENCHMARK(BM_HmoFullerene)->Unit(benchmark::kMillisecond);

// The whole geometry preparation of C60: types, aromaticity, Hückel,
// planarity, bond lengths and angles.
void BM_GeometryPreparationFullerene(benchmark::State& state) {
  dravin_test::CTBuilder builder;
  dravin_test::addFullerene(builder);
  prepareUpToPiSystems(builder);
  // initgeom runs again at the start of each pass, so every iteration repeats the whole chain from
  // geometry types to bond angles rather than only the later steps.
  for (auto _ : state) {
    initgeom();
    hmoboord();
    corrplan();
    setContactSizes();
    initbl();
    initba();
    benchmark::DoNotOptimize(bondAngles[0].angle);
  }
  finish();
}
BENCHMARK(BM_GeometryPreparationFullerene)->Unit(benchmark::kMillisecond);

// A chain of n conjugated amide units, CC(=O)(NC(=O))nC: one pi system with
// n lone-pair shifts that combine into far more resonance structures than
// the search visits, so this measures the bounded search.
void BM_HmoAmideChain(benchmark::State& state) {
  // For n = 2 the text becomes "CC(=O)NC(=O)NC(=O)C": the acetyl start, two NC(=O) units and a
  // closing carbon.
  const int n = static_cast<int>(state.range(0));
  std::string smiles = "CC(=O)";
  for (int i = 0; i < n; ++i) smiles += "NC(=O)";
  smiles += "C";
  loadStandardValues();
  prepMessages = 0;
  angleMessages = 0;
  bondLengthWarnings = 0;
  // Only a zero return skips the run. The SMILES output is then prepared by hand without the
  // builder's hydrogen fill or completeCT.
  if (smilesct(smiles.c_str()) == 0) {
    state.SkipWithError("amide chain not read");
    return;
  }
  buildBondList();
  perceiveRings(1);
  allocatePrepArrays();
  rankAtoms(1);
  initgeom();
  for (auto _ : state) {
    hmoboord();
    benchmark::DoNotOptimize(hmoBondOrder[0]);
  }
  // Computed from n, not counted from the molecule: n = 16 gives 51.
  state.counters["pi_atoms"] = 3 * n + 3;
  finish();
  // This molecule came from the SMILES reader, so its CT is released here after the preparation
  // state.
  releaseCurrentCT();
}
BENCHMARK(BM_HmoAmideChain)->Arg(16)->Arg(40)->Arg(80)->Unit(benchmark::kMillisecond);

// [n]annulene drawn with alternating bonds: one pi system of n atoms.
void BM_HmoAnnulene(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  dravin_test::CTBuilder builder;
  const int first = builder.atom(6);
  for (int i = 1; i < n; ++i) builder.atom(6);
  for (int i = 0; i < n; ++i) {
    // Even i gets a double bond, and (i + 1) % n closes the ring back to the first atom. With the
    // even sizes registered, bond n - 1 is single, so the alternation closes cleanly: n = 60 gives
    // 30 double bonds.
    builder.bond(first + i, first + (i + 1) % n, i % 2 == 0 ? 2 : 1);
  }
  prepareUpToPiSystems(builder);
  for (auto _ : state) {
    hmoboord();
    benchmark::DoNotOptimize(hmoBondOrder[0]);
  }
  state.SetComplexityN(n);
  finish();
}
// The complexity is fitted to n cubed rather than estimated from the four sizes.
BENCHMARK(BM_HmoAnnulene)
    ->Arg(60)
    ->Arg(120)
    ->Arg(240)
    ->Arg(480)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNCubed);

void BM_SymmetricEigen(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<double> a(static_cast<std::size_t>(n) * n, 0.0);
  // The row-major n by n matrix is filled symmetrically by writing both a[i][j] and a[j][i]. The
  // diagonal runs 0.0 to 0.6 in steps of 0.1, each ring neighbour gets 1.0, and the atom seven
  // places on gets 0.5. For n = 60, row 0 has 1.0 in columns 1 and 59 and 0.5 in columns 7 and 53.
  for (int i = 0; i < n; ++i) {
    a[i * n + i] = 0.1 * (i % 7);
    const int j = (i + 1) % n;
    const int k = (i + 7) % n;
    a[i * n + j] = a[j * n + i] = 1.0;
    a[i * n + k] = a[k * n + i] = 0.5;
  }
  std::vector<double> values(static_cast<std::size_t>(n));
  std::vector<double> vectors(static_cast<std::size_t>(n) * n);
  for (auto _ : state) {
    // Any return other than 1 marks the run as failed and leaves the loop at once.
    if (symmetric_eigen(n, a.data(), values.data(), vectors.data()) != 1) {
      state.SkipWithError("symmetric_eigen failed");
      break;
    }
    benchmark::DoNotOptimize(values[0]);
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_SymmetricEigen)
    ->Arg(60)
    ->Arg(120)
    ->Arg(240)
    ->Arg(480)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNCubed);

void BM_JacobiEigen(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<double> a(static_cast<std::size_t>(n) * n, 0.0);
  // Only the ring couplings of 1.0 are set, with a zero diagonal, and the run uses the single size
  // 60.
  for (int i = 0; i < n; ++i) {
    const int j = (i + 1) % n;
    a[i * n + j] = a[j * n + i] = 1.0;
  }
  std::vector<double> values(static_cast<std::size_t>(n));
  std::vector<double> vectors(static_cast<std::size_t>(n) * n);
  for (auto _ : state) {
    if (jacobi_eigen(n, a.data(), values.data(), vectors.data()) != 1) {
      state.SkipWithError("jacobi_eigen failed");
      break;
    }
    benchmark::DoNotOptimize(values[0]);
  }
}
BENCHMARK(BM_JacobiEigen)->Arg(60)->Unit(benchmark::kMillisecond);

}  // namespace
