// Stereo descriptors of SMILES texts as the host receives them from
// convertSmiles, checked against RDKit's reading of the same texts (chiral
// tags of four-connected centres and cis/trans double bonds, both turned into
// parities relative to ascending atom index). Skips without RDKit or without
// the shared data sets.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dravin/plugin/convert.h"
#include "galyxbase/text.h"
#include "plugin/plugin_fixture.h"
#include "support/ct_builder.h"
#include "vorel/compound.h"
#include "vorel/element.h"
#include "vorel/stereo.h"

namespace {

constexpr const char* kPython = "/usr/bin/python3";

bool rdkitAvailable() {
  const std::string command = std::string(kPython) + " -c 'import rdkit' > /dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

/// Single-fragment SMILES of the shared sets (RDKit and the reader then number
/// the heavy atoms alike, in text order).
std::vector<std::string> smilesOf(const std::vector<const char*>& sets) {
  std::vector<std::string> smiles;
  for (const char* set : sets) {
    std::ifstream in(dravin_test::sharedDataPath(set));
    std::string line;
    while (std::getline(in, line)) {
      const std::string text = line.substr(0, line.find_first_of(" \t"));
      if (!text.empty() && text.find('.') == std::string::npos) smiles.push_back(text);
    }
  }
  return smiles;
}

/// RDKit's reference line per SMILES (see rdkit_stereo.py).
std::vector<std::string> rdkitReference(const std::vector<std::string>& smiles) {
  const std::filesystem::path input =
      std::filesystem::temp_directory_path() / ("plugin_oracle_" + std::to_string(getpid()));
  {
    std::ofstream out(input);
    for (const std::string& s : smiles) out << s << '\n';
  }
  // An absolute path from the build: __FILE__ may be relative (compiler
  // caches rewrite source paths).
  const std::filesystem::path script = RDKIT_STEREO_SCRIPT;
  const std::string command =
      std::string(kPython) + " '" + script.string() + "' < '" + input.string() + "'";
  std::vector<std::string> lines;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    std::string line;
    int c;
    while ((c = std::fgetc(pipe)) != EOF) {
      if (c == '\n') {
        lines.push_back(line);
        line.clear();
      } else {
        line += static_cast<char>(c);
      }
    }
    pclose(pipe);
  }
  std::filesystem::remove(input);
  return lines;
}

std::vector<std::string> items(const std::string& field) {
  std::vector<std::string> out;
  std::stringstream in(field);
  std::string item;
  while (std::getline(in, item, ',')) {
    if (!item.empty()) out.push_back(item);
  }
  return out;
}

/// Atom numbering of one molecule: RDKit's heavy-atom indexes to ours (the
/// reader keeps hydrogens written in brackets in text order, RDKit puts every
/// hydrogen last).
class AtomMap {
 public:
  AtomMap(const Vorel::Compound& compound, const std::vector<std::string>& symbols)
      : compound_(compound) {
    for (std::size_t i = 0; i < compound.nAtom(); ++i) {
      if (compound.atom(i).element() != Vorel::HYDROGEN) heavy_.push_back(i);
    }
    valid_ = heavy_.size() == symbols.size();
    for (std::size_t k = 0; valid_ && k < symbols.size(); ++k) {
      valid_ = compound.atom(heavy_[k]).element().symbol() == symbols[k];
    }
  }
  bool valid() const { return valid_; }
  Vorel::Atom& heavy(const std::string& index) const {
    return compound_.atom(heavy_.at(std::stoul(index)));
  }
  /// Our index of a named neighbour of `centre`: a heavy index or "H", the
  /// hydrogen bonded to the centre.
  int neighbour(const Vorel::Atom& centre, const std::string& name) const {
    if (name != "H") return static_cast<int>(heavy(name).index());
    for (std::size_t k = 0; k < centre.nNeighbors(); ++k) {
      if (centre.neighbor(k).element() == Vorel::HYDROGEN) {
        return static_cast<int>(centre.neighbor(k).index());
      }
    }
    return -1;
  }

 private:
  const Vorel::Compound& compound_;
  std::vector<std::size_t> heavy_;
  bool valid_ = false;
};

/// The lowest index among the neighbours of `end` other than `partner`.
int lowestSubstituent(const Vorel::Atom& end, const Vorel::Atom& partner) {
  int lowest = -1;
  for (std::size_t k = 0; k < end.nNeighbors(); ++k) {
    const int n = static_cast<int>(end.neighbor(k).index());
    if (n != static_cast<int>(partner.index()) && (lowest < 0 || n < lowest)) lowest = n;
  }
  return lowest;
}

TEST(RDKitStereoOracle, HostDescriptorsAgreeWithRDKit) {
  plugin_test::initialise();
  if (!rdkitAvailable()) GTEST_SKIP() << "RDKit not available to " << kPython;
  const std::vector<std::string> smiles =
      smilesOf({"conformance/tetrahedral.smi", "conformance/cistrans.smi",
                "conformance/cistrans_nitrogen.smi", "smiles-dev.smi"});
  if (smiles.empty()) GTEST_SKIP() << "shared data sets not found";
  const std::vector<std::string> reference = rdkitReference(smiles);
  ASSERT_EQ(reference.size(), smiles.size());

  int compared_centres = 0;
  int compared_bonds = 0;
  int renumbered = 0;
  std::vector<std::string> missing;
  for (std::size_t m = 0; m < smiles.size(); ++m) {
    if (reference[m] == "-") continue;
    std::unique_ptr<Vorel::Compound> compound;
    try {
      compound.reset(Dravin::convertSmiles(smiles[m], true));
    } catch (const std::exception&) {
      continue;  // the reader's refusals are tested with the reader
    }
    const std::vector<std::string> fields = GalyxBase::splitBySeparator(reference[m], '\t');
    ASSERT_EQ(fields.size(), 3u) << reference[m];
    const AtomMap map(*compound, GalyxBase::splitBySeparator(fields[0], ' '));
    if (!map.valid()) {
      ++renumbered;
      continue;
    }
    SCOPED_TRACE(smiles[m]);

    for (const std::string& item : items(fields[1])) {
      const std::size_t colon = item.find(':');
      const Vorel::Atom& centre = map.heavy(item.substr(0, colon));
      std::vector<int> ligands;
      for (const std::string& name : GalyxBase::splitBySeparator(item.substr(colon + 1), ' ')) {
        ligands.push_back(map.neighbour(centre, name));
      }
      // Ligands anticlockwise from the first: an even permutation of ascending
      // order means anticlockwise in the host's terms.
      const auto expected = Vorel::Stereo::bubblesort(ligands) % 2 == 0
                                ? Vorel::Stereo::Parity::anticlockwise
                                : Vorel::Stereo::Parity::clockwise;
      const Vorel::Stereo::Parity ours = Vorel::Stereo::get(centre);
      if (ours == Vorel::Stereo::Parity::unknown) {
        missing.push_back(smiles[m] + " centre " + item);
        continue;
      }
      EXPECT_EQ(ours, expected) << "centre " << item;
      ++compared_centres;
    }
    for (const std::string& item : items(fields[2])) {
      const std::size_t dash = item.find('-');
      const std::size_t colon = item.find(':');
      const Vorel::Atom& begin = map.heavy(item.substr(0, dash));
      const Vorel::Atom& end = map.heavy(item.substr(dash + 1, colon - dash - 1));
      const std::vector<std::string> reference =
          GalyxBase::splitBySeparator(item.substr(colon + 1), ' ');
      ASSERT_EQ(reference.size(), 3u) << item;
      const bool flip_begin = map.neighbour(begin, reference[0]) != lowestSubstituent(begin, end);
      const bool flip_end = map.neighbour(end, reference[1]) != lowestSubstituent(end, begin);
      const bool cis = (reference[2] == "c") == (flip_begin == flip_end);
      const Vorel::SigmaSys* bond = begin.getBondWith(end);
      ASSERT_NE(bond, nullptr) << item;
      const Vorel::Stereo::Parity ours = Vorel::Stereo::get(*bond);
      if (ours == Vorel::Stereo::Parity::unknown) {
        missing.push_back(smiles[m] + " bond " + item);
        continue;
      }
      EXPECT_EQ(ours, cis ? Vorel::Stereo::Parity::cis : Vorel::Stereo::Parity::trans)
          << "bond " << item;
      ++compared_bonds;
    }
  }
  RecordProperty("compared_centres", compared_centres);
  RecordProperty("compared_bonds", compared_bonds);
  RecordProperty("renumbered", renumbered);
  EXPECT_GT(compared_centres, 500);
  EXPECT_GT(compared_bonds, 50);
  EXPECT_EQ(missing, std::vector<std::string>{});
}

}  // namespace
