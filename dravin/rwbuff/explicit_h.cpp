// Implicit hydrogens of a freshly read SMILES turned into hydrogen atoms.
#include <cstdlib>
#include <cstring>

#include "dravin/ct/ct.h"
#include "dravin/ct/rings.h"
#include "dravin/misc/misc.h"
#include "dravin/rwbuff/rsmiles.h"

namespace Dravin::Implementation {
namespace {

// Grows a per-atom coordinate array of `width` doubles per atom from `old_atoms`
// to `new_atoms` atoms; the new entries are zero.
double* grow_coordinates(double* coords, int width, int old_atoms, int new_atoms) {
  auto* grown = static_cast<double*>(Calloc(
      static_cast<std::size_t>(new_atoms) * static_cast<std::size_t>(width), sizeof(double)));
  std::memcpy(
      grown, coords,
      static_cast<std::size_t>(old_atoms) * static_cast<std::size_t>(width) * sizeof(double));
  std::free(coords);
  return grown;
}

}  // namespace

int makeHydrogensExplicit() {
  if (currentCT == nullptr) return 0;
  const int n_atoms = currentCT->nAtoms;
  for (int n = 1; n <= n_atoms; ++n) {
    if (fills_hydrogens(atomOf(currentCT, n).element)) fillHydrogensOf(n);
  }
  deriveFreeElectrons();

  // Only as many hydrogens as there are free neighbour places can be bonded;
  // any excess stays implicit.
  int total = 0;
  for (int n = 1; n <= n_atoms; ++n) {
    const int h = atomOf(currentCT, n).nHydrogens;
    if (h <= 0) continue;
    const int room = kMaxNeighbours - neighbourCount(currentCT, n);
    total += h < room ? h : room;
  }
  if (total == 0) return 0;

  _CT* grown = newCT(n_atoms + total);
  copyCT(grown, currentCT);
  grown->headerWord1 = currentCT->headerWord1;
  grown->headerWord3 = currentCT->headerWord3;
  grown->headerWord4 = currentCT->headerWord4;
  freeCT(currentCT);
  currentCT = grown;

  int added = 0;
  for (int n = 1; n <= n_atoms; ++n) {
    CTAtom& parent = atomOf(grown, n);
    int place = neighbourCount(grown, n);
    int remaining = parent.nHydrogens;
    while (remaining > 0 && place < kMaxNeighbours) {
      const int h = n_atoms + added + 1;
      CTAtom& hydrogen = atomOf(grown, h);
      std::memset(&hydrogen, 0, sizeof hydrogen);
      hydrogen.number = h;
      hydrogen.element = 1;
      hydrogen.atomFlags = kAtomAddedHydrogen;
      hydrogen.nbr[0] = n;
      hydrogen.bondOrder[0] = 1;
      parent.nbr[place] = h;
      parent.bondOrder[place] = 1;
      parent.bondFlags[place] = 0;
      ++place;
      --remaining;
      ++added;
    }
    parent.nHydrogens = remaining;
  }
  grown->nAtoms = n_atoms + added;
  grown->fillHydrogens = 0;

  if (coords3D == nullptr && coords2D == nullptr) {
    // Renumbering moves ring members, so the bond and ring lists follow.
    makeFragments();
    buildBondList();
    perceiveRings(1);
  } else {
    // The fragments stay as they are; the new atoms extend the last one so
    // that the fragment ranges still cover every atom.
    if (grown->nFragments > 0) grown->fragmentLast[grown->nFragments - 1] = grown->nAtoms;
    if (coords3D != nullptr) coords3D = grow_coordinates(coords3D, 3, n_atoms, grown->nAtoms);
    if (coords2D != nullptr) coords2D = grow_coordinates(coords2D, 2, n_atoms, grown->nAtoms);
  }
  return added;
}

}  // namespace Dravin::Implementation
