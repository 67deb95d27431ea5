// The pseudo force field that cleans up 3D coordinates: penalties that are
// zero at standard bond lengths and angles, planar trigonal centres and
// conjugated bonds, target ring and cumulene torsions, and a repulsion of
// non-bonded atoms that come too close. rgeo builds the term lists for
// currentCT and minimises them over coords3D.
#pragma once

#include <vector>

namespace Dravin::Implementation {

/// Seed of the pseudo-random generator at the start of every rgeo run.
inline constexpr unsigned kForceFieldSeed = 2677;
/// Energy at or below which a geometry counts as ideal.
inline constexpr double kIdealEnergy = 1e-12;
/// More interactions than this loosen the convergence threshold.
inline constexpr int kManyInteractions = 150;

/// rgeo ("refine geometry"): builds the force-field work lists of currentCT
/// (with the van der Waals pairs when `withVdw` is non-zero) and minimises
/// the energy over coords3D: blkdiag, then Fletcher-Reeves cycles with random
/// kicks after failed line searches; the generator is re-seeded with 2677 so
/// a run is reproducible. Informational output only with forceFieldTrace.
/// Requires the preparation arrays (geometry types, bond classes and orders,
/// bond-length and angle tables), the ring list and the torsion-angle list.
/// Frees every work list before it returns; never fails.
void rgeo(int withVdw);

/// Topological distances of currentCT capped at `limit` + 1 (any pair more
/// than `limit` bonds apart, or unconnected, gets limit + 1), into topoMatrix.
void buildTopoMatrix(int limit);

/// Entry of topoMatrix for atoms a and b (1-based).
int topoDistance(int a, int b);

/// Builds chainBonds with their classes and the distance, planar and torsion
/// terms of currentCT (steps 2 to 5 of rgeo); topoMatrix must be built.
void buildForceFieldTerms();

/// Discards vdwPairs and collects the non-bonded pairs (more than three bonds
/// apart) closer than their radius sum, plus every pair taken before; a
/// listed pair closer than 0.7 Angstrom has its second atom kicked by up to
/// 0.05 Angstrom per coordinate (rand()).
void buildVdwPairs();

/// Empties every work list and zeroes the partial energies.
void freeForceFieldLists();

/// Triple product (j - i) x (a - i) . (b - i) of the quadruple a-i-j-b built
/// with the table lengths a-i, i-j, j-b, the table angles a-i-j, i-j-b
/// (current values where an atom is a dummy or the pair is not bonded) and
/// torsion `tau` (radians), from coords3D where current values are needed.
double targetTripleProduct(int a, int i, int j, int b, double tau);

/// Term kinds of the energy table.
enum class TermKind { kDistance, kPlanar, kTorsion, kVdw };

/// Energy of every list at x (3 doubles per atom); stores the partial
/// energies and their sum in the module state.
double ffEnergy(const double* x);
/// Clears `gradient` (3 nAtoms doubles) and adds the four contributions.
void ffGradient(const double* x, double* gradient);
/// Adds the gradient of one term kind to `gradient`.
void ffKindGradient(TermKind kind, const double* x, double* gradient);

/// Which terms each atom takes part in, so one atom's gradient and block
/// cost only its own terms.
class TermIndex {
 public:
  /// Indexes the current work lists for atoms 1..n_atoms.
  void build(int n_atoms);
  /// Gradient of atom `atom` (1-based) at x.
  void gradient(const double* x, int atom, double g[3]) const;
  /// Second-derivative block (dxx, dxy, dxz, dyy, dyz, dzz) of `atom` at x.
  void block(const double* x, int atom, double h[6]) const;

 private:
  void both(const double* x, int atom, double g[3], double h[6]) const;
  std::vector<std::vector<int>> distance_, planar_, torsion_, vdw_;
};

}  // namespace Dravin::Implementation
