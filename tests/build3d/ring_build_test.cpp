// Whole molecules with ring systems built by gen3d(): every table entry must
// build, keep its tetrahedral configurations and pass the quality check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "dravin/build3d/gen3d.h"
#include "dravin/build3d/state.h"
#include "dravin/ct/ct.h"
#include "dravin/data/ringtemplates.h"
#include "dravin/data/stdvalues.h"
#include "dravin/misc/vec3.h"
#include "dravin/optimize/quality.h"
#include "dravin/prep/prepare.h"
#include "dravin/prep/prepstate.h"
#include "dravin/prep/valence.h"
#include "dravin/rwbuff/rsmiles.h"
#include "support/ct_builder.h"

namespace {

using namespace Dravin::Implementation;

struct RingCase {
  const char* smiles;
  const char* why;
};

const RingCase kRingMolecules[] = {
    {"Nc1ncnc2c1ncn2C", "fused 6-5 system whose fusion atoms carry two unfixed angles"},
    {"Nc1ncnc2[nH]cnc12", "the same system in another atom order"},
    {"Cn1cnc2cncnc12", "9-methylpurine"},
    {"Nc1ncnc2c1ncn2[C@@H]1O[C@H](CO)[C@@H](O)[C@H]1O", "adenosine"},
    {"Cc1cn([C@H]2C[C@H](O)[C@@H](CO)O2)c(=O)[nH]c1=O", "thymidine"},
    {"c1ccc2ccccc2c1", "naphthalene"},
    {"CC1CC1", "substituted cyclopropane: ring atoms placed by two angles"},
    {"[NH3+]C1(C(=O)[O-])CC1", "geminal cyclopropane"},
    {"C[C@H]1C[C@@H]1C", "cis-dimethylcyclopropane"},
    {"C1CC1C1CC1", "bicyclopropyl"},
    {"CC1CN1", "aziridine"},
    {"CC(=O)N1CCCC1", "amide nitrogen in a ring: planar although the cut leaves an amine"},
    {"CC(=O)N1CCOCC1", "acyl morpholine"},
    {"CC(=O)N1CCc2ccccc2C1", "acyl tetrahydroisoquinoline"},
    {"O=C1CCc2ccccc2N1", "fused lactam"},
};

Vec3 at(int n) {
  return Vec3{coords3D[3 * (n - 1)], coords3D[3 * (n - 1) + 1], coords3D[3 * (n - 1) + 2]};
}

std::vector<int> sorted_neighbours(int n) {
  std::vector<int> out;
  const CTAtom& atom = atomOf(currentCT, n);
  for (int k = 0; k < kMaxNeighbours && atom.nbr[k] != 0; ++k) out.push_back(atom.nbr[k]);
  std::sort(out.begin(), out.end());
  return out;
}

class RingBuild : public ::testing::Test {
 protected:
  void SetUp() override {
    loadStandardValues();
    if (nRingTemplates == 0) (void)loadRingTemplates();
    resetGeneratorSettings();
  }
  void TearDown() override {
    releaseBuild3dMolecule();
    releasePrepArrays();
    resetCTState();
    resetGeneratorSettings();
  }
  static void load(const char* smiles) {
    ASSERT_EQ(smilesct(smiles), 2) << smiles;
    makeHydrogensExplicit();
    ASSERT_EQ(correct(1), 1) << smiles;
  }
};

TEST_F(RingBuild, BuildsKeepsConfigurationsAndPassesTheQualityCheck) {
  for (const RingCase& c : kRingMolecules) {
    SCOPED_TRACE(c.smiles);
    SCOPED_TRACE(c.why);
    load(c.smiles);
    std::vector<int> parity(static_cast<std::size_t>(currentCT->nAtoms) + 1);
    for (int n = 1; n <= currentCT->nAtoms; ++n) parity[n] = atomOf(currentCT, n).stereoParity;
    dravin_test::MessageCapture capture;
    ASSERT_EQ(gen3d(), 1) << capture.text();
    ASSERT_NE(coords3D, nullptr);
    for (int i = 0; i < 3 * currentCT->nAtoms; ++i) ASSERT_TRUE(std::isfinite(coords3D[i]));
    // The volume of the sorted neighbours about the centre (three) or about
    // the fourth (four) has the sign opposite to the parity.
    for (int n = 1; n <= currentCT->nAtoms; ++n) {
      if (parity[n] != 1 && parity[n] != -1) continue;
      const std::vector<int> s = sorted_neighbours(n);
      if (s.size() < 3 || s.size() > 4) continue;
      const Vec3 ref = s.size() == 3 ? at(n) : at(s[3]);
      const double v = det(at(s[0]) - ref, at(s[1]) - ref, at(s[2]) - ref);
      EXPECT_LT(parity[n] * v, 0.0) << "atom " << n;
    }
    prepareGeometry();
    capture.clear();
    EXPECT_EQ(quality(1), 1) << capture.text();
    releasePrepArrays();
    releaseBuild3dMolecule();
    resetCTState();
  }
}

}  // namespace
