// Shared fixture of the surface tests: a molecule of given elements at given
// positions installed as currentCT with coords3D, and the module state reset
// around each test.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/ct/rings.h"
#include "dravin/data/stdvalues.h"
#include "dravin/misc/misc.h"
#include "dravin/plugin/release.h"
#include "dravin/surface/surface.h"
#include "support/ct_builder.h"
#include "support/smiles_ct.h"

namespace surface_test {

class SurfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dravin::Implementation::loadStandardValues();
    Dravin::Implementation::resetSurfaceState();
  }
  void TearDown() override {
    Dravin::release_molecule_state();
    Dravin::Implementation::resetSurfaceState();
  }

  /// Unbonded atoms of `elements` at `xyz` as currentCT with coords3D.
  void place(const std::vector<int>& elements,
             const std::vector<Dravin::Implementation::Vec3>& xyz) {
    using namespace Dravin::Implementation;
    Dravin::release_molecule_state();
    _CT* ct = newCT(static_cast<int>(elements.size()));
    ct->nAtoms = static_cast<int>(elements.size());
    for (std::size_t i = 0; i < elements.size(); ++i) {
      ct->atoms[i].number = static_cast<int>(i) + 1;
      ct->atoms[i].element = elements[i];
    }
    currentCT = ct;
    setCoordinates(xyz);
  }

  /// Replaces coords3D of currentCT.
  static void setCoordinates(const std::vector<Dravin::Implementation::Vec3>& xyz) {
    using namespace Dravin::Implementation;
    std::free(coords3D);
    coords3D = static_cast<double*>(Calloc(3 * xyz.size() + 3, sizeof(double)));
    for (std::size_t i = 0; i < xyz.size(); ++i)
      setAtomPosition(coords3D, static_cast<int>(i) + 1, xyz[i]);
  }

  /// Every point, sphere by sphere.
  static std::vector<Dravin::Implementation::Vec3> allPoints() {
    std::vector<Dravin::Implementation::Vec3> out;
    for (const auto& s : Dravin::Implementation::surfaceSpheres)
      for (const auto& p : s.points) out.push_back(p.position);
    return out;
  }

  /// Every point value, sphere by sphere.
  static std::vector<double> allValues() {
    std::vector<double> out;
    for (const auto& s : Dravin::Implementation::surfaceSpheres)
      for (const auto& p : s.points) out.push_back(p.value);
    return out;
  }
};

}  // namespace surface_test
