// Figures of merit for a 2D depiction: close contacts, bond crossings and the
// spread of bond lengths, used by the tests and the quality tools.
#pragma once

#include "dravin/ct/ct.h"

namespace Dravin::Implementation {

/// What a drawing looks like, measured against a reference bond length.
struct Layout2DQuality {
  int atoms = 0;
  int bonds = 0;
  /// Pairs of atoms not bonded to each other and closer than the close
  /// fraction of the reference bond.
  int closePairs = 0;
  /// Pairs of bonds without a common atom whose segments intersect.
  int crossings = 0;
  /// Smallest distance between any two atoms, in reference bonds (0 for
  /// fewer than two atoms).
  double minDistance = 0.0;
  /// Mean, standard deviation, smallest and largest bond length, in
  /// reference bonds (0 without bonds).
  double meanBond = 0.0;
  double sdBond = 0.0;
  double minBond = 0.0;
  double maxBond = 0.0;
};

/// Measures the drawing `xy` (x, y per atom in CT order) of `ct`. With
/// `reference_bond` <= 0 the median bond length of the drawing is the
/// reference (1 without bonds). Atoms closer than `close_fraction` reference
/// bonds count as close pairs unless they are bonded.
Layout2DQuality measureLayout2D(const _CT* ct, const double* xy, double reference_bond,
                                double close_fraction = 0.5);

/// True when the segments p1-p2 and q1-q2 intersect (touching included).
bool segmentsIntersect(const double* p1, const double* p2, const double* q1, const double* q2);

}  // namespace Dravin::Implementation
