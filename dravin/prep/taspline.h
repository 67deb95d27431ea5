// Periodic quintic interpolating spline on 36 equally spaced knots, the form
// of the torsion potentials: C4-continuous, through every knot value.
#pragma once

namespace Dravin::Implementation {

/// Knots of a torsion potential and coefficients per interval.
inline constexpr int kTaSplineKnots = 36;
inline constexpr int kTaSplineOrder = 6;

/// Knot spacing of the torsion potentials: 10 degrees in radians.
inline constexpr double kTaKnotSpacing = 0.17453292519943295;

/// Fits the periodic quintic spline through `values` (knot k at k times
/// `spacing`, knot 36 equal to knot 0) and writes, for each interval k, the
/// coefficients of t^0..t^5 with t measured from knot k in the units of
/// `spacing`.
void fitPeriodicQuintic(const double (&values)[kTaSplineKnots], double spacing,
                        double (&coefficients)[kTaSplineKnots][kTaSplineOrder]);

/// Value of interval `k`'s polynomial at offset t from its knot.
double evaluateQuinticPiece(const double (&coefficients)[kTaSplineOrder], double t);

}  // namespace Dravin::Implementation
