/*
 * Reads an SD file into SdfMolecule records and passes one record to a CTBuilder. readSdf splits
 * the stream at lines starting with "$$$$" and hands each block of lines to parse_record.
 * parse_record reads the V2000 counts line, the fixed-width atom and bond blocks, and any "M  CHG"
 * lines after them. Fields are read by column, so a short or blank field reads as 0 rather than
 * failing.
 */
#include "support/sdf_reader.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "dravin/data/elements.h"

namespace dravin_test {
namespace {

int field(const std::string& line, std::size_t pos, std::size_t len) {
  // A line that ends before `pos` gives 0. substr clamps `len` at the line's end, and atoi gives 0
  // for text that is not a number.
  if (line.size() < pos) return 0;
  return std::atoi(line.substr(pos, len).c_str());
}

std::string trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

SdfMolecule parse_record(const std::vector<std::string>& lines) {
  SdfMolecule m;
  if (lines.size() < 4 || lines[3].find("V2000") == std::string::npos) {
    m.valid = false;
    return m;
  }
  m.title = lines[0];
  // The counts line holds the atom count in columns 0-2 and the bond count in columns 3-5.
  const int atoms = field(lines[3], 0, 3);
  const int bonds = field(lines[3], 3, 3);
  if (lines.size() < static_cast<std::size_t>(4 + atoms + bonds)) {
    m.valid = false;
    return m;
  }
  for (int i = 0; i < atoms; ++i) {
    const std::string& line = lines[static_cast<std::size_t>(4 + i)];
    if (line.size() < 34) {
      m.valid = false;
      return m;
    }
    const int element =
        Dravin::Implementation::elementFromSymbol(trimmed(line.substr(31, 3)).c_str());
    // An unknown symbol marks the record invalid but still stores element 0, so later atoms keep
    // their file positions.
    if (element < 0) m.valid = false;
    m.elements.push_back(element < 0 ? 0 : element);
    m.charges.push_back(0);
    m.xyz.push_back({std::atof(line.substr(0, 10).c_str()), std::atof(line.substr(10, 10).c_str()),
                     std::atof(line.substr(20, 10).c_str())});
  }
  for (int i = 0; i < bonds; ++i) {
    const std::string& line = lines[static_cast<std::size_t>(4 + atoms + i)];
    m.bonds.push_back({field(line, 0, 3), field(line, 3, 3), field(line, 6, 3)});
  }
  for (std::size_t i = static_cast<std::size_t>(4 + atoms + bonds); i < lines.size(); ++i) {
    const std::string& line = lines[i];
    // For "M  CHG  2   1  -1   3   1" the count is in columns 6-8 and each pair takes 8 columns:
    // atom at 10+8k, charge at 14+8k. Atom numbers outside 1..atoms are skipped.
    if (line.rfind("M  CHG", 0) != 0) continue;
    const int count = field(line, 6, 3);
    for (int k = 0; k < count; ++k) {
      const int atom = field(line, static_cast<std::size_t>(10 + 8 * k), 3);
      const int charge = field(line, static_cast<std::size_t>(14 + 8 * k), 3);
      if (atom >= 1 && atom <= atoms) m.charges[static_cast<std::size_t>(atom - 1)] = charge;
    }
  }
  return m;
}

}  // namespace

std::vector<SdfMolecule> readSdf(const std::string& path) {
  std::vector<SdfMolecule> out;
  std::ifstream in(path);
  if (!in) return out;
  std::vector<std::string> record;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A record is pushed only when its "$$$$" line is read, so lines after the last such line give
    // no record.
    if (line.rfind("$$$$", 0) == 0) {
      out.push_back(parse_record(record));
      record.clear();
      continue;
    }
    record.push_back(line);
  }
  return out;
}

void addToBuilder(const SdfMolecule& m, CTBuilder& b) {
  for (std::size_t i = 0; i < m.elements.size(); ++i) b.atom(m.elements[i], m.charges[i]);
  for (const auto& bond : m.bonds) b.bond(bond[0], bond[1], bond[2]);
}

}  // namespace dravin_test
