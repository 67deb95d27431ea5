// Integrity of the compiled-in ring template library, its loader and the
// symmetry-blind torsion hashes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dravin/data/ringtemplates.h"
#include "support/ct_builder.h"

namespace {

using Dravin::Implementation::kRingTemplateLibrary;
using Dravin::Implementation::loadRingTemplates;
using Dravin::Implementation::nRingTemplates;
using Dravin::Implementation::resetRingTemplates;
using Dravin::Implementation::RingTemplate;
using Dravin::Implementation::RingTemplateEntry;
using Dravin::Implementation::ringTemplates;
using Dravin::Implementation::ringTorsionHash;
using Dravin::Implementation::torsionSignClass;

std::vector<const RingTemplateEntry*> libraryEntries() {
  std::vector<const RingTemplateEntry*> entries;
  for (const RingTemplateEntry* e = kRingTemplateLibrary; e->name != nullptr; ++e) {
    entries.push_back(e);
  }
  return entries;
}

std::string describe(const RingTemplateEntry& e) {
  std::string text = std::to_string(e.size) + "/" + std::to_string(e.gamma) + " " + e.name + " [";
  for (int i = 0; i < e.size; ++i) text += " " + std::to_string(e.torsion[i]);
  return text + " ]";
}

// Number of templates shipped per ring size 3..9.
struct SizeCount {
  int size;
  int count;
};
constexpr SizeCount kShippedCounts[] = {{3, 3}, {4, 3}, {5, 1}, {6, 2}, {7, 1}, {8, 1}, {9, 1}};

TEST(RingTemplateLibrary, CountsBySize) {
  std::map<int, int> bySize;
  const auto entries = libraryEntries();
  for (const RingTemplateEntry* e : entries) ++bySize[e->size];
  int total = 0;
  for (const SizeCount& c : kShippedCounts) {
    SCOPED_TRACE("ring size " + std::to_string(c.size));
    EXPECT_EQ(bySize[c.size], c.count);
    total += c.count;
  }
  EXPECT_EQ(static_cast<int>(entries.size()), total) << "templates outside sizes 3..9";
}

TEST(RingTemplateLibrary, FieldsWithinTheirRanges) {
  for (const RingTemplateEntry* e : libraryEntries()) {
    SCOPED_TRACE(describe(*e));
    EXPECT_GE(e->size, 3);
    EXPECT_LE(e->size, 9);
    EXPECT_GE(e->gamma, 3 * e->size);
    EXPECT_LE(e->gamma, 4 * e->size);
    const std::size_t length = std::strlen(e->name);
    EXPECT_GT(length, 0u);
    EXPECT_LE(length, 23u);
    // A starred name must still say which form it distorts.
    if (e->name[0] == '*') {
      EXPECT_GT(length, 1u);
    }
    for (int i = 0; i < 9; ++i) {
      EXPECT_GE(e->torsion[i], -180);
      EXPECT_LE(e->torsion[i], 180);
      if (i >= e->size) {
        EXPECT_EQ(e->torsion[i], 0) << "unused torsion slot " << i;
      }
    }
  }
}

TEST(RingTemplateLibrary, NamesUniqueWithinSizeAndGamma) {
  std::set<std::pair<std::pair<int, int>, std::string>> seen;
  for (const RingTemplateEntry* e : libraryEntries()) {
    SCOPED_TRACE(describe(*e));
    EXPECT_TRUE(seen.insert({{e->size, e->gamma}, e->name}).second) << "duplicate name";
  }
}

TEST(RingTemplateLibrary, EnergiesAscendWithinSizeAndGamma) {
  std::map<std::pair<int, int>, const RingTemplateEntry*> last;
  for (const RingTemplateEntry* e : libraryEntries()) {
    SCOPED_TRACE(describe(*e));
    auto key = std::make_pair(e->size, e->gamma);
    auto it = last.find(key);
    if (it != last.end()) {
      EXPECT_GE(e->energy, it->second->energy);
    }
    last[key] = e;
  }
}

TEST(RingTemplateLibrary, NoTwoTemplatesOfAGroupShareATorsionSequence) {
  // Rotations, reversal and mirror image describe the same conformation; a
  // second copy would only slow the conformer search down.
  const auto entries = libraryEntries();
  for (std::size_t a = 0; a < entries.size(); ++a) {
    for (std::size_t b = a + 1; b < entries.size(); ++b) {
      const RingTemplateEntry& x = *entries[a];
      const RingTemplateEntry& y = *entries[b];
      if (x.size != y.size || x.gamma != y.gamma) continue;
      const int n = x.size;
      bool same = false;
      for (int shift = 0; shift < n && !same; ++shift) {
        for (int reverse = 0; reverse < 2 && !same; ++reverse) {
          for (int sign = -1; sign <= 1 && !same; sign += 2) {
            bool equal = true;
            for (int i = 0; i < n && equal; ++i) {
              const int j = reverse ? (shift - i + 2 * n) % n : (shift + i) % n;
              equal = x.torsion[i] == sign * y.torsion[j];
            }
            same = equal;
          }
        }
      }
      EXPECT_FALSE(same) << describe(x) << " repeats " << describe(y);
    }
  }
}

struct PrintedRow {
  int size;
  int torsion[9];
  int energy;
  int gamma;
  const char* name;
};

constexpr PrintedRow kPrintedRows[] = {
    {3, {0, 0, 0}, 0, 12, "planar"},
    {3, {0, 0, 0}, 0, 10, "planar_1db"},
    {3, {0, 0, 0}, 0, 9, "planar_3sp2"},
    {4, {30, -30, 30, -30}, 0, 16, "folded"},
    {4, {50, -50, 50, -50}, 120, 16, "*folded"},
    {4, {0, 0, 0, 0}, 50, 16, "planar"},
    {5, {0, 30, -60, 60, -30}, 48, 20, "envelope"},
    {6, {-60, 60, -60, 60, -60, 60}, 27, 24, "chair"},
    {6, {-30, 30, -30, 60, -60, 60}, 27, 24, "*chair"},
    {7, {60, -60, 90, -40, -40, 90, -60}, 60, 28, "tw_chair"},
    {8, {-113, 76, -76, 113, -44, -76, 76, 44}, 31, 32, "chair_boat"},
    {9, {-60, 120, -60, -60, 120, -60, -60, 120, -60}, 98, 36, "[3,3,3]"},
};

TEST(RingTemplateLibrary, ReferenceRowsPresentExactly) {
  const auto entries = libraryEntries();
  for (const PrintedRow& row : kPrintedRows) {
    SCOPED_TRACE(std::to_string(row.size) + "/" + std::to_string(row.gamma) + " " + row.name);
    const RingTemplateEntry* found = nullptr;
    for (const RingTemplateEntry* e : entries) {
      if (e->size == row.size && e->gamma == row.gamma && std::strcmp(e->name, row.name) == 0) {
        found = e;
      }
    }
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->energy, row.energy);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(found->torsion[i], row.torsion[i]) << "torsion " << i;
  }
}

TEST(RingTemplateLibrary, SaturatedChairIsTheFirstChoiceForCyclohexane) {
  // Among the templates of exactly gamma 24 the chair has the lowest energy,
  // and no other form ties with it except its own distorted variants.
  const RingTemplateEntry* best = nullptr;
  for (const RingTemplateEntry* e : libraryEntries()) {
    if (e->size != 6 || e->gamma != 24 || e->name[0] == '*') continue;
    if (best == nullptr || e->energy < best->energy) best = e;
  }
  ASSERT_NE(best, nullptr);
  EXPECT_STREQ(best->name, "chair");
}

// --- sign classes and hashes ----------------------------------------------

struct ClassCase {
  int torsion;
  int expected;
};

TEST(TorsionSignClass, RoundsToTensAndKeepsMirrorSymmetry) {
  constexpr ClassCase kCases[] = {
      {0, 0},   {4, 0},    {-4, 0},   {14, 0},   {-14, 0}, {15, 1},    {-15, -1},
      {44, 1},  {45, 2},   {-60, -2}, {94, 2},   {95, 3},  {-120, -3}, {144, 3},
      {145, 4}, {-145, 4}, {180, 4},  {-180, 4}, {360, 0}, {-300, 2},  {540, 4},
      {200, 4}, {-200, 4}, {250, -3}, {-250, 3},
  };
  for (const ClassCase& c : kCases) {
    SCOPED_TRACE("torsion " + std::to_string(c.torsion));
    EXPECT_EQ(torsionSignClass(c.torsion), c.expected);
    const int mirrored = torsionSignClass(-c.torsion);
    EXPECT_EQ(mirrored, c.expected == 4 ? 4 : -c.expected);
  }
}

std::vector<int> rotated(const int* t, int n, int shift, bool reverse) {
  std::vector<int> out(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const int j = reverse ? (shift - i + 2 * n) % n : (shift + i) % n;
    out[static_cast<std::size_t>(i)] = t[j];
  }
  return out;
}

TEST(RingTorsionHash, SameForEveryRotationAndReversalOfEachTemplate) {
  for (const RingTemplateEntry* e : libraryEntries()) {
    SCOPED_TRACE(describe(*e));
    const std::uint32_t plus = ringTorsionHash(e->torsion, e->size, false);
    const std::uint32_t minus = ringTorsionHash(e->torsion, e->size, true);
    std::vector<int> negated(e->torsion, e->torsion + e->size);
    for (int& t : negated) t = -t;
    EXPECT_EQ(minus, ringTorsionHash(negated.data(), e->size, false));
    for (int shift = 0; shift < e->size; ++shift) {
      for (bool reverse : {false, true}) {
        const auto seq = rotated(e->torsion, e->size, shift, reverse);
        EXPECT_EQ(ringTorsionHash(seq.data(), e->size, false), plus)
            << "shift " << shift << " reverse " << reverse;
        EXPECT_EQ(ringTorsionHash(seq.data(), e->size, true), minus)
            << "shift " << shift << " reverse " << reverse;
      }
    }
  }
}

struct HashPair {
  const char* what;
  int n;
  int a[9];
  int b[9];
};

TEST(RingTorsionHash, DistinguishesDifferentConformations) {
  constexpr HashPair kPairs[] = {
      {"chair versus boat", 6, {-60, 60, -60, 60, -60, 60}, {0, 60, -60, 0, 60, -60}},
      {"chair versus twist-boat", 6, {-60, 60, -60, 60, -60, 60}, {30, -65, 30, 30, -65, 30}},
      {"boat versus twist-boat", 6, {0, 60, -60, 0, 60, -60}, {30, -65, 30, 30, -65, 30}},
      {"half-chair versus sofa", 6, {15, -45, 60, -45, 15, 0}, {0, 0, 25, -50, 50, -25}},
      {"envelope versus twist", 5, {0, 30, -40, 40, -30}, {-15, 40, -45, 30, -10}},
      {"folded versus planar", 4, {30, -30, 30, -30}, {0, 0, 0, 0}},
      {"crown versus boat-chair",
       8,
       {90, -90, 90, -90, 90, -90, 90, -90},
       {-113, 76, -76, 113, -44, -76, 76, 44}},
  };
  for (const HashPair& p : kPairs) {
    SCOPED_TRACE(p.what);
    EXPECT_NE(ringTorsionHash(p.a, p.n, false), ringTorsionHash(p.b, p.n, false));
    EXPECT_NE(ringTorsionHash(p.a, p.n, false), ringTorsionHash(p.b, p.n, true));
  }
}

TEST(RingTorsionHash, SymmetricFormsEqualTheirMirrorImage) {
  // A chair is its own mirror image (up to a shift by one position); a
  // half-chair of cyclohexene is chiral only through the sign of its twist,
  // which the mirror reverses and a reversal of the sequence also produces.
  const int chair[6] = {-60, 60, -60, 60, -60, 60};
  EXPECT_EQ(ringTorsionHash(chair, 6, false), ringTorsionHash(chair, 6, true));
  const int twist5[5] = {-15, 40, -45, 30, -10};
  EXPECT_NE(ringTorsionHash(twist5, 5, false), ringTorsionHash(twist5, 5, true));
}

TEST(RingTorsionHash, RejectsSizesOutsideTheLibrary) {
  const int t[10] = {60, -60, 60, -60, 60, -60, 60, -60, 60, -60};
  EXPECT_EQ(ringTorsionHash(t, 2, false), 0u);
  EXPECT_EQ(ringTorsionHash(t, 10, false), 0u);
  EXPECT_NE(ringTorsionHash(t, 3, false), 0u);
}

// --- loader ----------------------------------------------------------------

class RingTemplateLoader : public ::testing::Test {
 protected:
  void TearDown() override { resetRingTemplates(); }
};

TEST_F(RingTemplateLoader, CopiesEveryEntryAndWritesTheBanner) {
  dravin_test::MessageCapture capture;
  const int loaded = loadRingTemplates();
  EXPECT_EQ(capture.text(), "Ring templates, version 3.0 March, 2001 ");
  const auto entries = libraryEntries();
  ASSERT_EQ(loaded, static_cast<int>(entries.size()));
  ASSERT_EQ(nRingTemplates, loaded);
  ASSERT_NE(ringTemplates, nullptr);
  for (int k = 0; k < loaded; ++k) {
    const RingTemplateEntry& e = *entries[static_cast<std::size_t>(k)];
    const RingTemplate& t = ringTemplates[k];
    SCOPED_TRACE(describe(e));
    EXPECT_EQ(t.size, e.size);
    EXPECT_EQ(t.energy, e.energy);
    EXPECT_EQ(t.gamma, e.gamma);
    EXPECT_STREQ(t.name, e.name);
    EXPECT_NE(static_cast<const void*>(t.name), static_cast<const void*>(e.name));
    for (int i = 0; i < 9; ++i) EXPECT_EQ(t.torsion[i], e.torsion[i]);
    EXPECT_EQ(t.hashPlus, ringTorsionHash(e.torsion, e.size, false));
    EXPECT_EQ(t.hashMinus, ringTorsionHash(e.torsion, e.size, true));
    EXPECT_EQ(t.link, nullptr);
  }
}

TEST_F(RingTemplateLoader, ReloadReplacesTheTableAndResetEmptiesIt) {
  dravin_test::MessageCapture capture;
  const int first = loadRingTemplates();
  ringTemplates[0].link = &ringTemplates[0];
  const int second = loadRingTemplates();
  EXPECT_EQ(first, second);
  EXPECT_EQ(ringTemplates[0].link, nullptr);
  EXPECT_EQ(capture.text(),
            "Ring templates, version 3.0 March, 2001 Ring templates, version 3.0 March, 2001 ");
  resetRingTemplates();
  EXPECT_EQ(ringTemplates, nullptr);
  EXPECT_EQ(nRingTemplates, 0);
}

TEST_F(RingTemplateLoader, ChairAndBoatTemplatesHashApart) {
  dravin_test::MessageCapture capture;
  loadRingTemplates();
  const RingTemplate* chair = nullptr;
  for (int k = 0; k < nRingTemplates; ++k) {
    if (ringTemplates[k].size == 6 && ringTemplates[k].gamma == 24 &&
        std::strcmp(ringTemplates[k].name, "chair") == 0) {
      chair = &ringTemplates[k];
    }
  }
  ASSERT_NE(chair, nullptr);
  EXPECT_EQ(chair->hashPlus, chair->hashMinus);
  for (int k = 0; k < nRingTemplates; ++k) {
    const RingTemplate& t = ringTemplates[k];
    if (t.size != 6 || t.gamma != 24 || std::strstr(t.name, "boat") == nullptr) continue;
    SCOPED_TRACE(t.name);
    EXPECT_NE(t.hashPlus, chair->hashPlus);
    EXPECT_NE(t.hashMinus, chair->hashPlus);
  }
}

}  // namespace
