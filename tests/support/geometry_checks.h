// Geometry invariants of built coordinates, checked against the preparation
// tables of currentCT: bond lengths, bond angles, chirality signs, contacts
// and finite coordinates. Each check returns a list of readable faults
// (empty when the geometry holds) so a test can print every fault at once.
#pragma once

#include <string>
#include <vector>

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

}  // namespace dravin_test
