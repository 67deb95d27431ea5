// Which of several equally priced six-ring conformers a single 3D build
// takes: the two chairs of a ring and the two helicities of a half-chair
// often cost the same in the template energies, and the substituents decide
// (an axial group next to an N-acyl nitrogen, a pseudo-axial aryl next to a
// trigonal ring atom). Each case is a crystal ligand of the development set
// whose ring torsions (rounded, in the order of the listed ring atoms) the
// built ring must match within 20 degrees RMS, the limit the crystal bench
// counts as agreement.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dravin/build3d/gen3d.h"
#include "dravin/build3d/state.h"
#include "dravin/ct/ct.h"
#include "dravin/data/ringtemplates.h"
#include "dravin/data/stdvalues.h"
#include "dravin/misc/vec3.h"
#include "dravin/prep/prepare.h"
#include "dravin/prep/prepstate.h"
#include "dravin/prep/valence.h"
#include "dravin/rwbuff/rsmiles.h"
#include "support/build3d_fixture.h"
#include "support/ct_builder.h"
#include "support/geometry_checks.h"

namespace {

using namespace Dravin::Implementation;

Vec3 (*const at)(int) = dravin_test::coordinate_of;

/// A crystal ligand: its SMILES, the atom numbers of one six-ring in ring
/// order (SMILES positions from 1, counting the hydrogens written inside
/// brackets, which the reader places right after their atom), the crystal's torsions of that ring
/// (torsion k about the bond from ring atom k+1 to k+2, degrees) and what decides it.
struct SixRingCase {
  const char* smiles;
  std::vector<int> ring;
  std::vector<double> crystal;
  const char* why;
};

const SixRingCase kCases[] = {
    {"Cc1ncc(C(=O)Nc2cn3ccnc3c(CN3CCN(C(=O)C4CCCC4)[C@@H](C)C3)c2C)cn1",
     {19, 18, 32, 29, 21, 20},
     {62, -56, 53, -50, 49, -58},
     "PDB 5M96: 2-methylpiperazine, the methyl axial beside the N-acyl nitrogen"},
    {"COc1cc(Nc2nn([C@H]3COCC[C@@H]3C#N)cc2C(N)=O)ccc1Cl",
     {16, 15, 14, 13, 12, 10},
     {-59, 59, -57, 54, -52, 55},
     "PDB 5WO4: trans-3,4-disubstituted oxane, the chair with the pyrazole equatorial"},
    {"CC(=O)N[C@H]1[C@H]([C@H](O)[C@H](O)C[NH3+])OC(C(=O)[O-])=C[C@@H]1O",
     {21, 20, 7, 5, 26, 25},
     {-43, 57, -52, 32, -14, 21},
     "PDB 1F8D: dihydropyran half-chair set by its four stereo centres"},
    {"CC(=O)C1=C(C)N(c2cccc(C(F)(F)F)c2)C(=O)N(CC(=O)[O-])[C@@H]1c1ccc(C#N)cc1",
     {20, 18, 7, 5, 4, 25},
     {10, -19, 0, 24, -34, 18},
     "PDB 5A09: dihydropyrimidinone, the 4-aryl group pseudo-axial"},
    {"CCc1c(C(=O)N[C@H]2c3cc(Cl)ccc3CC[C@@H]2O)[nH]c(C)c1C(C)=O",
     {17, 18, 19, 8, 10, 16},
     {63, -56, 25, -2, 9, -38},
     "PDB 5LPM: trans-1,2-disubstituted tetralin, the helicity its substituents ask for"},
};

/// Cases whose rival conformers the Pitzer inputs price apart, wrongly: the
/// substituent's size lies beyond its first atom (an arylamino group), or a
/// geminal aryl group turns axial.
const SixRingCase kSizeCases[] = {
    {"Cn1cc(-c2nc(N[C@@H]3CCCC[C@@H]3[NH3+])c(F)c3c2C(=O)NC3)cn1",
     {11, 12, 13, 14, 15, 9},
     {-55, 55, -56, 58, -58, 56},
     "PDB 5TR6: cis-1,2-diaminocyclohexane, the arylamino group equatorial, the ammonium axial"},
    {"NC(=O)c1nnc(N[C@@H]2CCCC[C@@H]2[NH3+])nc1Nc1cccc(-n2nccn2)c1",
     {11, 12, 13, 14, 15, 9},
     {-55, 58, -55, 53, -52, 52},
     "PDB 4RX7: the same diamine on a triazine"},
    {"C[C@@]1(c2cccc(Nc3cccc4cc(Cl)cnc34)c2)COCC(N)=[NH+]1",
     {21, 22, 23, 24, 26, 2},
     {44, -11, -1, -18, 49, -63},
     "PDB 5F00: 1,4-oxazine amidine, the aryl axial and the geminal methyl equatorial"},
};

/// Cases whose rival is priced a few units above the first conformer: two
/// fused half-chairs flipped together, which the strain in 3D decides.
const SixRingCase kNearTieCases[] = {
    {"CC[C@@H]1Cc2cc(O)ccc2C2=C1c1ccc(O)cc1C[C@H]2CC",
     {3, 14, 13, 12, 6, 5},
     {1, 14, 5, -36, 49, -34},
     "PDB 1L2I: first of two dihydronaphthalenes fused to a central double bond"},
    {"CC[C@@H]1Cc2cc(O)ccc2C2=C1c1ccc(O)cc1C[C@H]2CC",
     {22, 23, 13, 14, 15, 21},
     {-36, 2, 19, -2, -32, 49},
     "PDB 1L2I: the second dihydronaphthalene"},
};

class SixRingChoice : public dravin_test::WholeMoleculeBuild {
 protected:
  /// Builds the case's molecule and checks its ring against the crystal.
  static void expect_crystal_ring(const SixRingCase& c) {
    SCOPED_TRACE(c.smiles);
    SCOPED_TRACE(c.why);
    ASSERT_EQ(smilesct(c.smiles), 2);
    ASSERT_EQ(correct(1), 1);
    dravin_test::MessageCapture capture;
    ASSERT_EQ(gen3d(), 1) << capture.text();
    ASSERT_NE(coords3D, nullptr);
    EXPECT_LE(dravin_test::ring_torsion_rms(c.ring, c.crystal), 20.0);
    releasePrepArrays();
    releaseBuild3dMolecule();
    resetCTState();
  }
};

TEST_F(SixRingChoice, EquallyPricedConformersAreDecidedByTheSubstituents) {
  for (const SixRingCase& c : kCases) expect_crystal_ring(c);
}

TEST_F(SixRingChoice, SubstituentsArePricedByWhatTheyCarry) {
  for (const SixRingCase& c : kSizeCases) expect_crystal_ring(c);
}

TEST_F(SixRingChoice, NearlyEquallyPricedRivalsAreDecidedIn3D) {
  for (const SixRingCase& c : kNearTieCases) expect_crystal_ring(c);
}

/// |cos| of the angle between bond `atom`-`substituent` and the mean-plane
/// normal of `ring`: near 1 axial, near 0.33 equatorial in a chair.
double axial_cosine(const std::vector<int>& ring, int atom, int substituent) {
  Vec3 centre{};
  for (int a : ring) centre = centre + at(a);
  centre = (1.0 / static_cast<double>(ring.size())) * centre;
  Vec3 normal{};
  for (std::size_t k = 0; k < ring.size(); ++k)
    normal = normal + cross(at(ring[k]) - centre, at(ring[(k + 1) % ring.size()]) - centre);
  return std::fabs(dot(unit(normal), unit(at(substituent) - at(atom))));
}

/// A phenyl group geminal to a methyl group turns axial
/// (1-methyl-1-phenylcyclohexane); beside a hydroxy group it stays
/// equatorial (1-phenylcyclohexanol).
TEST_F(SixRingChoice, GeminalPhenylIsAxialBesideMethylOnly) {
  struct Case {
    const char* smiles;
    bool axial;
  };
  for (const Case& c : {Case{"CC1(c2ccccc2)CCCCC1", true}, Case{"OC1(c2ccccc2)CCCCC1", false}}) {
    SCOPED_TRACE(c.smiles);
    ASSERT_EQ(smilesct(c.smiles), 2);
    ASSERT_EQ(correct(1), 1);
    dravin_test::MessageCapture capture;
    ASSERT_EQ(gen3d(), 1) << capture.text();
    ASSERT_NE(coords3D, nullptr);
    // Ring atoms 2, 9-13; the phenyl's ipso carbon is atom 3.
    const double cosine = axial_cosine({2, 9, 10, 11, 12, 13}, 2, 3);
    if (c.axial) {
      EXPECT_GT(cosine, 0.85);
    } else {
      EXPECT_LT(cosine, 0.6);
    }
    releasePrepArrays();
    releaseBuild3dMolecule();
    resetCTState();
  }
}

}  // namespace
