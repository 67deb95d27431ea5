// Substituent strain of ring conformers: the per-atom substituent values
// (an empirical size of each atom as a substituent) and, per ring bond, the
// Pitzer inputs that price eclipsed and gauche substituents for the torsion
// the bond takes in a symbolic conformer.
#include <cmath>
#include <vector>

#include "dravin/build3d/rings.h"
#include "dravin/build3d/ringsearch_internal.h"
#include "dravin/build3d/state.h"
#include "dravin/ct/queries.h"
#include "dravin/ct/rings.h"
#include "dravin/data/elements.h"
#include "dravin/prep/prepstate.h"
#include "dravin/prep/stereo.h"

namespace Dravin::Implementation {

using namespace ring_search_detail;

namespace {

constexpr int kFluorine = 9;
constexpr int kPhosphorus = 15;
constexpr int kSulfur = 16;
constexpr int kChlorine = 17;
constexpr int kBromine = 35;
constexpr int kIodine = 53;

/// Substituent value of atom n of currentCT by element, geometry type g,
/// non-hydrogen neighbours h and oxygen neighbours o.
double substituent_value(int n) {
  const CTAtom& a = atomOf(currentCT, n);
  const int g = geometry_of(n);
  const int neighbours = neighbourCount(currentCT, n);
  const int h = heavy_neighbour_count(currentCT, n);
  int o = 0;
  for (int x : neighbour_list(currentCT, n))
    if (atomOf(currentCT, x).element == kOxygen) ++o;
  if (g >= kGeomTrigonalBipyramid) return 25.0;
  switch (a.element) {
    case kHydrogen:
      return 0.0;
    case kCarbon:
      if (g == kGeomLinear) return 0.418;
      if (g == kGeomTrigonal) {
        if (o == 2) return 4.18;
        if (o == 1) return 1.672;
        if (h == 3) return 6.27;
        return 2.717;
      }
      if (g == kGeomTetrahedral) {
        if (h == 4) return 12.54;
        if (h == 3) return 4.389;
        if (h == 2) return 3.762;
        return 1.8;
      }
      break;
    case kNitrogen:
      if (g == kGeomTetrahedral) {
        if (a.charge == 1 && h == 4) return 12.54;
        if (a.charge == 1 && h == 1) return 4.18;
        if (h == 3) return 4.389;
        if (h == 2) return 2.717;
        return 1.5;
      }
      if (g == kGeomTrigonal) return o == 2 ? 2.299 : 1.045;
      if (g == kGeomLinear) return 0.418;
      break;
    case kOxygen:
      if (neighbours + a.nHydrogens < 2) return 0.8;
      if (h != 1) return 1.672;
      return 1.0;
    case kFluorine:
      return 0.418;
    case kPhosphorus:
      if (h == 3) return 3.344;
      break;
    case kSulfur:
      if (g == kGeomTetrahedral) {
        if (h == 1) return 1.672;
        if (h == 2) return 5.0;
        if (o == 1) return 3.971;
        if (o == 2) return 5.225;
        if (o == 3) return 5.0;
      }
      break;
    case kChlorine:
      return 1.0;
    case kBromine:
      return 1.2;
    case kIodine:
      return 1.4;
    default:
      break;
  }
  if (g == kGeomTetrahedral && h == 4) return 11.0;
  if (g == kGeomTetrahedral && h == 3) return 5.0;
  if (g == kGeomTrigonal && h == 3) return 8.0;
  if (g == kGeomTrigonal && h == 2) return 4.0;
  if (g == kGeomTerminal) {
    const double size = atomSize != nullptr ? atomSize[n] : 0.0;
    return 1.6 * std::trunc(size);
  }
  return 1.6 * (neighbours - explicit_hydrogen_count(currentCT, n));
}

/// Stored substituent value (tenths) of atom n of currentCT.
double value_of(int n) {
  const int number = atomOf(currentCT, n).number;
  if (number <= 0 || number >= static_cast<int>(substituentValues.size())) return 0.0;
  return substituentValues[static_cast<std::size_t>(number)];
}

/// True when x, a and b lie in one ring of the system.
bool in_one_ring(int x, int a, int b) {
  return firstRingWith(x, a, b) != 0;
}

/// Divisor of a substituent's axial strain: 2 when the substituted atom's
/// first ring has 3 to 6 members, doubled next to an oxygen partner and
/// tripled next to a trigonal partner.
double divisor(int substituted, int partner) {
  const int first_ring = smallestRingOf(substituted);
  double d = first_ring >= 3 && first_ring <= 6 ? 2.0 : 1.0;
  if (atomOf(currentCT, partner).element == kOxygen) d *= 2.0;
  if (geometry_of(partner) == kGeomTrigonal) d *= 3.0;
  return d;
}

void pitzer_inputs_of_bond(RingRecord& record, int k) {
  int a = member(record, k);
  int b = member(record, k + 1);
  int a1 = member(record, k - 1);  // a'
  int b1 = member(record, k + 2);  // b'
  if (geometry_of(a) != kGeomTetrahedral || is_invertible_nitrogen(a)) {
    std::swap(a, b);
    std::swap(a1, b1);
  }
  const bool a_tetrahedral = geometry_of(a) == kGeomTetrahedral;
  const bool b_tetrahedral = geometry_of(b) == kGeomTetrahedral;
  std::vector<int> xs;
  std::vector<int> ys;
  for (int x : neighbour_list(currentCT, a))
    if (x != a1 && x != b) xs.push_back(x);
  if (!is_invertible_nitrogen(b)) {
    for (int y : neighbour_list(currentCT, b))
      if (y != b1 && y != a) ys.push_back(y);
  }
  // Face signs. In the stereo sign table's convention a substituent X of a
  // with sign(a', X, b) = +1 is gauche to b' when the ring torsion a'-a-b-b'
  // is positive (the dihedral X-a-b-b' is the ring torsion minus 120
  // degrees), so a positive sign prices the positive gauche range; likewise
  // for Y of b with sign(b', Y, a).
  std::vector<int> sx(xs.size(), 0);
  std::vector<int> sy(ys.size(), 0);
  if (a_tetrahedral)
    for (std::size_t i = 0; i < xs.size(); ++i) sx[i] = stereoSign(a, a1, xs[i], b);
  if (b_tetrahedral)
    for (std::size_t i = 0; i < ys.size(); ++i) sy[i] = stereoSign(b, b1, ys[i], a);
  const double amp = amplifyAxial ? 10.0 : 1.0;
  double plus = 0.0, minus = 0.0, plus2 = 0.0, minus2 = 0.0, zero = 0.0;
  for (std::size_t i = 0; i < xs.size(); ++i) {
    const double v = value_of(xs[i]);
    if (a_tetrahedral && sx[i] != 0) {
      const double axial = v / divisor(a, b1) * amp;
      const bool next_to_trigonal = geometry_of(b) < kGeomTetrahedral && ys.size() == 1;
      if (sx[i] < 0) {
        minus += axial;
        if (next_to_trigonal) plus2 += v + value_of(ys[0]);
      } else {
        plus += axial;
        if (next_to_trigonal) minus2 += v + value_of(ys[0]);
      }
    }
    zero += 0.125 * v;
  }
  for (std::size_t i = 0; i < ys.size(); ++i) {
    const double v = value_of(ys[i]);
    if (b_tetrahedral && sy[i] != 0) {
      const double axial = v / divisor(b, a1) * amp;
      if (sy[i] < 0)
        minus += axial;
      else
        plus += axial;
    }
    zero += 0.125 * v;
  }
  if (a_tetrahedral && b_tetrahedral) {
    for (std::size_t i = 0; i < xs.size(); ++i) {
      for (std::size_t j = 0; j < ys.size(); ++j) {
        if (sx[i] == 0 || sx[i] != sy[j]) continue;
        const double vx = value_of(xs[i]);
        const double vy = value_of(ys[j]);
        if (vx == 0.0 || vy == 0.0 || in_one_ring(ys[j], a, b)) continue;
        if (sx[i] < 0)
          plus += (vx + vy) / 2.0;
        else
          minus += (vx + vy) / 2.0;
      }
    }
  }
  if (record.size > 6 && geometry_of(a) == kGeomTrigonal && geometry_of(b) == kGeomTrigonal &&
      !xs.empty() && !ys.empty() && !in_one_ring(ys[0], a, b))
    zero += 4.0 * (value_of(xs[0]) + value_of(ys[0]));
  const double factor = record.size <= 4 ? 4.0 : record.size == 5 ? 2.0 : 1.0;
  const auto finish = [factor](double sum) { return round_int(round_int(sum) / factor); };
  const auto i = static_cast<std::size_t>(k);
  record.pitzerPlus[i] = finish(plus);
  record.pitzerMinus[i] = finish(minus);
  record.pitzerPlus2[i] = finish(plus2);
  record.pitzerMinus2[i] = finish(minus2);
  record.pitzerZero[i] = finish(zero);
}

}  // namespace

bool is_invertible_nitrogen(int n) {
  const CTAtom& a = atomOf(currentCT, n);
  if (a.element != kNitrogen || geometry_of(n) != kGeomTetrahedral || a.stereoParity != 0)
    return false;
  const std::vector<int> nbrs = neighbour_list(currentCT, n);
  if (nbrs.size() < 3) return false;
  if ((a.atomFlags & kAtomRing) == 0) return true;
  int ring_bonds = 0;
  int heavy_exocyclic = 0;
  for (int x : nbrs) {
    if (is_ring_bond(currentCT, n, x))
      ++ring_bonds;
    else if (!is_hydrogen(currentCT, x))
      ++heavy_exocyclic;
  }
  return ring_bonds == 2 && heavy_exocyclic == 1;
}

void computeSubstituentValues() {
  substituentValues.assign(static_cast<std::size_t>(currentCT->nAtoms) + 1, 0);
  for (int n = 1; n <= currentCT->nAtoms; ++n) {
    const int number = atomOf(currentCT, n).number > 0 ? atomOf(currentCT, n).number : n;
    if (number >= static_cast<int>(substituentValues.size()))
      substituentValues.resize(static_cast<std::size_t>(number) + 1, 0);
    substituentValues[static_cast<std::size_t>(number)] = round_int(10.0 * substituent_value(n));
  }
  aromaticSubstituents.assign(substituentValues.size(), 0);
  const auto aromatic = [](int n) {
    return (atomOf(currentCT, n).atomFlags & kAtomAromaticBit) != 0;
  };
  for (int n = 1; n <= currentCT->nAtoms; ++n) {
    const int number = atomOf(currentCT, n).number > 0 ? atomOf(currentCT, n).number : n;
    unsigned char kind = 0;
    if (aromatic(n)) {
      kind = kAromaticSubstituent;
    } else if (atomOf(currentCT, n).element == kNitrogen) {
      for (int x : neighbour_list(currentCT, n))
        if (aromatic(x)) kind = kArylAminoSubstituent;
    }
    aromaticSubstituents[static_cast<std::size_t>(number)] = kind;
  }
}

void computePitzerInputs() {
  for (RingRecord& record : ringRecords) {
    for (int k = 0; k < record.size; ++k) pitzer_inputs_of_bond(record, k);
  }
}

double pitzer_term(const RingRecord& record, int k, int torsion_deg) {
  const auto i = static_cast<std::size_t>(k);
  const double zero = record.pitzerZero[i];
  const double minus = record.pitzerMinus[i] + record.pitzerMinus2[i];
  const double plus = record.pitzerPlus[i] + record.pitzerPlus2[i];
  const double t = wrap_deg(static_cast<double>(torsion_deg));
  const double at = std::fabs(t);
  // Plateaus: eclipsed (|t| <= 10) and anticlinal (110..140) at pitzer0,
  // gauche (45..75) at the signed inputs; linear over the 35-degree
  // stretches between them; nothing beyond 140.
  const auto ramp = [](double from, double to, double x0, double x) {
    return from + (to - from) * (x - x0) / 35.0;
  };
  if (at > 140.0) return 0.0;
  if (at <= 10.0 || at >= 110.0) return zero;
  const double gauche = t > 0 ? plus : minus;
  if (at >= 45.0 && at <= 75.0) return gauche;
  if (at < 45.0) return ramp(zero, gauche, 10.0, at);
  return ramp(gauche, zero, 75.0, at);
}

}  // namespace Dravin::Implementation
