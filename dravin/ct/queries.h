// Small questions about one atom or bond of a CT that the preparation steps
// and the layout ask again and again: neighbour lists, hydrogen and connection
// counts, bond orders and flags between two atoms. Atom numbers are 1-based;
// a neighbour list ends at its first 0.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/data/elements.h"

namespace Dravin::Implementation {

/// Neighbours of atom n in list order.
inline std::vector<int> neighbour_list(const _CT* ct, int n) {
  std::vector<int> out;
  const CTAtom& rec = atomOf(ct, n);
  for (int k = 0; k < kMaxNeighbours && rec.nbr[k] != 0; ++k) out.push_back(rec.nbr[k]);
  return out;
}

/// True when atom n is a hydrogen atom.
inline bool is_hydrogen(const _CT* ct, int n) {
  return atomOf(ct, n).element == kHydrogen;
}

/// Neighbours plus implicit hydrogens of atom n.
inline int connection_count(const _CT* ct, int n) {
  return neighbourCount(ct, n) + atomOf(ct, n).nHydrogens;
}

/// Explicit hydrogen neighbours of atom n.
inline int explicit_hydrogen_count(const _CT* ct, int n) {
  const CTAtom& rec = atomOf(ct, n);
  int count = 0;
  for (int k = 0; k < kMaxNeighbours && rec.nbr[k] != 0; ++k) {
    if (is_hydrogen(ct, rec.nbr[k])) ++count;
  }
  return count;
}

/// Neighbours of atom n other than explicit hydrogens.
inline int heavy_neighbour_count(const _CT* ct, int n) {
  return neighbourCount(ct, n) - explicit_hydrogen_count(ct, n);
}

/// Sum of the bond orders in atom `rec`'s neighbour list.
inline int bond_order_sum(const CTAtom& rec) {
  int sum = 0;
  for (int k = 0; k < kMaxNeighbours && rec.nbr[k] != 0; ++k) sum += rec.bondOrder[k];
  return sum;
}

/// Valence of atom n: its bond orders to non-pseudo neighbours plus its
/// implicit hydrogens.
inline int valence_of(const _CT* ct, int n) {
  const CTAtom& rec = atomOf(ct, n);
  int valence = rec.nHydrogens;
  for (int k = 0; k < kMaxNeighbours && rec.nbr[k] != 0; ++k) {
    if (atomOf(ct, rec.nbr[k]).element < kFirstPseudoElement) valence += rec.bondOrder[k];
  }
  return valence;
}

/// Pi electrons of atom n by its bonds alone: 1 with a triple bond or exactly
/// one double bond, else its free electrons capped at 2.
inline int pi_electrons_by_bonds(const _CT* ct, int n) {
  const CTAtom& rec = atomOf(ct, n);
  int doubles = 0;
  bool triple = false;
  for (int k = 0; k < kMaxNeighbours && rec.nbr[k] != 0; ++k) {
    if (rec.bondOrder[k] == 2) ++doubles;
    if (rec.bondOrder[k] == 3) triple = true;
  }
  if (triple || doubles == 1) return 1;
  return std::min(rec.freeElectrons, 2);
}

/// True when a lists b as a neighbour.
inline bool are_bonded(const _CT* ct, int a, int b) {
  return neighbourPlace(ct, a, b) >= 0;
}

/// Order of bond a-b as a records it; 0 when a does not list b.
inline int bond_order_between(const _CT* ct, int a, int b) {
  const int place = neighbourPlace(ct, a, b);
  return place < 0 ? 0 : atomOf(ct, a).bondOrder[place];
}

/// kBond* flags of bond a-b as a records them; 0 when a does not list b.
inline std::uint32_t bond_flags_between(const _CT* ct, int a, int b) {
  const int place = neighbourPlace(ct, a, b);
  return place < 0 ? 0u : atomOf(ct, a).bondFlags[place];
}

/// True when bond a-b is flagged as a ring bond.
inline bool is_ring_bond(const _CT* ct, int a, int b) {
  return (bond_flags_between(ct, a, b) & kBondRing) != 0;
}

}  // namespace Dravin::Implementation
