// Helpers the ring builders share (rskelet, getconf, exoSkeleton, the ring
// angle fit): the stereo-centre check of a built ring system, ring nitrogens
// that invert and the geometry of their inversion, and the dense solver of
// their least-squares closures.
#pragma once

#include <vector>

namespace Dravin::Implementation {

/// True when some atom with more than one neighbour has a geometry type
/// above 4 (trigonal bipyramid, octahedron and higher).
bool has_hypervalent_atom();

/// The first tetrahedral centre of currentCT whose descriptor (parity of the
/// stereo table, geometry type 4, three or four neighbours, not an
/// invertible amine nitrogen) the coordinates `xyz` contradict; 0 when none.
/// A centre whose neighbours are flat (triple product below 0.1 cubic
/// Angstrom) decides nothing and passes.
int violated_stereo_centre(const double* xyz);

/// True when ring atom n is a nitrogen whose lone pair can invert: neutral,
/// tetrahedral, without a descriptor, with three neighbours of which exactly
/// two are joined to it by ring bonds. Its exocyclic neighbour goes to
/// `exocyclic`; its two ring neighbours to `ring_a` and `ring_b` in neighbour
/// order.
bool invertible_ring_nitrogen(int n, int* exocyclic, int* ring_a, int* ring_b);

/// Moves the exocyclic branch of ring nitrogen n (the atoms reached from
/// `exocyclic` without passing n) in `xyz` to the other face: a half turn
/// about the bisector of the two ring bonds at n, which takes an equatorial
/// substituent of a puckered ring axial and back while keeping every bond
/// length, angle and the handedness inside the branch. False, changing
/// nothing, when the branch leads back into the ring or the ring bonds are
/// in one line.
bool invert_ring_nitrogen(int n, int exocyclic, double* xyz);

/// Sum of the squares of the residuals `r` (the least-squares cost of the
/// ring closures and fits).
double sum_squares(const std::vector<double>& r);

/// Solves a x = b (dense, order m, row-major `a`) by Gaussian elimination
/// with partial pivoting: the damped normal equations of the ring closures'
/// Levenberg-Marquardt steps. False, `x` untouched, when a pivot vanishes.
bool solve_dense(std::vector<double> a, std::vector<double> b, int m, std::vector<double>& x);

/// Negates every sign of atom n in the stereo sign table (its mirror
/// configuration).
void invert_stereo_signs(int n);

/// FlapNitrogen: for every invertible ring nitrogen whose two ring torsions
/// (measured in coords3D) differ in sign, puts its exocyclic neighbour on
/// the equatorial side: when the sign of the neighbour triple (ring
/// neighbour before, ring neighbour after, exocyclic neighbour) in the sign
/// table disagrees with the sign the larger of the two torsions asks for,
/// the nitrogen's signs are inverted and its branch in coords3D is turned
/// over to match ("INFORMATION FlapNitrogen(): Flapping %d" with ring
/// tracing). Returns the number of nitrogens flapped.
int FlapNitrogen();

/// Sets the bond-angle targets (value and working copy) at the tetrahedral
/// atoms of every puckered five-ring with at most one atom that is not
/// tetrahedral to angles that close the ring with
/// torsions near `torsions` (per ring record, in ring order): a least-squares
/// fit of the closed ring that keeps the angles near their targets (those at
/// other atoms fixed) and the torsions near the given ones. Without it the
/// ring builder, which keeps the angles, closes a five-ring of 108 degree
/// angles only flat. Flat rings, rings the fit cannot close and fits that
/// would move an angle by more than 12 degrees keep their angles.
void fit_ring_angles(const std::vector<std::vector<int>>& torsions);

}  // namespace Dravin::Implementation
