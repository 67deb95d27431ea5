// Torsion potentials of the open-chain bonds: torsion types from the SYBYL
// typing, matching against the torsion-angle library with stepwise
// generalisation, the bond's reference quadruple and symmetry, the potential
// from the crystal histograms as a periodic quintic spline, and its
// preferred angles.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/data/torsionlib.h"
#include "dravin/misc/misc.h"
#include "dravin/misc/vec3.h"
#include "dravin/prep/prepstate.h"
#include "dravin/prep/sybyl.h"
#include "dravin/prep/taspline.h"
#include "dravin/prep/torsion_rules.h"
#include "dravin/prep/torsions.h"

namespace Dravin::Implementation {

namespace {

constexpr int kElementHydrogen = 1;
constexpr int kElementNitrogen = 7;
constexpr int kElementOxygen = 8;
/// Atomic numbers above this are pseudo atoms without torsion types.
constexpr int kLastTypedElement = 130;
/// Score of a bond whose double-bond configuration fixes the entry, and of
/// a generic fall-back chosen by hybridisation (no library match at all).
constexpr int kScoreConfiguration = 1000;
constexpr int kScoreGeneric = 500;
/// Energy of a histogram bin without observations, and the cap.
constexpr double kUnobservedEnergy = 1001.0;
constexpr double kEnergyCap = 1000.0;
/// -RT at the crystal-statistics scale of the library (kJ/mol).
constexpr double kBoltzmannScale = -6.28;
/// Width (knots) of the rise of a bridged capped stretch: a capped knot d
/// knots from the nearest observed one gets 1 - exp(-d^2 / width) of the
/// way from that knot's energy to the cap.
constexpr double kBridgeWidth = 20.0;
/// Angles (degrees) closer than this to a listed one are not added.
constexpr int kMinSeparation = 16;

// ---------------------------------------------------------------------------
// Torsion typing.

/// SYBYL atom and bond codes of the current molecule, as torsion types
/// read them.
struct Typing {
  std::vector<int> atom;  ///< per atom, 1-based
  std::vector<int> bond;  ///< per bondList entry

  int bondCode(int p, int q) const {
    const int index = bondIndexOf(p, q);
    return index < 0 ? 0 : bond[static_cast<std::size_t>(index)];
  }
};

/// SYBYL typing of the prepared molecule, with a charged nitro
/// group typed symmetrically and amide bonds read as single.
Typing type_molecule() {
  const int n_atoms = currentCT->nAtoms;
  Typing typing;
  typing.atom.assign(static_cast<std::size_t>(n_atoms) + 1, 0);
  typing.bond.assign(static_cast<std::size_t>(nBonds > 0 ? nBonds : 1), 0);
  // sybylbt marks aromatic ring atoms in atomWord6; keep the scratch word
  // as the caller left it.
  std::vector<int> saved(static_cast<std::size_t>(n_atoms) + 1, 0);
  for (int n = 1; n <= n_atoms; ++n) saved[n] = atomOf(currentCT, n).atomWord6;
  sybylbt(typing.atom.data(), typing.bond.data());
  for (int n = 1; n <= n_atoms; ++n) atomOf(currentCT, n).atomWord6 = saved[n];

  for (int n = 1; n <= n_atoms; ++n) {
    const CTAtom& atom = atomOf(currentCT, n);
    if (atom.element != kElementNitrogen || atom.charge != 1 || neighbourCount(currentCT, n) != 3) {
      continue;
    }
    int single = 0, dbl = 0;
    for (int k = 0; k < kMaxNeighbours && atom.nbr[k] != 0; ++k) {
      const int o = atom.nbr[k];
      const CTAtom& oxygen = atomOf(currentCT, o);
      if (oxygen.element != kElementOxygen || neighbourCount(currentCT, o) != 1) continue;
      if (atom.bondOrder[k] == 1 && oxygen.charge == -1) single = single == 0 ? o : -1;
      if (atom.bondOrder[k] == 2 && oxygen.charge == 0) dbl = dbl == 0 ? o : -1;
    }
    if (single <= 0 || dbl <= 0) continue;
    typing.atom[n] = kSybylN2;
    for (const int o : {single, dbl}) {
      typing.atom[o] = kSybylOco2;
      const int index = bondIndexOf(n, o);
      if (index >= 0) typing.bond[index] = kSybylBondAromatic;
    }
  }
  for (int& code : typing.bond) {
    if (code == kSybylBondAmide) code = kSybylBondSingle;
  }
  return typing;
}

/// Environment of centre `centre` in a torsion type: its substituents other
/// than `end` and `partner`, implicit hydrogens included as single-bonded H,
/// sorted by type code, then bond code.
TaAtom centre_atom(const Typing& typing, int centre, int end, int partner) {
  TaAtom atom{};
  atom.atom = static_cast<std::int16_t>(typing.atom[centre]);
  std::vector<std::pair<int, int>> env;
  const CTAtom& rec = atomOf(currentCT, centre);
  for (int k = 0; k < kMaxNeighbours && rec.nbr[k] != 0; ++k) {
    const int x = rec.nbr[k];
    if (x == end || x == partner) continue;
    env.emplace_back(typing.atom[x], typing.bondCode(centre, x));
  }
  for (int h = 0; h < rec.nHydrogens; ++h) env.emplace_back(kSybylH, kSybylBondSingle);
  std::sort(env.begin(), env.end());
  const int size = std::min<int>(static_cast<int>(env.size()), kTaMaxNeighbours);
  atom.nNeighbor = static_cast<std::int16_t>(size);
  for (int k = 0; k < size; ++k) {
    atom.neighbor[k] = static_cast<std::int16_t>(env[k].first);
    atom.neighborBond[k] = static_cast<std::int16_t>(env[k].second);
  }
  return atom;
}

struct TATYPE torsion_type(const Typing& typing, int a, int i, int j, int b) {
  struct TATYPE type {};
  type.centralAtoms = 3;
  type.atoms[0].atom = static_cast<std::int16_t>(typing.atom[a]);
  type.atoms[1] = centre_atom(typing, i, a, j);
  type.atoms[2] = centre_atom(typing, j, b, i);
  type.atoms[3].atom = static_cast<std::int16_t>(typing.atom[b]);
  type.bondType[0] = static_cast<std::int16_t>(typing.bondCode(a, i));
  type.bondType[1] = static_cast<std::int16_t>(typing.bondCode(i, j));
  type.bondType[2] = static_cast<std::int16_t>(typing.bondCode(j, b));
  return type;
}

// ---------------------------------------------------------------------------
// Matching.

/// Relaxed aromatic typing of the later matching rounds. Round 2 reads an
/// aromatic ring as a conjugated chain: aromatic atoms become their trigonal
/// counterparts (C.ar and C.cat C.2, N.ar N.2 or, with three connections,
/// N.pl3; O.co2 O.2) and aromatic bonds single. Round 3 reads the aromatic
/// bonds as the double bonds of a Kekule structure instead.
std::int16_t relaxed_atom(std::int16_t code, int connections) {
  switch (code) {
    case kSybylCar:
    case kSybylCcat:
      return kSybylC2;
    case kSybylNar:
      return connections >= 3 ? kSybylNpl3 : kSybylN2;
    case kSybylOco2:
      return kSybylO2;
    default:
      return code;
  }
}

struct TATYPE relaxed_type(struct TATYPE type, int round) {
  const std::int16_t bond = round == 2 ? kSybylBondSingle : kSybylBondDouble;
  for (int p = 0; p < 4; ++p) {
    TaAtom& atom = type.atoms[p];
    const int connections = (p == 1 || p == 2) ? atom.nNeighbor + 2 : 1;
    atom.atom = relaxed_atom(atom.atom, connections);
    for (int k = 0; k < atom.nNeighbor; ++k) {
      atom.neighbor[k] = relaxed_atom(atom.neighbor[k], 1);
      if (atom.neighborBond[k] == kSybylBondAromatic) atom.neighborBond[k] = bond;
    }
  }
  for (std::int16_t& code : type.bondType) {
    if (code == kSybylBondAromatic) code = bond;
  }
  return type;
}

/// Library entry of `type` with the fewest generalised positions: level n
/// replaces n of the four positions (combinations in lexicographic order)
/// by their group codes. Returns the entry and sets `level`.
const TAHIST* match_type(const struct TATYPE& type, int& level) {
  for (int n = 0; n <= 4; ++n) {
    // Combinations of n positions out of 4 in lexicographic order.
    int chosen[4] = {0, 1, 2, 3};
    bool more = true;
    while (more) {
      struct TATYPE query = type;
      for (int c = 0; c < n; ++c) {
        const int p = chosen[c];
        query.atoms[p].atom = static_cast<std::int16_t>(taGenericGroup(query.atoms[p].atom, p));
      }
      if (const TAHIST* entry = findTaEntry(query)) {
        level = n;
        return entry;
      }
      // Next combination.
      more = false;
      for (int c = n - 1; c >= 0; --c) {
        if (chosen[c] < 4 - n + c) {
          ++chosen[c];
          for (int d = c + 1; d < n; ++d) chosen[d] = chosen[d - 1] + 1;
          more = true;
          break;
        }
      }
    }
  }
  return nullptr;
}

bool is_hydrogen(int n) {
  return atomOf(currentCT, n).element == kElementHydrogen;
}

int symmetry_class(int n) {
  return savedSymmetryClass != nullptr ? savedSymmetryClass[n] : atomOf(currentCT, n).atomWord9;
}

bool is_aromatic_atom(const Typing& typing, int n) {
  return typing.atom[n] == kSybylCar || typing.atom[n] == kSybylNar ||
         (atomOf(currentCT, n).atomFlags & kAtomAromaticBit) != 0;
}

/// 180 or 120 when the substituents of `centre` (other than `partner`) are
/// two or three alike, else 360.
int substituent_symmetry(int centre, int partner) {
  const CTAtom& rec = atomOf(currentCT, centre);
  std::vector<int> explicit_subs;
  for (int k = 0; k < kMaxNeighbours && rec.nbr[k] != 0; ++k) {
    if (rec.nbr[k] != partner) explicit_subs.push_back(rec.nbr[k]);
  }
  const int count = static_cast<int>(explicit_subs.size()) + rec.nHydrogens;
  if (count != 2 && count != 3) return 360;
  for (const int x : explicit_subs) {
    if (rec.nHydrogens > 0 && !is_hydrogen(x)) return 360;
    if (symmetry_class(x) != symmetry_class(explicit_subs.front())) return 360;
  }
  return count == 2 ? 180 : 120;
}

// ---------------------------------------------------------------------------
// Potentials.

/// Energies at the 36 knots (knot k at 10 k + 5 degrees) of one library
/// entry, before the quadruple's shift.
void entry_energies(const TAHIST& entry, double (&energy)[kTaSplineKnots]) {
  const int period = entry.period == 120 || entry.period == 180 ? entry.period : 360;
  const int per = period / 10;
  const int bins = std::clamp<int>(entry.nTaHistogram, 1, std::min(kTaMaxBins, per));
  // Mirror the bins of 0..symmetry into the whole period (a torsion t and -t
  // are alike), then repeat the period around the circle.
  double counts[kTaSplineKnots];
  for (int k = 0; k < kTaSplineKnots; ++k) {
    const int m = k % per;
    const int bin = m < bins ? m : per - 1 - m;
    counts[k] = entry.TaHistogram[std::clamp(bin, 0, bins - 1)];
  }
  // Smoothing: a circular binomial (1, 2, 1) / 4 average. It damps the
  // bin-to-bin counting noise of thin populations and softens single empty
  // bins between populated ones (as in the generic sp2-sp3 histogram), whose
  // one-bin steps the interpolating spline would otherwise overshoot into
  // false minima. Only runs of three or more empty bins stay empty (capped).
  double smoothed[kTaSplineKnots];
  for (int k = 0; k < kTaSplineKnots; ++k) {
    const double before = counts[(k + kTaSplineKnots - 1) % kTaSplineKnots];
    const double after = counts[(k + 1) % kTaSplineKnots];
    smoothed[k] = (before + 2.0 * counts[k] + after) / 4.0;
  }
  double lowest = kUnobservedEnergy;
  for (int k = 0; k < kTaSplineKnots; ++k) {
    energy[k] = smoothed[k] < 1.0 ? kUnobservedEnergy : kBoltzmannScale * std::log(smoothed[k]);
    lowest = std::min(lowest, energy[k]);
  }
  bool capped[kTaSplineKnots];
  bool any_free = false;
  for (int k = 0; k < kTaSplineKnots; ++k) {
    energy[k] = std::min(energy[k] - lowest, kEnergyCap);
    capped[k] = energy[k] >= kEnergyCap;
    any_free = any_free || !capped[k];
  }
  if (!any_free) return;
  // Bridging of capped stretches: the interpolating spline would ring at a
  // step from an observed energy to the cap and put false minima beside a
  // forbidden region. Each capped knot instead rises from the energy of the
  // nearest observed knot toward the cap along 1 - exp(-d^2 / w), a smooth
  // wall (about 5 % of the way one knot in, 18 % two knots in) that still
  // stands far above every listing threshold of preferred angles.
  double bridged[kTaSplineKnots];
  for (int k = 0; k < kTaSplineKnots; ++k) {
    bridged[k] = energy[k];
    if (!capped[k]) continue;
    for (int d = 1; d <= kTaSplineKnots / 2; ++d) {
      const int left = (k - d + kTaSplineKnots) % kTaSplineKnots;
      const int right = (k + d) % kTaSplineKnots;
      if (capped[left] && capped[right]) continue;
      const double edge = !capped[left] ? energy[left] : energy[right];
      const double rise = 1.0 - std::exp(-static_cast<double>(d * d) / kBridgeWidth);
      bridged[k] = edge + (kEnergyCap - edge) * rise;
      break;
    }
  }
  std::copy(std::begin(bridged), std::end(bridged), std::begin(energy));
}

double evaluate(const TaBond& bond, double angle) {
  // A non-finite angle (degenerate geometry upstream) reads the potential
  // at 0 rather than indexing with an undefined interval.
  if (!std::isfinite(angle)) angle = 0.0;
  double degrees = angle * kDegPerRad - 5.0;
  degrees = std::fmod(degrees, 360.0);
  if (degrees < 0.0) degrees += 360.0;
  const int k = std::clamp(static_cast<int>(degrees / 10.0), 0, kTaIntervals - 1);
  const double t = (degrees - 10.0 * k) * kRadPerDeg;
  const double value = evaluateQuinticPiece(bond.spline[k], t);
  return bond.rigid ? 10.0 * value : value;
}

int wrap_degrees(int degrees) {
  int d = degrees % 360;
  if (d > 180) d -= 360;
  if (d <= -180) d += 360;
  return d;
}

int circular_distance(int a, int b) {
  const int d = std::abs(a - b) % 360;
  return std::min(d, 360 - d);
}

/// Preferred angles of the bond's potential (step 10 of goodtor).
void preferred_angles(TaBond& bond, int required) {
  const double listed_limit = bond.rigid ? 100.0 : 25.0;
  const double added_limit = bond.rigid ? 100.0 : 15.0;
  constexpr int kSteps = 75;  // -5 .. 365 degrees in steps of 5
  double e[kSteps];
  for (int s = 0; s < kSteps; ++s) e[s] = evaluate(bond, (-5.0 + 5.0 * s) * kRadPerDeg);
  struct Item {
    int angle;
    int energy;
  };
  std::vector<Item> items;
  int s = 1;
  while (s < kSteps - 1) {
    // A flat stretch: successive values within 0.1.
    int last = s;
    while (last + 1 < kSteps - 1 && std::fabs(e[last + 1] - e[last]) <= 0.1) ++last;
    const bool left_higher = e[s - 1] > e[s] + 0.1;
    const bool right_higher = last + 1 < kSteps && e[last + 1] > e[last] + 0.1;
    if (left_higher && right_higher) {
      const int middle = (s + last) / 2;
      const int angle = -5 + 5 * middle;
      if (angle >= 0 && angle < bond.symmetry && e[middle] <= listed_limit) {
        items.push_back({angle, static_cast<int>(std::lround(e[middle]))});
      }
    }
    s = last + 1;
  }
  if (static_cast<int>(items.size()) < required) {
    const std::vector<Item> found = items;
    for (int angle = 0; angle < bond.symmetry; angle += 30) {
      bool far = true;
      for (const Item& item : found)
        far = far && circular_distance(item.angle, angle) >= kMinSeparation;
      if (!far) continue;
      auto energy_at = [&](int degrees) { return evaluate(bond, degrees * kRadPerDeg); };
      const double smoothed =
          (energy_at(angle) + 0.5 * energy_at(angle - 5) + 0.25 * energy_at(angle - 10) +
           0.5 * energy_at(angle + 5) + 0.25 * energy_at(angle + 10)) /
          2.5;
      if (smoothed <= added_limit)
        items.push_back({angle, static_cast<int>(std::lround(smoothed))});
    }
  }
  std::stable_sort(items.begin(), items.end(),
                   [](const Item& x, const Item& y) { return x.energy < y.energy; });
  bond.nPreferred = std::min<int>(static_cast<int>(items.size()), kTaMaxBondPreferred);
  for (int k = 0; k < bond.nPreferred; ++k) {
    bond.preferredAngle[k] = items[k].angle;
    bond.preferredEnergy[k] = items[k].energy;
  }
  bond.hasPreferred = bond.nPreferred > 0 ? 1 : 0;
}

/// The potential of a bond (spline and preferred angles) as a function of
/// what it is computed from: the summed knot energies, the rigid flag, the
/// symmetry and the number of preferred angles required. Molecules of a
/// batch share most of their bond types (a methyl rotor, an ethyl ether),
/// so the fit and the search for minima are done once per distinct input
/// and copied afterwards; the copy is bit for bit what the computation gives.
class PotentialMemo {
 public:
  /// Fills the potential of `bond` from `sum` (bond.rigid and bond.symmetry
  /// already set).
  void fill(TaBond& bond, const double (&sum)[kTaSplineKnots], int required) {
    Key key;
    std::memcpy(key.sum, sum, sizeof key.sum);
    key.rigid = bond.rigid;
    key.symmetry = bond.symmetry;
    key.required = required;
    int& place = index_[hash(key) % kSlots];
    if (place >= 0 && std::memcmp(&entries_[place].key, &key, sizeof key) == 0) {
      const Entry& entry = entries_[static_cast<std::size_t>(place)];
      std::memcpy(bond.spline, entry.spline, sizeof bond.spline);
      bond.nPreferred = entry.nPreferred;
      std::copy_n(entry.preferredAngle, entry.nPreferred, bond.preferredAngle);
      std::copy_n(entry.preferredEnergy, entry.nPreferred, bond.preferredEnergy);
      bond.hasPreferred = entry.hasPreferred;
      return;
    }
    fitPeriodicQuintic(sum, kTaKnotSpacing, bond.spline);
    preferred_angles(bond, required);
    // A slot holds the latest input that hashed to it.
    if (place < 0) {
      place = static_cast<int>(entries_.size());
      entries_.emplace_back();
    }
    Entry& entry = entries_[static_cast<std::size_t>(place)];
    entry.key = key;
    std::memcpy(entry.spline, bond.spline, sizeof entry.spline);
    entry.nPreferred = bond.nPreferred;
    std::copy_n(bond.preferredAngle, bond.nPreferred, entry.preferredAngle);
    std::copy_n(bond.preferredEnergy, bond.nPreferred, entry.preferredEnergy);
    entry.hasPreferred = bond.hasPreferred;
  }

 private:
  static constexpr std::size_t kSlots = 1024;

  struct Key {
    double sum[kTaSplineKnots];
    int rigid;
    int symmetry;
    int required;
    int padding = 0;  // compared bytewise, so kept zero
  };
  static_assert(sizeof(Key) % sizeof(std::uint64_t) == 0, "the key hashes as whole words");
  struct Entry {
    Key key;
    double spline[kTaIntervals][kTaSplineCoefficients];
    int nPreferred;
    int preferredAngle[kTaMaxBondPreferred];
    int preferredEnergy[kTaMaxBondPreferred];
    int hasPreferred;
  };

  static std::size_t hash(const Key& key) {
    std::uint64_t h = 0x9E3779B97F4A7C15ull;
    for (std::size_t k = 0; k < sizeof key; k += sizeof(std::uint64_t)) {
      std::uint64_t word;
      std::memcpy(&word, reinterpret_cast<const unsigned char*>(&key) + k, sizeof word);
      h = (h ^ word) * 0xFF51AFD7ED558CCDull;
      h ^= h >> 32;
    }
    return static_cast<std::size_t>(h);
  }

  /// Entry of each slot, -1 for none; the entries grow as slots fill (at
  /// most one per slot).
  std::vector<int> index_ = std::vector<int>(kSlots, -1);
  std::vector<Entry> entries_;
};

/// Index of the bond's reference quadruple: the first with a library entry,
/// else the first; -1 for a bond without quadruples.
int reference_index(const TaBond& bond) {
  for (int q = 0; q < bond.nQuadruples; ++q) {
    if (bond.quadruple[q].entry != nullptr) return q;
  }
  return bond.nQuadruples > 0 ? 0 : -1;
}

/// Readable type of an entry, its seven id fields joined.
std::string entry_text(const TAHIST& entry) {
  std::string text;
  for (const char* part : entry.id) {
    if (part == nullptr) continue;
    if (!text.empty()) text += ' ';
    text += part;
  }
  return text;
}

void trace_bond(const TaBond& bond, const double (&sum)[kTaSplineKnots]) {
  message("\n--- Bond %2d %2d ----------------------------------------------------------------\n",
          bond.i, bond.j);
  message("   Symmetry: %3d ", bond.symmetry);
  if (bond.rigid) message(" (Rigid)");
  message("\n");
  for (int q = 0; q < bond.nQuadruples; ++q) {
    const TaQuadruple& quad = bond.quadruple[q];
    const char* code = quad.entry != nullptr ? quad.entry->code : "-";
    message("   TA %d %d %d %d (domega %.0f) code: %s score: %d\n", quad.a, bond.i, bond.j, quad.b,
            quad.domega * kDegPerRad, code, quad.score);
    if (quad.entry != nullptr) {
      message("      %-45s code: %6s score: %5d\n", entry_text(*quad.entry).c_str(), code,
              quad.score);
    }
  }
  message("   Preferred TA's:\n      ");
  for (int k = 0; k < bond.nPreferred; ++k) message("%3d ", bond.preferredAngle[k]);
  message("\n      ");
  for (int k = 0; k < bond.nPreferred; ++k) {
    message("%4.1f", static_cast<double>(bond.preferredEnergy[k]));
  }
  message("\nPotential:\n");
  for (int k = 0; k < kTaSplineKnots; ++k) {
    message("%7.1f%s", (bond.rigid ? 10.0 : 1.0) * sum[k], k % 12 == 11 ? "\n" : "");
  }
}

/// Builds the record of examined bond i-j (i < j).
TaBond build_bond(const Typing& typing, int i, int j) {
  TaBond bond;
  bond.i = i;
  bond.j = j;
  const CTAtom& ri = atomOf(currentCT, i);
  const CTAtom& rj = atomOf(currentCT, j);

  // Step 4: quadruples.
  for (int p = 0; p < kMaxNeighbours && ri.nbr[p] != 0; ++p) {
    const int a = ri.nbr[p];
    if (a == j || atomOf(currentCT, a).element > kLastTypedElement) continue;
    for (int q = 0; q < kMaxNeighbours && rj.nbr[q] != 0; ++q) {
      const int b = rj.nbr[q];
      if (b == i || atomOf(currentCT, b).element > kLastTypedElement) continue;
      if (is_hydrogen(a) && is_hydrogen(b)) continue;
      if (bond.nQuadruples == kTaMaxQuadruples) continue;
      TaQuadruple& quad = bond.quadruple[bond.nQuadruples++];
      quad.a = a;
      quad.b = b;
      quad.type = torsion_type(typing, a, i, j, b);
    }
  }

  // Steps 5 and 6: library entries.
  const int place = neighbourPlace(currentCT, i, j);
  const std::uint32_t flags = place >= 0 ? ri.bondFlags[place] : 0;
  if ((flags & (kBondCis | kBondTrans)) != 0 && bond.nQuadruples > 0) {
    TaQuadruple& first = bond.quadruple[0];
    const bool cis = cisTransSense(first.a, i, j, i, j, first.b) > 0;
    first.entry = findGenericTa(cis ? "Z-sp2-sp2" : "E-sp2-sp2");
    first.score = kScoreConfiguration;
    bond.rigid = 1;
  } else {
    bool matched = false;
    for (int round = 1; round <= 3 && !matched; ++round) {
      const int base = round == 1 ? 0 : round == 2 ? 10 : 100;
      for (int q = 0; q < bond.nQuadruples; ++q) {
        TaQuadruple& quad = bond.quadruple[q];
        if (is_hydrogen(quad.a) || is_hydrogen(quad.b)) continue;
        const struct TATYPE type = round == 1 ? quad.type : relaxed_type(quad.type, round);
        int level = 0;
        if (const TAHIST* entry = match_type(type, level)) {
          quad.entry = entry;
          quad.score = base + level;
          matched = true;
        } else if (round == 1) {
          putlack(quad.type);
        }
      }
    }
    if (!matched && bond.nQuadruples > 0) {
      const int gi = geometryType[i], gj = geometryType[j];
      const char* code = nullptr;
      if (gi + gj == 2 * kGeomTetrahedral) {
        code = "sp3-sp3";
      } else if (gi + gj == kGeomTrigonal + kGeomTetrahedral) {
        const int trigonal = gi == kGeomTrigonal ? i : j;
        code = is_aromatic_atom(typing, trigonal) ? "ar-sp3" : "sp2-sp3";
      } else if (gi + gj == 2 * kGeomTrigonal) {
        code = (place >= 0 && ri.bondOrder[place] >= 2) ? "sp2=sp2" : "sp2-sp2";
      }
      if (code != nullptr) {
        bond.quadruple[0].entry = findGenericTa(code);
        bond.quadruple[0].score = kScoreGeneric;
      }
    }
  }

  // Step 7: reference quadruple and the offsets of the others.
  const int ref = reference_index(bond);
  if (ref < 0) return bond;
  const int ref_a = bond.quadruple[ref].a;
  const int ref_b = bond.quadruple[ref].b;
  for (int q = 0; q < bond.nQuadruples; ++q) {
    TaQuadruple& quad = bond.quadruple[q];
    const double offset =
        substituentOffset(i, ref_a, quad.a, j) + substituentOffset(j, ref_b, quad.b, i);
    const int degrees = wrap_degrees(static_cast<int>(std::lround(-offset * kDegPerRad)));
    quad.domega = degrees * kRadPerDeg;
  }

  // Step 8: symmetry.
  bond.symmetry = std::min(substituent_symmetry(i, j), substituent_symmetry(j, i));

  // Step 9: the potential, summed over the matched quadruples in the frame
  // of the reference quadruple.
  double sum[kTaSplineKnots] = {};
  bool any = false;
  for (int q = 0; q < bond.nQuadruples; ++q) {
    const TaQuadruple& quad = bond.quadruple[q];
    if (quad.entry == nullptr) continue;
    any = true;
    double energy[kTaSplineKnots];
    entry_energies(*quad.entry, energy);
    // The quadruple's torsion is the reference torsion minus domega.
    const int shift = static_cast<int>(std::lround(quad.domega * kDegPerRad / 10.0));
    for (int k = 0; k < kTaSplineKnots; ++k) {
      sum[k] += energy[((k - shift) % kTaSplineKnots + kTaSplineKnots) % kTaSplineKnots];
    }
  }
  if (!any) return bond;

  // Step 10: the spline of the potential and its preferred angles.
  const int sum_geometry = geometryType[i] + geometryType[j];
  const int required = sum_geometry == 7 ? 6 : sum_geometry == 6 ? 4 : 3;
  static PotentialMemo memo;
  memo.fill(bond, sum, required);
  if (xrayStatisticsTrace) trace_bond(bond, sum);
  return bond;
}

bool examined(int i, int j) {
  for (const int n : {i, j}) {
    if (atomOf(currentCT, n).element > kLastTypedElement) return false;
    const int count = neighbourCount(currentCT, n);
    if (count < 2 || count > 4) return false;
    if (geometryType[n] != kGeomTrigonal && geometryType[n] != kGeomTetrahedral) return false;
  }
  // One of the atoms carries a non-hydrogen neighbour besides the partner.
  auto heavy = [](int n) {
    int count = 0;
    const CTAtom& rec = atomOf(currentCT, n);
    for (int k = 0; k < kMaxNeighbours && rec.nbr[k] != 0; ++k) {
      if (!is_hydrogen(rec.nbr[k])) ++count;
    }
    return count;
  };
  if (heavy(i) <= 1 && heavy(j) <= 1) return false;
  const int place = neighbourPlace(currentCT, i, j);
  return place >= 0 && (atomOf(currentCT, i).bondFlags[place] & kBondRing) == 0;
}

const TaBond* find_record(int i, int j) {
  if (i > j) std::swap(i, j);
  for (const TaBond& bond : taBonds) {
    if (bond.i == i && bond.j == j) return &bond;
  }
  return nullptr;
}

}  // namespace

void putlack(const struct TATYPE& type) {
  for (LackingTaType& known : lackingTaTypes) {
    if (std::memcmp(&known.type, &type, sizeof(type)) == 0) {
      ++known.count;
      return;
    }
  }
  if (static_cast<int>(lackingTaTypes.size()) >= kMaxLackingTaTypes) {
    message("ERROR putlack(): Can't insert new node\n");
    return;
  }
  lackingTaTypes.push_back({type, 1});
}

void goodtor() {
  taBonds.clear();
  if (currentCT == nullptr || nBonds == 0) return;
  const Typing typing = type_molecule();
  if (xrayStatisticsTrace) message("\nINFORMATION goodtor(): TA types found:\n");
  for (int bond = 0; bond < nBonds; ++bond) {
    const int i = bondList[3 * bond];
    const int j = bondList[3 * bond + 1];
    if (!examined(i, j)) continue;
    taBonds.push_back(build_bond(typing, i, j));
  }
}

std::optional<double> preferredTa(int x, int i, int j, int y, double window) {
  const TaBond* bond = find_record(i, j);
  if (bond == nullptr || !bond->hasPreferred) return std::nullopt;
  if (bond->nPreferred == 0) return 0.0;
  if (i > j) {
    std::swap(i, j);
    std::swap(x, y);
  }
  const int ref = reference_index(*bond);
  const TaQuadruple& reference = bond->quadruple[ref];
  // The quadruple's torsion is the reference torsion plus the offsets of
  // its ends (minus domega for a quadruple of the record).
  const double offset =
      substituentOffset(i, reference.a, x, j) + substituentOffset(j, reference.b, y, i);
  const int offset_degrees = static_cast<int>(std::lround(offset * kDegPerRad));
  int lowest = bond->preferredEnergy[0];
  for (int k = 1; k < bond->nPreferred; ++k) lowest = std::min(lowest, bond->preferredEnergy[k]);
  int best = 0;
  bool found = false;
  for (int k = 0; k < bond->nPreferred; ++k) {
    if (bond->preferredEnergy[k] > lowest + window) continue;
    const int angle = wrap_degrees(bond->preferredAngle[k] + offset_degrees);
    if (!found || std::abs(angle) > std::abs(best)) {
      best = angle;
      found = true;
    }
  }
  return best * kRadPerDeg;
}

const TaBond* tabond(int i, int j) {
  const TaBond* bond = find_record(i, j);
  return bond != nullptr && bond->hasPreferred ? bond : nullptr;
}

double taenergy(const TaBond* bond, double angle) {
  return bond == nullptr ? 0.0 : evaluate(*bond, angle);
}

}  // namespace Dravin::Implementation
