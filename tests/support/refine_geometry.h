// Test helpers for the refinement and the biaryl rule: a prepared molecule
// from SMILES with a coordinate array, and hand-made geometries (chains from
// internal coordinates, coplanar hexagons).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/ct/rings.h"
#include "dravin/data/stdvalues.h"
#include "dravin/misc/misc.h"
#include "dravin/misc/vec3.h"
#include "dravin/prep/prepare.h"
#include "dravin/prep/prepstate.h"
#include "dravin/prep/valence.h"
#include "dravin/rwbuff/rsmiles.h"
#include "support/ct_builder.h"

namespace dravin_test {

namespace di = Dravin::Implementation;

/// Reads `smiles`, checks it, prepares it and allocates a zeroed coords3D.
/// Returns false (after a test failure) when any step refuses.
inline bool prepareSmiles(const char* smiles) {
  MessageCapture quiet;
  di::loadStandardValues();
  if (di::smilesct(smiles) != 2) {
    ADD_FAILURE() << "SMILES refused: " << smiles;
    return false;
  }
  if (di::correct(1) != 1) {
    ADD_FAILURE() << "correct() refused: " << smiles;
    return false;
  }
  di::buildBondList();
  di::perceiveRings(1);
  di::prepareGeometry();
  std::free(di::coords3D);
  di::coords3D = static_cast<double*>(
      di::Calloc(3 * static_cast<std::size_t>(di::currentCT->nAtoms), sizeof(double)));
  return true;
}

/// Releases coordinates, preparation arrays and the CT.
inline void releaseMolecule() {
  std::free(di::coords3D);
  di::coords3D = nullptr;
  di::resetPrepState();
  di::releaseCurrentCT();
}

/// Position of d from c, b, a: |cd| = length, angle b-c-d, torsion a-b-c-d
/// (radians), natural extension of reference frame (NeRF).
inline di::Vec3 placeAtom(const di::Vec3& a, const di::Vec3& b, const di::Vec3& c, double length,
                          double angle, double torsion) {
  const di::Vec3 bc = di::unit(c - b);
  const di::Vec3 n = di::unit(di::cross(b - a, bc));
  const di::Vec3 m = di::cross(n, bc);
  const di::Vec3 local{-length * std::cos(angle), length * std::sin(angle) * std::cos(torsion),
                       length * std::sin(angle) * std::sin(torsion)};
  return c + bc * local.x + m * local.y + n * local.z;
}

/// Writes a zig-zag chain through `atoms` into coords3D: bonds of 1.53
/// Angstrom, angles of 112 degrees and the given torsions (degrees) for the
/// atoms from the fourth on.
inline void placeChain(const std::vector<int>& atoms, const std::vector<double>& torsions_deg) {
  const double angle = 112.0 * di::kRadPerDeg;
  std::vector<di::Vec3> p;
  p.push_back({0.0, 0.0, 0.0});
  p.push_back({1.53, 0.0, 0.0});
  p.push_back(p[1] + di::Vec3{-1.53 * std::cos(angle), 1.53 * std::sin(angle), 0.0});
  for (std::size_t k = 3; k < atoms.size(); ++k) {
    p.push_back(
        placeAtom(p[k - 3], p[k - 2], p[k - 1], 1.53, angle, torsions_deg[k - 3] * di::kRadPerDeg));
  }
  for (std::size_t k = 0; k < atoms.size(); ++k) di::setAtomPosition(di::coords3D, atoms[k], p[k]);
}

/// Torsion a-b-c-d in coords3D, degrees.
inline double torsionDeg(int a, int b, int c, int d) {
  using di::atomPosition;
  return di::dihedral(atomPosition(di::coords3D, a), atomPosition(di::coords3D, b),
                      atomPosition(di::coords3D, c), atomPosition(di::coords3D, d)) *
         di::kDegPerRad;
}

/// Largest deviation of any bond length of bondList from `before`.
inline double bondLengthDrift(const std::vector<double>& before) {
  double worst = 0.0;
  for (int k = 0; k < di::nBonds; ++k) {
    const int a = di::bondList[3 * k];
    const int b = di::bondList[3 * k + 1];
    const double now =
        di::distance(di::atomPosition(di::coords3D, a), di::atomPosition(di::coords3D, b));
    const double then =
        di::distance(di::atomPosition(before.data(), a), di::atomPosition(before.data(), b));
    worst = std::max(worst, std::fabs(now - then));
  }
  return worst;
}

/// A copy of coords3D.
inline std::vector<double> coordinates() {
  return {di::coords3D, di::coords3D + 3 * static_cast<std::size_t>(di::currentCT->nAtoms)};
}

}  // namespace dravin_test
