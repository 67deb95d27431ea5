// The SMILES reader: turns one SMILES text into a checked connection table
// (currentCT), with the error report that the plug-in layer turns into its
// exception text, and the conversion of implicit into explicit hydrogens.
#pragma once

#include <string>
#include <vector>

namespace Dravin::Implementation {

// ---------------------------------------------------------------------------
// SMILES error report, filled by a failed smilesct() and read by the plug-in
// layer. resetSmilesState() empties it.

/// smilesErrorText: the SMILES text the error refers to.
extern std::string smilesErrorText;
/// smilesErrorColumn: 0-based column of the error in smilesErrorText; -1 when
/// unknown.
extern int smilesErrorColumn;
/// smilesErrorReason: the reason in words; empty when unknown.
extern std::string smilesErrorReason;

// ---------------------------------------------------------------------------
// Parser state (defined in rwbuff/state.cpp), reset at the start of each
// smilesct() call. The reader is entered by one thread at a time.

/// Entries of the column table: atom numbers 1..kColumnTableSize - 1 fit, so a
/// text with more atoms is refused.
inline constexpr int kColumnTableSize = 32768;

/// Deepest nesting of branches the reader follows; deeper text is refused
/// rather than exhausting the stack of the recursive chain reader.
inline constexpr int kMaxBranchDepth = 1000;

/// An open ring-closure label: the atom that wrote it, its number (0..99),
/// the bond kind written with it (5 when none) and its column.
struct SmilesLabel {
  int atom;
  int label;
  int kind;
  int column;
};

/// A stereo mark read after "@": the atom, the stereo class (-1 bare "@",
/// 2 AL, 4 TH, 5 TB, 6 OH, 7 SP, 8 QP) and the permutation number.
struct SmilesStereoMark {
  int atom;
  int stereoClass;
  int number;
};

/// smilesText: the text being read (kept for warnings, which quote it).
extern std::string smilesText;
/// columnOf: per atom number, the 0-based column of its symbol in the text,
/// 0 where none was recorded; `columnOfEntries` entries while a text is read
/// (grown as atoms are numbered), null otherwise.
extern int* columnOf;
/// columnOfEntries: entries allocated in columnOf (0 while it is null).
extern int columnOfEntries;
/// Branch depth of the chain being read (0 at the top level).
extern int smilesBranchDepth;
/// 1 once an aromatic atom has been read.
extern int smilesAromaticSeen;
/// Kind of the previous token: 0 none yet, 1 atom, 2 bond symbol,
/// 3 ring-closure label, 4 branch, 5 charge qualifier.
extern int smilesPreviousToken;
/// Open ring-closure labels; the newest is at the back.
extern std::vector<SmilesLabel> pendingLabels;
/// Stereo marks in reading order; the newest is at the back.
extern std::vector<SmilesStereoMark> stereoMarks;

/// Releases the column table and empties the parser state and the error
/// report.
void resetSmilesState();

// ---------------------------------------------------------------------------
// Operations.

/// smilesct ("SMILES to CT"): reads one NUL-terminated SMILES text into a new
/// CT that becomes currentCT (a previous currentCT is released first).
/// Returns 2 on success: atoms numbered from 1 in fragments, implicit
/// hydrogens completed, aromatic parts given a Kekule structure, stereo
/// parities and cis/trans bits set, the first 79 characters of the text in the
/// CT's name. Returns 0 on failure with the error report filled; the partial
/// CT (if any) stays as currentCT for the caller to release. Warnings go to the
/// message sink as "WARNING smilesct(): <text>", the quoted SMILES and a caret
/// under the column concerned.
[[nodiscard]] int smilesct(const char* text);

/// Releases the open ring-closure labels left by the last smilesct(); with
/// `warn` non-zero first writes the "Un-paired label--inserting APO" warning
/// for each of them.
void discardPendingLabels(int warn);

/// After a successful smilesct(): completes the implicit hydrogens of H, B, C,
/// N, O, F, Si, P, S, Cl, Br and I by the octet rule and turns every implicit
/// hydrogen into a hydrogen atom (atomFlags 0x2000) appended behind the
/// existing atoms and bonded to its parent; fillHydrogens becomes 0. Without
/// coordinate arrays the fragments are rebuilt so that the hydrogens join
/// their molecules; present coordinate arrays grow by zeroed entries. Returns
/// the number of hydrogen atoms added (0 leaves the CT untouched).
int makeHydrogensExplicit();

}  // namespace Dravin::Implementation
