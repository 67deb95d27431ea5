// Geometry invariants of built coordinates, checked against the preparation
// tables of currentCT: bond lengths, bond angles, chirality signs, contacts
// and finite coordinates. Each check returns a list of readable faults
// (empty when the geometry holds) so a test can print every fault at once.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/misc/vec3.h"

namespace dravin_test {

/// Tolerances of the geometry checks.
struct GeometryTolerances {
  double bondLength = 0.05;  ///< Angstrom from the bond-length table's length
  double angleDeg = 6.0;     ///< degrees from the angle table's standard angle
  double contact = 1.0;      ///< closest allowed non-bonded distance, Angstrom
};

/// Faults of the coordinates `xyz` (3 doubles per atom, CT order) of currentCT
/// against the bond-length table (bondLengths), the angle table (bondAngles),
/// the parities of tetrahedral centres in the stereo table, the contact bound
/// for pairs three or more bonds apart (distanceMatrix), and NaN or infinite
/// values. Requires a prepared molecule (prepareGeometry).
std::vector<std::string> geometryFaults(const double* xyz,
                                        const GeometryTolerances& tol = GeometryTolerances{});

/// The parts of geometryFaults, one invariant each.
std::vector<std::string> nonFiniteCoordinates(const double* xyz);
std::vector<std::string> bondLengthFaults(const double* xyz, double tolerance);
std::vector<std::string> bondAngleFaults(const double* xyz, double tolerance_deg);
std::vector<std::string> chiralityFaults(const double* xyz);
std::vector<std::string> contactFaults(const double* xyz, double closest);

/// Position of atom n (1-based) of currentCT in coords3D.
inline Dravin::Implementation::Vec3 coordinate_of(int n) {
  const double* xyz = Dravin::Implementation::coords3D;
  return {xyz[3 * (n - 1)], xyz[3 * (n - 1) + 1], xyz[3 * (n - 1) + 2]};
}

/// Torsion k of a ring in coords3D, degrees: the dihedral of ring atoms k to
/// k + 3 (1-based atom numbers in ring order, wrapping round); 0 where the
/// dihedral is undefined.
inline double ring_torsion_deg(const std::vector<int>& ring, int k) {
  using Dravin::Implementation::dihedral;
  const int n = static_cast<int>(ring.size());
  bool defined = false;
  const double t =
      dihedral(coordinate_of(ring[k]), coordinate_of(ring[(k + 1) % n]),
               coordinate_of(ring[(k + 2) % n]), coordinate_of(ring[(k + 3) % n]), &defined);
  return defined ? t * Dravin::Implementation::kDegPerRad : 0.0;
}

/// Largest absolute ring torsion (degrees) of `ring` in coords3D.
inline double largest_ring_torsion(const std::vector<int>& ring) {
  double largest = 0.0;
  for (int k = 0; k < static_cast<int>(ring.size()); ++k)
    largest = std::max(largest, std::fabs(ring_torsion_deg(ring, k)));
  return largest;
}

/// A molecule, the SMILES positions (from 1) of one of its rings in ring
/// order, and the range its largest absolute ring torsion must lie in
/// (degrees).
struct RingPuckerCase {
  const char* smiles;
  std::vector<int> ring;
  double min_torsion;
  double max_torsion;
  const char* why;
};

/// RMS (degrees) of the ring torsions of `ring` in coords3D against
/// `reference` (torsion k as ring_torsion_deg gives it, same order).
inline double ring_torsion_rms(const std::vector<int>& ring, const std::vector<double>& reference) {
  const int n = static_cast<int>(ring.size());
  double sum = 0.0;
  for (int k = 0; k < n; ++k) {
    const double d = std::remainder(ring_torsion_deg(ring, k) - reference[k], 360.0);
    sum += d * d;
  }
  return std::sqrt(sum / n);
}

/// Neighbours of atom n of currentCT, ascending.
inline std::vector<int> sorted_neighbours(int n) {
  std::vector<int> out;
  const Dravin::Implementation::CTAtom& atom =
      Dravin::Implementation::atomOf(Dravin::Implementation::currentCT, n);
  for (int k = 0; k < Dravin::Implementation::kMaxNeighbours && atom.nbr[k] != 0; ++k) {
    out.push_back(atom.nbr[k]);
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace dravin_test
