// Internal steps of the SMILES reader shared between its source files: the
// error and warning forms and the passes that run after the text is read.
#pragma once

namespace Dravin::Implementation::smiles_detail {

/// Bond kinds of the reader: what was written between two atoms or at a
/// ring-closure label.
enum BondKind : int {
  kNoBond = 0,       ///< "."
  kSingle = 1,       ///< "-"
  kDouble = 2,       ///< "="
  kTriple = 3,       ///< "#"
  kAromatic = 4,     ///< ":"
  kUnspecified = 5,  ///< nothing written
  kSlash = 6,        ///< "/"
  kBackslash = 7,    ///< "\"
};

/// One row of the organic subset: atoms that may be written without brackets,
/// with their normal valences in ascending order (0 ends the list).
struct OrganicElement {
  const char* symbol;
  int element;
  int valences[3];
};
inline constexpr OrganicElement kOrganicSubset[] = {
    {"Cl", 17, {1, 0, 0}}, {"Br", 35, {1, 0, 0}}, {"B", 5, {3, 0, 0}},  {"C", 6, {4, 0, 0}},
    {"N", 7, {3, 0, 0}},   {"O", 8, {2, 0, 0}},   {"P", 15, {3, 5, 0}}, {"S", 16, {2, 4, 6}},
    {"F", 9, {1, 0, 0}},   {"I", 53, {1, 0, 0}},
};

/// Stored bond order of a bond kind: aromatic, unspecified and directional
/// bonds are single until the Kekule assignment.
inline int orderOfKind(int kind) {
  return (kind >= kSingle && kind <= kTriple) ? kind : 1;
}

/// Fills the error report with the whole text, `column` and `reason`.
void setError(int column, const char* reason);

/// Writes a warning in the reader's three-line form (text, quoted SMILES,
/// caret under `column`).
void warning(const char* text, int column);

/// Column of atom n's symbol, 0 when unknown (hydrogens from brackets).
int columnOfAtom(int n);

/// Makes columnOf hold at least `entries` entries, the new ones 0.
void reserveColumns(int entries);

/// Removes every ring-closure placeholder (negative nbr entry) from currentCT,
/// closing the gaps so that each neighbour list again ends at its first 0.
void dropPlaceholders();

/// Placeholder that a pending label `label` leaves in its atom's nbr list.
inline int placeholderOf(int label) {
  return -(label + 1);
}

/// Turns the still open labels into attachment points ("APO<label>").
void markAttachmentPoints();
/// Sets stereo parities and references from the stereo marks; false after an
/// error.
[[nodiscard]] bool applyStereoMarks();
/// Sets the cis/trans bits of double bonds from the direction marks; false
/// after an error.
[[nodiscard]] bool applyDoubleBondMarks();
/// makeFragments() that keeps columnOf in step with the new atom numbers.
void makeFragmentsKeepingColumns();
/// Implicit hydrogens of atoms not written in brackets, from the normal
/// valences of the organic subset.
void fillImplicitHydrogens();
/// Free electrons, then the charge-separated form of nitro groups.
void rewriteNitroGroups();
/// Charge-separated form of nitrogen with five bonds to a terminal =O or #N.
void rewritePentavalentNitrogen();
/// Clears the aromatic bond bit from bonds outside rings.
void clearAromaticBitOffRings();
/// Warns at every atom whose valence state is not a normal one.
void warnUnnormalValences();

}  // namespace Dravin::Implementation::smiles_detail
