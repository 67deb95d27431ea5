// Ring shapes of whole molecules built by gen3d(): saturated five-rings come
// out puckered (envelope or twist, ring angles below the flat pentagon's 108
// degrees) and aromatic five-rings flat; six-rings keep their chairs.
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

// Five-rings in crystal structures pucker by 25 to 45 degrees (lactams and
// rings with two trigonal atoms less); aromatic ones stay flat.
const dravin_test::RingPuckerCase kPuckerCases[] = {
    {"C1CCCC1", {1, 2, 3, 4, 5}, 25.0, 50.0, "cyclopentane"},
    {"C1CCCC1C", {1, 2, 3, 4, 5}, 25.0, 50.0, "methylcyclopentane"},
    {"C1CCOC1", {1, 2, 3, 4, 5}, 25.0, 50.0, "tetrahydrofuran"},
    {"C1CCNC1", {1, 2, 3, 4, 5}, 25.0, 50.0, "pyrrolidine"},
    {"C1CCN(C(C)=O)[C@@H]1C(=O)O", {1, 2, 3, 4, 8}, 10.0, 50.0, "N-acetylproline"},
    {"C1CC2CCCCC2C1", {1, 2, 3, 8, 9}, 20.0, 55.0, "hydrindane"},
    {"C1CCC(=O)N1", {1, 2, 3, 4, 6}, 0.0, 40.0, "2-pyrrolidinone, two trigonal atoms"},
    {"c1ccc[nH]1", {1, 2, 3, 4, 5}, 0.0, 3.0, "pyrrole"},
    {"c1ccoc1", {1, 2, 3, 4, 5}, 0.0, 3.0, "furan"},
    {"C1CCCCC1", {1, 2, 3, 4, 5, 6}, 50.0, 65.0, "cyclohexane chair"},
};

class RingPucker : public dravin_test::WholeMoleculeBuild {};

TEST_F(RingPucker, FiveRingsPuckerAndAromaticRingsStayFlat) {
  for (const dravin_test::RingPuckerCase& c : kPuckerCases) {
    SCOPED_TRACE(c.smiles);
    SCOPED_TRACE(c.why);
    ASSERT_NO_FATAL_FAILURE(build_with_hydrogens(c.smiles));
    const std::vector<int>& ring = c.ring;
    const int size = static_cast<int>(ring.size());
    const double largest = dravin_test::largest_ring_torsion(ring);
    double angle_sum = 0.0;
    for (int k = 0; k < size; ++k) {
      const Vec3 centre = at(ring[k]);
      const Vec3 before = at(ring[(k + size - 1) % size]);
      const Vec3 after = at(ring[(k + 1) % size]);
      angle_sum += angleAt(centre, before, after) * kDegPerRad;
    }
    EXPECT_GE(largest, c.min_torsion);
    EXPECT_LE(largest, c.max_torsion);
    // A puckered five-ring has smaller angles than the flat pentagon (540).
    if (size == 5 && c.min_torsion >= 20.0) {
      EXPECT_LT(angle_sum, 532.0);
    }
    releasePrepArrays();
    releaseBuild3dMolecule();
    resetCTState();
  }
}

}  // namespace
