// Torsion-angle library: integrity of the compiled-in table and its code
// index, the generic entries, and the preferred torsions of well-known
// chemistry read from the data alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/ct/rings.h"
#include "dravin/data/stdvalues.h"
#include "dravin/data/torsionlib.h"
#include "dravin/prep/prepare.h"
#include "dravin/prep/prepstate.h"
#include "dravin/prep/sybyl.h"
#include "dravin/prep/valence.h"
#include "dravin/rwbuff/rsmiles.h"
#include "support/ct_builder.h"

namespace {

using namespace Dravin::Implementation;

constexpr int kSpecific = NTaHistograms - kTaGenericCount;

// An index record is the key with its terminator, a count and 50 indices.
static_assert(sizeof(CODELIST) == 110, "index record of 110 bytes");

std::string key_text(const unsigned char* key) {
  std::string out;
  for (int k = 0; k < kTaKeyBytes; ++k) out += std::to_string(key[k]) + " ";
  return out;
}

TEST(TorsionLibraryIndex, KeysAreSortedAndTerminated) {
  ASSERT_GT(NTaCode, 0);
  for (int r = 0; r < NTaCode; ++r) {
    SCOPED_TRACE(key_text(TaCode[r].key));
    EXPECT_EQ(TaCode[r].key[kTaKeyBytes], 0);
    EXPECT_GE(TaCode[r].count, 1);
    EXPECT_LE(TaCode[r].count, kTaMaxPerKey);
    if (r > 0) {
      EXPECT_LT(std::memcmp(TaCode[r - 1].key, TaCode[r].key, kTaKeyBytes), 0);
    }
    for (int k = 0; k < TaCode[r].count; ++k) {
      const int index = TaCode[r].index[k];
      ASSERT_GE(index, 0);
      ASSERT_LT(index, kSpecific) << "generic entries are found by their code, not by key";
      if (k > 0) {
        EXPECT_LT(TaCode[r].index[k - 1], index);
      }
      // The entry is listed under its own key or under the reversed one.
      unsigned char own[kTaKeyBytes + 1], reversed[kTaKeyBytes + 1];
      taTypeKey(TaHistograms[index].TATYPE, own);
      for (int b = 0; b < kTaKeyBytes; ++b) reversed[b] = own[kTaKeyBytes - 1 - b];
      EXPECT_TRUE(std::memcmp(own, TaCode[r].key, kTaKeyBytes) == 0 ||
                  std::memcmp(reversed, TaCode[r].key, kTaKeyBytes) == 0);
    }
  }
}

TEST(TorsionLibraryIndex, EveryEntryIsFoundByBinarySearchInBothDirections) {
  for (int e = 0; e < kSpecific; ++e) {
    const TAHIST& entry = TaHistograms[e];
    SCOPED_TRACE(entry.code);
    unsigned char key[kTaKeyBytes + 1], reversed[kTaKeyBytes + 1];
    taTypeKey(entry.TATYPE, key);
    for (int b = 0; b < kTaKeyBytes; ++b) reversed[b] = key[kTaKeyBytes - 1 - b];
    reversed[kTaKeyBytes] = 0;
    for (const unsigned char* probe :
         {static_cast<const unsigned char*>(key), static_cast<const unsigned char*>(reversed)}) {
      const CODELIST* record = findTaCode(probe);
      ASSERT_NE(record, nullptr) << key_text(probe);
      EXPECT_EQ(std::memcmp(record->key, probe, kTaKeyBytes), 0);
      EXPECT_NE(std::find(record->index, record->index + record->count, e),
                record->index + record->count);
    }
    // Its own type selects the entry itself: no two entries share a type.
    EXPECT_EQ(findTaEntry(entry.TATYPE), &entry);
  }
}

TEST(TorsionLibraryIndex, AbsentKeysAreNotFound) {
  const unsigned char below[kTaKeyBytes + 1] = {0, 0, 0, 0, 0, 0, 0, 0};
  const unsigned char above[kTaKeyBytes + 1] = {255, 255, 255, 255, 255, 255, 255, 0};
  EXPECT_EQ(findTaCode(below), nullptr);
  EXPECT_EQ(findTaCode(above), nullptr);
  // A key between two neighbours of the index.
  for (int r = 1; r < NTaCode; ++r) {
    unsigned char probe[kTaKeyBytes + 1];
    std::memcpy(probe, TaCode[r - 1].key, sizeof probe);
    probe[kTaKeyBytes - 1] = static_cast<unsigned char>(probe[kTaKeyBytes - 1] + 1);
    if (std::memcmp(probe, TaCode[r].key, kTaKeyBytes) < 0) {
      EXPECT_EQ(findTaCode(probe), nullptr);
      return;
    }
  }
}

// ---------------------------------------------------------------------------

struct GenericCase {
  const char* code;
  const char* centre2;
  const char* bond;
  const char* centre3;
  std::vector<int> angles;
  std::vector<int> energies;
  int period;
  std::vector<int> histogram;
};

const GenericCase kGenericCases[] = {
    {"sp3-sp3",
     "ANY3",
     "1",
     "ANY3",
     {30, 60, 90, 150, 180},
     {11, 1, 11, 11, 0},
     360,
     {0, 12, 33, 60, 85, 100, 100, 85, 60, 33, 12, 0, 0, 12, 33, 60, 85, 100}},
    {"sp2-sp3", "ANY2", "1", "ANY3", {0, 30, 60}, {0, 0, 0}, 120, {100, 0, 100, 100, 0, 100}},
    {"sp2-sp2",
     "ANY2",
     "1",
     "ANY2",
     {0, 30, 60, 90},
     {0, 1, 5, 10},
     180,
     {100, 93, 80, 64, 46, 29, 15, 5, 0}},
    {"sp2=sp2",
     "ANY2",
     "2",
     "ANY2",
     {0, 30, 60},
     {0, 50, 300},
     180,
     {100, 93, 80, 64, 46, 29, 15, 5, 0}},
    {"Z-sp2-sp2",
     "ANY2",
     "1",
     "ANY2",
     {0, 30, 60},
     {0, 50, 300},
     360,
     {100, 93, 80, 64, 46, 29, 15, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    // The Torsion Library 3.0 profile has 17 values; the 18th bin (170..180 degrees)
    // continues its maximum, as the entry's preferred 180 degrees requires.
    {"E-sp2-sp2",
     "ANY2",
     "1",
     "ANY2",
     {120, 150, 180},
     {300, 50, 0},
     360,
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 15, 29, 46, 64, 80, 93, 100, 100}},
    {"ar-sp3", "CAR AR CAR", "1", "ANY3", {90}, {0}, 180, {0, 0, 0, 0, 5, 10, 10, 20, 40}},
};

TEST(TorsionLibraryGeneric, TheLastSevenEntriesAreExact) {
  for (int g = 0; g < kTaGenericCount; ++g) {
    const GenericCase& c = kGenericCases[g];
    SCOPED_TRACE(c.code);
    const TAHIST& entry = TaHistograms[kSpecific + g];
    EXPECT_STREQ(entry.code, c.code);
    EXPECT_EQ(findGenericTa(c.code), &entry);
    EXPECT_STREQ(entry.id[2], c.centre2);
    EXPECT_STREQ(entry.id[3], c.bond);
    EXPECT_STREQ(entry.id[4], c.centre3);
    ASSERT_EQ(entry.nPreferTa, static_cast<int>(c.angles.size()));
    for (int k = 0; k < entry.nPreferTa; ++k) {
      EXPECT_EQ(entry.preferTa[k], c.angles[k]) << k;
      EXPECT_EQ(entry.energyTa[k], c.energies[k]) << k;
    }
    EXPECT_EQ(entry.period, c.period);
    EXPECT_EQ(entry.symmetry, c.period / 2);
    ASSERT_EQ(entry.nTaHistogram, static_cast<int>(c.histogram.size()));
    for (int k = 0; k < entry.nTaHistogram; ++k)
      EXPECT_EQ(entry.TaHistogram[k], c.histogram[k]) << k;
  }
  EXPECT_EQ(findGenericTa("no-such-entry"), nullptr);
}

// ---------------------------------------------------------------------------

/// Hybridisation class of a centre type: 'a' aromatic, '3' sp3, '2' sp2.
char centre_kind(int code) {
  if (code == kSybylCar || code == kSybylNar) return 'a';
  if (code == kTaGroupAny3) return '3';
  if (code == kTaGroupAny2) return '2';
  const SybylType* row = sybylTypeOfCode(code);
  if (row == nullptr) return '?';
  return row->geometry == 4 ? '3' : row->geometry == 3 ? '2' : '?';
}

int expected_class(int centre2, int centre3) {
  std::string pair{centre_kind(centre2), centre_kind(centre3)};
  std::sort(pair.begin(), pair.end());
  if (pair == "33") return 1;
  if (pair == "23") return 2;
  if (pair == "22") return 3;
  if (pair == "3a") return 4;
  if (pair == "2a") return 5;
  if (pair == "aa") return 6;
  return 0;
}

TEST(TorsionLibraryEntries, LayoutAndClassDigits) {
  std::set<std::string> codes;
  for (int e = 0; e < NTaHistograms; ++e) {
    const TAHIST& entry = TaHistograms[e];
    SCOPED_TRACE(std::string(entry.code) + " at " + std::to_string(e));
    EXPECT_TRUE(entry.period == 360 || entry.period == 180 || entry.period == 120);
    EXPECT_EQ(entry.symmetry * 2, entry.period);
    EXPECT_EQ(entry.nTaHistogram * 10, entry.symmetry);
    EXPECT_GE(entry.nPreferTa, 1);
    EXPECT_LE(entry.nPreferTa, kTaMaxPreferred);
    EXPECT_EQ(entry.next, nullptr);
    // Every text starts a text of the pool: at its beginning or after a NUL.
    for (const TaText& text : entry.id) {
      ASSERT_TRUE(text.offset == 0 || TaTextPool[text.offset - 1] == '\0') << text.offset;
      EXPECT_NE(text.c_str()[0], '\0');
    }
    ASSERT_TRUE(entry.code.offset == 0 || TaTextPool[entry.code.offset - 1] == '\0');
    if (e >= kSpecific) continue;

    // Six-digit codes, unique, first digit the class of the centre atoms.
    const std::string code(entry.code);
    ASSERT_EQ(code.size(), 6u);
    EXPECT_TRUE(codes.insert(code).second) << "duplicate code";
    const struct TATYPE& type = entry.TATYPE;
    EXPECT_EQ(code[0] - '0', expected_class(type.atoms[1].atom, type.atoms[2].atom));

    // Readable id agrees with the machine type.
    EXPECT_EQ(std::string(entry.id[1]), std::to_string(type.bondType[0]));
    EXPECT_EQ(std::string(entry.id[3]), std::to_string(type.bondType[1]));
    EXPECT_EQ(std::string(entry.id[5]), std::to_string(type.bondType[2]));
    for (int p : {0, 3}) {
      EXPECT_EQ(type.atoms[p].nNeighbor, 0);
      EXPECT_NE(type.atoms[p].atom, kSybylH) << "hydrogen ends are never matched";
    }
    for (int p : {1, 2}) {
      EXPECT_GE(type.atoms[p].nNeighbor, 0);
      EXPECT_LE(type.atoms[p].nNeighbor, kTaMaxNeighbours - 2);
      if ((type.centralAtoms & p) == 0) {
        EXPECT_EQ(type.atoms[p].nNeighbor, 0);
      }
    }

    // Histogram and preferred angles agree: angles ascending within
    // 0..symmetry, energies not negative, exactly one at 0, and that one
    // within a bin of the fullest bin.
    int top = 0, top_bin = 0;
    for (int k = 0; k < entry.nTaHistogram; ++k) {
      EXPECT_GE(entry.TaHistogram[k], 0);
      if (entry.TaHistogram[k] > top) {
        top = entry.TaHistogram[k];
        top_bin = k;
      }
    }
    EXPECT_GT(top, 0);
    int zeros = 0;
    for (int k = 0; k < entry.nPreferTa; ++k) {
      EXPECT_GE(entry.preferTa[k], 0);
      EXPECT_LE(entry.preferTa[k], entry.symmetry);
      if (k > 0) {
        EXPECT_LT(entry.preferTa[k - 1], entry.preferTa[k]);
      }
      EXPECT_GE(entry.energyTa[k], 0);
      if (entry.energyTa[k] == 0) {
        ++zeros;
        const int bin = std::min(entry.preferTa[k] / 10, entry.nTaHistogram - 1);
        int near = entry.TaHistogram[bin];
        if (bin > 0) near = std::max<int>(near, entry.TaHistogram[bin - 1]);
        if (bin + 1 < entry.nTaHistogram) near = std::max<int>(near, entry.TaHistogram[bin + 1]);
        EXPECT_EQ(near, top) << "preferred " << entry.preferTa[k] << ", fullest bin " << top_bin;
      }
    }
    EXPECT_EQ(zeros, 1);
  }
}

// ---------------------------------------------------------------------------
// Known chemistry through the data alone: torsion types written out by hand
// as the typing gives them, the entry found by key and environment, and its
// preferred angles.

struct Substituent {
  int type;
  int bond;
};

struct PhaseCase {
  const char* name;
  int end_a, bond_a, centre_i, bond_ij, centre_j, bond_b, end_b;
  std::vector<Substituent> env_i, env_j;
  int best_low, best_high;      ///< window of the lowest-energy angle
  int second_low, second_high;  ///< window of the next preferred angle, or -1
  bool either_side = false;     ///< the best angle may also lie in 180 - window
};

struct TATYPE make_type(const PhaseCase& c) {
  struct TATYPE type {};
  type.centralAtoms = 3;
  const int atoms[4] = {c.end_a, c.centre_i, c.centre_j, c.end_b};
  for (int p = 0; p < 4; ++p) type.atoms[p].atom = static_cast<std::int16_t>(atoms[p]);
  type.bondType[0] = static_cast<std::int16_t>(c.bond_a);
  type.bondType[1] = static_cast<std::int16_t>(c.bond_ij);
  type.bondType[2] = static_cast<std::int16_t>(c.bond_b);
  const std::vector<Substituent>* envs[2] = {&c.env_i, &c.env_j};
  for (int s = 0; s < 2; ++s) {
    TaAtom& atom = type.atoms[s + 1];
    atom.nNeighbor = static_cast<std::int16_t>(envs[s]->size());
    for (std::size_t k = 0; k < envs[s]->size(); ++k) {
      atom.neighbor[k] = static_cast<std::int16_t>((*envs[s])[k].type);
      atom.neighborBond[k] = static_cast<std::int16_t>((*envs[s])[k].bond);
    }
  }
  return type;
}

constexpr int H = kSybylH, C3 = kSybylC3, C2 = kSybylC2, CAR = kSybylCar, O2 = kSybylO2,
              O3 = kSybylO3, NAM = kSybylNam;

const PhaseCase kPhaseCases[] = {
    // Methyl acetate O=C-O-C: the Z ester.
    {"ester O=C-O-C", O2, 2, C2, 1, O3, 1, C3, {{C3, 1}}, {}, 0, 15, -1, -1},
    // N-methylacetamide C-C(=O)-N-C: the carbon substituents trans.
    {"secondary amide C-C(=O)-N-C",
     C3,
     1,
     C2,
     1,
     NAM,
     1,
     C3,
     {{O2, 2}},
     {{H, 1}},
     165,
     180,
     -1,
     -1},
    // Butane-like CH2-CH2 chain: anti first, gauche second.
    {"X-CH2-CH2-Y", C3, 1, C3, 1, C3, 1, C3, {{H, 1}, {H, 1}}, {{H, 1}, {H, 1}}, 165, 180, 50, 80},
    // Biphenyl with ortho hydrogens: twisted.
    {"biaryl", CAR, 5, CAR, 1, CAR, 5, CAR, {{CAR, 5}}, {{CAR, 5}}, 30, 45, -1, -1},
    // Anisole: the methyl in the ring plane (0 or 180 degrees: the two ring
    // neighbours of the ipso carbon have the same type).
    {"aryl methyl ether", CAR, 5, CAR, 1, O3, 1, C3, {{CAR, 5}}, {}, 0, 15, -1, -1, true},
};

class TorsionLibraryPhase : public ::testing::TestWithParam<PhaseCase> {};

TEST_P(TorsionLibraryPhase, PreferredAngles) {
  const PhaseCase& c = GetParam();
  const struct TATYPE type = make_type(c);
  const TAHIST* entry = findTaEntry(type);
  ASSERT_NE(entry, nullptr) << c.name << ": no entry for the type";
  SCOPED_TRACE(std::string(entry->code));
  // Same entry when the quadruple is read the other way round.
  PhaseCase reversed = c;
  std::swap(reversed.end_a, reversed.end_b);
  std::swap(reversed.bond_a, reversed.bond_b);
  std::swap(reversed.centre_i, reversed.centre_j);
  std::swap(reversed.env_i, reversed.env_j);
  EXPECT_EQ(findTaEntry(make_type(reversed)), entry);

  std::vector<std::pair<int, int>> by_energy;  // (energy, angle)
  for (int k = 0; k < entry->nPreferTa; ++k)
    by_energy.emplace_back(entry->energyTa[k], entry->preferTa[k]);
  std::stable_sort(by_energy.begin(), by_energy.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  int best = by_energy[0].second;
  if (c.either_side && best > 90) best = 180 - best;
  EXPECT_GE(best, c.best_low);
  EXPECT_LE(best, c.best_high);
  if (c.second_low >= 0) {
    ASSERT_GE(by_energy.size(), 2u);
    EXPECT_GE(by_energy[1].second, c.second_low);
    EXPECT_LE(by_energy[1].second, c.second_high);
  }
}

INSTANTIATE_TEST_SUITE_P(KnownChemistry, TorsionLibraryPhase, ::testing::ValuesIn(kPhaseCases),
                         [](const auto& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p) {
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           }
                           return name;
                         });

// The hand-written types above are the ones our own typing gives the
// molecules, so the 3D builder finds the same entries.

struct TypedCase {
  const char* smiles;
  int a, i, j, b;  ///< quadruple, 1-based atoms in SMILES order
  int phase_case;  ///< index into kPhaseCases
};

const TypedCase kTypedCases[] = {
    {"CC(=O)OC", 3, 2, 4, 5, 0},   {"CC(=O)NC", 1, 2, 4, 5, 1},
    {"CCCCCC", 2, 3, 4, 5, 2},     {"c1ccc(cc1)-c1ccccc1", 3, 4, 7, 8, 3},
    {"COc1ccccc1", 4, 3, 2, 1, 4},
};

/// SYBYL bond code of bond a-b after preparation (amide counted single).
int bond_code(const std::vector<int>& bond_types, int a, int b) {
  for (int k = 0; k < nBonds; ++k) {
    const int x = bondList[3 * k], y = bondList[3 * k + 1];
    if ((x == a && y == b) || (x == b && y == a)) {
      return bond_types[k] == kSybylBondAmide ? kSybylBondSingle : bond_types[k];
    }
  }
  return -1;
}

/// Torsion type of quadruple a-i-j-b of the prepared currentCT.
struct TATYPE type_of_quadruple(int a, int i, int j, int b) {
  std::vector<int> atom_types(currentCT->nAtoms + 1, 0), bond_types(nBonds, 0);
  sybylbt(atom_types.data(), bond_types.data());
  struct TATYPE type {};
  type.centralAtoms = 3;
  const int atoms[4] = {a, i, j, b};
  for (int p = 0; p < 4; ++p) type.atoms[p].atom = static_cast<std::int16_t>(atom_types[atoms[p]]);
  type.bondType[0] = static_cast<std::int16_t>(bond_code(bond_types, a, i));
  type.bondType[1] = static_cast<std::int16_t>(bond_code(bond_types, i, j));
  type.bondType[2] = static_cast<std::int16_t>(bond_code(bond_types, j, b));
  const int sides[2][3] = {{i, a, j}, {j, b, i}};
  for (int s = 0; s < 2; ++s) {
    const int centre = sides[s][0];
    TaAtom& record = type.atoms[s + 1];
    const CTAtom& atom = atomOf(currentCT, centre);
    auto add = [&record](int code, int bond) {
      record.neighbor[record.nNeighbor] = static_cast<std::int16_t>(code);
      record.neighborBond[record.nNeighbor] = static_cast<std::int16_t>(bond);
      ++record.nNeighbor;
    };
    for (int k = 0; k < kMaxNeighbours && atom.nbr[k] != 0; ++k) {
      const int n = atom.nbr[k];
      if (n != sides[s][1] && n != sides[s][2])
        add(atom_types[n], bond_code(bond_types, centre, n));
    }
    for (int h = 0; h < atom.nHydrogens; ++h) add(kSybylH, kSybylBondSingle);
  }
  return type;
}

TEST(TorsionLibraryTypes, HandWrittenTypesAreThoseOfOurTyping) {
  {
    dravin_test::MessageCapture quiet;
    loadStandardValues();
  }
  for (const TypedCase& c : kTypedCases) {
    SCOPED_TRACE(c.smiles);
    {
      dravin_test::MessageCapture quiet;
      ASSERT_EQ(smilesct(c.smiles), 2);
      buildBondList();
      perceiveRings(1);
      ASSERT_EQ(correct(1), 1);
      prepareGeometry();
    }
    const struct TATYPE typed = type_of_quadruple(c.a, c.i, c.j, c.b);
    const struct TATYPE written = make_type(kPhaseCases[c.phase_case]);
    unsigned char typed_key[kTaKeyBytes + 1], written_key[kTaKeyBytes + 1];
    taTypeKey(typed, typed_key);
    taTypeKey(written, written_key);
    EXPECT_EQ(key_text(typed_key), key_text(written_key));
    // Same environments: each type fits the other as an entry would.
    EXPECT_EQ(taTypeQuality(written, typed), 1000);
    EXPECT_EQ(findTaEntry(typed), findTaEntry(written));
    releasePrepArrays();
    releaseCurrentCT();
  }
}

// ---------------------------------------------------------------------------

TEST(TorsionLibraryTypes, QualityPrefersTheMatchingEnvironment) {
  // An environment-specific entry beats the pooled entry of its key; a
  // different environment falls back to the pooled one.
  int checked = 0;
  for (int e = 0; e < kSpecific && checked < 50; ++e) {
    const TAHIST& entry = TaHistograms[e];
    if (entry.TATYPE.centralAtoms == 0) continue;
    struct TATYPE other = entry.TATYPE;
    EXPECT_EQ(taTypeQuality(entry.TATYPE, other), 1000);
    other.atoms[1].nNeighbor = static_cast<std::int16_t>(other.atoms[1].nNeighbor + 1);
    other.atoms[1].neighbor[other.atoms[1].nNeighbor - 1] = kSybylF;
    other.atoms[1].neighborBond[other.atoms[1].nNeighbor - 1] = 1;
    EXPECT_EQ(taTypeQuality(entry.TATYPE, other), 0);
    const TAHIST* fallback = findTaEntry(other);
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->TATYPE.centralAtoms, 0) << entry.code;
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

TEST(TorsionLibraryTypes, GenericGroups) {
  struct Case {
    int code, position, group;
  };
  const Case cases[] = {
      {kSybylC3, 0, kTaGroupCany},   {kSybylCar, 3, kTaGroupCany},    {kSybylNam, 0, kTaGroupNany},
      {kSybylSo2, 3, kTaGroupSany},  {kSybylCl, 0, kTaGroupHalo},     {kSybylO2, 0, kTaGroupR},
      {kSybylC3, 1, kTaGroupAny3},   {kSybylO3, 2, kTaGroupAny3},     {kSybylCar, 1, kTaGroupAny2},
      {kSybylNpl3, 2, kTaGroupAny2}, {kTaGroupCany, 0, kTaGroupCany},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(taGenericGroup(c.code, c.position), c.group) << c.code << " at " << c.position;
  }
}

}  // namespace
