// Allocation and release of the per-molecule preparation arrays, and the
// topological distance matrix.
#include "dravin/prep/prepstate.h"

#include <cstdlib>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/misc/misc.h"

namespace Dravin::Implementation {

int* geometryType = nullptr;
int* piElectrons = nullptr;
int* piSystem = nullptr;
int nPiSystems = 0;
int* piFlags = nullptr;
double* atomSize = nullptr;
int* savedSymmetryClass = nullptr;
int* firstBondOf = nullptr;
int* firstAngleOf = nullptr;
double* hmoBondOrder = nullptr;
int* bondClass = nullptr;
BondLengthEntry* bondLengths = nullptr;
int nBondLengths = 0;
AngleEntry* bondAngles = nullptr;
int nAngles = 0;
int* stereoTable = nullptr;
signed char* stereoSigns = nullptr;
int* distanceMatrix = nullptr;
TorsionEntry* torsionList = nullptr;
int nTorsions = 0;
std::vector<TaBond> taBonds;
std::vector<LackingTaType> lackingTaTypes;

int prepMessages = 1;
int hmoTrace = 0;
int angleMessages = 1;
int xrayStatisticsTrace = 0;
int torsionOutput = 0;

namespace {

template <typename T>
void release(T*& pointer) {
  if (pointer != nullptr) std::free(pointer);
  pointer = nullptr;
}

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

void releasePrepArrays() {
  release(geometryType);
  release(piElectrons);
  release(piSystem);
  release(piFlags);
  release(atomSize);
  release(savedSymmetryClass);
  release(firstBondOf);
  release(firstAngleOf);
  release(hmoBondOrder);
  release(bondClass);
  release(bondLengths);
  release(bondAngles);
  release(stereoTable);
  release(stereoSigns);
  release(distanceMatrix);
  release(torsionList);
  nTorsions = 0;
  taBonds.clear();
  nPiSystems = 0;
  nBondLengths = 0;
  nAngles = 0;
}

void resetPrepState() {
  releasePrepArrays();
  prepMessages = 1;
  hmoTrace = 0;
  angleMessages = 1;
  xrayStatisticsTrace = 0;
  torsionOutput = 0;
  lackingTaTypes.clear();
}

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
