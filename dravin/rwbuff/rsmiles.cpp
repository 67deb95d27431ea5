// SMILES text to connection table: the character-by-character reader of
// chains, branches, ring-closure labels and atoms, and the driver smilesct()
// that runs the completion passes over the result.
#include "dravin/rwbuff/rsmiles.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "dravin/ct/ct.h"
#include "dravin/ct/rings.h"
#include "dravin/data/elements.h"
#include "dravin/misc/misc.h"
#include "dravin/prep/valence.h"
#include "dravin/rwbuff/smiles_steps.h"

namespace Dravin::Implementation {

using namespace smiles_detail;

namespace {

/// Longest text the reader accepts; keeps every column and run length well
/// inside int.
constexpr std::size_t kMaxTextLength = std::size_t{1} << 28;

/// Largest magnitude of a charge written in curly brackets.
constexpr int kMaxQualifierCharge = 99;

enum TokenKind : int {
  kTokenNone = 0,
  kTokenAtom = 1,
  kTokenBond = 2,
  kTokenLabel = 3,
  kTokenBranch = 4,
  kTokenCharge = 5,
};

/// Stereo classes written as two letters after "@".
struct StereoClassName {
  char first, second;
  int stereoClass;
};
constexpr StereoClassName kStereoClasses[] = {
    {'T', 'H', 4}, {'A', 'L', 2}, {'S', 'P', 7}, {'T', 'B', 5}, {'O', 'H', 6}, {'Q', 'P', 8},
};

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_upper(char c) {
  return c >= 'A' && c <= 'Z';
}
bool is_lower(char c) {
  return c >= 'a' && c <= 'z';
}
bool is_aromatic_letter(char c) {
  return c != '\0' && std::strchr("cnospb", c) != nullptr;
}
char to_upper(char c) {
  return is_lower(c) ? static_cast<char>(c - 'a' + 'A') : c;
}

int organic_element(const char* symbol) {
  for (const OrganicElement& row : kOrganicSubset) {
    if (std::strcmp(row.symbol, symbol) == 0) return row.element;
  }
  return -1;
}

/// Outcome of trying to read an atom at a position.
enum class AtomRead { kNone, kRead, kFailed };

/// The chain reader over one text. Matching closers of "(", "[" and "{" are
/// found once up front by nesting, so that each branch, bracket atom and
/// charge qualifier finds its end in constant time.
class SmilesReader {
 public:
  explicit SmilesReader(const std::string& text) : text_(text), match_(text.size(), -1) {
    std::vector<int> open_paren, open_bracket, open_brace;
    for (int i = 0; i < static_cast<int>(text.size()); ++i) {
      switch (text[static_cast<std::size_t>(i)]) {
        case '(':
          open_paren.push_back(i);
          break;
        case '[':
          open_bracket.push_back(i);
          break;
        case '{':
          open_brace.push_back(i);
          break;
        case ')':
          close(open_paren, i);
          break;
        case ']':
          close(open_bracket, i);
          break;
        case '}':
          close(open_brace, i);
          break;
        default:
          break;
      }
    }
  }

  /// Reads text[begin, end) as a chain bonded to `previous` (0: none).
  bool readChain(int begin, int end, int previous);

 private:
  void close(std::vector<int>& open, int at) {
    if (open.empty()) return;
    match_[static_cast<std::size_t>(open.back())] = at;
    open.pop_back();
  }
  char at(int pos) const {
    return pos >= 0 && pos < static_cast<int>(text_.size()) ? text_[static_cast<std::size_t>(pos)]
                                                            : '\0';
  }
  int matchOf(int pos) const { return match_[static_cast<std::size_t>(pos)]; }

  AtomRead readAtom(int pos, int previous, int kind, int* length, int* atom, int* hydrogens);
  AtomRead readBracketAtom(int pos, int previous, int kind, int* length, int* atom, int* hydrogens);
  int newAtom(int element, int column, bool aromatic, int previous, int kind);
  bool readLabels(int* pos, int end, int current, int written_kind);
  bool closeLabel(std::size_t index, int current, int written_kind, int column);
  bool readChargeQualifier(int pos, int current, int* next);
  bool addBracketHydrogens(int atom, int count);

  const std::string& text_;
  std::vector<int> match_;
  bool hybridisation_seen_ = false;
  bool limit_reached_ = false;  ///< the error is a size limit of the reader
};

bool SmilesReader::readChain(int begin, int end, int previous) {
  int kind = kUnspecified;
  int pos = begin;
  while (pos < end) {
    const char c = at(pos);

    int length = 0, atom = 0, hydrogens = 0;
    AtomRead read = readAtom(pos, previous, kind, &length, &atom, &hydrogens);
    if (read == AtomRead::kFailed) return false;
    if (read == AtomRead::kRead) {
      if (hydrogens > 0 && !addBracketHydrogens(atom, hydrogens)) return false;
      previous = atom;
      kind = kUnspecified;
      smilesPreviousToken = kTokenAtom;
      pos += length;
      continue;
    }

    const char* bond_symbols = "-=#:/\\.";
    if (const char* s = std::strchr(bond_symbols, c); s != nullptr && c != '\0') {
      // A bond symbol needs an atom to start from, and two symbols in a row
      // (as in "C.=C" or "C==C") would silently let the second override the
      // first, so both are refused; "." is the one symbol allowed up front.
      if ((previous == 0 && c != '.') || smilesPreviousToken == kTokenBond) {
        setError(pos, "General error while interpreting this character");
        return false;
      }
      static constexpr int kKinds[] = {kSingle, kDouble,    kTriple, kAromatic,
                                       kSlash,  kBackslash, kNoBond};
      kind = kKinds[s - bond_symbols];
      smilesPreviousToken = kTokenBond;
      ++pos;
      continue;
    }

    if (is_digit(c) || c == '%') {
      if (c == '%' && !(is_digit(at(pos + 1)) && is_digit(at(pos + 2)))) {
        setError(pos, "General error while interpreting this character");
        return false;
      }
      const int written = smilesPreviousToken == kTokenBond ? kind : kUnspecified;
      if (!readLabels(&pos, end, previous, written)) return false;
      kind = kUnspecified;
      smilesPreviousToken = kTokenLabel;
      continue;
    }

    if (c == '(') {
      const int close_at = matchOf(pos);
      if (close_at < 0) {
        setError(pos, "Too many ('s");
        return false;
      }
      if (smilesBranchDepth >= kMaxBranchDepth) {
        setError(pos, "Branches nested too deeply");
        limit_reached_ = true;
        return false;
      }
      ++smilesBranchDepth;
      const bool ok = readChain(pos + 1, close_at, previous);
      --smilesBranchDepth;
      if (!ok) {
        // A limit of the reader is reported as such, not as a faulty branch.
        if (!limit_reached_) setError(pos, "Reading branch");
        return false;
      }
      smilesPreviousToken = kTokenBranch;
      pos = close_at + 1;
      continue;
    }

    if (c == '{' && previous != 0 && smilesPreviousToken == kTokenAtom) {
      int next = pos;
      if (!readChargeQualifier(pos, previous, &next)) return false;
      smilesPreviousToken = kTokenCharge;
      pos = next;
      continue;
    }

    setError(pos, "General error while interpreting this character");
    return false;
  }
  return true;
}

AtomRead SmilesReader::readAtom(int pos, int previous, int kind, int* length, int* atom,
                                int* hydrogens) {
  const char c = at(pos);
  if (c == '[') return readBracketAtom(pos, previous, kind, length, atom, hydrogens);
  if (!(is_upper(c) || is_lower(c) || c == '*')) return AtomRead::kNone;

  // Outside brackets a second lower-case letter belongs to the symbol (Cl, Br)
  // unless either letter could stand for an aromatic atom (Cc is two atoms).
  const bool aromatic = is_aromatic_letter(c);
  char symbol[3] = {to_upper(c), '\0', '\0'};
  const char second = at(pos + 1);
  if (!aromatic && is_lower(second) && !is_aromatic_letter(second)) symbol[1] = second;
  const int element = organic_element(symbol);
  if (element < 0) {
    setError(pos, "Unknown element");
    return AtomRead::kFailed;
  }
  const int n = newAtom(element, pos, aromatic, previous, kind);
  if (n == 0) return AtomRead::kFailed;
  *length = symbol[1] != '\0' ? 2 : 1;
  *atom = n;
  *hydrogens = 0;
  return AtomRead::kRead;
}

AtomRead SmilesReader::readBracketAtom(int pos, int previous, int kind, int* length, int* atom,
                                       int* hydrogens) {
  const int close_at = matchOf(pos);
  if (close_at < 0) {
    setError(pos, "Too many ['s");
    return AtomRead::kFailed;
  }
  int p = pos + 1;

  int mass = 0, digits = 0;
  while (digits < 4 && is_digit(at(p))) {
    mass = mass * 10 + (at(p) - '0');
    ++digits;
    ++p;
  }
  if (digits > 0 && (mass < 1 || mass > 999)) {
    setError(pos + 1, "Isotopic mass error");
    return AtomRead::kFailed;
  }

  const char c = at(p);
  if (!(is_upper(c) || is_lower(c) || c == '*') || p >= close_at) {
    setError(p, "Expecting atomic symbol");
    return AtomRead::kFailed;
  }
  // Inside brackets every lower-case second letter is part of the symbol
  // ([se], [Cu]) and a lower-case first letter marks an aromatic atom.
  const bool aromatic = is_lower(c);
  char symbol[3] = {to_upper(c), '\0', '\0'};
  if (is_lower(at(p + 1))) symbol[1] = at(p + 1);
  const int element = elementFromSymbol(symbol);
  if (element < 1 || element > 104) {
    setError(p, "Unknown element");
    return AtomRead::kFailed;
  }
  const int n = newAtom(element, p, aromatic, previous, kind);
  if (n == 0) return AtomRead::kFailed;
  {
    CTAtom& a = atomOf(currentCT, n);
    a.nHydrogens = 0;
    a.atomFlags |= kAtomBracket | kAtomDeriveRadical;
    if (digits > 0) a.mass = mass;
  }
  p += symbol[1] != '\0' ? 2 : 1;

  int hydrogen_count = 0;
  while (p < close_at) {
    const char d = at(p);
    if (d == '@') {
      int stereo_class = -1, number = 1;
      if (at(p + 1) == '@') {
        number = 2;
        p += 2;
      } else if (is_upper(at(p + 1)) && is_upper(at(p + 2))) {
        stereo_class = 0;
        for (const StereoClassName& name : kStereoClasses) {
          if (name.first == at(p + 1) && name.second == at(p + 2)) stereo_class = name.stereoClass;
        }
        if (stereo_class == 0) {
          setError(p, "Unknown stereo class");
          return AtomRead::kFailed;
        }
        p += 3;
        if (is_digit(at(p))) {
          number = at(p) - '0';
          ++p;
          if (is_digit(at(p))) {
            number = number * 10 + (at(p) - '0');
            ++p;
          }
        }
      } else if (is_digit(at(p + 1))) {
        number = at(p + 1) - '0';
        p += 2;
      } else {
        ++p;
      }
      stereoMarks.push_back({n, stereo_class, number});
    } else if (d == '+' || d == '-') {
      const int sign = d == '+' ? 1 : -1;
      int magnitude = 0;
      if (is_digit(at(p + 1))) {
        magnitude = at(p + 1) - '0';
        p += 2;
      } else {
        while (at(p) == d) {
          ++magnitude;
          ++p;
        }
      }
      atomOf(currentCT, n).charge = sign * magnitude;
    } else if (d == 'H') {
      if (is_digit(at(p + 1))) {
        hydrogen_count = at(p + 1) - '0';
        p += 2;
      } else {
        hydrogen_count = 1;
        ++p;
      }
    } else if (d == '^') {
      int hybridisation = 1;
      const int mark = p;
      if (is_digit(at(p + 1))) {
        hybridisation = at(p + 1) - '0';
        p += 2;
      } else {
        ++p;
      }
      if (hybridisation < 1 || hybridisation > 3) {
        setError(mark, "Illegal hybridisation");
        return AtomRead::kFailed;
      }
      if (!hybridisation_seen_) {
        // The first mark switches the whole molecule to given geometry types.
        hybridisation_seen_ = true;
        for (int i = 0; i < currentCT->nAtoms; ++i) currentCT->atoms[i].atomType = 0;
        currentCT->hybridisationGiven = 2;
      }
      atomOf(currentCT, n).atomType = hybridisation + 1;
    } else {
      setError(p, "Reading bracketed atom");
      return AtomRead::kFailed;
    }
  }
  *length = close_at + 1 - pos;
  *atom = n;
  *hydrogens = hydrogen_count;
  return AtomRead::kRead;
}

// Appends an atom, records its column and bonds it to `previous` with the
// given bond kind; returns its number, 0 after an error.
int SmilesReader::newAtom(int element, int column, bool aromatic, int previous, int kind) {
  if (currentCT != nullptr && currentCT->nAtoms >= kColumnTableSize - 1) {
    setError(column, "Too many atoms (at most 32767)");
    limit_reached_ = true;
    return 0;
  }
  const int n = addAtom(element);
  CTAtom& atom = atomOf(currentCT, n);
  atom.number = n;
  reserveColumns(n + 1);
  columnOf[n] = column;
  if (aromatic || (previous != 0 && kind == kAromatic)) {
    atom.atomFlags |= kAtomAromatic;
    smilesAromaticSeen = 1;
  }
  if (previous == 0 || kind == kNoBond) return n;

  if (!setBond(previous, n, orderOfKind(kind))) {
    setError(column, "Valency problem making a new bond");
    return 0;
  }
  const bool both_aromatic = (atomOf(currentCT, previous).atomFlags & kAtomAromaticBit) &&
                             (atomOf(currentCT, n).atomFlags & kAtomAromaticBit);
  if (both_aromatic && (kind == kAromatic || kind == kUnspecified)) {
    orBondFlags(previous, n, kBondAromatic);
  } else if (kind == kSlash || kind == kBackslash) {
    orBondFlags(previous, n, kind == kSlash ? kBondDirectionUp : kBondDirectionDown);
    atomOf(currentCT, previous).atomFlags |= kAtomDirectionalEnd;
    atomOf(currentCT, n).atomFlags |= kAtomDirectionalEnd;
  }
  return n;
}

// Hydrogens written inside the brackets become atoms of their own right away,
// so that they take their place in the neighbour order that stereo marks
// refer to.
bool SmilesReader::addBracketHydrogens(int atom, int count) {
  for (int i = 0; i < count; ++i) {
    if (currentCT->nAtoms >= kColumnTableSize - 1) {
      setError(columnOfAtom(atom), "Too many atoms (at most 32767)");
      limit_reached_ = true;
      return false;
    }
    const int h = addAtom(1);
    atomOf(currentCT, h).number = h;
    reserveColumns(h + 1);
    columnOf[h] = 0;
    if (!setBond(atom, h, 1)) {
      setError(columnOfAtom(atom), "Valency problem making a new bond");
      return false;
    }
  }
  atomOf(currentCT, atom).nHydrogens = 0;
  return true;
}

bool SmilesReader::readLabels(int* pos, int end, int current, int written_kind) {
  const int first_column = *pos;
  // A label right after "." would close a ring with no bond at all.
  if (current == 0 || smilesPreviousToken == kTokenNone || smilesPreviousToken == kTokenLabel ||
      (smilesPreviousToken == kTokenBond && written_kind == kNoBond)) {
    setError(first_column, "Ring closure label not following immediately the atomic symbol");
    return false;
  }
  if (smilesPreviousToken == kTokenBranch) warning("Label following branch", first_column);

  int p = *pos;
  bool first = true;
  while (p < end) {
    int label, length;
    if (is_digit(at(p))) {
      label = at(p) - '0';
      length = 1;
    } else if (at(p) == '%' && is_digit(at(p + 1)) && is_digit(at(p + 2)) && p + 2 < end) {
      label = (at(p + 1) - '0') * 10 + (at(p + 2) - '0');
      length = 3;
    } else {
      break;
    }
    const int kind = first ? written_kind : kUnspecified;
    first = false;

    std::size_t open = pendingLabels.size();
    for (std::size_t i = 0; i < pendingLabels.size(); ++i) {
      if (pendingLabels[i].label == label) open = i;
    }
    if (open < pendingLabels.size()) {
      if (!closeLabel(open, current, kind, p)) return false;
    } else {
      CTAtom& atom = atomOf(currentCT, current);
      int place = -1;
      for (int k = 0; k < kMaxNeighbours && place < 0; ++k) {
        if (atom.nbr[k] == 0) place = k;
      }
      if (place < 0) {
        setError(p, "Valency problem making a new bond");
        return false;
      }
      atom.nbr[place] = placeholderOf(label);
      pendingLabels.push_back({current, label, kind, p});
    }
    p += length;
  }
  *pos = p;
  return true;
}

bool SmilesReader::closeLabel(std::size_t index, int current, int written_kind, int column) {
  const SmilesLabel open = pendingLabels[index];
  pendingLabels.erase(pendingLabels.begin() + static_cast<std::ptrdiff_t>(index));

  int kind = written_kind;
  if (written_kind == kUnspecified) {
    kind = open.kind == kUnspecified ? kSingle : open.kind;
  } else if (open.kind != kUnspecified && open.kind != written_kind) {
    setError(column, "Conflicting ring closure bond types");
    return false;
  }
  const int a = open.atom;
  const int b = current;
  // Both ends need a place for the bond; setBond() would otherwise leave it
  // on one side only.
  if (a == b || neighbourPlace(currentCT, a, b) >= 0 ||
      neighbourCount(currentCT, b) >= kMaxNeighbours) {
    setError(column, "Closing ring");
    return false;
  }
  const int place = neighbourPlace(currentCT, a, placeholderOf(open.label));
  if (place < 0) {
    setError(column, "Closing ring");
    return false;
  }
  atomOf(currentCT, a).nbr[place] = b;
  if (!setBond(a, b, orderOfKind(kind))) {
    setError(column, "Closing ring");
    return false;
  }
  if ((atomOf(currentCT, a).atomFlags & kAtomAromaticBit) &&
      (atomOf(currentCT, b).atomFlags & kAtomAromaticBit)) {
    orBondFlags(a, b, kBondAromatic);
  }
  // A direction written at the closing label reads from the closing atom back
  // to the opening one, against the numbering, so it counts reversed.
  if (written_kind == kSlash)
    kind = kBackslash;
  else if (written_kind == kBackslash)
    kind = kSlash;
  if (kind == kSlash || kind == kBackslash) {
    orBondFlags(a, b, kind == kSlash ? kBondDirectionUp : kBondDirectionDown);
    atomOf(currentCT, a).atomFlags |= kAtomDirectionalEnd;
    atomOf(currentCT, b).atomFlags |= kAtomDirectionalEnd;
  }
  return true;
}

bool SmilesReader::readChargeQualifier(int pos, int current, int* next) {
  warning("Non-standard formal charge qualifier in curly brackets", pos);
  const char sign_char = at(pos + 1);
  if (sign_char != '+' && sign_char != '-') {
    setError(pos + 1, "Reading atomic charge qualifier");
    return false;
  }
  const int close_at = matchOf(pos);
  if (close_at < 0) {
    setError(pos, "Too many {'s");
    return false;
  }
  const int sign = sign_char == '+' ? 1 : -1;
  int magnitude = 0;
  int p = pos + 2;
  if (is_digit(at(p))) {
    for (; p < close_at; ++p) {
      if (!is_digit(at(p)) || (magnitude = magnitude * 10 + (at(p) - '0')) > kMaxQualifierCharge) {
        setError(p, "Reading atomic charge qualifier");
        return false;
      }
    }
  } else {
    magnitude = 1;
    for (; p < close_at; ++p, ++magnitude) {
      if (at(p) != sign_char || magnitude >= kMaxQualifierCharge) {
        setError(p, "Reading atomic charge qualifier");
        return false;
      }
    }
  }
  atomOf(currentCT, current).charge = sign * magnitude;
  *next = close_at + 1;
  return true;
}

// Releases the column table on the way out of smilesct().
void release_columns() {
  std::free(columnOf);
  columnOf = nullptr;
  columnOfEntries = 0;
}

}  // namespace

namespace smiles_detail {

void setError(int column, const char* reason) {
  smilesErrorText = smilesText;
  smilesErrorColumn = column;
  smilesErrorReason = reason;
}

void warning(const char* text, int column) {
  message("WARNING smilesct(): %s\n", text);
  message("   %s\n   ", smilesText.c_str());
  message("%*s^\n", column, "");
}

int columnOfAtom(int n) {
  return (columnOf != nullptr && n > 0 && n < columnOfEntries) ? columnOf[n] : 0;
}

void reserveColumns(int entries) {
  if (entries <= columnOfEntries) return;
  // Most texts number a few dozen atoms: the table starts small and doubles,
  // so that reading a text does not clear a table for the largest molecule.
  constexpr int kFirstEntries = 256;
  const int grown = std::max({entries, kFirstEntries, 2 * columnOfEntries});
  int* table = static_cast<int*>(Calloc(static_cast<std::size_t>(grown), sizeof(int)));
  if (columnOf != nullptr) {
    std::copy(columnOf, columnOf + columnOfEntries, table);
    std::free(columnOf);
  }
  columnOf = table;
  columnOfEntries = grown;
}

void dropPlaceholders() {
  if (currentCT == nullptr) return;
  for (int i = 0; i < currentCT->nAtoms; ++i) {
    CTAtom& atom = currentCT->atoms[i];
    int kept = 0;
    for (int k = 0; k < kMaxNeighbours; ++k) {
      if (atom.nbr[k] == 0 || atom.nbr[k] < 0) continue;
      atom.nbr[kept] = atom.nbr[k];
      atom.bondOrder[kept] = atom.bondOrder[k];
      atom.bondFlags[kept] = atom.bondFlags[k];
      ++kept;
    }
    for (int k = kept; k < kMaxNeighbours; ++k) {
      atom.nbr[k] = 0;
      atom.bondOrder[k] = 0;
      atom.bondFlags[k] = 0;
    }
  }
}

}  // namespace smiles_detail

int smilesct(const char* text) {
  // 1. Fresh state and no molecule.
  resetSmilesState();
  releaseCurrentCT();
  smilesText = text != nullptr ? text : "";
  if (smilesText.size() > kMaxTextLength) {
    smilesText.resize(80);
    setError(-1, "SMILES text too long");
    return 0;
  }
  reserveColumns(1);  // grows with the atoms read

  // 2. The chain over the whole text.
  {
    SmilesReader reader(smilesText);
    if (!reader.readChain(0, static_cast<int>(smilesText.size()), 0)) {
      dropPlaceholders();
      release_columns();
      return 0;
    }
  }
  if (currentCT == nullptr || currentCT->nAtoms == 0) {
    setError(static_cast<int>(smilesText.size()), "Expecting atomic symbol");
    release_columns();
    return 0;
  }

  // 3.-4. Open labels, stereo and double-bond marks.
  markAttachmentPoints();
  if (!applyStereoMarks() || !applyDoubleBondMarks()) {
    release_columns();
    return 0;
  }

  // 5.-7. Fragments, rings, hydrogens, free electrons, charge-separated forms.
  currentCT->fillHydrogens = 1;
  makeFragmentsKeepingColumns();
  buildBondList();
  perceiveRings(1);
  fillImplicitHydrogens();
  rewriteNitroGroups();
  rewritePentavalentNitrogen();

  // 9. Kekule structure for the aromatic parts.
  if (smilesAromaticSeen) {
    if (!covabo()) {
      setError(static_cast<int>(smilesText.size()),
               "Generating Kekule structure for an aromatic system");
      release_columns();
      return 0;
    }
    fillImplicitHydrogens();
    rewriteNitroGroups();
    makeFragmentsKeepingColumns();
    buildBondList();
    perceiveRings(1);
  }

  // 10.-11. Aromatic bits only in rings; valence warnings.
  clearAromaticBitOffRings();
  warnUnnormalValences();

  // 12. Reading marks are not part of the molecule.
  for (int i = 0; i < currentCT->nAtoms; ++i) {
    CTAtom& atom = currentCT->atoms[i];
    atom.atomFlags &= ~(kAtomDirectionalEnd | kAtomBracket);
    for (int k = 0; k < kMaxNeighbours; ++k) atom.bondFlags[k] &= ~std::uint32_t{0x7};
  }
  makeFragments();
  buildBondList();

  // 13. The text (as far as it fits) names the molecule.
  std::strncpy(currentCT->name, smilesText.c_str(), sizeof currentCT->name);
  currentCT->name[sizeof currentCT->name - 1] = '\0';

  message("smilesct(): CT after conversion\n");
  release_columns();
  return 2;
}

void discardPendingLabels(int warn) {
  if (warn) {
    for (auto it = pendingLabels.rbegin(); it != pendingLabels.rend(); ++it) {
      warning("Un-paired label--inserting APO", it->column);
    }
  }
  pendingLabels.clear();
}

}  // namespace Dravin::Implementation
