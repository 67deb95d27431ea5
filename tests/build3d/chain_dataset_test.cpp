// Chain builder over open-chain molecules of the development set: every
// build completes with finite coordinates, bond lengths and bond angles on
// their targets, the configurations of the SMILES, and cartoint gives the
// tables back.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "build3d/chain_fixture.h"
#include "dravin/build3d/chain.h"
#include "dravin/ct/ct.h"
#include "dravin/misc/vec3.h"
#include "dravin/prep/intcoords.h"
#include "dravin/prep/prepstate.h"
#include "dravin/prep/torsions.h"

namespace {

using namespace Dravin::Implementation;
using dravin_test::allFinite;
using dravin_test::ChainMolecule;
using dravin_test::MessageCapture;
using dravin_test::worstBondLength;
using dravin_test::wrongConfigurations;

/// True when the SMILES text has no ring-closure label (a digit or % outside
/// brackets); a cheap filter before reading it.
bool withoutRingLabels(const std::string& smiles) {
  int depth = 0;
  for (const char c : smiles) {
    if (c == '[') ++depth;
    if (c == ']') --depth;
    if (depth == 0 && (std::isdigit(static_cast<unsigned char>(c)) != 0 || c == '%')) return false;
  }
  return true;
}

struct Entry {
  std::string smiles;
  std::string name;
};

/// About twenty open-chain molecules of the development set: the first 14
/// without a ring and every tenth after them (the stereo sections).
std::vector<Entry> openChainMolecules() {
  std::vector<Entry> picked;
  const std::string path = dravin_test::sharedDataPath("smiles-dev.smi");
  if (path.empty()) return picked;
  std::ifstream in(path);
  std::string line;
  int open_chain = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Entry entry;
    fields >> entry.smiles >> entry.name;
    if (entry.smiles.empty() || !withoutRingLabels(entry.smiles)) continue;
    ChainMolecule molecule;
    if (!molecule.fromSmiles(entry.smiles) || nRings != 0) continue;
    ++open_chain;
    if (open_chain <= 14 || open_chain % 10 == 0) picked.push_back(entry);
  }
  return picked;
}

/// Largest deviation of a built angle from the angle table, radians.
double worstAngle() {
  double worst = 0.0;
  for (int e = 0; e < nAngles; ++e) {
    const AngleEntry& angle = bondAngles[e];
    const double built = angleAt(ChainMolecule::position(angle.b), ChainMolecule::position(angle.a),
                                 ChainMolecule::position(angle.c));
    worst = std::max(worst, std::abs(built - angle.angle));
  }
  return worst;
}

/// Double bonds whose cis/trans mark the built torsion of the reference
/// atoms (lowest-numbered neighbour on each side) contradicts.
std::vector<std::string> wrongDoubleBonds() {
  std::vector<std::string> wrong;
  for (int a = 1; a <= ChainMolecule::atomCount(); ++a) {
    const CTAtom& atom = ChainMolecule::atom(a);
    for (int p = 0; p < 6 && atom.nbr[p] != 0; ++p) {
      const int b = atom.nbr[p];
      const bool cis = (atom.bondFlags[p] & kBondCis) != 0;
      const bool trans = (atom.bondFlags[p] & kBondTrans) != 0;
      if (b < a || cis == trans) continue;
      int ra = 0;
      int rb = 0;
      for (const int n : ChainMolecule::neighbours(a)) {
        if (n != b && (ra == 0 || n < ra)) ra = n;
      }
      for (const int n : ChainMolecule::neighbours(b)) {
        if (n != a && (rb == 0 || n < rb)) rb = n;
      }
      if (ra == 0 || rb == 0) continue;
      const double tau = dihedral(ChainMolecule::position(ra), ChainMolecule::position(a),
                                  ChainMolecule::position(b), ChainMolecule::position(rb));
      if ((std::abs(tau) < kPi / 2) != cis) {
        wrong.push_back(std::to_string(a) + "=" + std::to_string(b));
      }
    }
  }
  return wrong;
}

class OpenChain : public ::testing::Test {
 protected:
  void SetUp() override {
    molecules_ = openChainMolecules();
    if (molecules_.empty()) GTEST_SKIP() << "shared data set smiles-dev.smi not found";
  }
  std::vector<Entry> molecules_;
};

TEST_F(OpenChain, BuildsOnTargetWithTheConfigurationsOfTheSmiles) {
  EXPECT_GE(molecules_.size(), 18u);
  for (const Entry& entry : molecules_) {
    SCOPED_TRACE(entry.name + " " + entry.smiles);
    ChainMolecule molecule;
    ASSERT_TRUE(molecule.fromSmiles(entry.smiles));
    MessageCapture capture;
    ASSERT_EQ(inttocar(nullptr), 1) << capture.text();
    EXPECT_TRUE(allFinite());
    EXPECT_LT(worstBondLength(), 1e-5);
    // An angle to the reference of a construction is built exactly; the
    // angles between substituents put down by 120-degree torsion steps
    // follow only as far as the centre's angles allow (a sulfonyl centre's
    // O-S-O misses its target by about 7 degrees).
    EXPECT_LT(worstAngle(), 8.0 * kRadPerDeg);
    EXPECT_TRUE(wrongConfigurations().empty());
    EXPECT_TRUE(wrongDoubleBonds().empty());
  }
}

TEST_F(OpenChain, CartointAfterInttocarGivesTheTablesBack) {
  for (const Entry& entry : molecules_) {
    SCOPED_TRACE(entry.name + " " + entry.smiles);
    ChainMolecule molecule;
    ASSERT_TRUE(molecule.fromSmiles(entry.smiles));
    MessageCapture capture;
    std::vector<BondLengthEntry> lengths(bondLengths, bondLengths + nBondLengths);
    std::vector<TorsionEntry> torsions(torsionList, torsionList + nTorsions);
    ASSERT_EQ(inttocar(nullptr), 1) << capture.text();
    std::vector<double> first(coords3D, coords3D + 3 * ChainMolecule::atomCount());
    cartoint(0);
    for (int b = 0; b < nBondLengths; ++b) {
      EXPECT_NEAR(bondLengths[b].workLength, lengths[b].workLength, 1e-5);
    }
    double worst_torsion = 0.0;
    for (int t = 0; t < nTorsions; ++t) {
      worst_torsion =
          std::max(worst_torsion, std::abs(wrapAngle(torsionList[t].work - torsions[t].work)));
    }
    // Built again from the measured tables, the molecule keeps its shape.
    ASSERT_EQ(inttocar(nullptr), 1) << capture.text();
    double worst_distance = 0.0;
    for (int i = 1; i <= ChainMolecule::atomCount(); ++i) {
      for (int j = i + 1; j <= ChainMolecule::atomCount(); ++j) {
        const double before =
            distance(atomPosition(first.data(), i), atomPosition(first.data(), j));
        const double after = distance(ChainMolecule::position(i), ChainMolecule::position(j));
        worst_distance = std::max(worst_distance, std::abs(after - before));
      }
    }
    EXPECT_LT(worst_torsion, 1e-4);
    EXPECT_LT(worst_distance, 1e-4);
  }
}

TEST(WholeDevelopmentSet, EveryMoleculeBuildsWithFiniteCoordinates) {
  // Ring systems are not closed here (their atoms grow as chains), but every
  // molecule must build without a NaN or infinite coordinate, and open
  // chains with the configurations of their SMILES.
  const std::string path = dravin_test::sharedDataPath("smiles-dev.smi");
  if (path.empty()) GTEST_SKIP() << "shared data set smiles-dev.smi not found";
  std::ifstream in(path);
  std::string line;
  int read = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Entry entry;
    fields >> entry.smiles >> entry.name;
    ChainMolecule molecule;
    if (entry.smiles.empty() || !molecule.fromSmiles(entry.smiles)) continue;
    ++read;
    SCOPED_TRACE(entry.name + " " + entry.smiles);
    MessageCapture capture;
    EXPECT_EQ(inttocar(nullptr), 1) << capture.text();
    EXPECT_TRUE(allFinite());
    if (nRings == 0) {
      EXPECT_TRUE(wrongConfigurations().empty());
      EXPECT_TRUE(wrongDoubleBonds().empty());
    }
  }
  EXPECT_GT(read, 2000);
}

}  // namespace
