// Lookups in the bond-length and angle tables by atom numbers, the linearity
// test of an angle and the walk across linear chain segments.
#include "dravin/prep/intcoords.h"

#include <cmath>
#include <utility>

#include "dravin/ct/ct.h"
#include "dravin/misc/misc.h"
#include "dravin/misc/vec3.h"

namespace Dravin::Implementation {

namespace {

/// An angle counts as linear within this many radians of 180 degrees.
constexpr double kLinearTolerance = 1.0 * kRadPerDeg;
constexpr double kMissingLength = 1.5;
constexpr double kMissingAngle = 115.0 * kRadPerDeg;

bool is_linear(double angle) {
  return std::fabs(angle - kPi) < kLinearTolerance;
}

}  // namespace

BondLengthEntry* bondLengthEntry(int a, int b) {
  if (bondLengths == nullptr || firstBondOf == nullptr || currentCT == nullptr) return nullptr;
  if (a > b) std::swap(a, b);
  if (a < 1 || b > currentCT->nAtoms) return nullptr;
  for (int k = firstBondOf[a]; k < nBondLengths && bondLengths[k].lower == a; ++k) {
    if (bondLengths[k].higher == b) return &bondLengths[k];
  }
  return nullptr;
}

AngleEntry* angleEntry(int a, int centre, int c) {
  if (bondAngles == nullptr || firstAngleOf == nullptr || currentCT == nullptr) return nullptr;
  if (centre < 1 || centre > currentCT->nAtoms) return nullptr;
  if (a > c) std::swap(a, c);
  const int first = firstAngleOf[centre];
  if (first == kNoAngle) return nullptr;
  for (int k = first; k < nAngles && bondAngles[k].b == centre; ++k) {
    if (bondAngles[k].a == a && bondAngles[k].c == c) return &bondAngles[k];
  }
  return nullptr;
}

double targetBondLength(int a, int b) {
  const BondLengthEntry* entry = bondLengthEntry(a, b);
  return entry != nullptr ? entry->workLength : kMissingLength;
}

double targetAngle(int a, int centre, int c) {
  const AngleEntry* entry = angleEntry(a, centre, c);
  return entry != nullptr ? entry->angle : kMissingAngle;
}

bool collinear(int a, int b, int centre) {
  const AngleEntry* entry = angleEntry(a, centre, b);
  return entry != nullptr && is_linear(entry->angle) && is_linear(entry->workAngle);
}

void lintrip(int& i, int& k, int& l) {
  const int start = k;
  while (l != 0 && collinear(i, l, k)) {
    // Beyond a linear centre the next torsion reference is a neighbour of l;
    // an atom already placed is preferred so that the builder can use it.
    const CTAtom& rec = atomOf(currentCT, l);
    int next = 0;
    for (int s = 0; s < kMaxNeighbours && rec.nbr[s] != 0; ++s) {
      const int n = rec.nbr[s];
      if (n != k && atomOf(currentCT, n).atomWord6 != 0) {
        next = n;
        break;
      }
    }
    if (next == 0) {
      for (int s = 0; s < kMaxNeighbours && rec.nbr[s] != 0; ++s) {
        if (rec.nbr[s] != k) {
          next = rec.nbr[s];
          break;
        }
      }
    }
    if (next == 0) {
      l = 0;
      return;
    }
    i = k;
    k = l;
    l = next;
    if (k == start || l == start) {
      message("WARNING lintrip(): The snake bites himself into the tail at atom %d\n", start);
      l = 0;
      return;
    }
  }
}

}  // namespace Dravin::Implementation
