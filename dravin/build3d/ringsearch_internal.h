// Small helpers shared by the ring records, the template assignment, the
// Pitzer inputs and the conformer search (template path of the ring builder).
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "dravin/build3d/rings.h"
#include "dravin/ct/ct.h"
#include "dravin/prep/prepstate.h"

namespace Dravin::Implementation::ring_search_detail {

/// Geometry type of atom n of currentCT; 4 when the table is absent.
inline int geometry_of(int n) {
  return geometryType != nullptr ? geometryType[n] : kGeomTetrahedral;
}

/// An angle in degrees brought into -180..180.
inline int wrap_deg(int a) {
  a %= 360;
  if (a > 180) a -= 360;
  if (a <= -180) a += 360;
  return a;
}
inline double wrap_deg(double a) {
  a = std::remainder(a, 360.0);
  return a <= -180.0 ? a + 360.0 : a;
}

/// Round half away from zero, as the energies of the search are rounded.
inline int round_int(double x) {
  return static_cast<int>(std::lround(x));
}

/// Position (0..n-1) of atom `atom` in `record`, -1 when it is no member.
inline int member_index(const RingRecord& record, int atom) {
  for (int k = 0; k < record.size; ++k) {
    if (record.atoms[static_cast<std::size_t>(k)] == atom) return k;
  }
  return -1;
}

/// Ring member k of `record`, any k (taken modulo the ring size).
inline int member(const RingRecord& record, int k) {
  const int n = record.size;
  return record.atoms[static_cast<std::size_t>(((k % n) + n) % n)];
}

/// Index of the bond u-v (either direction) in `record`, -1 when absent.
inline int bond_index(const RingRecord& record, int u, int v) {
  for (int k = 0; k < record.size; ++k) {
    const int a = member(record, k);
    const int b = member(record, k + 1);
    if ((a == u && b == v) || (a == v && b == u)) return k;
  }
  return -1;
}

/// The ring neighbour of member `atom` in `record` other than `other`.
inline int ring_neighbour_other_than(const RingRecord& record, int atom, int other) {
  const int k = member_index(record, atom);
  if (k < 0) return 0;
  const int before = member(record, k - 1);
  return before != other ? before : member(record, k + 1);
}

/// Whether the time limit of the ring search has passed: the "timeout"
/// setting measured from the start of the molecule, or the core's
/// per-molecule limit.
bool ring_time_out();

/// Continuous substituent strain of five- and seven-ring conformers: which
/// rings are priced, the per-bond substituent lists of the current ring
/// records (after the Pitzer inputs), the factor that brings a ring's
/// torsions to the common amplitude, and the strain of ring bond k of ring
/// `ring` at (scaled) torsion `torsion_deg`.
bool prices_substituent_strain(const RingRecord& record);
void prepare_substituent_strain();
double substituent_torsion_scale(const RingRecord& record, const std::vector<int>& torsions);
double substituent_strain(std::size_t ring, int k, double torsion_deg);

/// Axial preferences of six-ring substituents beyond the Pitzer inputs
/// (flat aromatic groups one bond out, aryl groups geminal to an sp3 carbon):
/// prepared for the current ring records, then the energy of ring `ring`
/// at its torsions.
void prepare_six_ring_strain();
double six_ring_strain(std::size_t ring, const std::vector<int>& torsions);

}  // namespace Dravin::Implementation::ring_search_detail
