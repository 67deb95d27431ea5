// Substituent strain of five- and seven-membered ring conformers, measured
// continuously in the ring torsions. The Pitzer inputs price a substituent
// on plateaus, and their sum is divided by ten and rounded, so in
// five- and seven-rings, whose template energies tie and whose torsions lie
// between the plateaus, they rarely tell apart the phases of an envelope or
// twist-chair that put a substituent pseudo-axial or pseudo-equatorial. Here
// every heavy exocyclic substituent X of a tetrahedral ring atom a costs, for
// each ring bond a-b, its syn-ness to the ring atom b' beyond b:
// w(X) * (1 + cos phi) / 2 with phi = X-a-b-b', zero when X is anti to b'
// (equatorial) and largest when eclipsed. The dihedral follows from the
// ring torsion tau = a'-a-b-b' and the face sign s of X at a:
// phi = tau - 120 s degrees. The torsions are first scaled to a common
// puckering amplitude (RMS ring torsion), so that the term tells phases apart
// and does not favour the deepest template, which would put every equatorial
// substituent further from its neighbours.
#include <cmath>
#include <vector>

#include "dravin/build3d/rings.h"
#include "dravin/build3d/ringsearch_internal.h"
#include "dravin/build3d/state.h"
#include "dravin/ct/queries.h"
#include "dravin/data/elements.h"
#include "dravin/misc/vec3.h"
#include "dravin/prep/prepstate.h"
#include "dravin/prep/stereo.h"

namespace Dravin::Implementation::ring_search_detail {

namespace {

/// Energy (in template units, kJ/mol) per unit of substituent value of a
/// substituent eclipsing the ring atom beyond its bond: a methyl (value 1.8)
/// pseudo-axial in a five-ring costs about 5.
constexpr double kStrainPerValue = 2.5;

/// RMS ring torsions (degrees) the torsions are scaled to: a cyclopentane
/// envelope or twist of 40 degrees pucker, a cycloheptane twist-chair.
constexpr double kFiveRingAmplitude = 28.0;
constexpr double kSevenRingAmplitude = 65.0;
/// RMS ring torsion below which a ring counts as flat and is not scaled.
constexpr double kFlatAmplitude = 10.0;

/// Energies (template units) of two stereoelectronic preferences of a
/// substituent X on a tetrahedral ring carbon, each priced as
/// E * (1 - cos phi) / 2, largest when X lies anti to the atom beyond:
/// - anomeric: X a nitrogen, oxygen or fluorine on a carbon bonded to a
///   tetrahedral ring oxygen, phi = X-C-O-C'. The oxygen's lone pair
///   antiperiplanar to the C-X bond holds X pseudo-axial (the glycosidic
///   bond of furanose nucleosides, 2-alkoxy oxolanes);
/// - gauche: X an oxygen or fluorine on a carbon whose other ring
///   neighbour is bonded to a tetrahedral ring oxygen or amine nitrogen Y,
///   phi = X-C-C-Y, which prefers gauche to anti (the 2'- and 3'-oxygens of
///   furanoses, 3-hydroxy- and 3-fluoropyrrolidines). An amide nitrogen,
///   whose lone pair is shared with its carbonyl, does not count.
/// Together they give ribonucleosides the north (C3'-endo) or south
/// (C2'-endo) twists of crystal structures instead of the O4'-endo twist
/// that the bulk of the substituents alone would choose.
constexpr double kAnomericEnergy = 8.0;
constexpr double kGaucheEnergy = 4.0;

struct Substituent {
  double weight;  ///< kStrainPerValue times the substituent value, or a
                  ///< stereoelectronic energy
  int sign;       ///< face sign: phi = tau - 120 * sign
  bool anti;      ///< priced E * (1 - cos phi) / 2 (stereoelectronic) instead
                  ///< of w * (1 + cos phi) / 2 (steric)
};

/// Per ring record, per ring bond, the substituents priced on that bond.
std::vector<std::vector<std::vector<Substituent>>> substituentsOnBonds;

double value_of_atom(int n) {
  const int number = atomOf(currentCT, n).number;
  if (number <= 0 || number >= static_cast<int>(substituentValues.size())) return 0.0;
  return substituentValues[static_cast<std::size_t>(number)] / 10.0;
}

bool is_element(int n, int element) {
  return atomOf(currentCT, n).element == element;
}

/// True when ring atom `n` is a trigonal nitrogen with a heavy exocyclic
/// neighbour (N-acyl, N-aryl, N-sulfonyl).
bool substituted_trigonal_nitrogen(int n) {
  if (geometry_of(n) != kGeomTrigonal || !is_element(n, kNitrogen)) return false;
  for (int x : neighbour_list(currentCT, n)) {
    if (!is_hydrogen(currentCT, x) && !is_ring_bond(currentCT, n, x)) return true;
  }
  return false;
}

/// True when ring atom `n` is an aromatic atom shared with a fused aromatic
/// ring: besides its two neighbours in this ring it holds a third heavy
/// atom, in the plane of the ring bond it starts.
bool fused_aryl_atom(int n) {
  if ((atomOf(currentCT, n).atomFlags & kAtomAromaticBit) == 0) return false;
  int heavy = 0;
  for (int x : neighbour_list(currentCT, n)) {
    if (!is_hydrogen(currentCT, x)) ++heavy;
  }
  return heavy == 3;
}

/// The heavy exocyclic substituents of tetrahedral ring atom `centre` with
/// their signs towards the bond centre-`partner`, `behind` being the other
/// ring neighbour of `centre` and `beyond` the ring atom after `partner`,
/// the atom a substituent eclipses. A ring oxygen beyond halves the strain
/// (it carries no hydrogens). Substituents that the anomeric or the gauche
/// effect places are priced by those instead (kAnomericEnergy); any other
/// nitrogen or oxygen substituent next to a ring oxygen is left out. Beyond
/// a trigonal atom or a nitrogen, an aromatic atom of a fused ring counts
/// twice: the substituent that turns towards it also meets that ring's next
/// atom, held in the plane of the bond (the peri interaction that keeps the
/// 4-substituent of a 1,5-benzodiazepin-2-one anti to the benzo ring). So
/// is every substituent next to an N-acyl or N-aryl ring nitrogen, which
/// allylic (1,3) strain with the nitrogen's substituent turns pseudo-axial.
/// Substituents joined by a ring bond (fused and spiro rings) are fitted by
/// the shared torsions instead.
void add_substituents(std::vector<Substituent>& out, int centre, int behind, int partner,
                      int beyond) {
  if (geometry_of(centre) != kGeomTetrahedral) return;
  if (substituted_trigonal_nitrogen(behind) || substituted_trigonal_nitrogen(partner)) return;
  const bool anomeric = is_element(behind, kOxygen) || is_element(partner, kOxygen);
  const bool peri_to_fused_aryl =
      (geometry_of(partner) == kGeomTrigonal || is_element(partner, kNitrogen)) &&
      fused_aryl_atom(beyond);
  for (int x : neighbour_list(currentCT, centre)) {
    if (x == behind || x == partner || is_hydrogen(currentCT, x)) continue;
    if (is_ring_bond(currentCT, centre, x)) continue;
    const bool electronegative =
        is_element(x, kOxygen) || is_element(x, kNitrogen) || is_element(x, kFluorine);
    if (electronegative && is_element(partner, kOxygen) &&
        geometry_of(partner) == kGeomTetrahedral) {
      if (const int s = stereoSign(centre, behind, x, partner); s != 0)
        out.push_back({kAnomericEnergy, s, true});
      continue;
    }
    if ((is_element(x, kOxygen) || is_element(x, kFluorine)) &&
        (is_element(beyond, kOxygen) || is_element(beyond, kNitrogen)) &&
        geometry_of(beyond) == kGeomTetrahedral) {
      if (const int s = stereoSign(centre, behind, x, partner); s != 0)
        out.push_back({kGaucheEnergy, s, true});
      continue;
    }
    if (anomeric && (is_element(x, kOxygen) || is_element(x, kNitrogen))) continue;
    double v = value_of_atom(x);
    if (is_element(beyond, kOxygen)) v /= 2.0;
    if (v <= 0.0) continue;
    const int s = stereoSign(centre, behind, x, partner);
    if (s == 0) continue;
    out.push_back({kStrainPerValue * v, s, false});
    if (peri_to_fused_aryl) out.push_back({kStrainPerValue * v, s, false});
  }
}

}  // namespace

bool prices_substituent_strain(const RingRecord& record) {
  return record.size == 5 || record.size == 7;
}

void prepare_substituent_strain() {
  substituentsOnBonds.assign(ringRecords.size(), {});
  for (std::size_t r = 0; r < ringRecords.size(); ++r) {
    const RingRecord& record = ringRecords[r];
    if (!prices_substituent_strain(record)) continue;
    auto& bonds = substituentsOnBonds[r];
    bonds.assign(static_cast<std::size_t>(record.size), {});
    for (int k = 0; k < record.size; ++k) {
      const int a = member(record, k);
      const int b = member(record, k + 1);
      const int a1 = member(record, k - 1);
      const int b1 = member(record, k + 2);
      add_substituents(bonds[static_cast<std::size_t>(k)], a, a1, b, b1);
      add_substituents(bonds[static_cast<std::size_t>(k)], b, b1, a, a1);
    }
  }
}

double substituent_torsion_scale(const RingRecord& record, const std::vector<int>& torsions) {
  if (!prices_substituent_strain(record) || torsions.empty()) return 1.0;
  double squares = 0.0;
  for (int t : torsions) squares += static_cast<double>(t) * t;
  const double rms = std::sqrt(squares / static_cast<double>(torsions.size()));
  if (rms < kFlatAmplitude) return 1.0;
  return (record.size == 5 ? kFiveRingAmplitude : kSevenRingAmplitude) / rms;
}

double substituent_strain(std::size_t ring, int k, double torsion_deg) {
  if (ring >= substituentsOnBonds.size()) return 0.0;
  const auto& bonds = substituentsOnBonds[ring];
  if (k < 0 || static_cast<std::size_t>(k) >= bonds.size()) return 0.0;
  double sum = 0.0;
  for (const Substituent& s : bonds[static_cast<std::size_t>(k)]) {
    const double phi = (torsion_deg - 120.0 * s.sign) * kRadPerDeg;
    sum += s.weight * 0.5 * (s.anti ? 1.0 - std::cos(phi) : 1.0 + std::cos(phi));
  }
  return sum;
}

}  // namespace Dravin::Implementation::ring_search_detail
