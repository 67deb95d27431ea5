// Module-wide state of the geometry optimisation: switches and caller tables
// the force field reads, the work lists of one force-field run, the partial
// energies of its last evaluation and the quality check's contact result.
#pragma once

#include <vector>

namespace Dravin::Implementation {

/// A distance imposed by a caller: atoms i and j (1-based) pulled towards
/// `distance` (Angstrom) with force constant `k`.
struct DistanceConstraint {
  int i;
  int j;
  double distance;
  double k;
};

/// One bond of the force field's bond list: atoms i < j and the CT order.
struct ChainBond {
  int i;
  int j;
  int order;
};

/// Classes of chainBonds entries.
inline constexpr int kChainBondPlain = 0;
inline constexpr int kChainBondPlanar = 1;
inline constexpr int kChainBondRingTorsion = 2;

/// DistanceTerm: k (d0sq - dsq)^2 between atoms i and j (squared distances).
struct DistanceTerm {
  int i;
  int j;
  double d0sq;  ///< target squared distance
  double dsq;   ///< squared distance at the last evaluation
  double k;
};

/// PlanarTerm: k V^2 with V = ((p1 - p0) x (p2 - p0)) . (p3 - p0); the vectors
/// are those of the last evaluation.
struct PlanarTerm {
  int p[4];
  double v1[3];  ///< p1 - p0
  double v2[3];  ///< p2 - p0
  double v3[3];  ///< p3 - p0
  double n[3];   ///< v1 x v2
  double volume;
  double k;
};

/// TorsionTerm: k (T0 - V)^2, V the triple product of PlanarTerm.
struct TorsionTerm : PlanarTerm {
  double t0;  ///< triple product of the target torsion
};

/// VdwPair: C / dsq^6 while dsq < 16 (closer than 4 Angstrom).
struct VdwPair {
  int i;
  int j;
  double dsq;
  double c;
};

// ---------------------------------------------------------------------------
// Switches and caller tables (defined in optimize/state.cpp).

/// Force-field trace switch: 1 sends rgeo's and blkdiag's informational
/// output (start and end energies, term tables, iteration lines). Default 0.
extern int forceFieldTrace;
/// Ring-torsion switch: 1 keeps rgeo from treating ring single bonds as ring
/// torsion bonds (the ring-template code sets it). Default 0.
extern int ringTorsionSwitch;
/// Fixed-distance constraints added to every rgeo run; empty by default.
extern std::vector<DistanceConstraint> fixedDistances;
/// Smallest contact ratio of the last quality check (1.0 when none lower).
extern double minContactRatio;

// ---------------------------------------------------------------------------
// Work lists of one rgeo run, built at its start and emptied at its end.

/// chainBonds: every bond i < j in atom order then neighbour-slot order.
extern std::vector<ChainBond> chainBonds;
/// Class per chainBonds entry: 0 none, 1 planar bond, 2 ring torsion bond.
extern std::vector<int> chainBondClass;
extern std::vector<DistanceTerm> distanceTerms;
extern std::vector<PlanarTerm> planarTerms;
extern std::vector<TorsionTerm> torsionTerms;
extern std::vector<VdwPair> vdwPairs;
/// Topological distances with limit 3 (nAtoms x nAtoms, row-major over
/// 0-based indexes): 0 to 3 bonds, 4 farther or unconnected; a pair taken
/// into vdwPairs is stored negated.
extern std::vector<int> topoMatrix;

/// Partial energies of the last force-field evaluation and their sum.
extern double energyDistance;
extern double energyPlanar;
extern double energyTorsion;
extern double energyVdw;
extern double energyTotal;

// ---------------------------------------------------------------------------
// Crowded-atom refinement (refine.cpp, torsion_opt.cpp). Defined in
// optimize/state.cpp. No result depends on these switches.

/// Refinement information: bond descriptors, crowded pairs, the systems that
/// are rotated, conformer counts and the torsion-optimisation energies.
/// Default 0.
extern int refine_info;
/// Refinement debug logging: every conformer energy and the one taken.
/// Default 0.
extern int refine_debug;

/// Empties every list and table above and restores the switches' defaults.
void resetOptimizeState();

}  // namespace Dravin::Implementation
