// Standard values: the compiled-in tables of bond lengths, bond angles, Hückel
// (HMO) parameters and per-element constants, the loader that turns them into
// run-time keyed arrays, and the keyed lookups the preparation stages use.
#pragma once

#include "dravin/data/elements.h"

namespace Dravin::Implementation {

/// Identification line of the table set, sent by loadStandardValues.
inline constexpr const char* kStandardValuesBanner = "Standard values, version 3.3 February, 2005 ";

/// Bytes of a run-time key: at most 19 significant characters and a terminator.
inline constexpr int kKeyBytes = 20;
/// Longest key the run-time arrays keep; longer source keys are truncated.
inline constexpr int kMaxKeyChars = kKeyBytes - 1;

/// What a keyed lookup returns when no row carries the key.
inline constexpr double kNoStandardValue = 999999.99999;

// ---------------------------------------------------------------------------
// Compiled-in source tables (stdvalues_tables.cpp). Read-only; the loader
// copies them into the run-time arrays below.

/// One source row of a keyed table. The literature comment of the original
/// rows is not kept.
struct KeyedSource {
  const char* key;
  float value;
};

/// One source row of the bond-order to bond-length relation.
struct HmoBondLengthSource {
  const char* key;
  float lower;  ///< bond orders below this use the low slope
  float upper;  ///< bond orders at or above this use the high slope
  float slopeLow;
  float slopeMiddle;
  float slopeHigh;
  float singleLength;  ///< Angstrom
  float doubleLength;  ///< Angstrom
};

/// Bond-valence constants of one element: electronegativity parameter c and
/// bond-valence radius r (Angstrom).
struct ElementConstantSource {
  int element;
  float c;
  float r;
};

inline constexpr int kBondLengthRows = 122;
inline constexpr int kBondAngleRows = 21;
inline constexpr int kHmoAtomRows = 22;
inline constexpr int kHmoBondRows = 104;
inline constexpr int kHmoBondLengthRows = 3;
inline constexpr int kElementConstantRows = 90;

/// Bond lengths (Angstrom) keyed "type<bond symbol>type", e.g. "CSP3-CSP2".
extern const KeyedSource kBondLengthSource[kBondLengthRows];
/// Bond angles (degrees) keyed by the centre type ("NSP3") or by the whole
/// angle ("CSP2-OSP3-CSP3").
extern const KeyedSource kBondAngleSource[kBondAngleRows];
/// Coulomb parameters h of Hückel atoms (alpha = alpha_C + h beta_CC).
extern const KeyedSource kHmoAtomSource[kHmoAtomRows];
/// Resonance parameters k of Hückel bonds (beta = k beta_CC), keyed
/// "atom key-atom key"; 0 switches the bond off.
extern const KeyedSource kHmoBondSource[kHmoBondRows];
/// Bond-order to length relation for delocalised C-C, C-O and C-N bonds.
extern const HmoBondLengthSource kHmoBondLengthSource[kHmoBondLengthRows];
/// Bond-valence constants; elements without a row keep c = r = 0.
extern const ElementConstantSource kElementConstantSource[kElementConstantRows];

/// Contact radius (Angstrom) per atomic number 0..129 for non-bonded contact
/// tests (also the van der Waals radii of the force field and the surface).
extern const float kContactRadii[kElementTableSize];
/// Number of bonds each element normally forms, per atomic number 0..129.
extern const int kStandardValences[kElementTableSize];

/// Contact radius of `element`; codes outside 0..129 count as pseudo atoms
/// (1.7 Angstrom).
double contactRadius(int element);
/// Standard valence of `element`; 0 for codes outside 0..129.
int standardValence(int element);

// ---------------------------------------------------------------------------
// Run-time tables.

/// One row of a run-time keyed array (24 bytes).
struct KeyedValue {
  char key[kKeyBytes];
  float value;
};
static_assert(sizeof(KeyedValue) == 24, "keyed rows are 24 bytes");

/// A run-time keyed array with its row count; rows is null before loading.
struct KeyedTable {
  KeyedValue* rows;
  int count;
};

/// One row of the run-time bond-order to length relation (48 bytes).
struct HmoBondLength {
  char key[kKeyBytes];
  float lower;
  float upper;
  float slopeLow;
  float slopeMiddle;
  float slopeHigh;
  float singleLength;
  float doubleLength;
};
static_assert(sizeof(HmoBondLength) == 48, "HMO bond-length rows are 48 bytes");

struct HmoBondLengthTable {
  HmoBondLength* rows;
  int count;
};

// ---------------------------------------------------------------------------
// Module-wide state of the data module (defined in data/state.cpp): the
// run-time standard value tables filled by loadStandardValues and the ring
// template table filled by loadRingTemplates, both living for the process.

extern KeyedTable bondLengthTable;
extern KeyedTable bondAngleTable;
extern KeyedTable hmoAtomTable;
extern KeyedTable hmoBondTable;
extern HmoBondLengthTable hmoBondLengthTable;
/// Bond-valence electronegativity parameter c per atomic number 0..129.
extern float bondValenceC[kElementTableSize];
/// Bond-valence radius r (Angstrom) per atomic number 0..129.
extern float bondValenceR[kElementTableSize];

struct RingTemplate;  // dravin/data/ringtemplates.h
/// The ring template working table (null until loaded) and its number of
/// templates.
extern RingTemplate* ringTemplates;
extern int nRingTemplates;

/// The one reset of the module: releases the run-time arrays and the ring
/// template table and clears the per-element constants, leaving the state as
/// before the first load.
void resetDataState();

// ---------------------------------------------------------------------------
// Loading and lookups.

/// Sends the banner to the message sink ("%s\n"), then builds the four keyed
/// arrays, the HMO bond-length array and the per-element constants c and r.
/// Called once by library initialisation before any molecule; a repeated call
/// rebuilds the arrays from scratch.
void loadStandardValues();

/// Copies `rows` source rows into a new run-time array held by `table`
/// (releasing what it held). Keys keep at most 19 characters; a longer key is
/// reported as "ERROR cpstdval(): Ident too long: <key> (max. 19)" and stored
/// truncated.
void copyKeyedTable(const KeyedSource* source, int rows, KeyedTable* table);

/// Value of the first of `count` rows whose key equals `key` exactly (case
/// sensitive, whole key), widened to double; kNoStandardValue when none does
/// or when the table is empty.
double lookupKeyed(const char* key, const KeyedValue* rows, int count);
/// The same over a run-time table.
double lookupKeyed(const char* key, const KeyedTable& table);

/// Copies the bond-order to length relation of `key` ("C-C", "C-N", "C-O")
/// into `*values`; returns 1 when found, else 0 and leaves `*values` alone.
[[nodiscard]] int lookupHmoBondLength(const char* key, HmoBondLength* values);

}  // namespace Dravin::Implementation
