// The structure preparation driver and the predefined internal coordinates.
#include "dravin/prep/prepare.h"

#include <cmath>

#include "dravin/ct/ct.h"
#include "dravin/misc/misc.h"
#include "dravin/misc/vec3.h"
#include "dravin/prep/geometry.h"
#include "dravin/prep/hmo.h"
#include "dravin/prep/prepstate.h"
#include "dravin/prep/stereo.h"
#include "dravin/prep/sybyl.h"
#include "dravin/prep/symmetry.h"

namespace Dravin::Implementation {

namespace {

/// An imposed angle this close to 180 degrees makes a two-connected centre
/// linear.
constexpr double kLinearTolerance = 5.0 * kPi / 180.0;

AngleEntry* findAngle(int a, int b, int c) {
  if (firstAngleOf == nullptr || firstAngleOf[b] == kNoAngle) return nullptr;
  const int lo = a < c ? a : c;
  const int hi = a < c ? c : a;
  for (int i = firstAngleOf[b]; i < nAngles && bondAngles[i].b == b; ++i) {
    if (bondAngles[i].a == lo && bondAngles[i].c == hi) return &bondAngles[i];
  }
  return nullptr;
}

}  // namespace

void cppredef() {
  const int n_atoms = currentCT->nAtoms;
  auto valid = [n_atoms](int n) { return n >= 1 && n <= n_atoms; };
  for (const PredefinedBondLength& p : predefinedBondLengths) {
    if (!valid(p.a) || !valid(p.b)) continue;
    const int i = bondIndexOf(p.a, p.b);
    if (i < 0) continue;
    bondLengths[i].length = static_cast<float>(p.length);
    bondLengths[i].workLength = static_cast<float>(p.length);
  }
  for (const PredefinedBondAngle& p : predefinedBondAngles) {
    if (!valid(p.a) || !valid(p.b) || !valid(p.c)) continue;
    AngleEntry* e = findAngle(p.a, p.b, p.c);
    if (e == nullptr) continue;
    e->angle = e->workAngle = e->standardAngle = static_cast<float>(p.angle);
    e->fixed = e->workFixed = 1;
    const int connections = neighbourCount(currentCT, p.b) + atomOf(currentCT, p.b).nHydrogens;
    if (std::fabs(p.angle - kPi) <= kLinearTolerance && connections < 3) {
      geometryType[p.b] = kGeomLinear;
      message("WARNING cppredef(): Linear atom %d\n", p.b);
    }
  }
  predefinedBondLengths.clear();
  predefinedBondAngles.clear();
}

void prepareGeometry() {
  prepare_geometry_until(PrepStage::kAll);
}

void prepare_geometry_until(PrepStage last) {
  // 1-2. Fresh arrays and topological distances.
  allocatePrepArrays();
  buildDistanceMatrix();

  // 3. Symmetry classes split by stereo descriptors.
  rankAtoms(1);
  for (int n = 1; n <= currentCT->nAtoms; ++n) {
    CTAtom& rec = atomOf(currentCT, n);
    savedSymmetryClass[n] = rec.atomWord9;
    rec.number = n;
  }

  // 4-5. Geometry types, aromaticity, Hückel bond orders, planarity; given
  // hybridisations overrule the computed geometry types.
  initgeom();
  if (last == PrepStage::kGeometryTypes) return;
  hmoboord();
  if (last == PrepStage::kHmo) return;
  corrplan();
  if (currentCT->hybridisationGiven != 0) cpgeom();
  if (last == PrepStage::kPlanarity) return;

  // 6. Stereo table, small-ring rule, undescribed stereo centres.
  initster(1);
  if (last == PrepStage::kStereo) return;

  // 7-8. Contact sizes, standard bond lengths and angles.
  setContactSizes();
  initbl();
  initba();
  if (last == PrepStage::kTables) return;

  // Torsion-type matching and the torsion-angle list (goodtor, inittors),
  // then the stretch set-up of crowded atoms (stretch), follow here once the
  // 3D construction stages provide them; the 2D path needs neither.

  // 11. Internal coordinates imposed from outside.
  cppredef();
}

}  // namespace Dravin::Implementation
