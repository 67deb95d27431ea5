// Test helpers for the chain builder: read a SMILES text with explicit
// hydrogens, check and prepare it as the 3D driver does, and judge built
// coordinates (finite, bond lengths on target, configurations kept).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "dravin/build3d/chain.h"
#include "dravin/build3d/state.h"
#include "dravin/ct/ct.h"
#include "dravin/ct/rings.h"
#include "dravin/data/stdvalues.h"
#include "dravin/misc/vec3.h"
#include "dravin/prep/intcoords.h"
#include "dravin/prep/prepare.h"
#include "dravin/prep/prepstate.h"
#include "dravin/prep/valence.h"
#include "dravin/rwbuff/rsmiles.h"
#include "support/ct_builder.h"

namespace dravin_test {

/// Owns one prepared molecule in currentCT, its preparation arrays and
/// coords3D; releases all of them when it goes.
class ChainMolecule {
 public:
  ChainMolecule() {
    MessageCapture quiet;
    Dravin::Implementation::loadStandardValues();
  }
  ~ChainMolecule() {
    using namespace Dravin::Implementation;
    resetPrepState();
    resetCTState();
    resetBuild3DState();
  }
  ChainMolecule(const ChainMolecule&) = delete;
  ChainMolecule& operator=(const ChainMolecule&) = delete;

  /// Reads `smiles`, makes hydrogens explicit when asked, checks valences and
  /// prepares the geometry. False when the text or the check is refused.
  bool fromSmiles(const std::string& smiles, bool explicit_h = true) {
    using namespace Dravin::Implementation;
    MessageCapture quiet;
    if (smilesct(smiles.c_str()) != 2) return false;
    if (explicit_h) makeHydrogensExplicit();
    if (correct(1) == 0) return false;
    buildBondList();
    perceiveRings(1);
    prepareGeometry();
    return true;
  }

  static int atomCount() { return Dravin::Implementation::currentCT->nAtoms; }
  static Dravin::Implementation::CTAtom& atom(int n) {
    return Dravin::Implementation::atomOf(Dravin::Implementation::currentCT, n);
  }
  static Dravin::Implementation::Vec3 position(int n) {
    return Dravin::Implementation::atomPosition(Dravin::Implementation::coords3D, n);
  }
  static std::vector<int> neighbours(int n) {
    std::vector<int> result;
    for (int p = 0; p < 6 && atom(n).nbr[p] != 0; ++p) result.push_back(atom(n).nbr[p]);
    return result;
  }
};

/// Every coordinate of coords3D is finite.
inline ::testing::AssertionResult allFinite() {
  using namespace Dravin::Implementation;
  for (int k = 0; k < 3 * currentCT->nAtoms; ++k) {
    if (!std::isfinite(coords3D[k])) return ::testing::AssertionFailure() << "coordinate " << k;
  }
  return ::testing::AssertionSuccess();
}

/// Largest deviation of a bond length from its target, Angstrom.
inline double worstBondLength() {
  using namespace Dravin::Implementation;
  double worst = 0.0;
  for (int b = 0; b < nBonds; ++b) {
    const int i = bondList[3 * b];
    const int j = bondList[3 * b + 1];
    const double built = distance(atomPosition(coords3D, i), atomPosition(coords3D, j));
    worst = std::max(worst, std::abs(built - targetBondLength(i, j)));
  }
  return worst;
}

/// Signed volume of a tetrahedral centre as the quality check reads it:
/// neighbours sorted ascending, V = (s1 - p) x (s2 - p) . (s3 - p) with p the
/// centre for three neighbours and s4 for four.
inline double configurationVolume(int centre) {
  using namespace Dravin::Implementation;
  std::vector<int> s = ChainMolecule::neighbours(centre);
  std::sort(s.begin(), s.end());
  const Vec3 p = s.size() == 4 ? atomPosition(coords3D, s[3]) : atomPosition(coords3D, centre);
  return det(atomPosition(coords3D, s[0]) - p, atomPosition(coords3D, s[1]) - p,
             atomPosition(coords3D, s[2]) - p);
}

/// Atoms whose tetrahedral parity the built coordinates contradict
/// (parity * V > 0).
inline std::vector<int> wrongConfigurations() {
  using namespace Dravin::Implementation;
  std::vector<int> wrong;
  for (int n = 1; n <= currentCT->nAtoms; ++n) {
    const int parity = atomOf(currentCT, n).stereoParity;
    const std::size_t count = ChainMolecule::neighbours(n).size();
    if ((parity != 1 && parity != -1) || count < 3 || count > 4) continue;
    if (parity * configurationVolume(n) > 0.0) wrong.push_back(n);
  }
  return wrong;
}

}  // namespace dravin_test
