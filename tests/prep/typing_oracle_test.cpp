// External oracle for aromaticity and stereo-centre perception: over the
// development set, our aromatic five- and six-membered C/N/O/S rings and our
// missing-descriptor warnings are compared with RDKit's aromatic rings and
// possible tetrahedral stereo centres (tests/data/typing_reference.tsv, from
// tools/typing_reference/make_reference.py). Every difference must fall into
// one of the explained categories below.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/ct/rings.h"
#include "dravin/data/elements.h"
#include "dravin/data/stdvalues.h"
#include "dravin/plugin/release.h"
#include "dravin/prep/geometry.h"
#include "dravin/prep/prepare.h"
#include "dravin/prep/prepstate.h"
#include "dravin/prep/stereo.h"
#include "dravin/rwbuff/rsmiles.h"
#include "support/ct_builder.h"

namespace {

using namespace Dravin::Implementation;
using dravin_test::MessageCapture;

struct ReferenceLine {
  int line = 0;
  std::string name;
  std::vector<std::string> elements;
  std::vector<std::pair<std::vector<int>, bool>> rings;  ///< members, RDKit aromatic
  std::set<int> centres;
};

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> out;
  std::string item;
  std::istringstream in(text);
  while (std::getline(in, item, separator)) {
    if (!item.empty()) out.push_back(item);
  }
  return out;
}

bool parseReference(const std::string& text, ReferenceLine* out) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = text.find('\t', start);
    fields.push_back(
        text.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  if (fields.size() < 5 || fields[2] == "rejected") return false;
  out->line = std::stoi(fields[0]);
  out->name = fields[1];
  out->elements = split(fields[2], ',');
  for (const std::string& ring : split(fields[3], ' ')) {
    const std::size_t colon = ring.find(':');
    std::vector<int> members;
    for (const std::string& m : split(ring.substr(0, colon), '-')) members.push_back(std::stoi(m));
    out->rings.push_back({members, ring.substr(colon + 1) == "1"});
  }
  for (const std::string& c : split(fields[4], ' ')) out->centres.insert(std::stoi(c));
  return true;
}

bool bondAromatic(int a, int b) {
  const int place = neighbourPlace(currentCT, a, b);
  return place >= 0 && (atomOf(currentCT, a).bondFlags[place] & kBondAromaticBit) != 0;
}

bool ringAromatic(const std::vector<int>& ring) {
  for (std::size_t i = 0; i < ring.size(); ++i) {
    if (!bondAromatic(ring[i], ring[(i + 1) % ring.size()])) return false;
  }
  return true;
}

bool inRing(const std::vector<int>& ring, int n) {
  return std::find(ring.begin(), ring.end(), n) != ring.end();
}

/// A ring atom carries a double bond to an atom outside the ring.
bool hasExocyclicDoubleBond(const std::vector<int>& ring) {
  for (int n : ring) {
    const CTAtom& rec = atomOf(currentCT, n);
    for (int k = 0; k < kMaxNeighbours && rec.nbr[k] != 0; ++k) {
      if (rec.bondOrder[k] == 2 && !inRing(ring, rec.nbr[k])) return true;
    }
  }
  return false;
}

/// Pi electrons of the ring by our count.
int ringPiElectrons(const std::vector<int>& ring) {
  int sum = 0;
  for (int n : ring) sum += piElectrons[n];
  return sum;
}

bool neighbourRanksDiffer(int n) {
  const CTAtom& rec = atomOf(currentCT, n);
  for (int i = 0; i < kMaxNeighbours && rec.nbr[i] != 0; ++i) {
    for (int j = i + 1; j < kMaxNeighbours && rec.nbr[j] != 0; ++j) {
      if (atomOf(currentCT, rec.nbr[i]).atomWord8 == atomOf(currentCT, rec.nbr[j]).atomWord8) {
        return false;
      }
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// Explained differences. Each category names why the two models differ by
// design; anything else fails the test.

/// RDKit aromatic, ours not: RDKit lets a ring carbon with an exocyclic
/// double bond to O, N or S give no pi electron (2-pyridone, uracil, the
/// lactam rings of purine bases), so such rings reach six; our count gives
/// that carbon one electron and the ring (E = 7 or 5) stays a conjugated,
/// non-aromatic lactam ring. The geometry is planar either way.
constexpr const char* kExocyclic = "aromatic in RDKit only, exocyclic double bond";
/// RDKit aromatic, ours not: RDKit judges a fused ring system by its
/// whole perimeter (4n+2 over the fused rings), so a ring that alone has no
/// six pi electrons may be aromatic as part of its system; our rule is per
/// ring (E = 6), applied ring by ring.
constexpr const char* kFusedSystem = "aromatic in RDKit only, by its fused system";
/// Possible centre in RDKit only: RDKit counts ring atoms that carry
/// cis/trans ring stereo (1,4-disubstituted cyclohexanes) although their two
/// ring branches are constitutionally equal; our warning requires all
/// neighbours of different rank.
constexpr const char* kRingStereo = "RDKit only: ring cis/trans centre with equal ring branches";
/// Possible centre in RDKit only: bridgeheads of small bicycles are fixed by
/// the ring system, so we never warn about them.
constexpr const char* kBridgehead = "RDKit only: bridgehead of a small bicycle";
/// Aromatic in ours only: the mirror of kExocyclic. Our per-ring count gives
/// a ring carbon with an exocyclic double bond one pi electron, so a ring
/// that also holds a lone-pair donor (an amide or pyrrole-type nitrogen)
/// reaches six (the lactam five-ring of benzo[cd]indol-2-ones); RDKit gives
/// that carbon none.
constexpr const char* kExocyclicOurs = "aromatic in ours only, exocyclic double bond";
/// Possible centre in RDKit only: RDKit admits ring nitrogens with three ring
/// bonds in bridged systems without looking at their planarity; these are
/// amide, urea or pyridinium nitrogens, trigonal (geometry type 3) in our
/// perception and so never tetrahedral centres.
constexpr const char* kPlanarNitrogen = "RDKit only: planar ring nitrogen in a bridged system";
/// Possible centre in RDKit only: a centre whose branches are
/// constitutionally equal but may differ in configuration (pseudo-asymmetric
/// centres of sugar alcohols and meso compounds); our ranks carry no
/// configuration once the descriptors are removed.
constexpr const char* kDependent = "RDKit only: centre between constitutionally equal branches";
/// Possible centre in ours only: a ring nitrogen with three ring bonds (a
/// ring-fusion nitrogen) cannot invert freely, so we warn; RDKit considers
/// nitrogen only in three-membered rings and at bridgeheads.
constexpr const char* kFusionNitrogen = "ours only: ring-fusion nitrogen";

const char* aromaticDifference(const ReferenceLine& ref, std::size_t r, bool rdkit) {
  const std::vector<int>& ring = ref.rings[r].first;
  if (!rdkit) return hasExocyclicDoubleBond(ring) ? kExocyclicOurs : nullptr;
  if (hasExocyclicDoubleBond(ring)) return kExocyclic;
  if (ringPiElectrons(ring) != 6) {
    for (std::size_t other = 0; other < ref.rings.size(); ++other) {
      if (other == r || !ref.rings[other].second) continue;
      int shared = 0;
      for (int n : ring) shared += inRing(ref.rings[other].first, n) ? 1 : 0;
      if (shared >= 2) return kFusedSystem;
    }
  }
  return nullptr;
}

const char* centreDifference(int n, bool rdkit) {
  const CTAtom& rec = atomOf(currentCT, n);
  if (rdkit) {
    if (isBridgehead(n)) return kBridgehead;
    if (rec.element == 7 && geometryType[n] == kGeomTrigonal) return kPlanarNitrogen;
    if (!neighbourRanksDiffer(n)) return (rec.atomFlags & kAtomRing) ? kRingStereo : kDependent;
    return nullptr;
  }
  if (rec.element == 7 && neighbourCount(currentCT, n) == 3 && (rec.atomFlags & kAtomRing)) {
    int ring_bonds = 0;
    for (int k = 0; k < kMaxNeighbours && rec.nbr[k] != 0; ++k) {
      if (rec.bondFlags[k] & kBondRing) ++ring_bonds;
    }
    if (ring_bonds == 3) return kFusionNitrogen;
  }
  return nullptr;
}

TEST(TypingOracle, AromaticRingsAndStereoCentresAgreeWithRDKit) {
  const std::string smiles_path = dravin_test::sharedDataPath("smiles-dev.smi");
  if (smiles_path.empty()) GTEST_SKIP() << "shared data set smiles-dev.smi not found";
  std::ifstream reference(std::string(DRAVIN_TEST_DATA_DIR) + "/typing_reference.tsv");
  ASSERT_TRUE(reference) << "tests/data/typing_reference.tsv missing";
  std::map<int, ReferenceLine> by_line;
  for (std::string text; std::getline(reference, text);) {
    if (text.empty() || text[0] == '#') continue;
    ReferenceLine line;
    if (parseReference(text, &line)) by_line[line.line] = line;
  }

  {
    MessageCapture quiet;
    loadStandardValues();
  }
  std::ifstream smiles_file(smiles_path);
  int line_number = 0;
  int compared = 0, not_read = 0, misaligned = 0;
  int rings_compared = 0, rings_agreeing = 0, centres_rdkit = 0, centres_ours = 0, centres_both = 0;
  std::map<std::string, int> explained;
  std::vector<std::string> unexplained;
  for (std::string text; std::getline(smiles_file, text);) {
    ++line_number;
    const auto found = by_line.find(line_number);
    if (found == by_line.end()) continue;
    const ReferenceLine& ref = found->second;
    const std::string smiles = text.substr(0, text.find('\t'));
    MessageCapture capture;
    if (smilesct(smiles.c_str()) != 2) {
      ++not_read;
      continue;
    }
    // Our reader makes bracket hydrogens explicit atoms; pair the heavy
    // atoms of both numberings in text order.
    std::vector<int> ours_of(ref.elements.size() + 1, 0);
    std::vector<int> heavy;
    for (int n = 1; n <= currentCT->nAtoms; ++n) {
      if (atomOf(currentCT, n).element != 1) heavy.push_back(n);
    }
    bool aligned = true;
    std::size_t next = 0;
    for (std::size_t i = 0; i < ref.elements.size() && aligned; ++i) {
      if (ref.elements[i] == "H") continue;
      aligned = next < heavy.size() &&
                ref.elements[i] == elementSymbol(atomOf(currentCT, heavy[next]).element);
      if (aligned) ours_of[i + 1] = heavy[next++];
    }
    if (!aligned || next != heavy.size()) {
      ++misaligned;
      continue;
    }
    // Remove every stereo mark, so each genuine centre gets its warning.
    for (int n = 1; n <= currentCT->nAtoms; ++n) {
      CTAtom& rec = atomOf(currentCT, n);
      rec.stereoParity = 0;
      for (int& r : rec.stereoRefs) r = 0;
      for (std::uint32_t& f : rec.bondFlags) f &= ~(kBondCis | kBondTrans);
    }
    capture.clear();
    buildBondList();
    perceiveRings(1);
    prepareGeometry();
    ++compared;

    const std::string where = std::to_string(ref.line) + " " + ref.name + " " + smiles;
    ReferenceLine mapped = ref;
    for (auto& ring : mapped.rings) {
      for (int& m : ring.first) m = ours_of[static_cast<std::size_t>(m)];
    }
    mapped.centres.clear();
    for (int c : ref.centres) mapped.centres.insert(ours_of[static_cast<std::size_t>(c)]);
    for (std::size_t r = 0; r < mapped.rings.size(); ++r) {
      ++rings_compared;
      const bool rdkit = mapped.rings[r].second;
      if (ringAromatic(mapped.rings[r].first) == rdkit) {
        ++rings_agreeing;
        continue;
      }
      const char* why = aromaticDifference(mapped, r, rdkit);
      std::string ring_text;
      for (int n : mapped.rings[r].first) ring_text += std::to_string(n) + "-";
      if (why != nullptr) {
        ++explained[why];
      } else {
        unexplained.push_back(where + ": ring " + ring_text + (rdkit ? " RDKit" : " ours") +
                              " aromatic");
      }
    }

    std::set<int> ours;
    const std::string head = "WARNING initster(): Stereo atom ";
    for (std::size_t at = 0; (at = capture.text().find(head, at)) != std::string::npos;) {
      at += head.size();
      ours.insert(std::stoi(capture.text().substr(at)));
    }
    centres_rdkit += static_cast<int>(mapped.centres.size());
    centres_ours += static_cast<int>(ours.size());
    std::set<int> all = ours;
    all.insert(mapped.centres.begin(), mapped.centres.end());
    for (int n : all) {
      const bool in_rdkit = mapped.centres.count(n) != 0;
      const bool in_ours = ours.count(n) != 0;
      if (in_rdkit && in_ours) {
        ++centres_both;
        continue;
      }
      const char* why = centreDifference(n, in_rdkit);
      if (why != nullptr) {
        ++explained[why];
      } else {
        unexplained.push_back(where + ": atom " + std::to_string(n) + " (" +
                              elementSymbol(atomOf(currentCT, n).element) + ")" +
                              (in_rdkit ? " RDKit" : " ours") + " centre only");
      }
    }
  }
  Dravin::release_molecule_state();
  resetDataState();

  std::ostringstream summary;
  summary << "molecules compared " << compared << ", not read " << not_read << ", misaligned "
          << misaligned << "\nrings " << rings_compared << ", agreeing " << rings_agreeing
          << "\nstereo centres: RDKit " << centres_rdkit << ", ours " << centres_ours << ", both "
          << centres_both << "\n";
  for (const auto& [why, count] : explained) summary << "  " << why << ": " << count << "\n";
  std::cout << summary.str();
  // Every line takes part, and the explained differences stay a small
  // minority, so that a regression cannot hide in a category.
  EXPECT_GT(compared, 2100) << summary.str();
  EXPECT_GE(rings_agreeing * 100, rings_compared * 94) << summary.str();
  EXPECT_GE(centres_both * 100, centres_rdkit * 85) << summary.str();
  EXPECT_GE(centres_both * 100, centres_ours * 98) << summary.str();
  std::string list;
  for (std::size_t i = 0; i < unexplained.size() && i < 60; ++i) list += unexplained[i] + "\n";
  EXPECT_TRUE(unexplained.empty()) << unexplained.size() << " unexplained differences:\n"
                                   << list << summary.str();
}

}  // namespace
