// SYBYL (Tripos) atom and bond types of the prepared molecule, their revision
// from 3D coordinates for amine nitrogens, and geometry types taken from atom
// types given with the input.
#pragma once

#include <array>

namespace Dravin::Implementation {

/// One row of the SYBYL type table.
struct SybylType {
  const char* identifier;  ///< short identifier ("C3", "NPL3")
  int code;                ///< type code stored per atom
  const char* name;        ///< SYBYL name ("C.3"); "" for match classes
  int element;             ///< atomic number (0 dummy, 105 lone pair)
  int chargeFlag;          ///< 1 for types that carry a positive charge
  int geometry;            ///< geometry type; 0 for match classes
};

/// Rows of the SYBYL type table: 37 atom types and 10 match classes.
inline constexpr int kSybylTypeCount = 47;

/// sybylTypes: the SYBYL type table (read-only).
extern const std::array<SybylType, kSybylTypeCount> sybylTypes;

// Type codes.
inline constexpr int kSybylC3 = 1;
inline constexpr int kSybylC2 = 2;
inline constexpr int kSybylCar = 3;
inline constexpr int kSybylC1 = 4;
inline constexpr int kSybylN3 = 5;
inline constexpr int kSybylN2 = 6;
inline constexpr int kSybylN1 = 7;
inline constexpr int kSybylO3 = 8;
inline constexpr int kSybylO2 = 9;
inline constexpr int kSybylS3 = 10;
inline constexpr int kSybylNar = 11;
inline constexpr int kSybylP3 = 12;
inline constexpr int kSybylH = 13;
inline constexpr int kSybylBr = 14;
inline constexpr int kSybylCl = 15;
inline constexpr int kSybylF = 16;
inline constexpr int kSybylI = 17;
inline constexpr int kSybylS2 = 18;
inline constexpr int kSybylNpl3 = 19;
inline constexpr int kSybylLP = 20;
inline constexpr int kSybylDu = 26;
inline constexpr int kSybylSi = 27;
inline constexpr int kSybylNam = 28;
inline constexpr int kSybylSo = 29;
inline constexpr int kSybylSo2 = 30;
inline constexpr int kSybylN4 = 31;
inline constexpr int kSybylOco2 = 32;
inline constexpr int kSybylCcat = 33;
inline constexpr int kSybylCany = 101;
inline constexpr int kSybylOany = 102;
inline constexpr int kSybylNany = 103;
inline constexpr int kSybylSany = 104;
inline constexpr int kSybylAny = 105;
inline constexpr int kSybylAny3 = 106;
inline constexpr int kSybylAny2 = 107;

// SYBYL bond codes.
inline constexpr int kSybylBondNone = 0;
inline constexpr int kSybylBondSingle = 1;
inline constexpr int kSybylBondDouble = 2;
inline constexpr int kSybylBondTriple = 3;
inline constexpr int kSybylBondAmide = 4;
inline constexpr int kSybylBondAromatic = 5;

// ---------------------------------------------------------------------------

/// Row of sybylTypes with type code `code` (the first one for shared codes),
/// null when there is none.
const SybylType* sybylTypeOfCode(int code);

/// SYBYL name of a type code ("N.pl3"); "" for match classes and unknown codes.
const char* sybylName(int code);

/// sybylbt: SYBYL atom codes of currentCT into atomTypes[1..nAtoms] and bond
/// codes into bondTypes[0..nBonds-1] (bondList order). Ring atoms of rings
/// whose atoms are all marked aromatic and pass the aromatic-atom test (a
/// trigonal atom of a pi system without the antiaromatic mark) are C.ar/N.ar
/// and their marked ring bonds aromatic (5); carboxylate-like oxygens are
/// O.co2 with aromatic bonds; amide C-N bonds are 4. Uses atomWord6 as
/// scratch (1 on atoms of aromatic rings). A bondList entry whose atoms are
/// not bonded is reported ("ERROR sybylbt(): Atoms a and b are not bonded")
/// and gets 0. Requires geometryType and piSystem (prepareGeometry).
void sybylbt(int* atomTypes, int* bondTypes);

/// sybchkn: with coords3D, every N.3 or N.pl3 atom with three neighbours is
/// N.pl3 when it lies at most 0.25 Å from the plane of its neighbours, else
/// N.3; changes are reported ("WARNING sybchkn(): Setting atom n from N.3 to
/// N.pl3 based on 3D"). Does nothing without coords3D.
void sybchkn(int* atomTypes);

/// cpgeom: geometry types from the atom types given with the input. With the
/// CT's hybridisationGiven 1, each atom's SYBYL code (atomType) sets
/// geometryType when its table row has a geometry at least the atom's
/// neighbour count (chemical elements typed Du keep theirs); a change is
/// reported under prepMessages. With 2, every non-zero atomType is the
/// geometry type itself.
void cpgeom();

}  // namespace Dravin::Implementation
