// Refinement of crowded atoms: atoms far apart in the bond graph that the
// chain builder put too close in space are moved apart by rotating open-chain
// bonds, first by a search over the torsion values the torsion library
// prefers, then by a torsion-space minimisation.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <vector>

#include "dravin/optimize/rotate.h"
#include "dravin/prep/torsions.h"

namespace Dravin::Implementation {

/// One bond of a rotatable-bond list (atom numbers, either order).
struct RotatableBond {
  int i = 0;
  int j = 0;
};

/// Entries of the sixth-power table: x = 0.0, 0.1, ..., 16.0.
inline constexpr int kSixthPowerEntries = 161;

namespace detail {
/// 10^e for e >= 0, exact in double up to 1e22.
constexpr double power_of_ten(int e) {
  double p = 1.0;
  for (int k = 0; k < e; ++k) p *= 10.0;
  return p;
}
/// v rounded to three significant digits (v >= 0).
constexpr double three_digits(double v) {
  if (v <= 0.0) return 0.0;
  int e = 0;  // v = m * 10^e with 100 <= m < 1000
  while (v >= 1000.0 * (e >= 0 ? power_of_ten(e) : 1.0 / power_of_ten(-e))) ++e;
  while (v < 100.0 * (e >= 0 ? power_of_ten(e) : 1.0 / power_of_ten(-e))) --e;
  const double m = e >= 0 ? v / power_of_ten(e) : v * power_of_ten(-e);
  const double r = static_cast<double>(static_cast<long long>(m + 0.5));
  return e >= 0 ? r * power_of_ten(e) : r / power_of_ten(-e);
}
constexpr std::array<double, kSixthPowerEntries> make_sixth_powers() {
  std::array<double, kSixthPowerEntries> table{};
  for (int k = 0; k < kSixthPowerEntries; ++k) {
    const double x = k / 10.0;
    table[k] = three_digits(x * x * x * x * x * x);
  }
  return table;
}
}  // namespace detail

/// x^6 for x = 0.0 to 16.0 in steps of 0.1, rounded to three significant
/// digits, indexed by round(10 x). The conformer energy reads R^6 of a radius
/// sum R and d^12 = (d^2)^6 of a squared distance from it instead of powers.
inline constexpr std::array<double, kSixthPowerEntries> kSixthPowers = detail::make_sixth_powers();

/// The reference quadruple a-i-j-b of a torsion record (i, j the record's
/// atoms): the first quadruple matched to a library entry, else the first.
/// False when the record holds no quadruple. Library angles and taenergy
/// refer to the torsion of this quadruple.
[[nodiscard]] bool reference_quadruple(const TaBond& record, int* a, int* b);

/// Crowding radius of atom n for the refinement (Angstrom): its contact
/// radius plus 0.0, 0.7, 1.1 or 1.3 for 0, 1, 2 or 3 and more implicit
/// hydrogens.
double crowding_radius(int n);

/// Number of crowded pairs of currentCT in coords3D: pairs i < j of atoms
/// with nonzero number, more than three bonds apart (or unconnected) and at
/// least `min_separation` bonds apart, at a distance d <= factor *
/// (atomSize[i] + atomSize[j]). Requires the preparation arrays (atomSize,
/// distanceMatrix).
int count_crowded_pairs(double factor, int min_separation = 4);

/// rotbonds ("rotatable bonds"): weighs every bond of bondList for rotation,
/// finds the crowded pairs (closer than 0.7 times their crowding-radius sum,
/// more than three bonds apart) and sums for each bond on their shortest
/// paths a descriptor that favours bonds in the middle of long paths. Mode 1:
/// per bond 1 when its descriptor is nonzero, else 0. Mode 0: per bond the
/// system number (from 1) of the pairs whose best bond it is, 0 elsewhere,
/// with at most six bonds per system. Nothing when no pair is crowded.
/// Writes the descriptors and pairs with refine_info.
std::optional<std::vector<int>> rotbonds(int mode);

/// confanal ("conformational analysis"): tries combinations of the preferred
/// torsion values of the listed bonds (at most 145, odometer order, the last
/// bond turning fastest) and leaves coords3D at the combination of lowest
/// conformer energy, which may be the starting geometry. Only the side of
/// each bond with fewer atoms moves; a bond without preferred values, a ring
/// bond or a pair that is not bonded keeps its torsion. A combination in which
/// atoms moved by different bonds clash is skipped. Mode 0 takes the first
/// evaluated combination, mode 4 logs every energy. With `flag` nonzero the
/// conformer energy includes the library energies of the torsions (taenergy),
/// with 0 only the non-bonded sum. Returns the number of combinations tried.
int confanal(int mode, std::span<const RotatableBond> bonds, int flag);

/// opttor ("optimise torsions"): twists each listed bond by +-5 degrees
/// (random generator re-seeded with 2677), then minimises the torsion
/// potentials of the listed bonds plus a repulsive C/d^12 term over their
/// torsion angles with the variable-metric minimiser (tolerance 0.01, initial
/// step 10 degrees, 10000 ms). Changes coords3D; ring bonds and unbonded
/// pairs in the list are left out.
void opttor(std::span<const RotatableBond> bonds);

/// rrefine ("refine crowded atoms"): conformer search over the bond systems
/// of rotbonds(0), then (with finalOptimisation) opttor over every bond
/// between crowded atoms before or after the search. Returns 1 when no pair
/// is crowded at 0.75 * (size sum) afterwards (or nothing was left to
/// optimise), else 0 with "WARNING rrefine(): %d pair(s) of crowded atoms".
/// Changes coords3D. Requires currentCT, bondList, coords3D and the
/// preparation arrays with the torsion records.
[[nodiscard]] int rrefine(int finalOptimisation);

// ---------------------------------------------------------------------------
// The torsion-space energy of opttor, exposed for tests.

/// The energy of a molecule as a function of rotations about a set of open
/// bonds: the torsion potential of each bond (library potential with the
/// amide wall, or the generic k (1 + s cos n phi) rule) plus C/d^12 over
/// pairs more than three bonds apart whose distance the rotations change,
/// closer than 4 Angstrom.
class TorsionSpace {
 public:
  /// Takes the bonds and the reference geometry from coords3D; torsions of
  /// amide bonds are measured against `start_xyz` for their wall (coords3D
  /// when null). Ring bonds and unbonded pairs are dropped.
  explicit TorsionSpace(std::span<const RotatableBond> bonds, const double* start_xyz = nullptr);

  /// Number of variables (bonds kept).
  int size() const { return static_cast<int>(bonds_.size()); }

  /// Energy at rotations `theta` (radians, one per kept bond, from the
  /// reference geometry); fills `gradient` when it is not empty.
  double energy(std::span<const double> theta, std::span<double> gradient);

  /// Writes the geometry at `theta` into `xyz` (3 doubles per atom).
  void place(std::span<const double> theta, double* xyz) const;

 private:
  /// One variable: a bond, the side it turns and its torsion potential.
  struct Bond {
    BondSide side;
    const TaBond* record = nullptr;  // library potential, null for the generic rule
    int a = 0, i = 0, j = 0, b = 0;  // quadruple whose torsion the potential reads
    double phi0 = 0.0;               // its torsion in the reference geometry
    bool amide = false;              // carbonyl carbon - nitrogen with a library record
    double phi_start = 0.0;          // amide: torsion the wall is centred on
    double k = 0.0, s = 1.0;         // generic rule k (1 + s cos n phi)
    int n = 3;
  };
  struct Pair {
    int p, q;
    double c;
  };
  double bond_potential(const Bond& bond, double phi, double* derivative) const;

  std::vector<double> reference_;  // reference coordinates
  std::vector<Bond> bonds_;
  std::vector<Pair> pairs_;
  std::vector<double> work_;      // placed coordinates
  std::vector<double> gradient_;  // Cartesian gradient of the pair term
};

}  // namespace Dravin::Implementation
