// The preparation module's state: the per-molecule arrays (geometry types, pi
// electrons and pi systems, Hückel bond orders and classes, contact sizes, the
// bond-length, angle and torsion tables, the stereo tables and the topological
// distance matrix), the predefined internal coordinates and the switches of the
// preparation stages. All of it is defined in prep/state.cpp; resetPrepState()
// is its one reset and releasePrepArrays() its per-molecule release.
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
// Per-molecule arrays (defined in prep/state.cpp). Per-atom arrays have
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
/// Torsion-angle list of the molecule (inittors), nTorsions entries, allocated
/// with Calloc.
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
/// One cell of the topological distance matrix: a bond count of one byte.
using TopoDistance = std::uint8_t;
/// Bond counts from this one on are stored as this value: the readers ask
/// whether atoms are a few bonds apart, and a byte per pair keeps the matrix
/// of a 16,000-atom molecule at 256 MB. shortestBondPath() follows longer
/// paths exactly.
inline constexpr int kDistanceCap = 254;
/// The cell value between unconnected atoms.
inline constexpr TopoDistance kNoBondPath = 255;
/// Topological distances: nAtoms x nAtoms bond counts along shortest paths,
/// row-major over 0-based atom indexes, capped at kDistanceCap; kNoBondPath
/// between unconnected atoms. Read it through topologicalDistance().
extern TopoDistance* distanceMatrix;

// ---------------------------------------------------------------------------
// Internal coordinates that a caller imposes on the next preparation (defined
// in prep/state.cpp). Nothing in the library fills them; prepareGeometry()
// empties them after use.

/// A bond length imposed from outside, Angstrom.
struct PredefinedBondLength {
  int a, b;
  double length;
};

/// A bond angle a-b-c (centre b) imposed from outside, radians.
struct PredefinedBondAngle {
  int a, b, c;
  double angle;
};

/// predefinedBondLengths: lengths written over the standard ones.
extern std::vector<PredefinedBondLength> predefinedBondLengths;
/// predefinedBondAngles: angles written over the standard ones and fixed.
extern std::vector<PredefinedBondAngle> predefinedBondAngles;

// ---------------------------------------------------------------------------
// Switches of the preparation stages (defined in prep/state.cpp).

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

/// 1: bondlen reports a bond whose key is missing from the bond-length table
/// ("WARNING bondlen(): No standard length a-b: key"). Default 1.
extern int bondLengthWarnings;
/// 1: bondlen reports a bond between two chemical elements (1..104) that ends
/// at the 2.0 Angstrom default ("ERROR bondlen(): No bond length a-b, set
/// 2.0 A"). Default 1.
extern int bondLengthErrors;

/// 1: clcster2/clcster3 keep the parity of atoms that cannot be stereo
/// centres (too many hydrogens, indistinguishable neighbours outside rings,
/// planar atoms). Default 0: their parity is cleared.
extern int keepAllStereo;
/// 1: a parity perceived from 3D coordinates replaces a conflicting CT
/// descriptor. Default 0: the descriptor wins.
extern int stereo3DWins;
/// 1: a CT descriptor wins over a conflicting wedge symbol. Default 0: the
/// wedge wins unless the centre's wedges look suspicious.
extern int stereoDescriptorWins;
/// 1 (default): clcster2/clcster3 perceive cis/trans marks of double bonds
/// from the coordinates; 0 leaves the CT's marks alone.
extern int doubleBondPerception;

/// 1 (default): terminal oxygens of phosphonates, phosphodiesters, sulfates
/// and sulfonates are typed O.co2 like carboxylate oxygens.
extern int sybylPhosphorusSulfurCo2;
/// 1 (default): bonds between N.pl3 and C.cat (amidinium, guanidinium) are
/// aromatic (code 5).
extern int sybylAmidiniumAromatic;

/// 1 turns sulfonamide nitrogens into the class that corrplan makes
/// tetrahedral instead of trigonal. Default 0; nothing in the library sets it.
extern int pyramidalSulfonamides;

// ---------------------------------------------------------------------------
// Allocation.

/// Releases the arrays of a previous preparation and allocates all of them
/// anew, zeroed, for currentCT, bondList (nBonds entries) and the neighbour
/// pairs of every atom (the angle count). firstAngleOf is set to kNoAngle
/// and distanceMatrix to -1 everywhere. Requires currentCT and bondList.
void allocatePrepArrays();

/// Frees every per-molecule preparation array that exists (the torsion list
/// and torsion records included) and sets its pointer to null and its count
/// to 0. Leaves the predefined lists and the switches alone. Safe to call when
/// nothing is allocated.
void releasePrepArrays();

/// Counts the releases and exchanges of the preparation arrays; a kept
/// preparation (prepare.h) holds only while the count is unchanged.
extern unsigned prepArraysGeneration;

/// The one reset of the module: releasePrepArrays(), the predefined lists
/// emptied and every switch back to its default.
void resetPrepState();

/// The per-molecule preparation arrays, counts and lists of one molecule held
/// outside the module state, so that another CT (a ring system, a fragment)
/// can be prepared while the molecule's own tables survive. The predefined
/// lists and the switches stay in the module state. Moves only; what a
/// context still holds when it is destroyed is released.
class PrepContext {
 public:
  PrepContext() = default;
  ~PrepContext();
  PrepContext(const PrepContext&) = delete;
  PrepContext& operator=(const PrepContext&) = delete;
  PrepContext(PrepContext&& other) noexcept;
  PrepContext& operator=(PrepContext&& other) noexcept;

  /// Moves every per-molecule array, count and list of the module state into
  /// this context, leaving the module state as after releasePrepArrays().
  /// Whatever the context held before is released first.
  void take();
  /// Releases the module state's arrays (releasePrepArrays()) and moves the
  /// context's into it; the context is left empty.
  void restore();
  /// Releases what the context holds.
  void clear();
  /// True when the context holds no array and no list.
  [[nodiscard]] bool empty() const;

  /// The fields of the module state a context carries, in declaration order.
  struct Arrays {
    int* geometryType = nullptr;
    int* piElectrons = nullptr;
    int* piSystem = nullptr;
    int nPiSystems = 0;
    int* piFlags = nullptr;
    double* atomSize = nullptr;
    int* savedSymmetryClass = nullptr;
    int* firstBondOf = nullptr;
    int* firstAngleOf = nullptr;
    double* hmoBondOrder = nullptr;
    int* bondClass = nullptr;
    BondLengthEntry* bondLengths = nullptr;
    int nBondLengths = 0;
    AngleEntry* bondAngles = nullptr;
    int nAngles = 0;
    int* stereoTable = nullptr;
    signed char* stereoSigns = nullptr;
    TorsionEntry* torsionList = nullptr;
    int nTorsions = 0;
    std::vector<TaBond> taBonds;
    TopoDistance* distanceMatrix = nullptr;
  };

 private:
  Arrays arrays_;
};

/// Fills distanceMatrix with shortest-path bond counts by a breadth-first
/// search from every atom of currentCT (O(atoms x bonds)).
void buildDistanceMatrix();

/// Distance in bonds between atoms a and b (1-based): exact below
/// kDistanceCap, kDistanceCap for pairs at least that many bonds apart, -1
/// when unconnected.
inline int topologicalDistance(int a, int b, int n_atoms) {
  const TopoDistance d =
      distanceMatrix[static_cast<std::size_t>(a - 1) * static_cast<std::size_t>(n_atoms) +
                     static_cast<std::size_t>(b - 1)];
  return d == kNoBondPath ? -1 : d;
}

/// A shortest bond path of currentCT from atom `from` to atom `to` (both
/// ends included): at each step the first neighbour, in neighbour order, one
/// bond nearer to `to`. Empty when they are not connected. Uses the distance
/// matrix, and a breadth-first search from `to` for paths as long as its cap.
std::vector<int> shortestBondPath(int from, int to);

/// Index in bondList of bond a-b (either order), -1 when there is none.
int bondIndexOf(int a, int b);

}  // namespace Dravin::Implementation
