// The 3D driver on open-chain molecules: a fixed set keeps every tetrahedral
// and double-bond configuration of its SMILES and passes the quality check
// with contacts; one conformation of relative energy 0 in multiple-
// conformation use; canonical numbering hands the coordinates back in the
// caller's order; the same input gives the same coordinates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "dravin/build3d/biphenyl.h"
#include "dravin/build3d/chain.h"
#include "dravin/build3d/gen3d.h"
#include "dravin/build3d/state.h"
#include "dravin/ct/ct.h"
#include "dravin/data/stdvalues.h"
#include "dravin/misc/vec3.h"
#include "dravin/optimize/quality.h"
#include "dravin/optimize/refine.h"
#include "dravin/prep/prepare.h"
#include "dravin/prep/prepstate.h"
#include "dravin/prep/valence.h"
#include "dravin/rwbuff/rsmiles.h"
#include "support/ct_builder.h"
#include "support/geometry_checks.h"

namespace {

using namespace Dravin::Implementation;

const char* const kOpenChains[] = {
    "C[C@H](N)C(=O)O",
    "N[C@@H](CC(C)C)C(=O)O",
    "C[C@@H](O)CC",
    "F[C@](Cl)(Br)I",
    "OC[C@H](O)[C@@H](O)C=O",
    "[NH3+][C@@H](CS)C(=O)[O-]",
    "F/C=C/F",
    "F/C=C\\F",
    "C/C=C/C=C\\C",
    "CC/C(C)=C(\\Cl)CC",
    "CC(C)(C)C(=O)OC/C=C(/C)CCC",
    "CCCCCCCCCCCCCCCCCC(=O)O",
    "C[C@H](CC[C@@H](C)O)OC(=O)/C=C/C",
};

using dravin_test::sorted_neighbours;
Vec3 (*const at)(int) = dravin_test::coordinate_of;

class OpenChainBuild : public ::testing::Test {
 protected:
  void SetUp() override {
    loadStandardValues();
    resetGeneratorSettings();
  }
  void TearDown() override {
    releaseBuild3dMolecule();
    releasePrepArrays();
    resetCTState();
    resetGeneratorSettings();
  }
  /// Reads `smiles` with every hydrogen as an atom and checks it.
  static void load(const char* smiles) {
    ASSERT_EQ(smilesct(smiles), 2) << smiles;
    makeHydrogensExplicit();
    ASSERT_EQ(correct(1), 1) << smiles;
  }
};

TEST_F(OpenChainBuild, KeepsConfigurationsAndPassesTheQualityCheck) {
  for (const char* smiles : kOpenChains) {
    SCOPED_TRACE(smiles);
    load(smiles);
    // The descriptors as read, before preparation may clear any.
    std::vector<int> parity(static_cast<std::size_t>(currentCT->nAtoms) + 1);
    for (int n = 1; n <= currentCT->nAtoms; ++n) parity[n] = atomOf(currentCT, n).stereoParity;
    struct Marked {
      int a, b;
      bool cis;
    };
    std::vector<Marked> double_bonds;
    for (int n = 1; n <= currentCT->nAtoms; ++n) {
      const CTAtom& atom = atomOf(currentCT, n);
      for (int k = 0; k < kMaxNeighbours && atom.nbr[k] != 0; ++k) {
        if (atom.nbr[k] > n && atom.bondOrder[k] == 2 &&
            (atom.bondFlags[k] & (kBondCis | kBondTrans)) != 0) {
          double_bonds.push_back({n, atom.nbr[k], (atom.bondFlags[k] & kBondCis) != 0});
        }
      }
    }
    dravin_test::MessageCapture capture;
    ASSERT_EQ(gen3d(), 1) << capture.text();
    ASSERT_NE(coords3D, nullptr);
    for (int i = 0; i < 3 * currentCT->nAtoms; ++i) ASSERT_TRUE(std::isfinite(coords3D[i]));

    // Tetrahedral centres: the volume of the sorted neighbours about the
    // centre (three) or about the fourth (four) has the sign opposite to the
    // parity.
    for (int n = 1; n <= currentCT->nAtoms; ++n) {
      if (parity[n] != 1 && parity[n] != -1) continue;
      const std::vector<int> s = sorted_neighbours(n);
      if (s.size() < 3 || s.size() > 4) continue;
      const Vec3 ref = s.size() == 3 ? at(n) : at(s[3]);
      const double v = det(at(s[0]) - ref, at(s[1]) - ref, at(s[2]) - ref);
      EXPECT_LT(parity[n] * v, 0.0) << "atom " << n;
    }
    // Double bonds: the lowest-numbered substituents of the two ends.
    for (const Marked& m : double_bonds) {
      int x = 0, y = 0;
      for (int nb : sorted_neighbours(m.a)) {
        if (nb != m.b && x == 0) x = nb;
      }
      for (int nb : sorted_neighbours(m.b)) {
        if (nb != m.a && y == 0) y = nb;
      }
      ASSERT_TRUE(x != 0 && y != 0);
      bool defined = true;
      const double tau = std::fabs(dihedral(at(x), at(m.a), at(m.b), at(y), &defined));
      EXPECT_EQ(tau < kPi / 2, m.cis) << m.a << "=" << m.b << " torsion " << tau * kDegPerRad;
    }
    // The finished structure passes the quality check, contacts included.
    prepareGeometry();
    capture.clear();
    EXPECT_EQ(quality(1), 1) << capture.text();
    releasePrepArrays();
    releaseBuild3dMolecule();
    resetCTState();
  }
}

TEST_F(OpenChainBuild, OneConformationOfRelativeEnergyZero) {
  load("CCCCOC(=O)CCC(C)C");
  multiConf = 1;
  maxConfs = 10;
  dravin_test::MessageCapture capture;
  EXPECT_EQ(gen3d(), 1);
  ASSERT_EQ(nConfs, 1);
  ASSERT_EQ(confEnergies.size(), 1u);
  EXPECT_EQ(confEnergies[0], 0.0);
  EXPECT_EQ(conformationHistogram[1], 1);
  EXPECT_TRUE(capture.contains("INFORMATION gen3d(): 1 conformation(s) generated\n"));
  EXPECT_EQ(coords3D, nullptr);
}

TEST_F(OpenChainBuild, CanonicalNumberingReturnsTheCallersOrder) {
  // Atoms written so that the canonical order differs from the input's.
  load("OCC(Cl)C[C@H](N)CBr");
  const int n = currentCT->nAtoms;
  std::vector<int> elements;
  for (int i = 1; i <= n; ++i) elements.push_back(atomOf(currentCT, i).element);
  Dravin::Implementation::canonicalize = 1;
  ASSERT_EQ(gen3d(), 1);
  ASSERT_EQ(currentCT->nAtoms, n);
  for (int i = 1; i <= n; ++i) EXPECT_EQ(atomOf(currentCT, i).element, elements[i - 1]);
  // Every bond of the caller's numbering has a bond's length.
  for (int i = 1; i <= n; ++i) {
    for (int j : sorted_neighbours(i)) {
      const double d = distance(at(i), at(j));
      EXPECT_GT(d, 0.9) << i << "-" << j;
      EXPECT_LT(d, 2.1) << i << "-" << j;
    }
  }
}

TEST_F(OpenChainBuild, SameInputSameCoordinates) {
  std::vector<double> first;
  for (int run = 0; run < 2; ++run) {
    load("CC(C)C[C@H](NC(=O)C)C(=O)OCC");
    ASSERT_EQ(gen3d(), 1);
    std::vector<double> xyz(coords3D, coords3D + 3 * currentCT->nAtoms);
    if (run == 0) {
      first = xyz;
    } else {
      EXPECT_EQ(xyz, first);
    }
    releaseBuild3dMolecule();
    resetCTState();
  }
}

}  // namespace
