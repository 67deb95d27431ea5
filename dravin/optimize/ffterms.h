// The energy terms of the pseudo force field as small units: each gives its
// energy at coordinates x (3 doubles per atom, atom n at 3 (n - 1)), adds
// its gradient to a gradient array of the same layout, and adds one atom's
// share of the gradient and of the 3x3 second-derivative block.
#pragma once

#include "dravin/optimize/state.h"

namespace Dravin::Implementation {

/// Layout of a 3x3 symmetric block: dxx, dxy, dxz, dyy, dyz, dzz.
inline constexpr int kBlockIndex[3][3] = {{0, 1, 2}, {1, 3, 4}, {2, 4, 5}};

/// k (d0sq - dsq)^2; refreshes t.dsq.
double distanceEnergy(DistanceTerm& t, const double* x);
/// Adds the term's gradient, 4k (dsq - d0sq) (ri - rj) at i and its negative at j.
void distanceGradient(const DistanceTerm& t, const double* x, double* gradient);
/// Adds atom `atom`'s gradient and block 8k (D x D) + 4k (dsq - d0sq) I,
/// D = ri - rj; nothing when the atom is not in the term.
void distanceAtom(const DistanceTerm& t, const double* x, int atom, double g[3], double h[6]);

/// Triple product V = ((p1 - p0) x (p2 - p0)) . (p3 - p0); refreshes the
/// cached vectors and volume of t.
double tripleProduct(PlanarTerm& t, const double* x);

/// k V^2.
double planarEnergy(PlanarTerm& t, const double* x);
/// Adds 2k V dV/dp for each of the four atoms.
void planarGradient(const PlanarTerm& t, const double* x, double* gradient);
/// Adds atom `atom`'s gradient and block 2k (dV/dp x dV/dp) (V is affine in
/// every single atom's position, so V carries no second derivative).
void planarAtom(const PlanarTerm& t, const double* x, int atom, double g[3], double h[6]);

/// k (T0 - V)^2.
double torsionEnergy(TorsionTerm& t, const double* x);
/// Adds 2k (V - T0) dV/dp for each of the four atoms.
void torsionGradient(const TorsionTerm& t, const double* x, double* gradient);
/// Adds atom `atom`'s gradient and block 2k (dV/dp x dV/dp).
void torsionAtom(const TorsionTerm& t, const double* x, int atom, double g[3], double h[6]);

/// Squared distance below which a van der Waals pair counts (4 Angstrom).
inline constexpr double kVdwCutoffSq = 16.0;

/// C / dsq^6 when dsq < 16, else 0; refreshes p.dsq.
double vdwEnergy(VdwPair& p, const double* x);
/// Adds -12 C dsq^-7 (ri - rj) at i and its negative at j (within the cut).
void vdwGradient(const VdwPair& p, const double* x, double* gradient);
/// Adds atom `atom`'s gradient and block 168 C dsq^-8 (D x D) - 12 C dsq^-7 I.
void vdwAtom(const VdwPair& p, const double* x, int atom, double g[3], double h[6]);

}  // namespace Dravin::Implementation
