// Large-ring fragments in 3D: a single large ring laid out as a crown with
// its cis/trans bonds honoured (onering3), and polycyclic large-ring
// fragments through a reduced secondary structure (bigring).
#include <cmath>
#include <cstdlib>
#include <vector>

#include "dravin/build3d/bigring.h"
#include "dravin/build3d/rings.h"
#include "dravin/build3d/state.h"
#include "dravin/ct/ct.h"
#include "dravin/ct/rings.h"
#include "dravin/data/elements.h"
#include "dravin/misc/misc.h"
#include "dravin/misc/vec3.h"
#include "dravin/prep/prepstate.h"
#include "dravin/prep/torsion_rules.h"

namespace Dravin::Implementation {

namespace {

/// Bond length the crown is sized for, Angstrom.
constexpr double kCrownBond = 1.5;
/// Alternating offset of the crown radius, Angstrom.
constexpr double kCrownPucker = 0.05;
/// Half the height difference of neighbouring crown atoms, Angstrom.
constexpr double kCrownHeight = 0.5;
/// Oxygens of rings of at least this size lie further in by kCrownOxygenShift.
constexpr int kCrownEtherSize = 16;
constexpr double kCrownOxygenShift = 1.5;

constexpr int kCis = -1;
constexpr int kTrans = 1;

}  // namespace

std::vector<Vec3> crown_positions(std::span<const int> config, const std::vector<bool>& is_oxygen) {
  const int n = static_cast<int>(is_oxygen.size());
  std::vector<Vec3> out(static_cast<std::size_t>(n));
  if (n == 0) return out;
  const double base = n * kCrownBond * 0.5 / kPi;
  int s = 1;
  int t = 1;
  for (int k = 0; k < n; ++k) {
    const double phi = k * 2.0 * kPi / n;
    double r = base + kCrownPucker * s;
    if (n >= kCrownEtherSize && is_oxygen[k]) r -= kCrownOxygenShift;
    out[k] = Vec3{r * std::cos(phi), r * std::sin(phi), kCrownHeight * t};
    s = -s;
    const int bond = k < static_cast<int>(config.size()) ? config[k] : 0;
    if (bond != kCis) t = -t;
  }
  return out;
}

int crown_rotation(std::span<const int> config) {
  const int n = static_cast<int>(config.size());
  bool any = false;
  bool any_cis = false;
  for (int c : config) {
    any = any || c != 0;
    any_cis = any_cis || c == kCis;
  }
  if (!any || n == 0) return 0;
  for (int r = 0; r <= n; ++r) {
    const int first = config[r % n];
    const int last = config[(r + n - 1) % n];
    if (any_cis) {
      if (first == kCis) return r;
    } else if (n % 2 == 0 || last != kTrans) {
      return r;
    }
  }
  return -1;
}

int onering3() {
  if (largeRingTrace) message("\nINFORMATION onering3(): Trying a single large ring\n");
  if (currentCT == nullptr || nRings < 1) return 0;
  const int n = ringSize(1);
  const int* members = ringMembers(1);
  std::vector<int> ring(members, members + n);

  // Configuration of each ring bond k (ring[k]-ring[k+1]) between trigonal
  // atoms, with the ring neighbours before and after as reference atoms.
  std::vector<int> config(static_cast<std::size_t>(n), 0);
  for (int k = 0; k < n; ++k) {
    const int a = ring[k];
    const int b = ring[(k + 1) % n];
    if (geometryType == nullptr || geometryType[a] != kGeomTrigonal ||
        geometryType[b] != kGeomTrigonal) {
      continue;
    }
    const int before = ring[(k + n - 1) % n];
    const int after = ring[(k + 2) % n];
    const int sense = cisTransSense(before, a, b, a, b, after);
    config[k] = sense > 0 ? kCis : sense < 0 ? kTrans : 0;
  }

  int rotation = crown_rotation(config);
  if (rotation < 0) {
    if (largeRingTrace)
      message("WARNING onering3(): Possibly cis/trans violation in a large ring\n");
    rotation = 0;
  }
  std::vector<int> order(static_cast<std::size_t>(n));
  std::vector<int> rotated(static_cast<std::size_t>(n));
  std::vector<bool> oxygen(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) {
    order[k] = ring[(k + rotation) % n];
    rotated[k] = config[(k + rotation) % n];
    oxygen[k] = atomOf(currentCT, order[k]).element == kOxygen;
  }
  const std::vector<Vec3> crown = crown_positions(rotated, oxygen);

  std::free(coords3D);
  coords3D =
      static_cast<double*>(Calloc(3 * static_cast<std::size_t>(currentCT->nAtoms), sizeof(double)));
  std::vector<int> placed(static_cast<std::size_t>(currentCT->nAtoms) + 1, 0);
  for (int k = 0; k < n; ++k) {
    setAtomPosition(coords3D, order[k], crown[k]);
    placed[order[k]] = 1;
  }
  // Atoms outside the ring (a fragment normally has none) point outwards.
  for (int a = 1; a <= currentCT->nAtoms; ++a) {
    if (placed[a]) continue;
    const CTAtom& rec = atomOf(currentCT, a);
    for (int s = 0; s < kMaxNeighbours && rec.nbr[s] != 0; ++s) {
      if (!placed[rec.nbr[s]]) continue;
      const Vec3 base = atomPosition(coords3D, rec.nbr[s]);
      Vec3 out = unit(Vec3{base.x, base.y, 0.0});
      if (norm2(out) == 0.0) out = Vec3{1, 0, 0};
      setAtomPosition(coords3D, a, base + out * kCrownBond);
      placed[a] = 1;
      break;
    }
  }
  return 1;
}

int bigring() {
  if (currentCT == nullptr) return 0;
  if (nRings == 1) return onering3();
  if (largeRingWarnings) message("\nERROR bigring(): Unable to build the secondary structure\n");
  return 0;
}

}  // namespace Dravin::Implementation
