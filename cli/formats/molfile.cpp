// MDL molfile reading (V2000 and V3000 connection tables, property lines, SD
// data fields) and SD record writing.
#include "cli/formats/molfile.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "dravin/data/elements.h"

namespace Dravin::Cli {

namespace {

// Strips blanks, tabs and carriage returns from both ends, so a CR left by a line end or a padded
// fixed-width column reads the same as bare text; "  C \r" gives "C".
std::string trim(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

/// Columns [from, from + width) of a line, trimmed ("" past its end).
std::string field(const std::string& line, std::size_t from, std::size_t width) {
  // A line that stops before `from` gives "", and substr clamps a width running past the end, so
  // short lines read as blank optional columns instead of throwing.
  if (from >= line.size()) return "";
  return trim(line.substr(from, width));
}

// Only whole decimal text is accepted: strtol must consume every character, so "12a" and "" fail.
// The ±1e9 bound also turns strtol's overflow result into a failure and keeps the value inside
// int.
bool to_int(const std::string& text, int& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (*end != '\0' || v < -1000000000L || v > 1000000000L) return false;
  value = static_cast<int>(v);
  return true;
}

/// An optional integer column: blank reads as 0.
bool to_int_or_zero(const std::string& text, int& value) {
  if (text.empty()) {
    value = 0;
    return true;
  }
  return to_int(text, value);
}

// Rejects trailing characters and anything that is not finite, so text that strtod reads as
// infinity or NaN counts as an unreadable coordinate.
bool to_double(const std::string& text, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return *end == '\0' && std::isfinite(value);
}

/// The element of a molfile atom symbol; 0 (with the symbol kept) for
/// query and pseudo atoms.
void set_element(MolAtom& atom, const std::string& symbol) {
  // The symbol is cleared first so that only pseudo atoms carry one. "D" and "T" become hydrogen
  // with mass 2 or 3. Any symbol that does not map into 1..104 becomes element 0 with the symbol
  // kept, and a blank symbol is kept as "*".
  atom.symbol.clear();
  if (symbol == "D" || symbol == "T") {
    atom.element = 1;
    atom.mass = symbol == "D" ? 2 : 3;
    return;
  }
  // Element 104 goes by its IUPAC symbol in files and by "Ku" in the core's table.
  const int z = symbol == "Rf"   ? 104
                : symbol.empty() ? 0
                                 : Implementation::elementFromSymbol(symbol.c_str());
  // The core knows the chemical elements up to 104; codes above are pseudo atoms.
  if (z >= 1 && z <= 104) {
    atom.element = z;
  } else {
    atom.element = 0;
    atom.symbol = symbol.empty() ? "*" : symbol;
  }
}

/// The ranges of atom properties a record may give: beyond them a value is a
/// damaged field (and would not fit the fixed columns written back).
constexpr int kMaxAbsCharge = 15;
// A radical beyond the molfile triplet code 3 is taken as a damaged field.
constexpr int kMaxRadical = 3;
// Masses are written back as absolute M ISO values padded to three columns, so 999 is the widest
// that keeps the columns.
constexpr int kMaxMass = 999;

/// Reads the lines of one record. `lines` excludes line ends.
class MolReader {
 public:
  // Holds references only: `lines` and `mol` must outlive the reader. `bonded_` starts empty, so
  // each record needs a new reader.
  MolReader(const std::vector<std::string>& lines, Molecule& mol) : lines_(lines), mol_(mol) {}

  bool read(std::string& error) {
    if (lines_.size() < 4)
      return fail(static_cast<int>(lines_.size()) + 1, "record ends before the counts line", error);
    mol_.name = trim(lines_[0]);
    const std::string dim = field(lines_[1], 20, 2);
    mol_.dimension = dim == "3D" ? 3 : dim == "2D" ? 2 : 0;
    mol_.comment = trim(lines_[2]);
    const std::string& counts = lines_[3];
    std::size_t next = 4;
    if (counts.find("V3000") != std::string::npos) {
      if (!read_v3000(next, error)) return false;
    } else {
      if (!read_v2000(next, error)) return false;
    }
    // Any coordinate off the plane makes a record without a dimension 3D.
    if (mol_.dimension == 0) {
      bool flat = true, any = false;
      for (const MolAtom& a : mol_.atoms) {
        if (a.z != 0.0) flat = false;
        if (a.x != 0.0 || a.y != 0.0) any = true;
      }
      mol_.dimension = !flat ? 3 : any ? 2 : 0;
    }
    return read_data(next, error);
  }

 private:
  // Always false, so callers can write `return fail(...)`. The message reads "line N: what", with
  // N 1-based.
  bool fail(int line, const std::string& what, std::string& error) {
    error = "line " + std::to_string(line) + ": " + what;
    return false;
  }

  // Counts line columns: atoms 0..2 (required), bonds 3..5 (blank means 0), chiral flag 12..14.
  bool read_v2000(std::size_t& next, std::string& error) {
    const std::string& counts = lines_[3];
    int n_atoms = 0, n_bonds = 0;
    if (!to_int(field(counts, 0, 3), n_atoms) || !to_int_or_zero(field(counts, 3, 3), n_bonds) ||
        n_atoms < 0 || n_bonds < 0) {
      return fail(4, "unreadable counts line", error);
    }
    mol_.chiral = field(counts, 12, 3) == "1";
    // A counts line of no atoms before what reads as an atom line is damaged,
    // not an empty molecule.
    if (n_atoms == 0 && lines_.size() > 4 && looks_like_atom_line(lines_[4])) {
      return fail(4, "the counts line names no atoms but an atom line follows", error);
    }
    // Every atom and bond line must exist after the four header lines. The loops below then index
    // `lines_[next]` without further bounds checks.
    if (lines_.size() < 4 + static_cast<std::size_t>(n_atoms) + static_cast<std::size_t>(n_bonds)) {
      return fail(static_cast<int>(lines_.size()) + 1, "record ends inside the atom or bond block",
                  error);
    }
    mol_.atoms.resize(static_cast<std::size_t>(n_atoms));
    for (int i = 0; i < n_atoms; ++i) {
      const std::string& line = lines_[next];
      const int ln = static_cast<int>(next) + 1;
      ++next;
      // Column 34 is reached once the symbol columns 31..33 are present. Mass difference, charge
      // code and parity (34..35, 36..38, 39..41) may still be blank.
      if (line.size() < 34) return fail(ln, "atom line too short", error);
      MolAtom& a = mol_.atoms[static_cast<std::size_t>(i)];
      if (!to_double(field(line, 0, 10), a.x) || !to_double(field(line, 10, 10), a.y) ||
          !to_double(field(line, 20, 10), a.z)) {
        return fail(ln, "unreadable coordinates", error);
      }
      set_element(a, field(line, 31, 3));
      int mass_diff = 0, charge_code = 0, parity = 0;
      if (!to_int_or_zero(field(line, 34, 2), mass_diff) ||
          !to_int_or_zero(field(line, 36, 3), charge_code) ||
          !to_int_or_zero(field(line, 39, 3), parity)) {
        return fail(ln, "unreadable atom fields", error);
      }
      // The column gives the difference from the most common isotope, so carbon with +1 gets 12 +
      // 1 = 13. Element 0 (query and pseudo atoms) ignores it. The range −3..4 is checked after
      // the sum so that a failing sum below 1 is reported too.
      if (mass_diff != 0 && a.element > 0) {
        a.mass = commonIsotopeMass(a.element) + mass_diff;
        if (mass_diff < -3 || mass_diff > 4 || a.mass < 1)
          return fail(ln, "mass difference " + std::to_string(mass_diff) + " out of range", error);
      }
      // Charge codes: 1..3 = +3..+1, 4 doublet radical, 5..7 = -1..-3.
      if (charge_code >= 1 && charge_code <= 3) a.charge = 4 - charge_code;
      // Code 4 sets no charge. Codes 0 and any code beyond 7 leave charge and radical at 0.
      if (charge_code == 4) a.radical = 2;
      if (charge_code >= 5 && charge_code <= 7) a.charge = 4 - charge_code;
      // A parity outside 0..3 is read as none.
      a.parity = parity >= 0 && parity <= 3 ? parity : 0;
    }
    // Bond line columns: first atom 0..2, second 3..5, type 6..8, stereo 9..11 (blank means 0).
    // add_bond checks the rest.
    for (int i = 0; i < n_bonds; ++i) {
      const std::string& line = lines_[next];
      const int ln = static_cast<int>(next) + 1;
      ++next;
      MolBond b;
      if (!to_int(field(line, 0, 3), b.a) || !to_int(field(line, 3, 3), b.b) ||
          !to_int(field(line, 6, 3), b.order) || !to_int_or_zero(field(line, 9, 3), b.stereo)) {
        return fail(ln, "unreadable bond line", error);
      }
      if (!add_bond(b, ln, error)) return false;
    }
    // Property block up to "M  END". An "M  CHG" or "M  RAD" line replaces
    // every charge and radical of the atom lines.
    bool charges_reset = false, radicals_reset = false;
    for (; next < lines_.size(); ++next) {
      const std::string& line = lines_[next];
      const int ln = static_cast<int>(next) + 1;
      // compare(0, n, …) also works on a line shorter than n, so blank lines are safe here.
      if (line.compare(0, 6, "M  END") == 0) {
        ++next;
        return true;
      }
      // A record separator before M END means the connection table was cut off.
      if (line.compare(0, 4, "$$$$") == 0) return fail(ln, "no M  END line", error);
      // Atom alias, value and group abbreviation entries take two lines. This increment plus the
      // loop's skips both, so the text line is never parsed as a property.
      if (line.compare(0, 3, "A  ") == 0 || line.compare(0, 3, "V  ") == 0 ||
          line.compare(0, 3, "G  ") == 0) {
        ++next;  // the text line that follows belongs to the entry
        continue;
      }
      // Other property lines, such as stereo groups, are passed over unread.
      const std::string tag = line.substr(0, 6);
      if (tag != "M  CHG" && tag != "M  RAD" && tag != "M  ISO") continue;
      std::istringstream in(line.substr(6));
      int count = 0;
      // At most 8 entries per line, the same chunk size the writer uses.
      if (!(in >> count) || count < 0 || count > 8)
        return fail(ln, "unreadable " + tag + " line", error);
      if (tag == "M  CHG" && !charges_reset) {
        for (MolAtom& a : mol_.atoms) a.charge = 0;
        charges_reset = true;
      }
      if (tag == "M  RAD" && !radicals_reset) {
        for (MolAtom& a : mol_.atoms) a.radical = 0;
        radicals_reset = true;
      }
      // Atom and value pairs are read as whitespace-separated integers, so exact column alignment
      // is not required.
      for (int k = 0; k < count; ++k) {
        int atom = 0, value = 0;
        if (!(in >> atom >> value)) return fail(ln, "unreadable " + tag + " line", error);
        if (atom < 1 || atom > static_cast<int>(mol_.atoms.size())) {
          return fail(ln, tag + " names atom " + std::to_string(atom) + " that does not exist",
                      error);
        }
        std::string why;
        // M ISO values are absolute mass numbers, checked as MASS (1..999) like a V3000 MASS=
        // value.
        if (!property_in_range(tag == "M  CHG"   ? "CHG"
                               : tag == "M  RAD" ? "RAD"
                                                 : "MASS",
                               value, why)) {
          return fail(ln, tag + " " + why, error);
        }
        MolAtom& a = mol_.atoms[static_cast<std::size_t>(atom - 1)];
        if (tag == "M  CHG") a.charge = value;
        if (tag == "M  RAD") a.radical = value;
        if (tag == "M  ISO") a.mass = value;
      }
    }
    return fail(static_cast<int>(lines_.size()) + 1, "no M  END line", error);
  }

  // Rejects atom numbers outside 1..n, which also catches the 0 that an unknown V3000 index maps
  // to. It also rejects self-bonds, types beyond 4 (query bond types) and repeated pairs. The pair
  // is stored smaller first, so "3 5" and "5 3" count as the same bond.
  bool add_bond(MolBond b, int ln, std::string& error) {
    const int n = static_cast<int>(mol_.atoms.size());
    if (b.a < 1 || b.a > n || b.b < 1 || b.b > n) {
      return fail(ln, "bond names an atom that does not exist", error);
    }
    if (b.a == b.b) return fail(ln, "bond of an atom to itself", error);
    if (b.order < 1 || b.order > 4) {
      return fail(ln, "bond type " + std::to_string(b.order) + " is not supported", error);
    }
    if (!bonded_.insert({std::min(b.a, b.b), std::max(b.a, b.b)}).second) {
      return fail(
          ln, "atoms " + std::to_string(b.a) + " and " + std::to_string(b.b) + " are bonded twice",
          error);
    }
    mol_.bonds.push_back(b);
    return true;
  }

  /// The logical V3000 lines from `next` on: "M  V30 " removed, continued
  /// lines (ending in '-') joined; each with its first physical line number.
  bool v30_line(std::size_t& next, std::string& text, int& ln, std::string& error) {
    text.clear();
    ln = static_cast<int>(next) + 1;
    for (;;) {
      if (next >= lines_.size())
        return fail(static_cast<int>(next) + 1, "record ends inside the V3000 block", error);
      const std::string& line = lines_[next++];
      if (line.compare(0, 7, "M  V30 ") != 0)
        return fail(static_cast<int>(next), "expected an M  V30 line", error);
      std::string part = line.substr(7);
      while (!part.empty() && (part.back() == ' ' || part.back() == '\r')) part.pop_back();
      if (!part.empty() && part.back() == '-') {
        part.pop_back();
        text += part;
        continue;
      }
      text += part;
      return true;
    }
  }

  /// Splits a V3000 line into words; quoted words keep their blanks.
  static std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < text.size()) {
      while (i < text.size() && text[i] == ' ') ++i;
      if (i >= text.size()) break;
      std::string w;
      if (text[i] == '"') {
        // A quoted word; a doubled quote inside stands for one quote.
        ++i;
        while (i < text.size()) {
          if (text[i] == '"') {
            if (i + 1 < text.size() && text[i + 1] == '"') {
              w += '"';
              i += 2;
              continue;
            }
            break;
          }
          w += text[i++];
        }
        ++i;
      } else {
        // Depth counts parentheses, so "ATOMS=(2 1 2)" also stays one word.
        int depth = 0;  // "(3 1 2 3)" lists stay one word
        while (i < text.size() && (text[i] != ' ' || depth > 0)) {
          if (text[i] == '(') ++depth;
          if (text[i] == ')') --depth;
          w += text[i++];
        }
      }
      out.push_back(w);
    }
    return out;
  }

  // `n_atoms` of −1 means no COUNTS line was seen, and then the atom count goes unchecked. The
  // bond count is checked against 0 in that case, so bonds without COUNTS fail. BEGIN and END of
  // any block toggle both flags, so lines in other blocks (collections, Sgroups) are ignored. The
  // loop ends at M END, which is tested before v30_line would reject it.
  bool read_v3000(std::size_t& next, std::string& error) {
    std::string text;
    int ln = 0;
    int n_atoms = -1, n_bonds = 0;
    bool in_atoms = false, in_bonds = false;
    std::vector<int> index_of;  // V3000 atom index -> 1-based position
    for (;;) {
      if (next < lines_.size() && lines_[next].compare(0, 6, "M  END") == 0) {
        ++next;
        break;
      }
      if (!v30_line(next, text, ln, error)) return false;
      const std::vector<std::string> w = words(text);
      if (w.empty()) continue;
      if (w[0] == "BEGIN" && w.size() > 1) {
        in_atoms = w[1] == "ATOM";
        in_bonds = w[1] == "BOND";
        continue;
      }
      if (w[0] == "END") {
        in_atoms = in_bonds = false;
        continue;
      }
      if (w[0] == "COUNTS") {
        if (w.size() < 3 || !to_int(w[1], n_atoms) || !to_int(w[2], n_bonds) || n_atoms < 0) {
          return fail(ln, "unreadable COUNTS line", error);
        }
        // COUNTS words are na, nb, nsg, n3d, chiral, so w[5] is the chiral flag.
        if (w.size() > 5) mol_.chiral = w[5] == "1";
        continue;
      }
      if (in_atoms) {
        // The required words are index, symbol, x, y, z and atom-atom map number. Key=value
        // properties start at w[6].
        if (w.size() < 6) return fail(ln, "atom line too short", error);
        int index = 0;
        MolAtom a;
        // The 1e7 cap bounds how far `index_of` can grow.
        if (!to_int(w[0], index) || index < 1 || index > 10000000)
          return fail(ln, "unreadable atom index", error);
        if (!to_double(w[2], a.x) || !to_double(w[3], a.y) || !to_double(w[4], a.z)) {
          return fail(ln, "unreadable coordinates", error);
        }
        set_element(a, w[1]);
        for (std::size_t k = 6; k < w.size(); ++k) {
          const std::size_t eq = w[k].find('=');
          if (eq == std::string::npos) continue;
          const std::string key = w[k].substr(0, eq);
          int v = 0;
          // A non-numeric CHG, RAD or MASS fails the record. An unreadable value of any other key
          // is skipped.
          const bool checked = key == "CHG" || key == "RAD" || key == "MASS";
          if (!to_int(w[k].substr(eq + 1), v)) {
            if (checked)
              return fail(ln, key + " value " + w[k].substr(eq + 1) + " out of range", error);
            continue;
          }
          std::string why;
          // property_in_range lets keys other than CHG, RAD and MASS through, which is why CFG
          // needs its own clamp below.
          if (!property_in_range(key, v, why)) return fail(ln, why, error);
          if (key == "CHG") a.charge = v;
          if (key == "RAD") a.radical = v;
          if (key == "MASS") a.mass = v;
          if (key == "CFG") a.parity = v >= 0 && v <= 3 ? v : 0;
        }
        // Indices need not be dense. Indices 10 and 20 grow `index_of` to 21 entries, with [10] =
        // 1 and [20] = 2. Because 0 marks an unused slot and positions start at 1, a repeated
        // index is detectable.
        if (static_cast<std::size_t>(index) >= index_of.size())
          index_of.resize(static_cast<std::size_t>(index) + 1, 0);
        if (index_of[static_cast<std::size_t>(index)] != 0)
          return fail(ln, "atom index given twice", error);
        mol_.atoms.push_back(a);
        index_of[static_cast<std::size_t>(index)] = static_cast<int>(mol_.atoms.size());
        continue;
      }
      if (in_bonds) {
        if (w.size() < 4) return fail(ln, "bond line too short", error);
        MolBond b;
        int a1 = 0, a2 = 0;
        if (!to_int(w[1], b.order) || !to_int(w[2], a1) || !to_int(w[3], a2)) {
          return fail(ln, "unreadable bond line", error);
        }
        // An index never defined, or one from a bond block read before the atom block, maps to 0,
        // which add_bond rejects.
        auto map = [&](int i) {
          return i >= 1 && static_cast<std::size_t>(i) < index_of.size()
                     ? index_of[static_cast<std::size_t>(i)]
                     : 0;
        };
        b.a = map(a1);
        b.b = map(a2);
        for (std::size_t k = 4; k < w.size(); ++k) {
          if (w[k].compare(0, 4, "CFG=") != 0) continue;
          int v = 0;
          if (!to_int(w[k].substr(4), v)) continue;
          // V3000 configurations: 1 wedge, 2 either, 3 hashed.
          b.stereo = v == 1 ? 1 : v == 3 ? 6 : v == 2 ? (b.order == 2 ? 3 : 4) : 0;
        }
        if (!add_bond(b, ln, error)) return false;
      }
    }
    // The counts are compared only after M END, so the reported line is the last logical V3000
    // line read.
    if (n_atoms >= 0 && static_cast<int>(mol_.atoms.size()) != n_atoms) {
      return fail(ln,
                  "COUNTS names " + std::to_string(n_atoms) + " atoms but the block holds " +
                      std::to_string(mol_.atoms.size()),
                  error);
    }
    if (static_cast<int>(mol_.bonds.size()) != n_bonds) {
      return fail(ln,
                  "COUNTS names " + std::to_string(n_bonds) + " bonds but the block holds " +
                      std::to_string(mol_.bonds.size()),
                  error);
    }
    return true;
  }

  /// SD data fields after "M  END": "> <NAME>" (or "> NAME") then value lines
  /// up to a blank line.
  bool read_data(std::size_t next, std::string& /*error*/) {
    while (next < lines_.size()) {
      const std::string& line = lines_[next];
      if (line.compare(0, 4, "$$$$") == 0) break;
      if (line.empty() || line[0] != '>') {
        ++next;
        continue;
      }
      std::string name;
      const std::size_t open = line.find('<');
      const std::size_t close = line.find('>', open == std::string::npos ? 1 : open);
      if (open != std::string::npos && close != std::string::npos && close > open) {
        name = line.substr(open + 1, close - open - 1);
      } else {
        name = trim(line.substr(1));
      }
      ++next;
      std::string value;
      bool first = true;
      while (next < lines_.size() && !trim(lines_[next]).empty() &&
             lines_[next].compare(0, 4, "$$$$") != 0) {
        if (!first) value += '\n';
        value += lines_[next];
        first = false;
        ++next;
      }
      mol_.data.emplace_back(name, value);
    }
    return true;
  }

  /// A V2000 atom line: three readable coordinates and a symbol column.
  static bool looks_like_atom_line(const std::string& line) {
    double x = 0.0;
    return line.size() >= 34 && to_double(field(line, 0, 10), x) &&
           to_double(field(line, 10, 10), x) && to_double(field(line, 20, 10), x) &&
           !field(line, 31, 3).empty();
  }

  /// Checks a charge ("CHG"), radical ("RAD") or isotope mass ("MASS")
  /// against its range; false with `why` for a value beyond it.
  static bool property_in_range(const std::string& key, int v, std::string& why) {
    bool ok = true;
    if (key == "CHG") ok = v >= -kMaxAbsCharge && v <= kMaxAbsCharge;
    if (key == "RAD") ok = v >= 0 && v <= kMaxRadical;
    if (key == "MASS") ok = v >= 1 && v <= kMaxMass;
    if (!ok) why = key + " value " + std::to_string(v) + " out of range";
    return ok;
  }

  const std::vector<std::string>& lines_;
  Molecule& mol_;
  // Lets add_bond reject a repeated bond in either orientation.
  std::set<std::pair<int, int>> bonded_;  ///< atom pairs already bonded, smaller first
};

/// Appends v with `decimals` decimals as printf's "%.*f" writes it (to_chars
/// rounds the same way, exactly, without printf's cost); a magnitude below
/// 1e-12 is written as zero, never as "-0.0000".
void append_fixed(std::string& out, double v, int decimals) {
  char buf[400];
  const auto written = std::to_chars(buf, buf + sizeof buf, std::fabs(v) < 1e-12 ? 0.0 : v,
                                     std::chars_format::fixed, decimals);
  out.append(buf, written.ec == std::errc() ? written.ptr : buf);
}

std::string fixed(double v, int decimals) {
  std::string out;
  append_fixed(out, v, decimals);
  return out;
}

/// Appends `text` right-aligned in `width` columns (printf's "%*s").
void append_right(std::string& out, std::string_view text, int width) {
  // Text longer than `width` is not cut, so the line just gets wider; "12" in 3 gives " 12".
  if (static_cast<int>(text.size()) < width) out.append(width - text.size(), ' ');
  out += text;
}

/// Appends v right-aligned in `width` columns (printf's "%*d").
void append_int(std::string& out, long v, int width) {
  // 24 characters hold any 64-bit long with its sign.
  char buf[24];
  const auto written = std::to_chars(buf, buf + sizeof buf, v);
  append_right(out, std::string_view(buf, static_cast<std::size_t>(written.ptr - buf)), width);
}

// `left` pads on the right (left-aligned text). A string at least `width` long comes back
// unchanged.
std::string padded(const std::string& s, int width, bool left = false) {
  if (static_cast<int>(s.size()) >= width) return s;
  const std::string pad(static_cast<std::size_t>(width) - s.size(), ' ');
  return left ? s + pad : pad + s;
}

/// One header line: at most 80 characters, no line breaks.
std::string header_line(const std::string& text) {
  std::string out = text.substr(0, 80);
  for (char& c : out) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return out;
}

// Only called when both counts are at most 999, so %3zu always fills its three columns. The chiral
// flag lands in columns 12..14, where read_v2000 looks for it.
void write_v2000(const Molecule& mol, const SdWriteOptions& options, std::string& out) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "%3zu%3zu  0  0%3d  0  0  0  0  0999 V2000\n", mol.atoms.size(),
                mol.bonds.size(), mol.chiral ? 1 : 0);
  out += buf;
  // The atom and bond lines, column for column as the fixed-format fields
  // "%10s%10s%10s %-3s 0%3d%3d  0 ..." and "%3d%3d%3d%3d" give them.
  std::string number;
  for (const MolAtom& a : mol.atoms) {
    // A symbol wider than the three symbol columns is written as "R".
    std::string symbol = atomSymbol(a);
    if (symbol.size() > 3) symbol = "R";
    // Charges beyond +-3 and isotopes go to the property lines only.
    int code = 0;
    // The inverse of the reader's codes: +1 gives 3, −1 gives 5. Radicals get no code 4 here; they
    // go to M RAD.
    if (a.charge >= -3 && a.charge <= 3 && a.charge != 0) code = 4 - a.charge;
    // Each coordinate is right-aligned in 10 columns: 1.5 with 4 decimals gives "    1.5000".
    for (double v : {a.x, a.y, a.z}) {
      number.clear();
      append_fixed(number, v, options.decimals);
      append_right(out, number, 10);
    }
    // Column 31 starts the symbol, left-aligned in three ("Cl "). " 0" puts a zero mass difference
    // at 34..35, followed by the charge code at 36..38 and the parity at 39..41.
    out += ' ';
    out += symbol;
    out.append(3 - symbol.size(), ' ');
    out += " 0";
    append_int(out, code, 3);
    append_int(out, a.parity, 3);
    out += "  0  0  0  0  0  0  0  0  0\n";
  }
  // Four 3-column fields: atoms, order, drawn stereo mark; `cistrans` is not written.
  for (const MolBond& b : mol.bonds) {
    append_int(out, b.a, 3);
    append_int(out, b.b, 3);
    append_int(out, b.order, 3);
    append_int(out, b.stereo, 3);
    out += '\n';
  }
  // Collects nonzero values in atom order and writes 8 pairs per line, so 10 charged atoms give
  // lines of 8 and 2. Every nonzero charge is listed, so the reader's reset on the first M CHG
  // line still leaves the charges the atom-line codes also carry.
  auto property = [&](const char* tag, auto value_of) {
    std::vector<std::pair<int, int>> entries;
    for (std::size_t i = 0; i < mol.atoms.size(); ++i) {
      const int v = value_of(mol.atoms[i]);
      if (v != 0) entries.emplace_back(static_cast<int>(i) + 1, v);
    }
    for (std::size_t k = 0; k < entries.size(); k += 8) {
      const std::size_t n = std::min<std::size_t>(8, entries.size() - k);
      out += tag;
      out += padded(std::to_string(n), 3);
      for (std::size_t j = k; j < k + n; ++j) {
        out += " " + padded(std::to_string(entries[j].first), 3);
        out += " " + padded(std::to_string(entries[j].second), 3);
      }
      out += '\n';
    }
  };
  property("M  CHG", [](const MolAtom& a) { return a.charge; });
  property("M  RAD", [](const MolAtom& a) { return a.radical; });
  // Masses are absolute, and the atom lines always carry mass difference 0.
  property("M  ISO", [](const MolAtom& a) { return a.mass; });
}

// The counts line holds zeros and the V3000 marker, which is all read() needs to choose the V3000
// reader. COUNTS gives na, nb, no Sgroups, no 3D constraints and the chiral flag in fifth place,
// where read_v3000 reads it.
void write_v3000(const Molecule& mol, const SdWriteOptions& options, std::string& out) {
  out += "  0  0  0     0  0            999 V3000\n";
  out += "M  V30 BEGIN CTAB\n";
  out += "M  V30 COUNTS " + std::to_string(mol.atoms.size()) + " " +
         std::to_string(mol.bonds.size()) + " 0 0 " + (mol.chiral ? "1" : "0") + "\n";
  out += "M  V30 BEGIN ATOM\n";
  for (std::size_t i = 0; i < mol.atoms.size(); ++i) {
    const MolAtom& a = mol.atoms[i];
    std::string symbol = atomSymbol(a);
    // An empty symbol becomes the word "", so the coordinates still fall on words 2..4.
    if (symbol.empty() || symbol.find_first_of(" \"()") != std::string::npos) {
      // Quoted, with quotes doubled, so the word reads back as written (a
      // blank would end it, a parenthesis would open a list).
      std::string quoted = "\"";
      for (const char c : symbol) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
      symbol = quoted + "\"";
    }
    // Atoms are numbered 1..n in record order and the atom-atom map number is 0. Properties appear
    // only when nonzero.
    std::string line = "M  V30 " + std::to_string(i + 1) + " " + symbol + " " +
                       fixed(a.x, options.decimals) + " " + fixed(a.y, options.decimals) + " " +
                       fixed(a.z, options.decimals) + " 0";
    if (a.charge != 0) line += " CHG=" + std::to_string(a.charge);
    if (a.radical != 0) line += " RAD=" + std::to_string(a.radical);
    if (a.mass != 0) line += " MASS=" + std::to_string(a.mass);
    if (a.parity != 0) line += " CFG=" + std::to_string(a.parity);
    out += line + "\n";
  }
  out += "M  V30 END ATOM\n";
  // The bond block is left out when there are no bonds; COUNTS then names 0, which matches on
  // reading.
  if (!mol.bonds.empty()) {
    out += "M  V30 BEGIN BOND\n";
    for (std::size_t i = 0; i < mol.bonds.size(); ++i) {
      const MolBond& b = mol.bonds[i];
      std::string line = "M  V30 " + std::to_string(i + 1) + " " + std::to_string(b.order) + " " +
                         std::to_string(b.a) + " " + std::to_string(b.b);
      // The inverse of the reader's mapping: wedge 1 becomes 1, hashed 6 becomes 3, either (4 or
      // the double-bond 3) becomes 2.
      const int cfg = b.stereo == 1                      ? 1
                      : b.stereo == 6                    ? 3
                      : (b.stereo == 4 || b.stereo == 3) ? 2
                                                         : 0;
      if (cfg != 0) line += " CFG=" + std::to_string(cfg);
      out += line + "\n";
    }
    out += "M  V30 END BOND\n";
  }
  out += "M  V30 END CTAB\n";
}

}  // namespace

// `mol` is reset first; after a failure it holds whatever was read before the error. CR LF counts
// as one line end, and a lone CR or LF as one each, so "a\r\nb\rc\n" gives "a", "b", "c". A final
// line end adds no empty last line.
bool readMolfile(const std::string& text, Molecule& mol, std::string& error) {
  mol = Molecule{};
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Lines end in LF, CR or CR LF, mixed or not.
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
    if (end < text.size() && text[end] == '\r' && start < text.size() && text[start] == '\n')
      ++start;
  }
  MolReader reader(lines, mol);
  return reader.read(error);
}

// Program line: two blanks, at most 8 characters of the program name, padded to 10, then 10
// blanks, then the dimension code in columns 20..21, where the reader takes it. A record of
// dimension 0 is written as 2D.
std::string writeSdRecord(const Molecule& mol, const SdWriteOptions& options) {
  std::string out;
  out += header_line(mol.name) + "\n";
  std::string program = "  " + options.program.substr(0, 8);
  program = padded(program, 10, true) + "          ";  // date and time left blank
  program += mol.dimension == 3 ? "3D" : "2D";
  out += program + "\n";
  out += header_line(mol.comment) + "\n";
  // V3000 is used when asked for, or when a count would need more than the three V2000 count
  // columns.
  const bool v3000 = options.forceV3000 || mol.atoms.size() > 999 || mol.bonds.size() > 999;
  if (v3000) {
    write_v3000(mol, options, out);
  } else {
    write_v2000(mol, options, out);
  }
  out += "M  END\n";
  // Each field is written as "> <name>", its value lines and one blank line. An empty value writes
  // no value lines.
  for (const auto& [name, value] : mol.data) {
    out += "> <" + name + ">\n";
    // A blank line would end the value early: keep its place with a blank.
    std::size_t s = 0;
    // `s <= size` also visits the empty part after a final '\n', so "a\n" writes "a" then " ", and
    // "a\n\nb" writes "a", " ", "b".
    while (!value.empty() && s <= value.size()) {
      std::size_t e = value.find('\n', s);
      if (e == std::string::npos) e = value.size();
      const std::string line = value.substr(s, e - s);
      out += (line.empty() ? std::string(" ") : line) + "\n";
      s = e + 1;
    }
    out += "\n";
  }
  out += "$$$$\n";
  return out;
}

}  // namespace Dravin::Cli
