// Extended start torsions of open chains: before any coordinate exists, the
// backbone bonds of chains are preset to their most extended low-energy
// torsion, so long chains start stretched instead of coiled onto themselves.
#include <optional>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/misc/misc.h"
#include "dravin/misc/vec3.h"
#include "dravin/prep/prepstate.h"
#include "dravin/prep/torsion_rules.h"
#include "dravin/prep/torsions.h"

namespace Dravin::Implementation {

namespace {

constexpr int kElementHydrogen = 1;
/// Preferred angles up to this much above the bond's lowest count as low
/// energy; the most extended of them is taken (library energy units, the
/// gap between gauche and anti of an alkane is about 1 to 5).
constexpr double kStretchWindow = 10.0;

bool is_hydrogen(int n) {
  return atomOf(currentCT, n).element == kElementHydrogen;
}

/// Non-hydrogen atoms reachable from x without passing `centre`.
int branch_size(int x, int centre) {
  const int n_atoms = currentCT->nAtoms;
  std::vector<char> seen(static_cast<std::size_t>(n_atoms) + 1, 0);
  std::vector<int> queue{x};
  seen[centre] = 1;
  seen[x] = 1;
  int count = 0;
  for (std::size_t head = 0; head < queue.size(); ++head) {
    const int atom = queue[head];
    if (!is_hydrogen(atom)) ++count;
    const CTAtom& rec = atomOf(currentCT, atom);
    for (int k = 0; k < kMaxNeighbours && rec.nbr[k] != 0; ++k) {
      if (seen[rec.nbr[k]]) continue;
      seen[rec.nbr[k]] = 1;
      queue.push_back(rec.nbr[k]);
    }
  }
  return count;
}

/// The chain continues from `centre` (away from `partner`) into its
/// non-hydrogen substituent with the largest branch (the first on ties);
/// 0 when the centre ends the chain.
int chain_continuation(int centre, int partner) {
  int best = 0, best_size = 0;
  const CTAtom& rec = atomOf(currentCT, centre);
  for (int k = 0; k < kMaxNeighbours && rec.nbr[k] != 0; ++k) {
    const int x = rec.nbr[k];
    if (x == partner || is_hydrogen(x)) continue;
    const int size = branch_size(x, centre);
    if (size > best_size) {
      best = x;
      best_size = size;
    }
  }
  return best;
}

/// Chains selected: open-chain single bonds between two atoms that both
/// continue the chain with a non-hydrogen substituent (the inner bonds of
/// every run of four or more non-hydrogen atoms), not both linear, whose
/// entry no configuration fixes.
bool selected(const TorsionEntry& e) {
  if (e.kind != 0 || e.flag != 0 || e.axisI != e.j || e.axisJ != e.i) return false;
  const int place = neighbourPlace(currentCT, e.i, e.j);
  if (place < 0) return false;
  const CTAtom& rec = atomOf(currentCT, e.i);
  if (rec.bondOrder[place] != 1 || (rec.bondFlags[place] & kBondRing) != 0) return false;
  return !(geometryType[e.i] == kGeomLinear && geometryType[e.j] == kGeomLinear);
}

}  // namespace

void stretch() {
  for (int n = 0; n < nTorsions; ++n) {
    TorsionEntry& e = torsionList[n];
    if (!selected(e)) continue;
    const int x = chain_continuation(e.i, e.j);
    const int y = chain_continuation(e.j, e.i);
    if (x == 0 || y == 0) continue;
    // The chain torsion x-i-j-y: the most extended low-energy library
    // angle, else the trigonal-tetrahedral rule, else anti.
    std::optional<double> chain = preferredTa(x, e.i, e.j, y, kStretchWindow);
    if (!chain) chain = trigonalTetrahedralStart(x, e.i, e.j, y);
    const double torsion = chain.value_or(kPi);
    // Back to the entry's reference atoms.
    const double value = wrapAngle(torsion - substituentOffset(e.i, e.a, x, e.axisI) -
                                   substituentOffset(e.j, e.b, y, e.axisJ));
    e.value = static_cast<float>(value);
    e.work = e.value;
    e.flag = 1;
    e.flagCopy = 1;
  }
  if (torsionOutput) {
    message("\nstretch(): initial torsional angles: \n");
    for (int n = 0; n < nTorsions; ++n) {
      const TorsionEntry& e = torsionList[n];
      message("   %2d-%2d(%2d)-(%2d)%2d-%2d   %6.1f\n", e.a, e.i, e.axisI, e.axisJ, e.j, e.b,
              e.value * kDegPerRad);
    }
  }
}

}  // namespace Dravin::Implementation
