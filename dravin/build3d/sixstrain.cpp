// Axial preferences of six-ring substituents that the Pitzer inputs
// misjudge because they see only a substituent's first atom:
// - an anilino or heteroarylamino group, and a heteroaryl bound through a
//   ring nitrogen, carry a flat aromatic ring one bond out; axial, that ring
//   lies over the six-ring whichever way it turns, so they are priced like
//   the aryl group they hold (crystal structures show them equatorial even
//   beside an ammonium group, which the first-atom values price higher);
// - an aryl group geminal to an sp3 carbon turns axial: axial, it stands
//   perpendicular to the ring with its faces to the syn-axial hydrogens,
//   while equatorial it must eclipse the geminal alkyl group or the ring
//   bonds (1-methyl-1-phenylcyclohexane keeps its phenyl axial). Beside a
//   hydroxy or amino group the aryl stays equatorial (1-phenylcyclohexanol),
//   as the Pitzer inputs already have it.
// Each term costs its weight times the substituent's axiality, read from the
// two ring torsions at its atom: per ring bond a-b, (1 + cos phi) / 2 with
// phi = X-a-b-b' the dihedral to the ring atom beyond (zero when X is anti
// to it, as equatorial groups are), summed over both bonds and divided by
// the sum of an axial chair substituent (gauche to both), so that a chair
// gives 1 axial and 0 equatorial.
#include <algorithm>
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

/// Substituent value of an aryl group (a trigonal carbon with three heavy
/// neighbours): what a flat aromatic ring costs axial.
constexpr double kArylValue = 6.27;
/// Energy (template units) per unit of substituent value of a fully axial
/// substituent: an axial chair substituent is gauche to two ring bonds,
/// each priced value / 2 by the Pitzer inputs.
constexpr double kEnergyPerValue = 1.0;
/// How much an aryl group geminal to an sp3 carbon prefers axial, beyond
/// the difference of the two values (energy units; about 1.3 kJ/mol).
constexpr double kGeminalArylAxial = 1.5;
/// Sum of (1 + cos phi) / 2 over the two ring bonds of an axial chair
/// substituent (phi = 60 degrees on both).
constexpr double kChairAxialSum = 1.5;

struct AxialTerm {
  int bond_after;   ///< ring bond from the substituted atom to the next member
  int sign_after;   ///< face sign: phi = tau - 120 * sign on bond_after
  int bond_before;  ///< ring bond from the member before to the substituted atom
  int sign_before;  ///< face sign on bond_before
  double weight;    ///< energy of the fully axial substituent (negative: prefers axial)
};

/// Per ring record, the substituents priced (six-rings only).
std::vector<std::vector<AxialTerm>> axialTerms;

unsigned char aromatic_kind(int n) {
  const int number = atomOf(currentCT, n).number;
  if (number <= 0 || number >= static_cast<int>(aromaticSubstituents.size())) return 0;
  return aromaticSubstituents[static_cast<std::size_t>(number)];
}

double value_of_atom(int n) {
  const int number = atomOf(currentCT, n).number;
  if (number <= 0 || number >= static_cast<int>(substituentValues.size())) return 0.0;
  return substituentValues[static_cast<std::size_t>(number)] / 10.0;
}

/// The heavy exocyclic substituents of ring atom `centre` (bonds outside
/// every ring).
std::vector<int> exocyclic_substituents(int centre) {
  std::vector<int> out;
  for (int x : neighbour_list(currentCT, centre)) {
    if (is_hydrogen(currentCT, x) || is_ring_bond(currentCT, centre, x)) continue;
    out.push_back(x);
  }
  return out;
}

/// Axial weight of substituent `x` of `centre` among its exocyclic
/// substituents `all`; 0 when nothing beyond the Pitzer inputs applies.
double axial_weight(int x, const std::vector<int>& all) {
  const unsigned char kind = aromatic_kind(x);
  if (kind == 0) return 0.0;
  const double v = value_of_atom(x);
  if (kind == kAromaticSubstituent && atomOf(currentCT, x).element == kCarbon) {
    if (all.size() != 2) return 0.0;
    const int other = all[0] == x ? all[1] : all[0];
    if (atomOf(currentCT, other).element != kCarbon || geometry_of(other) != kGeomTetrahedral)
      return 0.0;
    return -kEnergyPerValue * (std::max(v - value_of_atom(other), 0.0) + kGeminalArylAxial);
  }
  return kEnergyPerValue * std::max(kArylValue - v, 0.0);
}

}  // namespace

void prepare_six_ring_strain() {
  axialTerms.assign(ringRecords.size(), {});
  for (std::size_t r = 0; r < ringRecords.size(); ++r) {
    const RingRecord& record = ringRecords[r];
    if (record.size != 6) continue;
    for (int k = 0; k < record.size; ++k) {
      const int centre = member(record, k);
      if (geometry_of(centre) != kGeomTetrahedral) continue;
      const int before = member(record, k - 1);
      const int after = member(record, k + 1);
      const std::vector<int> substituents = exocyclic_substituents(centre);
      for (int x : substituents) {
        const double weight = axial_weight(x, substituents);
        if (weight == 0.0) continue;
        const int sign_after = stereoSign(centre, before, x, after);
        const int sign_before = stereoSign(centre, after, x, before);
        if (sign_after == 0 || sign_before == 0) continue;
        axialTerms[r].push_back(
            {k, sign_after, (k + record.size - 1) % record.size, sign_before, weight});
      }
    }
  }
}

double six_ring_strain(std::size_t ring, const std::vector<int>& torsions) {
  if (ring >= axialTerms.size()) return 0.0;
  double sum = 0.0;
  for (const AxialTerm& t : axialTerms[ring]) {
    const auto syn = [&](int bond, int sign) {
      const double phi = (torsions[static_cast<std::size_t>(bond)] - 120.0 * sign) * kRadPerDeg;
      return 0.5 * (1.0 + std::cos(phi));
    };
    const double axiality =
        (syn(t.bond_after, t.sign_after) + syn(t.bond_before, t.sign_before)) / kChairAxialSum;
    sum += t.weight * axiality;
  }
  return sum;
}

}  // namespace Dravin::Implementation::ring_search_detail
