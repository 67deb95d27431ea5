// Per-molecule preparation arrays: geometry types, pi electrons and pi systems,
// Hückel bond orders and classes, contact sizes, the bond-length and angle
// tables, the stereo tables and the topological distance matrix. They are
// rebuilt for every molecule (or sub-CT) the preparation runs on; this header
// also holds the message switches of the preparation stages.
#pragma once

#include <cstdint>
#include <vector>

#include "dravin/prep/torsions.h"

namespace Dravin::Implementation {

/// One row of the bond-length table (24 bytes), in bondList order.
struct BondLengthEntry {
  int lower;         ///< lower atom number of the bond
  int higher;        ///< higher atom number
  float length;      ///< standard length, Angstrom
  float workLength;  ///< working copy the builders may change
  int reserved[2];   ///< zero
};
static_assert(sizeof(BondLengthEntry) == 24, "bond-length rows are 24 bytes");

/// One row of the angle table (32 bytes): the angle a-b-c at centre b with
/// a < c. Angles are in radians.
struct AngleEntry {
  int a;                ///< end atom with the smaller number
  int b;                ///< centre
  int c;                ///< end atom with the larger number
  float angle;          ///< current value
  float workAngle;      ///< working copy the builders may change
  float standardAngle;  ///< value the centre's angles were made consistent to
  int fixed;            ///< 1 when the ring geometry fixes the angle
  int workFixed;        ///< working copy of `fixed`
};
static_assert(sizeof(AngleEntry) == 32, "angle rows are 32 bytes");

/// firstAngleOf value of an atom that is the centre of no angle.
inline constexpr int kNoAngle = 10000;

// ---------------------------------------------------------------------------
// Geometry types (values of geometryType).
inline constexpr int kGeomTerminal = 1;
inline constexpr int kGeomLinear = 2;
inline constexpr int kGeomTrigonal = 3;
inline constexpr int kGeomTetrahedral = 4;
inline constexpr int kGeomTrigonalBipyramid = 5;
inline constexpr int kGeomOctahedral = 6;

// Hückel bond classes (values of bondClass).
inline constexpr int kBondClassUnset = 0;
inline constexpr int kBondClassSingle = 10;
inline constexpr int kBondClassDelocalised = 15;
inline constexpr int kBondClassDouble = 20;

// ---------------------------------------------------------------------------
// Module-wide state (defined in prep/prepstate.cpp). Per-atom arrays have
// nAtoms + 1 entries with index 0 unused; per-bond arrays follow bondList.
// Null means not allocated.

/// Geometry type per atom: 1 terminal, 2 linear, 3 trigonal, 4 tetrahedral,
/// 5 trigonal bipyramid, 6 octahedron, 7 and 8 higher coordination codes.
extern int* geometryType;
/// Pi electrons (0, 1 or 2) each atom contributes.
extern int* piElectrons;
/// Pi-system number per atom, 0 for none.
extern int* piSystem;
/// Number of pi systems.
extern int nPiSystems;
/// Three flags per atom (index 3 n + k): the atom holds k = 0, 1, 2 pi
/// electrons in some valid electron arrangement of its pi system.
extern int* piFlags;
/// Contact size per atom for clash checks, Angstrom.
extern double* atomSize;
/// Symmetry class (atomWord9) of every atom as it was when preparation began.
extern int* savedSymmetryClass;
/// Per atom: index in bondList of the first bond whose lower atom is this
/// atom or, when it is the lower atom of none, of the first bond with a
/// larger lower atom (nBonds past the last); bonds of lower atom n thus run
/// from firstBondOf[n] up to the next atom's entry.
extern int* firstBondOf;
/// Per atom: index of the first angle centred on it, kNoAngle when none.
extern int* firstAngleOf;
/// Hückel pi bond order per bond; 0 outside pi systems.
extern double* hmoBondOrder;
/// Hückel class per bond: 0 unset, 10 single, 15 delocalised, 20 double.
extern int* bondClass;
/// Standard bond lengths, one row per bond in bondList order.
extern BondLengthEntry* bondLengths;
extern int nBondLengths;
/// Standard bond angles, grouped by centre atom in ascending order.
extern AngleEntry* bondAngles;
extern int nAngles;
/// Stereo table: seven ints per atom (index 7 n + k).
extern int* stereoTable;
/// Stereo sign table: 20 bytes per atom (index 20 n + k).
extern signed char* stereoSigns;
/// Torsion-angle list of the molecule (inittors), nTorsions entries.
extern TorsionEntry* torsionList;
extern int nTorsions;
/// Torsion records of the examined open-chain bonds (goodtor), bond-list order.
extern std::vector<TaBond> taBonds;
/// A torsion type that matched no library entry, and how often goodtor met it.
struct LackingTaType {
  struct TATYPE type;
  int count;
};
/// Most distinct lacking torsion types kept; further ones are refused.
inline constexpr int kMaxLackingTaTypes = 10000;
/// Torsion types without library entry met since the last reset (statistics
/// only; kept across molecules, emptied by resetPrepState).
extern std::vector<LackingTaType> lackingTaTypes;
/// Topological distances: nAtoms x nAtoms bond counts along shortest paths,
/// row-major over 0-based atom indexes; -1 between unconnected atoms.
extern int* distanceMatrix;

// Message switches of the preparation stages (module-wide ints; no result
// depends on them).

/// Informational output of aromaticity perception, geometry types, mesomeric
/// structures and planarity corrections. Default 1.
extern int prepMessages;
/// Detailed Hückel listings per pi system. Default 0.
extern int hmoTrace;
/// Messages and listings of the angle table. Default 1.
extern int angleMessages;
/// Torsion-library statistics: the torsion types, matches, potentials and
/// preferred angles goodtor finds per bond. Default 0.
extern int xrayStatisticsTrace;
/// Listing of the start torsions that stretch writes. Default 0.
extern int torsionOutput;

// ---------------------------------------------------------------------------
// Allocation.

/// Releases the arrays of a previous preparation and allocates all of them
/// anew, zeroed, for currentCT, bondList (nBonds entries) and the neighbour
/// pairs of every atom (the angle count). firstAngleOf is set to kNoAngle
/// and distanceMatrix to -1 everywhere. Requires currentCT and bondList.
void allocatePrepArrays();

/// Frees every preparation array that exists and sets its pointer to null and
/// its count to 0. Safe to call when nothing is allocated.
void releasePrepArrays();

/// releasePrepArrays() and the message switches back to their defaults.
void resetPrepState();

/// Fills distanceMatrix with shortest-path bond counts by a breadth-first
/// search from every atom of currentCT (O(atoms x bonds)).
void buildDistanceMatrix();

/// Distance in bonds between atoms a and b (1-based), -1 when unconnected.
inline int topologicalDistance(int a, int b, int n_atoms) {
  return distanceMatrix[(a - 1) * n_atoms + (b - 1)];
}

/// Index in bondList of bond a-b (either order), -1 when there is none.
int bondIndexOf(int a, int b);

}  // namespace Dravin::Implementation
