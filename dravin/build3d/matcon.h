// The conformation matcher: decides whether a new conformation duplicates
// one accepted before, up to rigid motion and the molecule's symmetry.
#pragma once

namespace Dravin::Implementation {

/// The superposition RMS reported when two conformations cannot be fitted.
inline constexpr double kNoFit = 999.999;

/// superposeRms: least-squares superposition (rigid rotation and
/// translation) of `moving` onto `fixed`, atom i of `fixed` paired with atom
/// map[i] of `moving` (identity when `map` is null), n atoms of 3 doubles
/// each. Returns the RMS deviation after the fit and, through `max_pair`,
/// the largest pair distance; kNoFit when n < 1 or the fit is not finite.
/// Quaternion form of the Kabsch fit (Horn, J. Opt. Soc. Am. A 4 (1987) 629).
double superposeRms(const double* fixed, const double* moving, const int* map, int n,
                    double* max_pair = nullptr);

/// superposeMotion: the least-squares rigid motion behind superposeRms:
/// a point x of `moving` goes to rotation . (x - centre_moving) +
/// centre_fixed. False when n < 1 or the fit is not finite.
bool superposeMotion(const double* fixed, const double* moving, const int* map, int n,
                     double rotation[3][3], double centre_fixed[3], double centre_moving[3]);

/// matconDescriptor: the per-atom descriptor of a conformation, the sum of
/// inverse distances from each atom to every other atom (1/Angstrom); it
/// does not change under rigid motion. Coincident atoms count 1e6.
void matconDescriptor(const double* xyz, int n, double* out);

/// matcon: compares the conformation `xyz` (n atoms of currentCT, CT order)
/// with energy `energy` against the remembered ones in turn: energies within
/// tolerance, per-atom descriptors (compared within each symmetry class of
/// atomWord9, sorted) within a relative difference, their RMS, then for each
/// symmetry-equivalent atom mapping a superposition within the RMS and pair
/// tolerances (matconTolerances). `first` empties the memory first. Returns
/// the 1-based number of the first remembered conformation it duplicates
/// with its RMS in `rms`, or 0 after appending it to the memory.
int matcon(const double* xyz, int n, double energy, int first, double* rms);

}  // namespace Dravin::Implementation
