// Whole molecules with ring systems built by gen3d(): every table entry must
// build, keep its tetrahedral configurations and pass the quality check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "dravin/build3d/gen3d.h"
#include "dravin/build3d/state.h"
#include "dravin/ct/ct.h"
#include "dravin/data/ringtemplates.h"
#include "dravin/data/stdvalues.h"
#include "dravin/misc/vec3.h"
#include "dravin/optimize/quality.h"
#include "dravin/prep/intcoords.h"
#include "dravin/prep/prepare.h"
#include "dravin/prep/prepstate.h"
#include "dravin/prep/valence.h"
#include "dravin/rwbuff/rsmiles.h"
#include "support/build3d_fixture.h"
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

// Bridged, caged, spiro and four-membered systems, whose strained angles and
// torsions a regrowth from standard internal coordinates does not close: the
// system goes into the molecule as it was built.
const RingCase kStrainedSystems[] = {
    {"C1CC2CCC1C2", "norbornane"},
    {"CC1(C)[C@@H]2CC[C@@]1(C)C(=O)C2", "camphor"},
    {"C1C2CC3CC1CC(C2)C3", "adamantane"},
    {"C12C3C4C1C5C2C3C45", "cubane"},
    {"C1CC2CCC1CC2", "bicyclo[2.2.2]octane"},
    {"C1CN2CCC1CC2", "quinuclidine"},
    {"CN1[C@@H]2CC[C@H]1C[C@@H](O)C2", "tropine"},
    {"CN1CC[C@]23c4c5ccc(O)c4O[C@H]2[C@@H](O)C=C[C@H]3[C@H]1C5", "morphine"},
    {"CC1(C)S[C@@H]2[C@H](NC(=O)Cc3ccccc3)C(=O)N2[C@H]1C(=O)O", "penicillin G"},
    {"C1CCC2(CC1)CCCC2", "spiro[4.5]decane"},
    {"CC(C)(C)OC(=O)N1CCC2(CC1)C[C@@H]2CN", "spiro cyclobutane on a piperidine"},
    {"C[C@H]1C[C@@H](C(=O)O)C1", "cis-1,3-disubstituted cyclobutane"},
    {"CC1(C)CC(N)C1", "gem-dimethylcyclobutane"},
    {"NC(=O)C1CN(C(C)=O)C1", "acylated azetidine"},
    {"O=C1[C@@H]2[C@H](C(=O)N1C)[C@@H]1C=C[C@H]2C1", "endo norbornene dicarboximide"},
    {"C[C@H]1[C@@H]2C[C@H]3C[C@@H](C2)C[C@@H]1C3", "2-methyladamantane"},
    {"C1CC2C3CCC4CC3C2C4C1", "cage of fused four- to six-rings"},
    {"FC1(F)C2C3OC(C4C5C=CC(O5)C34)C2C1(F)F", "oxa-bridged polycycle with a four-ring"},
    {"O=C(N)N1CCOC2(CCC2)C1", "morpholine spiro-fused to a cyclobutane"},
    {"C1CN(C)CCCN1C(C)=O", "1,4-diazepane"},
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

/// Largest departure of a built ring bond from its table length, Angstrom
/// (an open ring leaves a gap of half an Angstrom and more; four-rings come
/// out up to 0.12 long).
constexpr double kBondTolerance = 0.15;

using dravin_test::sorted_neighbours;
Vec3 (*const at)(int) = dravin_test::coordinate_of;

class RingBuild : public dravin_test::WholeMoleculeBuild {
 protected:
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
    // Every ring bond, ring-closing bonds included, at its built length:
    // no ring left open.
    for (int n = 1; n <= currentCT->nAtoms; ++n) {
      const CTAtom& atom = atomOf(currentCT, n);
      for (int p = 0; p < kMaxNeighbours && atom.nbr[p] != 0; ++p) {
        const int m = atom.nbr[p];
        if (m < n || (atom.bondFlags[p] & kBondRing) == 0) continue;
        EXPECT_NEAR(distance(at(n), at(m)), targetBondLength(n, m), kBondTolerance)
            << "ring bond " << n << "-" << m;
      }
    }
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

TEST_F(RingBuild, StrainedSystemsBuildClosedWithTheirConfigurations) {
  for (const RingCase& c : kStrainedSystems) build_and_check(c);
}

// Ligands of an octahedral or trigonal-bipyramidal centre keep their
// places: no two of them on one spot, angles at the centre 90, 120 or 180
// degrees as the table gives them.
TEST_F(RingBuild, HypervalentSubstituentOfARingKeepsItsLigandsApart) {
  const RingCase cases[] = {
      {"[SH5]N1C=NCC1", "octahedral SH5 on a ring nitrogen"},
      {"N1(CC2=C(CC1)C=CC=C2)[PH4]", "trigonal-bipyramidal PH4 on a ring nitrogen"},
  };
  for (const RingCase& c : cases) {
    SCOPED_TRACE(c.smiles);
    load(c.smiles);
    dravin_test::MessageCapture capture;
    ASSERT_EQ(gen3d(), 1) << capture.text();
    int centre = 0;
    for (int n = 1; n <= currentCT->nAtoms && centre == 0; ++n) {
      if (neighbourCount(currentCT, n) >= 5) centre = n;
    }
    ASSERT_NE(centre, 0);
    const std::vector<int> s = sorted_neighbours(centre);
    for (std::size_t p = 0; p < s.size(); ++p) {
      for (std::size_t q = p + 1; q < s.size(); ++q) {
        const double deg = angleAt(at(centre), at(s[p]), at(s[q])) / kRadPerDeg;
        const double nearest =
            std::min({std::fabs(deg - 90.0), std::fabs(deg - 120.0), std::fabs(deg - 180.0)});
        EXPECT_LT(nearest, 8.0) << s[p] << "-" << centre << "-" << s[q] << " " << deg;
      }
    }
    releasePrepArrays();
    releaseBuild3dMolecule();
    resetCTState();
  }
}

// Crowding that the refinement cannot relieve in the structure of the
// cheapest ring conformers is relieved by other ring conformers: the
// N-acyl group on the ring carbon of a chair puts its carbonyl oxygen within
// 2.0 A of ring and methyl carbons when axial, and the structure from the
// other chair is taken. No two heavy atoms that are neither bonded nor 1-3
// come closer than 2.0 A.
TEST_F(RingBuild, CrowdingLeftByTheCheapestRingConformersTriesOthers) {
  const RingCase c{"CC1CCC(N(C)C(=O)Cn2cc(Br)ccc2=O)CC1", "axial N-acyl group on a chair"};
  build_and_check(c);
  load(c.smiles);
  dravin_test::MessageCapture capture;
  ASSERT_EQ(gen3d(), 1) << capture.text();
  prepareGeometry();
  const int atoms = currentCT->nAtoms;
  for (int a = 1; a <= atoms; ++a) {
    for (int b = a + 1; b <= atoms; ++b) {
      if (atomOf(currentCT, a).element == 1 || atomOf(currentCT, b).element == 1) continue;
      if (topologicalDistance(a, b, atoms) <= 2) continue;
      EXPECT_GE(distance(at(a), at(b)), 2.0) << "atoms " << a << " and " << b;
    }
  }
  releasePrepArrays();
}

TEST_F(RingBuild, ProtonatedRingAminesBuildInEveryAtomOrder) {
  ASSERT_EQ(qualityGate, 1);
  for (const RingCase& c : kProtonatedRingAmines) {
    build_and_check(c);
    build_and_check(c, true);
  }
}

}  // namespace
