// Element symbols (chemical elements and the core's pseudo atoms) and valence
// electron counts.
#pragma once

namespace Dravin::Implementation {

/// Atomic numbers the core tests by name.
inline constexpr int kHydrogen = 1;
inline constexpr int kBoron = 5;
inline constexpr int kCarbon = 6;
inline constexpr int kNitrogen = 7;
inline constexpr int kOxygen = 8;
inline constexpr int kFluorine = 9;
inline constexpr int kNeon = 10;
inline constexpr int kAluminium = 13;
inline constexpr int kSilicon = 14;
inline constexpr int kPhosphorus = 15;
inline constexpr int kSulfur = 16;
inline constexpr int kChlorine = 17;
inline constexpr int kSelenium = 34;
inline constexpr int kBromine = 35;
inline constexpr int kIodine = 53;
/// Highest code the preparation treats as a chemical atom with a geometry;
/// codes above it are pseudo atoms.
inline constexpr int kLastRealElement = 130;

/// Entries of the per-element tables: atomic numbers 0..129 (0 the dummy atom
/// Du, 105..129 pseudo atoms).
inline constexpr int kElementTableSize = 130;

/// Symbol table: two characters, a blank for one-letter symbols, a terminator.
extern const char kElementSymbols[kElementTableSize][3];

/// The symbol of `element` without the padding blank ("C", "Cl", "Lp");
/// "?" outside the table.
const char* elementSymbol(int element);

/// Atomic number of a symbol (exact case), -1 when unknown. Pseudo-atom
/// symbols map to their codes 105..119.
int elementFromSymbol(const char* symbol);

/// Valence electrons of `element`: the main-group count, 8 for noble gases
/// (helium included), the group number for transition metals, 3 for the
/// lanthanides and actinides, 0 for element 0 and pseudo atoms.
int valenceElectrons(int element);

}  // namespace Dravin::Implementation
