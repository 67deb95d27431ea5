// Hydrogens placed on the given heavy-atom coordinates of a 3D record,
// judged against crystal structures: their hydrogens are taken off, put back
// by the valence rules and placed, and compared with the crystal's own (which
// the refinement puts on its heavy atoms by the same geometric rules).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cli/formats/molecule.h"
#include "cli/formats/molfile.h"
#include "dravin/misc/vec3.h"

namespace {

using namespace Dravin::Cli;
using Dravin::Implementation::kDegPerRad;
using Dravin::Implementation::Vec3;

Vec3 at(const Molecule& mol, int i) {
  const MolAtom& a = mol.atoms[static_cast<std::size_t>(i)];
  return {a.x, a.y, a.z};
}

double angle_deg(const Vec3& centre, const Vec3& a, const Vec3& b) {
  return Dravin::Implementation::angleAt(centre, a, b) * kDegPerRad;
}

/// 0-based neighbours of every atom.
std::vector<std::vector<int>> neighbours(const Molecule& mol) {
  std::vector<std::vector<int>> out(mol.atoms.size());
  for (const MolBond& b : mol.bonds) {
    out[static_cast<std::size_t>(b.a - 1)].push_back(b.b - 1);
    out[static_cast<std::size_t>(b.b - 1)].push_back(b.a - 1);
  }
  return out;
}

/// A crystal record without its hydrogens, the hydrogens put back by the
/// valence rules (marked `added`) and placed; `original` holds the
/// crystal's hydrogen positions per heavy atom (index in the stripped record).
struct Stripped {
  Molecule mol;
  std::vector<std::vector<Vec3>> original;
  bool placed = false;
};

/// Plain hydrogens only: a record with a charged or labelled hydrogen, or a
/// hydrogen not bonded to exactly one heavy atom, gives false.
bool strip(const Molecule& crystal, Stripped& out) {
  out.mol = crystal;
  const auto nb = neighbours(crystal);
  std::vector<int> new_index(crystal.atoms.size(), -1);
  int next = 0;
  for (std::size_t i = 0; i < crystal.atoms.size(); ++i) {
    const MolAtom& a = crystal.atoms[i];
    if (a.element != 1) {
      new_index[i] = next++;
      continue;
    }
    if (a.charge != 0 || a.mass != 0 || a.radical != 0 || nb[i].size() != 1) return false;
    if (crystal.atoms[static_cast<std::size_t>(nb[i][0])].element == 1) return false;
    out.mol.atoms[i].added = true;
  }
  out.original.assign(static_cast<std::size_t>(next), {});
  for (std::size_t i = 0; i < crystal.atoms.size(); ++i) {
    if (crystal.atoms[i].element != 1) continue;
    out.original[static_cast<std::size_t>(new_index[static_cast<std::size_t>(nb[i][0])])].push_back(
        at(crystal, static_cast<int>(i)));
  }
  removeAddedHydrogens(out.mol);
  addExplicitHydrogens(out.mol);
  return true;
}

std::vector<Molecule> crystal_records(std::size_t limit) {
  std::vector<Molecule> out;
  std::ifstream in(std::string(DRAVIN_SHARED_DATASETS) + "/crystal-dev.sdf");
  if (!in) return out;
  std::stringstream text;
  text << in.rdbuf();
  const std::string all = text.str();
  std::size_t start = 0;
  while (out.size() < limit) {
    const std::size_t end = all.find("$$$$", start);
    if (end == std::string::npos) break;
    Molecule mol;
    std::string error;
    if (readMolfile(all.substr(start, end - start), mol, error) && mol.dimension == 3)
      out.push_back(mol);
    start = all.find('\n', end);
    if (start == std::string::npos) break;
    ++start;
  }
  return out;
}

class PlacedHydrogens : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const Molecule& crystal : crystal_records(120)) {
      Stripped s;
      if (!strip(crystal, s)) continue;
      const Molecule before = s.mol;
      s.placed = placeAddedHydrogens(s.mol);
      // The given atoms stay exactly where they were.
      for (std::size_t i = 0; i < before.atoms.size(); ++i) {
        if (before.atoms[i].added) continue;
        EXPECT_EQ(before.atoms[i].x, s.mol.atoms[i].x);
        EXPECT_EQ(before.atoms[i].y, s.mol.atoms[i].y);
        EXPECT_EQ(before.atoms[i].z, s.mol.atoms[i].z);
      }
      records_->push_back(s);
    }
  }
  static void TearDownTestSuite() { records_->clear(); }
  void SetUp() override {
    if (records_->empty()) GTEST_SKIP() << "crystal-dev.sdf of the shared data sets not found";
  }
  static inline std::vector<Stripped>* records_ = new std::vector<Stripped>;
};

TEST_F(PlacedHydrogens, EveryCrystalRecordGetsItsHydrogensBack) {
  int placed = 0, same_count = 0, parents = 0;
  for (const Stripped& s : *records_) {
    SCOPED_TRACE(s.mol.name);
    EXPECT_TRUE(s.placed);
    placed += s.placed ? 1 : 0;
    const auto nb = neighbours(s.mol);
    for (std::size_t p = 0; p < s.original.size(); ++p) {
      int added = 0;
      for (int o : nb[p]) added += s.mol.atoms[static_cast<std::size_t>(o)].added ? 1 : 0;
      if (s.original[p].empty() && added == 0) continue;
      ++parents;
      same_count += added == static_cast<int>(s.original[p].size()) ? 1 : 0;
    }
  }
  EXPECT_GT(records_->size(), 100u);
  EXPECT_EQ(placed, static_cast<int>(records_->size()));
  // The valence rules give back the crystal's hydrogens (charged crystal
  // atoms written without theirs are the few exceptions).
  EXPECT_GT(same_count, 0.97 * parents) << same_count << " of " << parents;
}

TEST_F(PlacedHydrogens, LengthsAndAnglesAreStandard) {
  for (const Stripped& s : *records_) {
    SCOPED_TRACE(s.mol.name);
    const auto nb = neighbours(s.mol);
    for (std::size_t h = 0; h < s.mol.atoms.size(); ++h) {
      if (!s.mol.atoms[h].added) continue;
      ASSERT_EQ(nb[h].size(), 1u);
      const int p = nb[h][0];
      const int element = s.mol.atoms[static_cast<std::size_t>(p)].element;
      const double length = distance(at(s.mol, static_cast<int>(h)), at(s.mol, p));
      const double expected = element == 6 ? 1.09 : element == 7 ? 1.01 : element == 8 ? 0.96 : 0.0;
      if (expected > 0.0) {
        EXPECT_NEAR(length, expected, 1e-9);
      }
      // Every angle at the parent is one of a tetrahedral, trigonal or
      // linear centre, widened or narrowed by the given bonds' own angles;
      // a few crystal ligands have flattened sp3 centres, where the
      // hydrogen stands at right angles to the plane.
      for (int o : nb[static_cast<std::size_t>(p)]) {
        if (o == static_cast<int>(h)) continue;
        const double a = angle_deg(at(s.mol, p), at(s.mol, static_cast<int>(h)), at(s.mol, o));
        EXPECT_GT(a, 88.0) << "H" << h + 1 << " on " << p + 1 << " against " << o + 1;
      }
    }
  }
}

TEST_F(PlacedHydrogens, DeterminedPlacesMatchTheCrystal) {
  // A hydrogen whose place the given bonds fix (no free rotation, no choice
  // between two places) lies where the crystal has it.
  std::vector<double> deviations;
  for (const Stripped& s : *records_) {
    SCOPED_TRACE(s.mol.name);
    const auto nb = neighbours(s.mol);
    for (std::size_t p = 0; p < s.original.size(); ++p) {
      std::vector<int> added;
      int given = 0;
      for (int o : nb[p]) {
        if (s.mol.atoms[static_cast<std::size_t>(o)].added) {
          added.push_back(o);
        } else {
          ++given;
        }
      }
      if (added.empty() || added.size() != s.original[p].size()) continue;
      // Three given bonds, or two with two hydrogens (CH2, NH2+), or two on
      // a trigonal centre with one.
      const bool determined = given >= 3 || (given == 2 && added.size() == 2) ||
                              (given == 2 && added.size() == 1 && s.mol.atoms[p].element == 6);
      if (!determined) continue;
      const Vec3 centre = at(s.mol, static_cast<int>(p));
      for (int h : added) {
        double best = 180.0;
        for (const Vec3& o : s.original[p])
          best = std::min(best, angle_deg(centre, at(s.mol, h), o));
        deviations.push_back(best);
      }
    }
  }
  ASSERT_GT(deviations.size(), 500u);
  std::sort(deviations.begin(), deviations.end());
  // The crystal's hydrogens ride on their atoms by the same rules: most
  // agree to a fraction of a degree; a flattened sp3 centre may have its
  // hydrogen on the other side of the plane.
  EXPECT_LT(deviations[deviations.size() / 2], 0.5);
  EXPECT_LT(deviations[deviations.size() * 95 / 100], 3.0);
}

TEST_F(PlacedHydrogens, RotorsAreStaggered) {
  // A methyl (or NH3+) on an sp3 atom with other heavy neighbours: no
  // hydrogen eclipses one of them.
  int rotors = 0;
  for (const Stripped& s : *records_) {
    SCOPED_TRACE(s.mol.name);
    const auto nb = neighbours(s.mol);
    for (std::size_t p = 0; p < s.original.size(); ++p) {
      std::vector<int> added, given;
      for (int o : nb[p])
        (s.mol.atoms[static_cast<std::size_t>(o)].added ? added : given).push_back(o);
      if (added.size() != 3 || given.size() != 1) continue;
      const int x = given[0];
      std::vector<int> beyond;
      for (int y : nb[static_cast<std::size_t>(x)])
        if (y != static_cast<int>(p) && !s.mol.atoms[static_cast<std::size_t>(y)].added)
          beyond.push_back(y);
      if (beyond.size() != 3) continue;
      ++rotors;
      for (int h : added) {
        for (int y : beyond) {
          const double t =
              Dravin::Implementation::dihedral(at(s.mol, h), at(s.mol, static_cast<int>(p)),
                                               at(s.mol, x), at(s.mol, y)) *
              kDegPerRad;
          EXPECT_GT(std::fabs(t), 35.0) << "H" << h + 1 << " eclipses " << y + 1;
        }
      }
    }
  }
  EXPECT_GT(rotors, 5);
}

TEST_F(PlacedHydrogens, PlacesDoNotDependOnTheNumbering) {
  std::mt19937 rng(20261213);
  for (const Stripped& s : *records_) {
    SCOPED_TRACE(s.mol.name);
    // The stripped record with its heavy atoms shuffled, hydrogens put back.
    Molecule heavy = s.mol;
    removeAddedHydrogens(heavy);
    std::vector<int> order(heavy.atoms.size());
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), rng);
    std::vector<int> new_of(order.size());
    Molecule shuffled = heavy;
    for (std::size_t k = 0; k < order.size(); ++k) {
      shuffled.atoms[k] = heavy.atoms[static_cast<std::size_t>(order[k])];
      new_of[static_cast<std::size_t>(order[k])] = static_cast<int>(k);
    }
    for (MolBond& b : shuffled.bonds) {
      b.a = new_of[static_cast<std::size_t>(b.a - 1)] + 1;
      b.b = new_of[static_cast<std::size_t>(b.b - 1)] + 1;
    }
    addExplicitHydrogens(shuffled);
    ASSERT_TRUE(placeAddedHydrogens(shuffled));
    // The hydrogens of every heavy atom, as sorted point sets.
    auto places = [](const Molecule& mol, std::size_t parent) {
      std::vector<std::array<double, 3>> out;
      for (const MolBond& b : mol.bonds) {
        const int other = b.a - 1 == static_cast<int>(parent)   ? b.b - 1
                          : b.b - 1 == static_cast<int>(parent) ? b.a - 1
                                                                : -1;
        if (other < 0 || !mol.atoms[static_cast<std::size_t>(other)].added) continue;
        const MolAtom& h = mol.atoms[static_cast<std::size_t>(other)];
        out.push_back({h.x, h.y, h.z});
      }
      std::sort(out.begin(), out.end());
      return out;
    };
    for (std::size_t p = 0; p < heavy.atoms.size(); ++p) {
      const auto mine = places(s.mol, p);
      const auto theirs = places(shuffled, static_cast<std::size_t>(new_of[p]));
      ASSERT_EQ(mine.size(), theirs.size());
      for (std::size_t k = 0; k < mine.size(); ++k)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(mine[k][c], theirs[k][c], 1e-4) << "atom " << p + 1;
    }
  }
}

TEST_F(PlacedHydrogens, RdkitReadsThePlacedRecords) {
  constexpr const char* kPython = "/usr/bin/python3";
  if (std::system((std::string(kPython) + " -c 'import rdkit' > /dev/null 2>&1").c_str()) != 0) {
    GTEST_SKIP() << "RDKit for /usr/bin/python3 is not installed";
  }
  const std::filesystem::path dir = std::filesystem::temp_directory_path();
  const std::string tag = std::to_string(getpid());
  const std::filesystem::path sdf = dir / ("placed_h_" + tag + ".sdf");
  {
    std::ofstream out(sdf);
    for (const Stripped& s : *records_) out << writeSdRecord(s.mol);
  }
  // Every record is read and sanitised; every hydrogen is 0.9 to 1.2 A from
  // its one neighbour and no two hydrogens come closer than 1.4 A.
  const std::string script =
      "import sys\n"
      "from rdkit import Chem, RDLogger\n"
      "RDLogger.DisableLog('rdApp.*')\n"
      "bad = 0\n"
      "for m in Chem.SDMolSupplier(sys.argv[1], removeHs=False):\n"
      "    if m is None:\n"
      "        bad += 1; continue\n"
      "    c = m.GetConformer()\n"
      "    hs = [a.GetIdx() for a in m.GetAtoms() if a.GetAtomicNum() == 1]\n"
      "    for h in hs:\n"
      "        a = m.GetAtomWithIdx(h)\n"
      "        n = a.GetNeighbors()[0].GetIdx()\n"
      "        d = (c.GetAtomPosition(h) - c.GetAtomPosition(n)).Length()\n"
      "        if a.GetDegree() != 1 or not 0.9 <= d <= 1.2: bad += 1\n"
      "    for i in hs:\n"
      "        for j in hs:\n"
      "            if i < j and (c.GetAtomPosition(i) - c.GetAtomPosition(j)).Length() < 1.4:\n"
      "                bad += 1\n"
      "print(bad)\n";
  const std::filesystem::path program = dir / ("placed_h_" + tag + ".py");
  const std::filesystem::path output = dir / ("placed_h_" + tag + ".txt");
  std::ofstream(program) << script;
  ASSERT_EQ(std::system((std::string(kPython) + " " + program.string() + " " + sdf.string() +
                         " > " + output.string())
                            .c_str()),
            0);
  int bad = -1;
  std::ifstream(output) >> bad;
  EXPECT_EQ(bad, 0);
  std::filesystem::remove(sdf);
  std::filesystem::remove(program);
  std::filesystem::remove(output);
}

TEST(PlaceAddedHydrogens, LeavesARecordWithoutAPlaceUntouched) {
  // A carbon with five given neighbours has no place left for a hydrogen.
  Molecule mol;
  mol.dimension = 3;
  const double xyz[6][3] = {{0, 0, 0},   {1.5, 0, 0},  {-1.5, 0, 0},
                            {0, 1.5, 0}, {0, -1.5, 0}, {0, 0, 1.5}};
  for (const auto& p : xyz) {
    MolAtom a;
    a.x = p[0], a.y = p[1], a.z = p[2];
    mol.atoms.push_back(a);
  }
  for (int k = 2; k <= 6; ++k) mol.bonds.push_back({1, k});
  MolAtom h;
  h.element = 1;
  h.added = true;
  mol.atoms.push_back(h);
  mol.bonds.push_back({1, 7});
  const Molecule before = mol;
  EXPECT_FALSE(placeAddedHydrogens(mol));
  EXPECT_EQ(mol.atoms.back().x, before.atoms.back().x);
  EXPECT_EQ(mol.atoms.back().y, before.atoms.back().y);
  EXPECT_EQ(mol.atoms.back().z, before.atoms.back().z);
}

}  // namespace
