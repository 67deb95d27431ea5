// Allocation of the per-molecule preparation arrays, the topological distance
// matrix and the bond lookup.
#include "dravin/prep/prepstate.h"

#include <cstdlib>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/misc/misc.h"

namespace Dravin::Implementation {

namespace {

template <typename T>
T* zeroed(std::size_t count) {
  return static_cast<T*>(Calloc(count, sizeof(T)));
}

// CSR-style start of each atom's bonds as lower atom (bondList is ordered by
// its lower atom).
void fillFirstBondOf(int n_atoms) {
  int bond = 0;
  for (int n = 0; n <= n_atoms; ++n) {
    while (bond < nBonds && bondList[3 * bond] < n) ++bond;
    firstBondOf[n] = bond;
  }
}

}  // namespace

void allocatePrepArrays() {
  releasePrepArrays();
  const int n_atoms = currentCT->nAtoms;
  const std::size_t per_atom = static_cast<std::size_t>(n_atoms) + 1;
  const std::size_t per_bond = static_cast<std::size_t>(nBonds);

  geometryType = zeroed<int>(per_atom);
  piElectrons = zeroed<int>(per_atom);
  piSystem = zeroed<int>(per_atom);
  piFlags = zeroed<int>(3 * per_atom);
  atomSize = zeroed<double>(per_atom);
  savedSymmetryClass = zeroed<int>(per_atom);
  firstBondOf = zeroed<int>(per_atom);
  firstAngleOf = zeroed<int>(per_atom);
  hmoBondOrder = zeroed<double>(per_bond);
  bondClass = zeroed<int>(per_bond);
  bondLengths = zeroed<BondLengthEntry>(per_bond);
  stereoTable = zeroed<int>(7 * per_atom);
  stereoSigns = zeroed<signed char>(20 * per_atom);

  int angles = 0;
  for (int n = 1; n <= n_atoms; ++n) {
    const int k = neighbourCount(currentCT, n);
    angles += k * (k - 1) / 2;
  }
  bondAngles = zeroed<AngleEntry>(static_cast<std::size_t>(angles));

  for (std::size_t n = 0; n < per_atom; ++n) firstAngleOf[n] = kNoAngle;
  fillFirstBondOf(n_atoms);

  const std::size_t cells = static_cast<std::size_t>(n_atoms) * static_cast<std::size_t>(n_atoms);
  distanceMatrix = zeroed<int>(cells);
  for (std::size_t i = 0; i < cells; ++i) distanceMatrix[i] = -1;
}

void buildDistanceMatrix() {
  const int n_atoms = currentCT->nAtoms;
  std::vector<int> queue(static_cast<std::size_t>(n_atoms));
  for (int source = 1; source <= n_atoms; ++source) {
    int* row = distanceMatrix + static_cast<std::size_t>(source - 1) * n_atoms;
    for (int j = 0; j < n_atoms; ++j) row[j] = -1;
    row[source - 1] = 0;
    std::size_t head = 0;
    std::size_t tail = 0;
    queue[tail++] = source;
    while (head < tail) {
      const int atom = queue[head++];
      const CTAtom& rec = atomOf(currentCT, atom);
      for (int k = 0; k < kMaxNeighbours && rec.nbr[k] != 0; ++k) {
        const int next = rec.nbr[k];
        if (row[next - 1] >= 0) continue;
        row[next - 1] = row[atom - 1] + 1;
        queue[tail++] = next;
      }
    }
  }
}

int bondIndexOf(int a, int b) {
  const int lower = a < b ? a : b;
  const int higher = a < b ? b : a;
  if (firstBondOf != nullptr) {
    for (int i = firstBondOf[lower]; i < nBonds && bondList[3 * i] == lower; ++i) {
      if (bondList[3 * i + 1] == higher) return i;
    }
    return -1;
  }
  for (int i = 0; i < nBonds; ++i) {
    if (bondList[3 * i] == lower && bondList[3 * i + 1] == higher) return i;
  }
  return -1;
}

}  // namespace Dravin::Implementation
