// Test helpers for cis/trans-marked double bonds in a 2D drawing: which
// marked bonds the drawing in coords2D contradicts, and a CT copy with its
// hydrogens as atoms of their own.
#pragma once

#include <cstdint>
#include <string>

#include "dravin/ct/ct.h"
#include "dravin/layout2d/layout2d.h"
#include "support/ct_builder.h"

namespace dravin_test {

using Dravin::Implementation::atomOf;
using Dravin::Implementation::coords2D;
using Dravin::Implementation::CTAtom;
using Dravin::Implementation::currentCT;
using Dravin::Implementation::kBondCis;
using Dravin::Implementation::kBondTrans;
using Dravin::Implementation::kMaxNeighbours;

/// Side (+1/-1, 0 on the line) of atom c relative to the directed line a->b
/// in coords2D.
inline int drawnSide(int a, int b, int c) {
  const double* p = coords2D;
  const double ax = p[2 * (a - 1)], ay = p[2 * (a - 1) + 1];
  const double v = (p[2 * (b - 1)] - ax) * (p[2 * (c - 1) + 1] - ay) -
                   (p[2 * (b - 1) + 1] - ay) * (p[2 * (c - 1)] - ax);
  const double scale = (p[2 * (b - 1)] - ax) * (p[2 * (b - 1)] - ax) +
                       (p[2 * (b - 1) + 1] - ay) * (p[2 * (b - 1) + 1] - ay);
  return (v > 1e-3 * scale) - (v < -1e-3 * scale);
}

/// The reference substituent at end x of the double bond x=other: its
/// lowest-numbered other neighbour (0 when it has none).
inline int lowestOtherNeighbour(int x, int other) {
  int lowest = 0;
  for (int k = 0; k < kMaxNeighbours; ++k) {
    const int c = atomOf(currentCT, x).nbr[k];
    if (c > 0 && c != other && (lowest == 0 || c < lowest)) lowest = c;
  }
  return lowest;
}

/// Double bonds of currentCT whose drawing contradicts their cis/trans mark
/// (the two lowest-numbered substituents on the wrong sides, or one of them
/// on the bond line). Each mismatch is reported with the bond's atoms.
inline int wronglyDrawnDoubleBonds(std::string* where) {
  int wrong = 0;
  for (int a = 1; a <= currentCT->nAtoms; ++a) {
    const CTAtom& atom = atomOf(currentCT, a);
    for (int k = 0; k < kMaxNeighbours; ++k) {
      const int b = atom.nbr[k];
      const std::uint32_t marks = atom.bondFlags[k] & (kBondCis | kBondTrans);
      if (b <= a || atom.bondOrder[k] != 2 || (marks != kBondCis && marks != kBondTrans)) continue;
      const int ra = lowestOtherNeighbour(a, b), rb = lowestOtherNeighbour(b, a);
      if (ra == 0 || rb == 0) continue;
      const int sa = drawnSide(a, b, ra), sb = drawnSide(a, b, rb);
      if (sa != 0 && sb != 0 && (sa == sb) == (marks == kBondCis)) continue;
      ++wrong;
      *where += " " + std::to_string(a) + "=" + std::to_string(b) +
                (marks == kBondCis ? "(cis)" : "(trans)");
    }
  }
  return wrong;
}

/// Double bonds of currentCT that carry a cis or a trans mark.
inline int markedDoubleBonds() {
  int marked = 0;
  for (int a = 1; a <= currentCT->nAtoms; ++a) {
    const CTAtom& atom = atomOf(currentCT, a);
    for (int k = 0; k < kMaxNeighbours; ++k)
      if (atom.nbr[k] > a && atom.bondOrder[k] == 2 &&
          (atom.bondFlags[k] & (kBondCis | kBondTrans)) != 0)
        ++marked;
  }
  return marked;
}

/// Replaces currentCT by a copy whose implicit hydrogens are explicit atoms
/// numbered after the heavy atoms, as a compound from the host framework
/// arrives; cis/trans marks are kept.
inline void makeHydrogensExplicit(CTBuilder& copy) {
  const int heavy = currentCT->nAtoms;
  for (int a = 1; a <= heavy; ++a)
    copy.atom(atomOf(currentCT, a).element, atomOf(currentCT, a).charge);
  for (int a = 1; a <= heavy; ++a) {
    const CTAtom& atom = atomOf(currentCT, a);
    for (int k = 0; k < kMaxNeighbours; ++k)
      if (atom.nbr[k] > a)
        copy.bond(a, atom.nbr[k], atom.bondOrder[k], atom.bondFlags[k] & (kBondCis | kBondTrans));
  }
  for (int a = 1; a <= heavy; ++a)
    for (int h = 0; h < atomOf(currentCT, a).nHydrogens; ++h) copy.bond(a, copy.atom(1));
  copy.install();
}

}  // namespace dravin_test
