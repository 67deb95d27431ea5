// Test helpers for the force field and the quality check: a prepared
// molecule read from SMILES with coordinates placed by the test, and the
// placement of one atom from a bond length, an angle and a torsion.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>

#include "dravin/ct/ct.h"
#include "dravin/ct/rings.h"
#include "dravin/data/stdvalues.h"
#include "dravin/misc/misc.h"
#include "dravin/misc/vec3.h"
#include "dravin/optimize/forcefield.h"
#include "dravin/optimize/state.h"
#include "dravin/prep/intcoords.h"
#include "dravin/prep/prepare.h"
#include "dravin/prep/prepstate.h"
#include "dravin/rwbuff/rsmiles.h"
#include "support/ct_builder.h"

namespace dravin_test {

/// Owns currentCT, its preparation arrays, coords3D and the optimisation
/// state for one test; releases everything when it goes.
class OptimizeMolecule {
 public:
  OptimizeMolecule() { Dravin::Implementation::loadStandardValues(); }
  ~OptimizeMolecule() {
    using namespace Dravin::Implementation;
    std::free(coords3D);
    coords3D = nullptr;
    resetOptimizeState();
    resetPrepState();
    releaseCurrentCT();
  }
  OptimizeMolecule(const OptimizeMolecule&) = delete;
  OptimizeMolecule& operator=(const OptimizeMolecule&) = delete;

  /// Reads `smiles` (hydrogens made explicit on request), prepares it and
  /// gives it zeroed coordinates. False when the text is refused.
  bool load(const char* smiles, bool explicit_h = false) {
    using namespace Dravin::Implementation;
    MessageCapture quiet;
    if (smilesct(smiles) != 2) return false;
    if (explicit_h) makeHydrogensExplicit();
    buildBondList();
    perceiveRings(1);
    prepareGeometry();
    std::free(coords3D);
    coords3D = static_cast<double*>(Calloc(static_cast<std::size_t>(3 * atoms()), sizeof(double)));
    return true;
  }

  static int atoms() { return Dravin::Implementation::currentCT->nAtoms; }
  static Dravin::Implementation::CTAtom& atom(int n) {
    return Dravin::Implementation::atomOf(Dravin::Implementation::currentCT, n);
  }
  static Dravin::Implementation::Vec3 at(int n) {
    return Dravin::Implementation::atomPosition(Dravin::Implementation::coords3D, n);
  }
  static void set(int n, const Dravin::Implementation::Vec3& p) {
    Dravin::Implementation::setAtomPosition(Dravin::Implementation::coords3D, n, p);
  }

  /// Places every atom at a random but seeded position in a cube whose
  /// edge grows with the atom count (about one atom per 3 cubic Angstrom).
  static void randomCoordinates(unsigned seed) {
    std::mt19937 generator(seed);
    const double edge = 1.5 * std::cbrt(static_cast<double>(atoms())) + 1.0;
    std::uniform_real_distribution<double> u(0.0, edge);
    for (int k = 0; k < 3 * atoms(); ++k) Dravin::Implementation::coords3D[k] = u(generator);
  }
};

/// The point d with |d - c| = length, angle b-c-d = angle and torsion
/// a-b-c-d = torsion (radians).
inline Dravin::Implementation::Vec3 place(const Dravin::Implementation::Vec3& a,
                                          const Dravin::Implementation::Vec3& b,
                                          const Dravin::Implementation::Vec3& c, double length,
                                          double angle, double torsion) {
  using namespace Dravin::Implementation;
  const Vec3 bc = unit(c - b);
  const Vec3 n = unit(cross(b - a, bc));
  const Vec3 m = cross(n, bc);
  const Vec3 local{-length * std::cos(angle), length * std::sin(angle) * std::cos(torsion),
                   length * std::sin(angle) * std::sin(torsion)};
  return c + bc * local.x + m * local.y + n * local.z;
}

}  // namespace dravin_test
