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
#include "support/geometry_checks.h"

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

// Ring amines whose nitrogen is protonated: the molecule gives free electrons
// and may leave the ammonium charge unset, so the cut ring system must not
// read the nitrogen as neutral and give it a fifth hydrogen. The bracket
// hydrogens come at different places of the atom order.
const RingCase kProtonatedRingAmines[] = {
    {"[NH2+]1CCCCC1", "piperidinium, nitrogen first"},
    {"C1CC[NH2+]CC1", "piperidinium, nitrogen in the middle"},
    {"C1CCCC[NH2+]1", "piperidinium, nitrogen last"},
    {"C[NH+]1CCCCC1", "N-methylpiperidinium"},
    {"C1CC[NH+](C)CC1", "N-methylpiperidinium, nitrogen in the middle"},
    {"C[N+]1(C)CCCCC1", "N,N-dimethylpiperidinium"},
    {"C1C[NH2+]CC1", "pyrrolidinium"},
    {"C1COCC[NH2+]1", "morpholinium"},
    {"C[NH+]1CC[NH+](C)CC1", "doubly protonated N,N'-dimethylpiperazine"},
    {"C[NH+]1CCC[C@@H](C)C1", "stereo centre next to the ammonium"},
    {"C[C@H]1C[NH2+][C@@H](C)C1", "cis-2,4-dimethylpyrrolidinium"},
    {"OC(=O)C[C@@H]1CCC[NH2+]1", "ammonium next to a ring stereo centre"},
};

using dravin_test::sorted_neighbours;
Vec3 (*const at)(int) = dravin_test::coordinate_of;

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
  /// Builds the case with gen3d(), checks its tetrahedral configurations,
  /// its hydrogen bond lengths and the quality check, and releases it.
  /// With `charges_unset` the CT gives only its free electrons, as a host
  /// molecule handed over without charges does.
  static void build_and_check(const RingCase& c, bool charges_unset = false) {
    SCOPED_TRACE(c.smiles);
    SCOPED_TRACE(c.why);
    SCOPED_TRACE(charges_unset ? "charges unset" : "charges given");
    load(c.smiles);
    if (charges_unset) {
      for (int n = 1; n <= currentCT->nAtoms; ++n) {
        atomOf(currentCT, n).charge = 0;
        atomOf(currentCT, n).atomFlags &= ~kAtomDeriveCharge;
      }
    }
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
    // Every hydrogen sits at a bond length from its one neighbour.
    for (int n = 1; n <= currentCT->nAtoms; ++n) {
      const CTAtom& atom = atomOf(currentCT, n);
      if (atom.element != 1 || atom.nbr[0] == 0) continue;
      EXPECT_NEAR(distance(at(n), at(atom.nbr[0])), 1.05, 0.1) << "hydrogen " << n;
    }
    prepareGeometry();
    capture.clear();
    EXPECT_EQ(quality(1), 1) << capture.text();
    releasePrepArrays();
    releaseBuild3dMolecule();
    resetCTState();
  }
};

TEST_F(RingBuild, BuildsKeepsConfigurationsAndPassesTheQualityCheck) {
  for (const RingCase& c : kRingMolecules) build_and_check(c);
}

TEST_F(RingBuild, ProtonatedRingAminesBuildInEveryAtomOrder) {
  ASSERT_EQ(qualityGate, 1);
  for (const RingCase& c : kProtonatedRingAmines) {
    build_and_check(c);
    build_and_check(c, true);
  }
}

}  // namespace
