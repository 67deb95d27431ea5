// Five-ring shapes that depend on the ring's trigonal atoms, built by gen3d():
// N-aryl lactams pucker (their ring angles are fitted to the template torsions
// with the carbonyl carbon and the nitrogen opening or closing their ring
// angles), while rings that share two trigonal atoms with a benzene ring stay
// nearly flat, as they are in crystal structures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "dravin/build3d/gen3d.h"
#include "dravin/build3d/state.h"
#include "dravin/ct/ct.h"
#include "dravin/ct/queries.h"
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

const dravin_test::RingPuckerCase kCases[] = {
    // Crystal structures of N-aryl pyrrolidin-2-ones pucker by 30 to 40
    // degrees (PDB ligands of 5v8q, 2uwl, 4y79); a flat ring is the fault.
    {"O=C1CCCN1c1ccccc1", {2, 3, 4, 5, 6}, 12.0, 45.0, "1-phenylpyrrolidin-2-one"},
    {"CCC1C(O)CC(=O)N1c1ccc(C#N)c(C(F)(F)F)c1",
     {3, 4, 6, 7, 9},
     12.0,
     45.0,
     "5-ethyl-4-hydroxy-1-aryl-pyrrolidin-2-one"},
    // Two trigonal atoms shared with a benzene ring: nearly flat.
    {"c1ccc2OCOc2c1", {4, 5, 6, 7, 8}, 0.0, 12.0, "1,3-benzodioxole"},
    {"C1Cc2ccccc2C1", {1, 2, 3, 8, 9}, 0.0, 35.0, "indane"},
};

class FiveRingShape : public dravin_test::WholeMoleculeBuild {};

TEST_F(FiveRingShape, LactamsPuckerAndBenzoFusedRingsStayNearlyFlat) {
  for (const dravin_test::RingPuckerCase& c : kCases) {
    SCOPED_TRACE(c.smiles);
    SCOPED_TRACE(c.why);
    ASSERT_NO_FATAL_FAILURE(build_with_hydrogens(c.smiles));
    const std::vector<int>& ring = c.ring;
    const int size = static_cast<int>(ring.size());
    const double largest = dravin_test::largest_ring_torsion(ring);
    EXPECT_GE(largest, c.min_torsion);
    EXPECT_LE(largest, c.max_torsion);
    // Every trigonal ring atom stays planar: its three bond angles add up to
    // a full turn even where the fit opened or closed its ring angle.
    for (int k = 0; k < size; ++k) {
      const int centre = ring[k];
      const std::vector<int> nbrs = neighbour_list(currentCT, centre);
      if (nbrs.size() != 3) continue;  // hydrogens are explicit: sp3 atoms have four
      double sum = 0.0;
      for (int p = 0; p < 3; ++p) {
        for (int q = p + 1; q < 3; ++q) {
          sum += angleAt(at(centre), at(nbrs[p]), at(nbrs[q])) * kDegPerRad;
        }
      }
      EXPECT_NEAR(sum, 360.0, 3.0) << "atom " << centre;
    }
    releasePrepArrays();
    releaseBuild3dMolecule();
    resetCTState();
  }
}

/// Angle (degrees) between the bond ring[k]-substituent and the normal of
/// the ring's mean plane (Newell's method): near 0 for an axial
/// substituent, near 90 for an equatorial one.
double angle_to_ring_normal(const std::vector<int>& ring, int k, int substituent) {
  const int n = static_cast<int>(ring.size());
  Vec3 normal{};
  for (int i = 0; i < n; ++i) {
    const Vec3 p = at(ring[i]);
    const Vec3 q = at(ring[(i + 1) % n]);
    normal.x += (p.y - q.y) * (p.z + q.z);
    normal.y += (p.z - q.z) * (p.x + q.x);
    normal.z += (p.x - q.x) * (p.y + q.y);
  }
  const Vec3 bond = at(substituent) - at(ring[k]);
  const double c = std::fabs(dot(normal, bond)) / (norm(normal) * norm(bond));
  return std::acos(std::min(1.0, c)) * kDegPerRad;
}

/// A molecule, one ring (atom numbers: SMILES positions, the hydrogen of a
/// bracket atom numbered right after it), and substituents as (ring
/// position index, substituent atom) that must come out equatorial.
struct EquatorialCase {
  const char* smiles;
  std::vector<int> ring;
  std::vector<std::pair<int, int>> equatorial;
  const char* why;
};

// Trans-1,2-disubstituted five-rings put both groups pseudo-equatorial; a
// single ring template phase that makes one of them axial is the fault (the
// crystal structures of the trans-3-aroyl-4-aryl pyrrolidines of PDB 4uj2,
// 4uj9, 4ujb and 4z83 have both equatorial).
const EquatorialCase kEquatorialCases[] = {
    {"C[C@@H]1CCC[C@H]1C", {2, 4, 5, 6, 7}, {{0, 1}, {4, 9}}, "trans-1,2-dimethylcyclopentane"},
    {"O=C(c1ccccc1)[C@H]1CNC[C@@H]1c1ccccc1",
     {9, 11, 12, 13, 14},
     {{0, 2}, {4, 16}},
     "trans-3-benzoyl-4-phenylpyrrolidine"},
};

TEST_F(FiveRingShape, TransSubstituentsOfFiveRingsArePseudoEquatorial) {
  for (const EquatorialCase& c : kEquatorialCases) {
    SCOPED_TRACE(c.smiles);
    SCOPED_TRACE(c.why);
    ASSERT_NO_FATAL_FAILURE(build_with_hydrogens(c.smiles));
    for (const auto& [k, substituent] : c.equatorial) {
      EXPECT_GT(angle_to_ring_normal(c.ring, k, substituent), 50.0)
          << "substituent " << substituent << " of ring atom " << c.ring[k];
    }
    releasePrepArrays();
    releaseBuild3dMolecule();
    resetCTState();
  }
}

/// A crystal ligand of the development set: its SMILES, one five- or
/// seven-ring in ring order (SMILES positions from 1, the hydrogens written
/// inside brackets numbered right after their atom), the crystal's torsions
/// of that ring (torsion k about the bond from ring atom k+1 to k+2,
/// degrees, rounded) and what decides the ring's shape.
struct CrystalRingCase {
  const char* smiles;
  std::vector<int> ring;
  std::vector<double> crystal;
  const char* why;
};

const CrystalRingCase kCrystalRings[] = {
    // Sulfur closes its ring angle to about 95 degrees; held at the
    // pentagon's 108, the ring could only close flat.
    {"Nc1ccn([C@@H]2CS[C@H](CO)O2)c(=O)n1",
     {8, 6, 14, 10, 9},
     {9, -34, 40, -35, 21},
     "PDB 2NOA: 1,3-oxathiolane nucleoside analogue, a twist"},
    {"[NH2+]=C1N[C@H]2[C@H](CS[C@H]2CCCCC(=O)[O-])N1",
     {10, 8, 6, 12, 11},
     {-1, 29, -39, 41, -29},
     "PDB 1NC9: the thiolane of a biotin analogue, an envelope"},
    // Furanoses: the ring oxygen holds the glycosidic nitrogen pseudo-axial
    // (anomeric effect) and a 2'-hydroxy gauche to it; the north twist,
    // not the O4'-endo twist that the substituents' bulk alone would choose.
    {"NC(=O)c1cn([C@@H]2O[C@H](CO)[C@@H](O)[C@H]2O)c2ncnc(N)c12",
     {9, 7, 17, 14, 10},
     {-30, 41, -38, 19, 7},
     "PDB 4TNB: sangivamycin, a ribonucleoside in the north (C3'-endo) twist"},
    {"OC[C@@H]1O[C@@H](n2cnc3c(NCCc4ccccc4)ncnc32)[C@H](O)[C@@H]1O",
     {3, 5, 6, 26, 29},
     {36, -35, 18, 3, -25},
     "PDB 3GUB: an N6-substituted adenosine, C4'-exo"},
    {"NC(=[NH2+])c1ccc(O[C@@H]2CO[C@H]3[C@@H]2OC[C@@H]3Oc2cccc(C(N)=[NH2+])c2)cc1",
     {13, 11, 17, 15, 14},
     {1, -31, 51, -46, 28},
     "PDB 1Y5U: an isosorbide diether, the aryloxy oxygen gauche to the ring oxygen"},
    // A five-ring fused to a three-ring and N-acylated like a proline is
    // flat.
    {"C[C@@H](NC(=O)[C@@H]1C[C@H]2C[C@H]2N1C(=O)Cn1nc(C(N)=O)c2ccncc21)c1cccc(Cl)c1F",
     {9, 7, 15, 13, 10},
     {-2, 1, 1, -3, 3},
     "PDB 5FCK: an N-acyl 2-azabicyclo[3.1.0]hexane-3-carboxamide"},
    // The twist-boat whose mirror image would turn the 4-methyl towards the
    // benzo ring.
    {"C[C@@H]1CC(=O)Nc2ccc(O[C@H](C)c3ccccc3)cc2N1",
     {2, 4, 5, 7, 8, 23, 24},
     {-78, 11, 40, -2, -51, 19, 57},
     "PDB 5I83: a 4-methyl-1,5-benzodiazepin-2-one"},
};

class CrystalRingShape : public dravin_test::WholeMoleculeBuild {};

// Each ring must lie within 20 degrees RMS of the crystal's, the limit the
// crystal bench counts as agreement.
TEST_F(CrystalRingShape, FiveAndSevenRingsFollowTheirCrystalStructures) {
  for (const CrystalRingCase& c : kCrystalRings) {
    SCOPED_TRACE(c.smiles);
    SCOPED_TRACE(c.why);
    ASSERT_NO_FATAL_FAILURE(build_with_hydrogens(c.smiles));
    EXPECT_LE(dravin_test::ring_torsion_rms(c.ring, c.crystal), 20.0);
    releasePrepArrays();
    releaseBuild3dMolecule();
    resetCTState();
  }
}

}  // namespace
