// Allocation of the per-molecule preparation arrays, the topological distance
// matrix and the bond lookup.
#include "dravin/prep/prepstate.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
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
  // Makes one pass over bondList and relies on it being ordered by lower atom. For lower atoms
  // [1,1,3], the entries for n = 0..3 come out as 0, 0, 2, 2. Atom 2 has no bonds and gets the
  // index of the next atom's first bond.
  int bond = 0;
  for (int n = 0; n <= n_atoms; ++n) {
    while (bond < nBonds && bondList[3 * bond] < n) ++bond;
    firstBondOf[n] = bond;
  }
}

}  // namespace

void allocatePrepArrays() {
  // Frees the previous molecule's arrays so that their pointers are not lost when they are
  // overwritten below.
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

  // Sizes the angle table: a centre with k neighbours has k(k-1)/2 neighbour pairs, so an atom
  // with four neighbours contributes 6 angles.
  int angles = 0;
  for (int n = 1; n <= n_atoms; ++n) {
    const int k = neighbourCount(currentCT, n);
    angles += k * (k - 1) / 2;
  }
  bondAngles = zeroed<AngleEntry>(static_cast<std::size_t>(angles));

  for (std::size_t n = 0; n < per_atom; ++n) firstAngleOf[n] = kNoAngle;
  fillFirstBondOf(n_atoms);

  const std::size_t cells = static_cast<std::size_t>(n_atoms) * static_cast<std::size_t>(n_atoms);
  distanceMatrix = zeroed<TopoDistance>(cells);
  // TopoDistance is one byte, so memset writes kNoBondPath into every cell of the n_atoms ×
  // n_atoms matrix.
  std::memset(distanceMatrix, kNoBondPath, cells);
}

namespace {

// Bond counts from `source` to every atom of currentCT (index 1..nAtoms), -1
// for atoms it does not reach; `queue` receives the reached atoms in
// breadth-first order and its size is their number.
void bond_counts_from(int source, std::vector<int>& depth, std::vector<int>& queue) {
  // Every entry of depth must be -1 on entry. Only `source` and the atoms reached from it are set
  // here, and callers reset exactly those afterwards.
  queue.clear();
  queue.push_back(source);
  depth[static_cast<std::size_t>(source)] = 0;
  for (std::size_t head = 0; head < queue.size(); ++head) {
    const int atom = queue[head];
    const CTAtom& rec = atomOf(currentCT, atom);
    // A neighbour list ends at the first 0 or after kMaxNeighbours entries.
    for (int k = 0; k < kMaxNeighbours && rec.nbr[k] != 0; ++k) {
      const int next = rec.nbr[k];
      if (depth[static_cast<std::size_t>(next)] >= 0) continue;
      depth[static_cast<std::size_t>(next)] = depth[static_cast<std::size_t>(atom)] + 1;
      queue.push_back(next);
    }
  }
}

}  // namespace

void buildDistanceMatrix() {
  const int n_atoms = currentCT->nAtoms;
  const std::size_t cells = static_cast<std::size_t>(n_atoms) * static_cast<std::size_t>(n_atoms);
  // Cells the searches never reach keep kNoBondPath, which marks unconnected pairs.
  std::memset(distanceMatrix, kNoBondPath, cells);
  std::vector<int> depth(static_cast<std::size_t>(n_atoms) + 1, -1);
  std::vector<int> queue;
  queue.reserve(static_cast<std::size_t>(n_atoms));
  for (int source = 1; source <= n_atoms; ++source) {
    TopoDistance* row = distanceMatrix + static_cast<std::size_t>(source - 1) * n_atoms;
    bond_counts_from(source, depth, queue);
    for (int atom : queue) {
      int& d = depth[static_cast<std::size_t>(atom)];
      // Counts at or above the cap are stored as the cap, so a pair 300 bonds apart is stored as
      // 254.
      row[atom - 1] = static_cast<TopoDistance>(std::min(d, kDistanceCap));
      // Resets only the atoms this search reached, so the next source starts with all of depth at
      // -1 without clearing the whole vector.
      d = -1;
    }
  }
}

std::vector<int> shortestBondPath(int from, int to) {
  const int n_atoms = currentCT->nAtoms;
  int left = topologicalDistance(from, to, n_atoms);
  if (left < 0) return {};
  // Beyond the matrix's cap the bond counts to `to` come from a search.
  std::vector<int> exact;
  // A capped cell hides the true count, so a search from `to` supplies exact counts and `left`
  // becomes the real distance.
  if (left >= kDistanceCap) {
    exact.assign(static_cast<std::size_t>(n_atoms) + 1, -1);
    std::vector<int> queue;
    bond_counts_from(to, exact, queue);
    left = exact[static_cast<std::size_t>(from)];
  }
  auto bonds_to_end = [&](int atom) {
    return exact.empty() ? topologicalDistance(atom, to, n_atoms)
                         : exact[static_cast<std::size_t>(atom)];
  };
  std::vector<int> path{from};
  int current = from;
  // Each step moves to a neighbour exactly one bond nearer to `to`. For the chain 1-2-3-4 from 1
  // to 4, left starts at 3 and the walk visits 2, 3 and 4.
  while (current != to) {
    const CTAtom& rec = atomOf(currentCT, current);
    int next = 0;
    for (int k = 0; k < kMaxNeighbours && rec.nbr[k] != 0; ++k) {
      const int b = rec.nbr[k];
      if (b >= 1 && b <= n_atoms && bonds_to_end(b) == left - 1) {
        next = b;
        break;
      }
    }
    // No neighbour is one bond nearer, so no path can be built and the result is empty.
    if (next == 0) return {};
    path.push_back(next);
    current = next;
    --left;
  }
  return path;
}

int bondIndexOf(int a, int b) {
  const int lower = a < b ? a : b;
  const int higher = a < b ? b : a;
  // When firstBondOf exists, the scan starts at the lower atom's first bond. It stops as soon as
  // the lower atom changes, because bondList is ordered by lower atom. Without the index, the
  // whole list is searched.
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
