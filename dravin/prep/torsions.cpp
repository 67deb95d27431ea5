// The torsion-angle list of the molecule: one entry per bond between atoms
// with further neighbours (two across linear segments), the start value of
// every entry, and the lookup that derives the torsion of any substituent
// pair of a bond from its entry.
#include "dravin/prep/torsions.h"

#include <cstdlib>

#include "dravin/ct/ct.h"
#include "dravin/misc/misc.h"
#include "dravin/misc/vec3.h"
#include "dravin/prep/intcoords.h"
#include "dravin/prep/prepstate.h"
#include "dravin/prep/stereo.h"
#include "dravin/prep/torsion_rules.h"

namespace Dravin::Implementation {

namespace {

constexpr int kElementHydrogen = 1;

int neighbour_at(int atom, int place) {
  return atomOf(currentCT, atom).nbr[place];
}

/// CT order of bond a-b, 0 when the atoms are not bonded.
int bond_order(int a, int b) {
  const int place = neighbourPlace(currentCT, a, b);
  return place < 0 ? 0 : atomOf(currentCT, a).bondOrder[place];
}

/// First neighbour of `atom` other than `except`, 0 when none.
int first_other_neighbour(int atom, int except) {
  for (int k = 0; k < kMaxNeighbours && neighbour_at(atom, k) != 0; ++k) {
    if (neighbour_at(atom, k) != except) return neighbour_at(atom, k);
  }
  return 0;
}

/// One side of a torsion-list entry: the axis atom, its neighbour on the
/// axis (toward the other side) and the reference atom.
struct Side {
  int axis = 0;
  int next = 0;
  int reference = 0;
};

/// Reference of bond atom `centre` (partner `other`): its first neighbour
/// that makes a non-linear angle with the partner; across a linear segment
/// of an atom with fewer than three neighbours the walk moves the axis atom
/// to the end of the segment. reference = 0 when there is none.
Side reference_side(int centre, int other) {
  Side side{centre, other, 0};
  if (geometryType[centre] != kGeomLinear) {
    for (int k = 0; k < kMaxNeighbours && neighbour_at(centre, k) != 0; ++k) {
      const int a = neighbour_at(centre, k);
      if (a != other && !collinear(a, other, centre)) {
        side.reference = a;
        return side;
      }
    }
  }
  if (neighbourCount(currentCT, centre) >= 3) return side;
  const int a = first_other_neighbour(centre, other);
  if (a == 0) return side;
  int i = other, k = centre, l = a;
  lintrip(i, k, l);
  if (l == 0) return side;
  side.axis = k;
  side.next = i;
  side.reference = l;
  return side;
}

/// Double bonds on the axis path from `from` (via `next`) to `to`; the
/// inner atoms of a linear segment have two neighbours each.
int cumulated_double_bonds(int from, int next, int to) {
  int count = 0;
  int prev = from, cur = next;
  for (int steps = 0; steps <= currentCT->nAtoms; ++steps) {
    if (bond_order(prev, cur) == 2) ++count;
    if (cur == to) break;
    if (neighbourCount(currentCT, cur) != 2) break;
    const int following = first_other_neighbour(cur, prev);
    if (following == 0) break;
    prev = cur;
    cur = following;
  }
  return count;
}

bool entry_exists(int a, int i, int j, int b) {
  for (int n = 0; n < nTorsions; ++n) {
    const TorsionEntry& e = torsionList[n];
    if (e.a == a && e.i == i && e.j == j && e.b == b) return true;
  }
  return false;
}

/// Appends the entry of sides s (on the smaller axis atom's side after
/// ordering) and t, with its start value, unless present.
void append_entry(Side s, Side t) {
  if (s.axis > t.axis) std::swap(s, t);
  if (s.reference == 0 || t.reference == 0) return;
  if (entry_exists(s.reference, s.axis, t.axis, t.reference)) return;
  TorsionEntry e{};
  e.a = s.reference;
  e.i = s.axis;
  e.j = t.axis;
  e.b = t.reference;
  e.axisI = s.next;
  e.axisJ = t.next;
  e.bondType = bond_order(s.axis, s.next);
  double value = 0.0;
  if (bond_order(s.axis, s.next) == 2 || bond_order(t.axis, t.next) == 2) {
    const int m = cumulated_double_bonds(s.axis, s.next, t.axis);
    if (m % 2 == 0) {
      // Cumulene with an even number of double bonds: the end planes are
      // perpendicular, their sense set by the end atom's parity.
      value = wrapAngle((atomOf(currentCT, e.i).stereoParity < 0 ? 90.0 : 270.0) * kRadPerDeg);
      e.flag = 1;
      e.kind = m > 1 ? 2 : 0;
    } else {
      const int sense = cisTransSense(e.a, e.i, e.axisI, e.axisJ, e.j, e.b);
      value = sense > 0 ? 0.0 : kPi;
      e.flag = sense != 0 ? 1 : 0;
      e.kind = m > 1 ? 1 : 0;
    }
  } else {
    value = inittor(e.a, e.i, e.j, e.b);
  }
  e.value = static_cast<float>(value);
  e.work = e.value;
  e.flagCopy = e.flag;
  e.spare = 0;
  torsionList[nTorsions++] = e;
}

}  // namespace

int cisTransSense(int a, int i, int axis_i, int axis_j, int j, int b) {
  // The descriptor sits on the double bond; across a cumulene take the first
  // bond of the path that carries one.
  std::uint32_t flags = 0;
  int prev = i, cur = axis_i;
  for (int steps = 0; steps <= currentCT->nAtoms && cur != 0; ++steps) {
    const int place = neighbourPlace(currentCT, prev, cur);
    if (place >= 0) flags = atomOf(currentCT, prev).bondFlags[place] & (kBondCis | kBondTrans);
    if (flags != 0 || cur == j) break;
    if (neighbourCount(currentCT, cur) != 2) break;
    const int following = first_other_neighbour(cur, prev);
    prev = cur;
    cur = following;
  }
  if (flags == 0 || flags == (kBondCis | kBondTrans)) return 0;
  int sense = (flags & kBondCis) ? 1 : -1;
  // The descriptor refers to the lowest-numbered substituent at each end;
  // the other substituent of a trigonal end lies on the opposite side.
  auto lowest = [](int atom, int partner) {
    int best = 0;
    for (int k = 0; k < kMaxNeighbours && neighbour_at(atom, k) != 0; ++k) {
      const int x = neighbour_at(atom, k);
      if (x != partner && (best == 0 || x < best)) best = x;
    }
    return best;
  };
  if (lowest(i, axis_i) != a) sense = -sense;
  if (lowest(j, axis_j) != b) sense = -sense;
  return sense;
}

double substituentOffset(int centre, int a, int x, int other) {
  if (x == a) return 0.0;
  switch (geometryType[centre]) {
    case kGeomTrigonal:
      return kPi;
    case kGeomTetrahedral:
      // With a positive triple product (a - c) x (x - c) . (other - c), x
      // lies 120 degrees clockwise of a seen from the centre toward `other`,
      // which lowers the (IUPAC) dihedral x-centre-other-y by 120 degrees.
      return -2.0 * kPi / 3.0 * stereoSign(centre, a, x, other);
    default:
      return 0.0;
  }
}

TorsionEntry* torsionEntryOf(int i, int j) {
  if (i > j) std::swap(i, j);
  for (int n = 0; n < nTorsions; ++n) {
    if (torsionList[n].i == i && torsionList[n].j == j) return &torsionList[n];
  }
  return nullptr;
}

double getta(int x, int i, int j, int y, int which) {
  if (i > j) {
    std::swap(i, j);
    std::swap(x, y);
  }
  const TorsionEntry* e = torsionEntryOf(i, j);
  if (e == nullptr) {
    message("\nWARNING getta(): No TA %d-%d-%d-%d, set 0.0\n", x, i, j, y);
    return 0.0;
  }
  const double base = which == 1 ? e->value : e->work;
  return wrapAngle(base + substituentOffset(i, e->a, x, e->axisI) +
                   substituentOffset(j, e->b, y, e->axisJ));
}

std::optional<double> trigonalTetrahedralStart(int a, int i, int j, int b) {
  // s: the trigonal atom with its end f; t: the tetrahedral one with end e.
  int s = i, t = j, f = a, e = b;
  if (geometryType[s] != kGeomTrigonal) {
    std::swap(s, t);
    std::swap(f, e);
  }
  if (geometryType[s] != kGeomTrigonal || geometryType[t] != kGeomTetrahedral) return std::nullopt;
  if (neighbourCount(currentCT, s) >= 4) return std::nullopt;
  // The reference hydrogen h of t: e itself (anti to f) or t's first
  // hydrogen (eclipsed with f); e follows h by its offset about t.
  int h = 0;
  double base = 0.0;
  if (atomOf(currentCT, e).element == kElementHydrogen) {
    h = e;
    base = kPi;
  } else {
    for (int k = 0; k < kMaxNeighbours && neighbour_at(t, k) != 0; ++k) {
      const int n = neighbour_at(t, k);
      if (n != s && atomOf(currentCT, n).element == kElementHydrogen) {
        h = n;
        break;
      }
    }
  }
  if (h == 0) return 150.0 * kRadPerDeg;
  double value = substituentOffset(t, h, e, s) + base;
  for (int k = 0; k < kMaxNeighbours && neighbour_at(s, k) != 0; ++k) {
    const int x = neighbour_at(s, k);
    if (x == t || x == f) continue;
    const int bond = bondIndexOf(s, x);
    const int cls = bond >= 0 && bondClass != nullptr ? bondClass[bond] : 0;
    const bool conjugated = cls > 14 || (cls == 0 && bond_order(s, x) == 2);
    if (!conjugated) value += kPi;
    break;
  }
  return wrapAngle(value);
}

double inittor(int a, int i, int j, int b) {
  if (bond_order(i, j) == 0) return kPi;
  if (geometryType[j] < geometryType[i]) {
    std::swap(i, j);
    std::swap(a, b);
  }
  if (geometryType[j] < kGeomTrigonalBipyramid) {
    if (const auto preferred = preferredTa(a, i, j, b, 0.0)) return *preferred;
    const int sum = geometryType[i] + geometryType[j];
    if (sum == kGeomTrigonal + kGeomTetrahedral) {
      if (const auto start = trigonalTetrahedralStart(a, i, j, b)) return *start;
    } else if (sum == 2 * kGeomTrigonal && cisTransSense(a, i, j, i, j, b) > 0) {
      return 0.0;
    }
    return kPi;
  }
  if (geometryType[j] > kGeomTrigonalBipyramid) return 135.0 * kRadPerDeg;
  return kPi;
}

void inittors() {
  std::free(torsionList);
  torsionList = nullptr;
  nTorsions = 0;
  // At most two entries per bond.
  torsionList = static_cast<TorsionEntry*>(
      Calloc(static_cast<std::size_t>(2 * nBonds > 0 ? 2 * nBonds : 1), sizeof(TorsionEntry)));
  for (int bond = 0; bond < nBonds; ++bond) {
    const int i = bondList[3 * bond];
    const int j = bondList[3 * bond + 1];
    if (neighbourCount(currentCT, i) < 2 || neighbourCount(currentCT, j) < 2) continue;
    append_entry(reference_side(i, j), reference_side(j, i));
    // The entry of the bond's own atoms, for lookups that do not cross the
    // linear segment.
    append_entry(Side{i, j, first_other_neighbour(i, j)}, Side{j, i, first_other_neighbour(j, i)});
  }
}

}  // namespace Dravin::Implementation
