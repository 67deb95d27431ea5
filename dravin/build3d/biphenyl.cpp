// The biphenyl rule on finished coordinates: a biaryl bond built coplanar or
// nearly so is twisted to 40 degrees when facing ortho atoms would clash.
#include "dravin/build3d/biphenyl.h"

#include <cmath>

#include "dravin/ct/ct.h"
#include "dravin/misc/misc.h"
#include "dravin/misc/vec3.h"
#include "dravin/optimize/rotate.h"
#include "dravin/prep/prepstate.h"

namespace Dravin::Implementation {
namespace {

/// Torsion the rule twists biaryls to.
constexpr double kBiarylTorsion = 40.0 * kRadPerDeg;

/// Neighbours plus implicit hydrogens.
int connections(int n) {
  return neighbourCount(currentCT, n) + atomOf(currentCT, n).nHydrogens;
}

/// The first two neighbours of `centre` other than `other`; false when it
/// has fewer.
bool other_neighbours(int centre, int other, int* first, int* second) {
  const CTAtom& rec = atomOf(currentCT, centre);
  int found[2] = {0, 0};
  int count = 0;
  for (int k = 0; k < kMaxNeighbours && rec.nbr[k] != 0 && count < 2; ++k) {
    if (rec.nbr[k] != other) found[count++] = rec.nbr[k];
  }
  *first = found[0];
  *second = found[1];
  return count == 2;
}

double torsion(int a, int i, int j, int b) {
  return dihedral(atomPosition(coords3D, a), atomPosition(coords3D, i), atomPosition(coords3D, j),
                  atomPosition(coords3D, b));
}

}  // namespace

void biphenyl() {
  for (int k = 0; k < nBonds; ++k) {
    const int i = bondList[3 * k];
    const int j = bondList[3 * k + 1];
    if (bondList[3 * k + 2] >= 2 || bondClass[k] >= 11) continue;
    const int place = neighbourPlace(currentCT, i, j);
    if (place < 0 || (atomOf(currentCT, i).bondFlags[place] & kBondRing)) continue;
    if (!(atomOf(currentCT, i).atomFlags & kAtomRing) ||
        !(atomOf(currentCT, j).atomFlags & kAtomRing)) {
      continue;
    }
    if (geometryType[i] != kGeomTrigonal || geometryType[j] != kGeomTrigonal) continue;
    int a1 = 0, a2 = 0, b1 = 0, b2 = 0;
    if (!other_neighbours(i, j, &a1, &a2) || !other_neighbours(j, i, &b1, &b2)) continue;
    if (geometryType[a1] != kGeomTrigonal || geometryType[a2] != kGeomTrigonal ||
        geometryType[b1] != kGeomTrigonal || geometryType[b2] != kGeomTrigonal) {
      continue;
    }
    int partner = b1;
    int opposite = b2;
    double tau = torsion(a1, i, j, b1);
    if (std::fabs(tau) > 0.5 * kPi) {
      partner = b2;
      opposite = b1;
      tau = torsion(a1, i, j, b2);
    }
    const bool facing = (connections(a1) > 2 && connections(partner) > 2) ||
                        (connections(a2) > 2 && connections(opposite) > 2);
    if (!facing) continue;
    // A biaryl built exactly coplanar is turned the positive way.
    const double sign = tau < 0.0 ? -1.0 : 1.0;
    const double rotation =
        std::fabs(tau) < kBiarylTorsion ? sign * (kBiarylTorsion - std::fabs(tau)) : 0.0;
    if (xrayStatisticsTrace) {
      message(
          "INFORMATION biphenyl(): Applying the biphenyl rule to: "
          "%d-%d-%d-%d: %.1f\n",
          a1, i, j, partner, rotation * kDegPerRad);
    }
    if (rotation == 0.0) continue;
    if (const std::optional<BondSide> side = bond_side(i, j, j))
      rotate_side(*side, rotation, coords3D);
  }
}

}  // namespace Dravin::Implementation
