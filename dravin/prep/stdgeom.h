// Standard geometry lookups: the atom-type and key texts of the standard value
// tables, the standard length of a bond and the standard angle at an atom of
// currentCT, given the atoms' geometry types.
#pragma once

#include <string>

namespace Dravin::Implementation {

// ---------------------------------------------------------------------------
// Key texts.

/// Atom type of an element with a geometry type: the element symbol followed
/// by "SP" (2), "SP2" (3), "SP3" (4), "DSP3" (5), "D2SP3" (6), "S-4" (7) or
/// "SP-5" (8); other geometry types (terminal atoms, 0) add nothing.
std::string atomTypeText(int element, int geometry_type);

/// Bond symbol of a bond type: "-" (1), "=" (2), "#" (3), "." (4, delocalised),
/// else " ".
const char* bondSymbol(int bond_type);

/// Bond type used for the bond-length key: a type below 3 between atoms that
/// are not linear (geometry type 2) is replaced by the Hückel class, 10 -> 1,
/// 15 -> 4, 20 -> 2; other classes keep the type.
int classBondType(int bond_type, int bond_class, int geometry_a, int geometry_b);

/// Bond-length key "typeA<symbol>typeB": the atom with the smaller atomic
/// number first, on equal numbers the one with the larger geometry type
/// ("CSP3-CSP2").
std::string bondLengthKey(int element_a, int geometry_a, int element_b, int geometry_b,
                          int bond_type);

/// One end of a bond angle as the key builder sees it.
struct AngleEnd {
  int element;
  int geometryType;
  int bondType;  ///< type of the bond from this end to the centre
};

/// Triple bond-angle key "end<symbol>centre<symbol>end": the end with the
/// smaller atomic number first, then the smaller geometry type, then the
/// smaller bond type to the centre ("CSP2-OSP3-CSP3").
std::string bondAngleTripleKey(const AngleEnd& a, int centre_element, int centre_geometry,
                               const AngleEnd& c);

// ---------------------------------------------------------------------------
// Lookups on currentCT. `geometry_type` is the per-atom geometry type array,
// 1-based (nAtoms + 1 entries). The standard value tables must be loaded.

/// Bond-length key of bond a-b of currentCT with the class substitution of
/// classBondType, as the bond-length listing shows it.
std::string bondLengthKeyOf(int a, int b, int bond_type, int bond_class, const int* geometry_type);

/// bondlen: standard length (Angstrom) of bond a-b with CT bond type
/// `bond_type`, Hückel class `*bond_class` (10 single, 15 delocalised, 20
/// double, 0 unset) and Hückel bond order `hmo_order` (0 outside pi systems).
/// In order: the bond-order relation for C-C, C-N, C-O bonds with p != 0 and
/// no linear atom (which also resets *bond_class to 10, 15 or 20 by the
/// order's range); the bond-length table; the bond-valence formula; 2.0.
/// The formula takes the bond valence n from the class for bond types 1 and 2
/// (10 -> 1, 15 -> 1.5, 20 -> 2), n = 3 for a triple bond, 1.5 for a
/// delocalised bond type (4) and 1 for a type below 1. Reports a missing table
/// key and the 2.0 default under the switches above.
double bondlen(int a, int b, int bond_type, int* bond_class, double hmo_order,
               const int* geometry_type);

/// Bond-valence length (Angstrom) of a bond between two elements of bond
/// valence n: r_ab - 0.37 ln n with r_ab = r_a + r_b - r_a r_b (sqrt c_a -
/// sqrt c_b)^2 / (c_a r_a + c_b r_b), times 1.2 at nickel. 0 when either
/// element lacks constants.
double bondValenceLength(int element_a, int element_b, double bond_valence);

/// Standard angle (radians) a-b-c at centre b of currentCT. `*fixed` becomes
/// 1 when the ring geometry fixes the value (three-, four- and five-membered
/// rings, a linear atom in a ring of 6..10), else 0. Reads the ring list for
/// rings of five and more atoms and the centre's stereoRefs for trigonal
/// bipyramids and octahedra.
double bondAngle(int a, int b, int c, const int* geometry_type, int* fixed);

/// The triple and single bond-angle keys of a-b-c, as bondAngle looks them up.
void bondAngleKeys(int a, int b, int c, const int* geometry_type, std::string* triple,
                   std::string* single);

}  // namespace Dravin::Implementation
