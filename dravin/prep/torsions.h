// Torsion angles of open-chain bonds: the torsion types of a molecule matched
// against the torsion-angle library, the per-bond torsion potentials with
// their preferred angles, the molecule's torsion-angle list with the start
// value of every chain torsion, and the extended start torsions of long chains.
#pragma once

#include <optional>

#include "dravin/data/torsionlib.h"

namespace Dravin::Implementation {

/// Most torsion quadruples of one bond: three substituents on each side.
inline constexpr int kTaMaxQuadruples = 9;
/// Spline intervals of a torsion potential (10 degrees each) and the
/// coefficients of the periodic quintic in each.
inline constexpr int kTaIntervals = 36;
inline constexpr int kTaSplineCoefficients = 6;
/// Most preferred angles of one bond.
inline constexpr int kTaMaxBondPreferred = 36;

/// One torsion quadruple a-i-j-b of a bond record.
struct TaQuadruple {
  int a = 0;                      ///< end atom on i's side
  int b = 0;                      ///< end atom on j's side
  struct TATYPE type {};          ///< torsion type from the SYBYL types
  const TAHIST* entry = nullptr;  ///< matched library entry, null when none
  int score = 0;                  ///< match level (0 most specific), 1000 for E/Z
  double domega = 0.0;            ///< offset of (a, b) from the reference quadruple, radians
};

/// TaBond: the torsion record of one examined bond of the current molecule.
struct TaBond {
  int i = 0;  ///< smaller bond atom
  int j = 0;  ///< larger bond atom
  int nQuadruples = 0;
  TaQuadruple quadruple[kTaMaxQuadruples];
  /// Periodic quintic spline of the bond's potential: interval k covers
  /// [10 k, 10 k + 10) degrees after the 5-degree shift; coefficients of
  /// t^0..t^5 with t in radians from the interval start.
  double spline[kTaIntervals][kTaSplineCoefficients] = {};
  int rigid = 0;       ///< 1 for a bond with a defined double-bond configuration
  int symmetry = 360;  ///< 360, 180 or 120 degrees
  int nPreferred = 0;
  int preferredAngle[kTaMaxBondPreferred] = {};   ///< degrees, reference quadruple
  int preferredEnergy[kTaMaxBondPreferred] = {};  ///< rounded energies, ascending
  int hasPreferred = 0;
};

/// One entry of the torsion-angle list (13 words): the torsion of bond i-j
/// through the reference atoms a (on i's side) and b (on j's side).
struct TorsionEntry {
  int a;         ///< reference atom on i's side
  int i;         ///< axis atom, the smaller of the two
  int j;         ///< axis atom, the larger
  int b;         ///< reference atom on j's side
  int axisI;     ///< axis atom next to i toward j (j itself unless a linear segment lies between)
  int axisJ;     ///< axis atom next to j toward i
  int bondType;  ///< CT order of the axis bond
  float value;   ///< torsion a-i-j-b, radians
  float work;    ///< working copy the builders change
  int flag;      ///< 1 when the value is fixed (configuration, stretch)
  int flagCopy;  ///< working copy of flag
  int spare;     ///< set by the ring builders for ring torsions they fix
  int kind;      ///< 0 ordinary, 1 cumulated double bonds (odd), 2 cumulene ends perpendicular
};
static_assert(sizeof(TorsionEntry) == 13 * 4, "torsion-list entries are 13 words");

/// goodtor: builds the TaBond list (prep state `taBonds`) of currentCT:
/// torsion types from the SYBYL types, library matching with generalisation,
/// reference quadruples and domega, bond symmetry, the potential spline and
/// the preferred angles. Requires the full preparation up to the bond angles.
void goodtor();

/// inittors: builds the torsion-angle list (prep state `torsionList`,
/// `nTorsions`) of currentCT, one or two entries per bond whose atoms both
/// have more than one neighbour, with start values from inittor or the
/// double-bond configuration.
void inittors();

/// inittor: start torsion a-i-j-b (radians) of an open-chain single bond.
double inittor(int a, int i, int j, int b);

/// preferredTa: among the preferred angles of bond i-j within `window` of the
/// lowest energy, the one of largest magnitude converted to quadruple
/// x-i-j-y (radians); nothing when the bond has no record with preferred
/// angles. A record with an empty list gives 0.0.
std::optional<double> preferredTa(int x, int i, int j, int y, double window);

/// tabond: the TaBond of bond i-j (either order) with preferred angles, else null.
const TaBond* tabond(int i, int j);

/// taenergy: the bond's torsion potential at `angle` (radians of the bond's
/// reference quadruple); 0.0 for a null record.
double taenergy(const TaBond* bond, double angle);

/// getta: torsion of quadruple x-i-j-y (radians) from the torsion-angle list,
/// `which` 1 the value, 0 the working copy. A bond without an entry gives 0.0
/// with "WARNING getta(): No TA ..." .
double getta(int x, int i, int j, int y, int which);

/// The torsion-list entry of bond i-j (either order), null when none.
TorsionEntry* torsionEntryOf(int i, int j);

/// Angular offset (radians) of substituent x from substituent a about the
/// axis centre->other: 0 when x == a, pi at a trigonal centre, +-2pi/3 at a
/// tetrahedral centre by the stereo sign of (a, x, other), else 0.
double substituentOffset(int centre, int a, int x, int other);

/// stretch: writes extended start torsions of long open chains into the
/// torsion-angle list (value, working copy and flag).
void stretch();

}  // namespace Dravin::Implementation
