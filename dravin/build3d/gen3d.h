// The 3D generation driver: fragments, ring-system conformer combinations as
// candidates in ascending energy, one build per candidate (chains, biphenyl
// rule, refinement, quality check), duplicate removal, orientation and the
// conformation store; fragments placed apart.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace Dravin::Implementation {

/// gen3d: 3D coordinates for currentCT (checked and corrected by correct()).
/// With skip3D returns 1 at once. A CT of one fragment goes to gen3dfrag().
/// Several fragments are built one by one ("   fragment %d: " before each),
/// each on its own CT, and placed apart by placefrags(); multiConf is off for
/// them ("ERROR gen3d(): No generation of multiple conformations for multiple
/// fragments\n"). Single-conformation use leaves the result in coords3D (CT
/// order); with multiConf the conformations are in the conformation store.
/// Returns 1 on success, 0 when a fragment failed (the others keep their
/// coordinates); with multiConf and one fragment the number of stored
/// conformations. On return bondList and ringList describe currentCT.
int gen3d();

/// gen3dfrag: gen3d() for a CT of one fragment: hydrogens (addHydrogens),
/// canonical numbering (canonicalize), preparation, ring systems with their
/// conformers, candidates built in ascending energy until maxConfs
/// conformations are stored. Returns the number stored (0 on failure, with
/// "ERROR gen3d(): Unable to build a 3D structure\n" when the ring systems
/// cannot be built). Frees the ring systems and the preparation tables on
/// every path.
int gen3dfrag();

/// buildconf: builds one conformation from the conformers selected in
/// `choice` (one index per ring system): chains from internal coordinates,
/// biphenyl rule and refinement (unless noConfAnalysis), the quality check
/// (qualityGate), the duplicate test (multiConf), orientation (orient), and
/// stores it with `relativeEnergy`. `sequence` names the candidate in the
/// duplicate message. Returns 1 when a conformation was stored.
int buildconf(int sequence, double relativeEnergy, std::span<const int> choice = {});

/// placefrags: for fragment k = 2..nFragments of currentCT, shifts its atoms
/// in coords3D along x, y and z so that its minima lie 5.0 Angstrom beyond
/// the maxima of all atoms before it.
void placefrags();

/// A whole-molecule candidate: one conformer index per ring system.
struct ConfCandidate {
  std::vector<int> choice;  ///< 0-based conformer index per ring system
  int sequence = 0;         ///< candidates held at creation plus one
  double energy = 0.0;      ///< summed conformer energies
};

/// What candidate formation found out besides the candidates.
struct CandidateCounts {
  int flexibleSystems = 0;         ///< systems with more than one conformer
  std::uint64_t combinations = 0;  ///< product of the list lengths (saturating)
  int storeSize = 0;               ///< conformations the store is sized for
};

/// Most combinations formed (all-combinations mode).
inline constexpr int kMaxCombinations = 100001;
/// Most candidates created in lock-step mode.
inline constexpr int kMaxLockstepCandidates = 100000;

/// Candidate cache bound: min(10 x maxConfs, 1000).
int candidateCacheBound(int max_confs);

/// formCandidates: candidates from the conformer energies of each ring
/// system (each list ascending). All combinations are enumerated like an
/// odometer (last system fastest) up to kMaxCombinations, or in lock-step
/// (k-th conformer of every system, exhausted lists keeping their last) with
/// `lockstep`; each is inserted before the first candidate of strictly
/// greater energy and the most expensive is dropped beyond the cache bound.
/// Writes the INFORMATION counts when `verbose`. An empty list of a system
/// gives no candidates and a store size of 0.
std::vector<ConfCandidate> formCandidates(std::span<const std::vector<double>> energies,
                                          int max_confs, bool lockstep, bool verbose,
                                          CandidateCounts* counts = nullptr);

/// buildRingSystems: ring systems of currentCT with their conformer lists
/// into ringSystems. 1 on success (an acyclic molecule has none), 0 when
/// they cannot be built.
int buildRingSystems();

/// orientConformation: translates `xyz` (n atoms of currentCT, 3 doubles
/// each) to the centre of mass and rotates it onto the principal axes of
/// inertia: x along the smallest moment, z the largest, handedness kept.
/// Fewer than 2 atoms or null coordinates are left alone.
void orientConformation(double* xyz, int n);

/// Atomic mass of atomic number z (standard atomic weight, 1.008 for H);
/// 0 for 0 and for numbers above 98.
double atomicMass(int z);

}  // namespace Dravin::Implementation
