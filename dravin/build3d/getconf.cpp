// Built conformers of a small-ring system from its symbolic conformers
// (getconf): each conformer's ring torsions laid on the torsion list, the
// ring skeleton built and cleaned, the exocyclic atoms added, duplicates
// dropped (pconf3d), and the inverted-nitrogen variants (FlapAllNitrogens).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "dravin/build3d/bigring.h"
#include "dravin/build3d/chain.h"
#include "dravin/build3d/matcon.h"
#include "dravin/build3d/ringbuild.h"
#include "dravin/build3d/rings.h"
#include "dravin/build3d/ringsearch_internal.h"
#include "dravin/build3d/state.h"
#include "dravin/ct/queries.h"
#include "dravin/misc/misc.h"
#include "dravin/misc/vec3.h"
#include "dravin/optimize/forcefield.h"
#include "dravin/optimize/refine.h"
#include "dravin/prep/intcoords.h"
#include "dravin/prep/prepstate.h"
#include "dravin/prep/stereo.h"
#include "dravin/prep/torsions.h"

namespace Dravin::Implementation {

namespace {

/// Crowding factors (fractions of the contact-size sum) of the clean-up
/// stages: ring atoms before the exocyclic atoms are added, and the whole
/// system afterwards and for inverted nitrogens.
constexpr double kRingCrowding = 0.1;
constexpr double kSystemCrowding = 0.7;
/// Bonds between the atoms of a pair the whole-system crowding check counts
/// (at least): 1,5 contacts and beyond.
constexpr int kSystemCrowdingSeparation = 5;
/// Two conformers whose superposed atoms all lie this close (Angstrom), at
/// an RMS below ringRms, are the same.
constexpr double kDuplicatePairLimit = 0.5;
/// Most nitrogens FlapAllNitrogens inverts in combination.
constexpr int kMaxFlapCentres = 3;

CTAtom& atom(int n) {
  return atomOf(currentCT, n);
}

/// The internal-coordinate tables a conformer's build changes, kept so that
/// every symbolic conformer starts from the prepared values.
class TableSnapshot {
 public:
  void take() {
    torsions_.assign(torsionList, torsionList + nTorsions);
    lengths_.assign(bondLengths, bondLengths + nBondLengths);
    angles_.assign(bondAngles, bondAngles + nAngles);
    const std::size_t signs = stereoSigns != nullptr
                                  ? static_cast<std::size_t>(kStereoSignSlots) *
                                        static_cast<std::size_t>(currentCT->nAtoms + 1)
                                  : 0;
    signs_.assign(stereoSigns, stereoSigns + signs);
  }
  void restore() const {
    if (!torsions_.empty()) std::copy(torsions_.begin(), torsions_.end(), torsionList);
    if (!lengths_.empty()) std::copy(lengths_.begin(), lengths_.end(), bondLengths);
    if (!angles_.empty()) std::copy(angles_.begin(), angles_.end(), bondAngles);
    if (!signs_.empty()) std::copy(signs_.begin(), signs_.end(), stereoSigns);
  }

 private:
  std::vector<TorsionEntry> torsions_;
  std::vector<BondLengthEntry> lengths_;
  std::vector<AngleEntry> angles_;
  std::vector<signed char> signs_;
};

/// Lays the symbolic conformer's ring torsions on the torsion list: ring
/// torsion k of a ring (ring atoms k-1, k, k+1, k+2) goes to the entries of
/// bond k converted to their reference atoms and is marked as fixed by the
/// ring builder. A bond shared with an earlier ring keeps that ring's value.
/// False when the conformer does not fit the ring records.
bool lay_torsions(const SymbolicConformer& conformer) {
  if (conformer.torsions.size() != ringRecords.size()) return false;
  std::vector<std::pair<int, int>> laid;
  for (std::size_t r = 0; r < ringRecords.size(); ++r) {
    const RingRecord& ring = ringRecords[r];
    const int n = ring.size;
    if (static_cast<int>(conformer.torsions[r].size()) < n) return false;
    for (int k = 0; k < n; ++k) {
      const int a = ring.atoms[(k + n - 1) % n];
      const int i = ring.atoms[k];
      const int j = ring.atoms[(k + 1) % n];
      const int b = ring.atoms[(k + 2) % n];
      const std::pair<int, int> bond{std::min(i, j), std::max(i, j)};
      if (std::find(laid.begin(), laid.end(), bond) != laid.end()) continue;
      laid.push_back(bond);
      store_torsion(a, i, j, b, conformer.torsions[r][k] * kRadPerDeg);
      for (int t = 0; t < nTorsions; ++t) {
        TorsionEntry& entry = torsionList[t];
        if (entry.i == bond.first && entry.j == bond.second) entry.spare = 1;
      }
    }
  }
  fit_ring_angles(conformer.torsions);
  return true;
}

/// False when a cumulene torsion (kind 2) with all four atoms in the
/// skeleton came out with the opposite sign of the one required.
bool cumulenes_kept() {
  for (int t = 0; t < nTorsions; ++t) {
    const TorsionEntry& e = torsionList[t];
    if (e.kind != 2) continue;
    const int quad[4] = {e.a, e.i, e.j, e.b};
    bool inside = true;
    for (int a : quad) inside = inside && a >= 1 && a <= currentCT->nAtoms && atom(a).atomWord6;
    if (!inside) continue;
    const long required = std::lround(e.work * kDegPerRad);
    bool defined = false;
    const double built =
        dihedral(atomPosition(coords3D, e.a), atomPosition(coords3D, e.i),
                 atomPosition(coords3D, e.j), atomPosition(coords3D, e.b), &defined);
    if (defined && static_cast<double>(required) * built < 0.0) return false;
  }
  return true;
}

/// The stereo signs of the skeleton's atoms from its geometry, so that the
/// exocyclic atoms go where the ring leaves room for them. An atom with
/// every neighbour placed takes each triple's measured sign; a tetrahedral
/// atom with one neighbour missing takes them with the missing one opposite
/// the others (the direction that completes the tetrahedron). Atoms with
/// fewer placed neighbours, and with `keep_descriptors` the atoms that carry
/// a descriptor, keep their signs.
void skeleton_signs(bool keep_descriptors) {
  if (stereoSigns == nullptr) return;
  for (int c = 1; c <= currentCT->nAtoms; ++c) {
    const CTAtom& rec = atom(c);
    if (!rec.atomWord6) continue;
    if (keep_descriptors && stereoTable != nullptr && stereoTable[kStereoRow * c] != 0) continue;
    const int count = neighbourCount(currentCT, c);
    if (count < 3) continue;
    const Vec3 centre = atomPosition(coords3D, c);
    std::vector<Vec3> dir(static_cast<std::size_t>(count));
    int missing = -1;
    int n_missing = 0;
    Vec3 sum{};
    for (int s = 0; s < count; ++s) {
      if (!atom(rec.nbr[s]).atomWord6) {
        missing = s;
        ++n_missing;
        continue;
      }
      dir[s] = atomPosition(coords3D, rec.nbr[s]) - centre;
      if (norm(dir[s]) > 0.0) sum = sum + unit(dir[s]);
    }
    if (n_missing > 1) continue;
    if (n_missing == 1) {
      if (count != 4 || norm(sum) < 1e-6) continue;
      dir[missing] = -1.0 * sum;
    }
    for (int p = 0; p < count; ++p) {
      for (int q = p + 1; q < count; ++q) {
        for (int r = q + 1; r < count; ++r) {
          const double v = det(dir[p], dir[q], dir[r]);
          if (std::fabs(v) < 1e-6) continue;
          setStereoSign(c, rec.nbr[p], rec.nbr[q], rec.nbr[r], v > 0.0 ? 1 : -1);
        }
      }
    }
  }
}

/// A CT holding the placed ring atoms (by number) as a seed for inttocar,
/// with coords3D replaced by their coordinates in the seed's order.
_CT* take_skeleton_seed() {
  std::vector<int> placed;
  for (int n = 1; n <= currentCT->nAtoms; ++n) {
    if (atom(n).atomWord6) placed.push_back(n);
  }
  _CT* seed = newCT(static_cast<int>(placed.size()));
  auto* xyz =
      static_cast<double*>(Calloc(3 * std::max<std::size_t>(placed.size(), 1), sizeof(double)));
  for (std::size_t k = 0; k < placed.size(); ++k) {
    seed->atoms[k] = atom(placed[k]);
    setAtomPosition(xyz, static_cast<int>(k) + 1, atomPosition(coords3D, placed[k]));
  }
  seed->nAtoms = static_cast<int>(placed.size());
  std::free(coords3D);
  coords3D = xyz;
  return seed;
}

/// The exocyclic atoms put on the skeleton in coords3D (kept exactly);
/// `seed` receives the skeleton CT. False when some atom cannot be placed.
bool complete_skeleton(_CT** seed) {
  *seed = take_skeleton_seed();
  return inttocar(*seed) != 0;
}

/// Stereo repair of a violated centre: the skeleton rebuilt with the
/// configurations of the sign table winning over the template torsions at
/// docking atoms, the descriptors kept while the exocyclic atoms are added,
/// and cleaned with pseudo atoms at the sp3 bridgeheads (weight 0). When the
/// rebuild fails, the violated structure itself is cleaned with pseudo
/// atoms tilted towards a pyramid (weight 0.2). Returns whether the result
/// keeps every descriptor.
bool repair_configuration(const TableSnapshot& prepared, const SymbolicConformer& conformer,
                          _CT** seed) {
  TableSnapshot violated;
  violated.take();
  const std::vector<double> violated_xyz(coords3D, coords3D + 3 * currentCT->nAtoms);
  prepared.restore();
  _CT* rebuilt_seed = nullptr;
  bool rebuilt = lay_torsions(conformer) && rskelet(1);
  if (rebuilt) {
    skeleton_signs(true);
    rebuilt = complete_skeleton(&rebuilt_seed);
  }
  if (rebuilt) {
    freeCT(*seed);
    *seed = rebuilt_seed;
    PseudoAtoms(0.0, "SkeletonRebuilt");
  } else {
    freeCT(rebuilt_seed);
    violated.restore();
    std::free(coords3D);
    coords3D = static_cast<double*>(Calloc(violated_xyz.size(), sizeof(double)));
    std::copy(violated_xyz.begin(), violated_xyz.end(), coords3D);
    PseudoAtoms(0.2, "Skeleton");
  }
  return violated_stereo_centre(coords3D) == 0;
}

/// Stereo signs and internal coordinates taken over from coords3D.
void take_internal_coordinates(bool hypervalent) {
  stereoSignsFromGeometry(coords3D);
  cartoint(hypervalent ? 0 : 1);
}

/// Coordinates of a built conformer of currentCT rearranged into the atom
/// order of `target` (by atom number; atoms of `target` without a partner
/// stay at the origin).
std::vector<double> in_order_of(const _CT* target, const std::vector<double>& xyz) {
  std::vector<double> out(3 * static_cast<std::size_t>(target->nAtoms), 0.0);
  for (int t = 1; t <= target->nAtoms; ++t) {
    const int number = atomOf(target, t).number;
    for (int n = 1; n <= currentCT->nAtoms; ++n) {
      if (atom(n).number != number) continue;
      for (int c = 0; c < 3; ++c) out[3 * (t - 1) + c] = xyz[3 * (n - 1) + c];
      break;
    }
  }
  return out;
}

/// True when `target` lists the atoms of currentCT in the same order.
bool same_atoms(const _CT* target) {
  if (target == nullptr || target == currentCT) return true;
  if (target->nAtoms != currentCT->nAtoms) return false;
  for (int n = 1; n <= target->nAtoms; ++n) {
    if (atomOf(target, n).number != atom(n).number) return false;
  }
  return true;
}

void free_coordinates() {
  std::free(coords3D);
  coords3D = nullptr;
}

double* copy_of(const std::vector<double>& xyz) {
  auto* out = static_cast<double*>(Calloc(std::max<std::size_t>(xyz.size(), 1), sizeof(double)));
  std::copy(xyz.begin(), xyz.end(), out);
  return out;
}

bool finite_coordinates() {
  for (int k = 0; k < 3 * currentCT->nAtoms; ++k) {
    if (!std::isfinite(coords3D[k])) return false;
  }
  return true;
}

/// Smallest bond angle (radians) a built ring system may keep and the
/// largest departure of a bond length from its target (fraction): the limits
/// the finished molecule is checked against, applied early so that a
/// skeleton that came out collapsed or torn hands over to the next symbolic
/// conformer. (Strained angles far from their table values are the system's
/// own and stay.)
constexpr double kSmallestAngle = 40.0 * kRadPerDeg;
constexpr double kLargestStretch = 0.25;

/// True when a bond of the built system in coords3D is stretched or
/// squeezed beyond that limit, an angle has collapsed below it, or a
/// coordinate is not finite.
bool distorted_system() {
  for (int c = 1; c <= currentCT->nAtoms; ++c) {
    const CTAtom& rec = atom(c);
    if (rec.element == 1) continue;
    const Vec3 centre = atomPosition(coords3D, c);
    for (int p = 0; p < kMaxNeighbours && rec.nbr[p] != 0; ++p) {
      const double target = targetBondLength(c, rec.nbr[p]);
      const double d = distance(centre, atomPosition(coords3D, rec.nbr[p]));
      if (!std::isfinite(d) || std::fabs(d - target) > kLargestStretch * target) return true;
      for (int q = p + 1; q < kMaxNeighbours && rec.nbr[q] != 0; ++q) {
        const double theta =
            angleAt(centre, atomPosition(coords3D, rec.nbr[p]), atomPosition(coords3D, rec.nbr[q]));
        if (!std::isfinite(theta) || theta < kSmallestAngle) return true;
      }
    }
  }
  return false;
}

/// Builds one symbolic conformer into coords3D (steps 4 to 7); false when
/// it is rejected.
bool build_conformer(const TableSnapshot& snapshot, const SymbolicConformer& conformer,
                     bool hypervalent) {
  snapshot.restore();
  if (!lay_torsions(conformer) || !rskelet(0)) return false;
  traceStructure("Skeleton");
  if (!cumulenes_kept()) {
    if (ringTrace) message("INFORMATION getconf(): Tetrahedral cumulene violated\n");
    return false;
  }
  skeleton_signs(false);
  _CT* seed = nullptr;
  bool ok = complete_skeleton(&seed);
  if (ok) {
    rgeo(0);
    if (const int bad = violated_stereo_centre(coords3D)) {
      message("INFORMATION getconf(): Violated stereo descriptor at atom %d.\n", atom(bad).number);
      traceStructure("Violated");
      ok = repair_configuration(snapshot, conformer, &seed);
    }
  }
  if (ok) {
    take_internal_coordinates(hypervalent);
    if (count_crowded_pairs(kRingCrowding) > 0) {
      message("INFORMATION getconf(): Repulsion forces added (ring atoms)\n");
      rgeo(1);
      take_internal_coordinates(hypervalent);
    }
    if (!exoSkeleton(seed)) {
      if (ringTrace) message("   3D structure rejected due to steric or stereo problems\n");
      ok = false;
    }
  }
  freeCT(seed);
  if (!ok) return false;
  if (count_crowded_pairs(kSystemCrowding, kSystemCrowdingSeparation) > 0) {
    message("\nINFORMATION getconf(): Repulsion forces added\n");
    rgeo(1);
  }
  if (const int bad = violated_stereo_centre(coords3D)) {
    message("INFORMATION getconf(): Violated stereo descriptor at atom %d.\n", atom(bad).number);
    traceStructure("Violated");
    return false;
  }
  if (!finite_coordinates()) return false;
  if (distorted_system()) {
    if (ringTrace) message("   3D structure rejected due to steric or stereo problems\n");
    return false;
  }
  message("   3D structure OK\n");
  return true;
}

/// Heavy-atom distances (Angstrom) below which the 3D strain counts a pair
/// three bonds apart (gauche or eclipsed; anti pairs lie near 3.8) and a
/// pair further apart (crowded).
constexpr double kVicinalContact = 3.3;
constexpr double kRemoteContact = 3.4;
/// Strain (square Angstrom) by which another conformer must beat the first
/// built one to replace it: mirror images built from the same templates
/// differ by round-off only and keep the first.
constexpr double kStrainMargin = 0.05;
/// Symbolic energy above the first built conformer within which a rival
/// still competes in 3D (the energies price substituents by their first
/// atom and fused rings by their torsions alone, and miss a few units), and
/// the strain (square Angstrom) one unit of that energy is worth.
constexpr int kNearTieWindow = 6;
constexpr double kStrainPerEnergy = 0.08;
/// Most conformers built for the choice, the first included.
constexpr int kTieBuilds = 3;

/// True for an atom held by one double bond and nothing else (carbonyl,
/// thiocarbonyl or sulfonyl oxygen): an sp3 substituent eclipsing it is
/// not strained, since it carries no substituent of its own.
bool terminal_double(int n) {
  const CTAtom& a = atom(n);
  return a.nbr[0] != 0 && a.nbr[1] == 0 && a.nHydrogens == 0 && a.bondOrder[0] == 2;
}

/// Steric strain of the built system in coords3D, used to choose among
/// symbolic conformers of equal energy. Heavy atoms three bonds
/// apart count as gauche or eclipsed below kVicinalContact (an axial
/// substituent is gauche to two ring atoms, an equatorial one next to a
/// trigonal ring atom eclipses the substituent in its plane); atoms further
/// apart count as crowded below kRemoteContact (1,3-diaxial pairs). Each
/// counts the square of its shortfall. Pairs of two ring atoms are left out
/// (mirror images and ring flips share them), and so are pairs three bonds
/// apart through a terminal doubly bonded atom.
double steric_strain() {
  const int n = currentCT->nAtoms;
  std::vector<int> depth(static_cast<std::size_t>(n) + 1);
  std::vector<int> queue;
  double strain = 0.0;
  for (int i = 1; i <= n; ++i) {
    const CTAtom& ai = atom(i);
    if (ai.element <= 1) continue;
    std::fill(depth.begin(), depth.end(), -1);
    depth[static_cast<std::size_t>(i)] = 0;
    queue.assign(1, i);
    for (std::size_t head = 0; head < queue.size(); ++head) {
      const int u = queue[head];
      if (depth[static_cast<std::size_t>(u)] >= 3) continue;
      for (int v : neighbour_list(currentCT, u)) {
        if (depth[static_cast<std::size_t>(v)] >= 0) continue;
        depth[static_cast<std::size_t>(v)] = depth[static_cast<std::size_t>(u)] + 1;
        queue.push_back(v);
      }
    }
    const bool ring_i = (ai.atomFlags & kAtomRing) != 0;
    for (int j = i + 1; j <= n; ++j) {
      const CTAtom& aj = atom(j);
      if (aj.element <= 1) continue;
      if (ring_i && (aj.atomFlags & kAtomRing) != 0) continue;
      const int dij = depth[static_cast<std::size_t>(j)];
      if (dij >= 0 && dij < 3) continue;
      if (dij == 3 && (terminal_double(i) || terminal_double(j))) continue;
      const double limit = dij == 3 ? kVicinalContact : kRemoteContact;
      const double d = distance(atomPosition(coords3D, i), atomPosition(coords3D, j));
      if (d < limit) strain += (limit - d) * (limit - d);
    }
  }
  return strain;
}

/// True when a member of `ring` carries a stereo descriptor.
bool has_stereo_centre(const RingRecord& ring) {
  if (stereoTable == nullptr) return false;
  for (int k = 0; k < ring.size; ++k) {
    if (stereoTable[kStereoRow * ring.atoms[static_cast<std::size_t>(k)]] != 0) return true;
  }
  return false;
}

/// True when `b` differs from `a` in the torsions of six-membered rings
/// only, one of them with a stereo centre: the choices (chair flips,
/// half-chair helicities, of one ring or of fused six-rings together) that
/// the 3D strain decides. Without a stereo centre the choices are mirror
/// images or ring flips of equal strain, and building them would only cost
/// time.
bool differs_in_six_rings_only(const SymbolicConformer& a, const SymbolicConformer& b) {
  bool differs = false;
  for (std::size_t r = 0; r < ringRecords.size(); ++r) {
    if (a.torsions[r] == b.torsions[r]) continue;
    if (ringRecords[r].size != 6) return false;
    if (has_stereo_centre(ringRecords[r])) differs = true;
  }
  return differs;
}

}  // namespace

int pconf3d(double energy) {
  if (coords3D == nullptr || currentCT == nullptr) return 0;
  const int n = currentCT->nAtoms;
  const std::size_t size = 3 * static_cast<std::size_t>(n);
  for (const RingConformer& other : ringConformers) {
    if (other.coords.size() != size) continue;
    double max_pair = 0.0;
    const double rms = superposeRms(other.coords.data(), coords3D, nullptr, n, &max_pair);
    if (rms < ringRms && max_pair <= kDuplicatePairLimit) {
      if (ringTrace) {
        message("INFORMATION pconf3d(): Duplicate conformation dropped (RMS %.3f).\n", rms);
      }
      return 0;
    }
  }
  RingConformer conformer;
  conformer.coords.assign(coords3D, coords3D + size);
  conformer.energy = energy;
  const auto place = std::find_if(ringConformers.begin(), ringConformers.end(),
                                  [energy](const RingConformer& c) { return c.energy > energy; });
  ringConformers.insert(place, std::move(conformer));
  free_coordinates();
  return 1;
}

int FlapAllNitrogens(int first, int* increment) {
  if (first) {
    nitrogenFlapCentres.clear();
    nitrogenFlapPattern = 0;
    std::vector<int> seen;
    for (const RingRecord& ring : ringRecords) {
      for (int k = 0; k < ring.size; ++k) {
        const int n = ring.atoms[k];
        if (std::find(seen.begin(), seen.end(), n) != seen.end()) continue;
        seen.push_back(n);
        int exo = 0;
        int a = 0;
        int b = 0;
        if (static_cast<int>(nitrogenFlapCentres.size()) >= kMaxFlapCentres ||
            !invertible_ring_nitrogen(n, &exo, &a, &b)) {
          continue;
        }
        const int number = atom(exo).number;
        const int value = number >= 1 && number < static_cast<int>(substituentValues.size())
                              ? substituentValues[static_cast<std::size_t>(number)]
                              : 0;
        nitrogenFlapCentres.push_back({n, exo, value});
      }
    }
    if (ringTrace) {
      message("INFORMATION FlapAllNitrogens(): %d inversion centers\n",
              static_cast<int>(nitrogenFlapCentres.size()));
    }
  }
  const int n_centres = static_cast<int>(nitrogenFlapCentres.size());
  if (increment != nullptr) *increment = 0;
  if (nitrogenFlapPattern + 1 >= (1 << n_centres)) return 0;
  ++nitrogenFlapPattern;
  int sum = 0;
  for (int k = 0; k < n_centres; ++k) {
    if ((nitrogenFlapPattern & (1 << k)) == 0) continue;
    const NitrogenFlapCentre& centre = nitrogenFlapCentres[static_cast<std::size_t>(k)];
    if (ringTrace) {
      message("INFORMATION FlapAllNitrogens(): Inverting %d\n", atom(centre.nitrogen).number);
    }
    if (coords3D != nullptr) invert_ring_nitrogen(centre.nitrogen, centre.exocyclic, coords3D);
    sum += centre.increment;
  }
  if (increment != nullptr) *increment = sum;
  return 1;
}

int getconf(_CT* systemCopy, int withHistory) {
  if (currentCT == nullptr || currentCT->nAtoms < 3 || ringRecords.empty()) {
    message("ERROR getconf(): Can't build ring fragment\n");
    return 0;
  }
  const bool hypervalent = has_hypervalent_atom();
  TableSnapshot snapshot;
  snapshot.take();
  const std::size_t before = ringConformers.size();
  int built = 0;
  int built_from = 0;
  double lowest = 0.0;
  int sequence = 0;
  for (const SymbolicConformer& conformer : symbolicConformers) {
    ++sequence;
    if (built > 0) {
      if (energyWindowOn && conformer.energy - lowest > energyWindow) break;
      if (ring_search_detail::ring_time_out()) {
        if (ringTrace) message("WARNING getconf(): Time out\n");
        break;
      }
    }
    if (ringTrace) message("\nINFORMATION getconf(): Conformer energy: %d\n", conformer.energy);
    if (conformer.usesStarred && !extendedTemplates) {
      if (ringTrace) message("   This conformer has illegal starred templates!\n");
      continue;
    }
    if (!build_conformer(snapshot, conformer, hypervalent)) {
      free_coordinates();
      continue;
    }
    if (!withHistory) {
      // Single conformation: the built conformer competes with the next
      // symbolic conformers of nearly the same energy that differ from it
      // only in six-ring torsions (the other chair, the other half-chair
      // helicity); the least strained in 3D is kept, each energy unit above
      // the first counted as strain. Rivals with the torsions of one already
      // tried (the same template laid from another start) are skipped.
      std::vector<double> best(coords3D, coords3D + 3 * currentCT->nAtoms);
      double best_score = steric_strain();
      free_coordinates();
      std::vector<const SymbolicConformer*> tried{&conformer};
      for (std::size_t k = static_cast<std::size_t>(sequence);
           k < symbolicConformers.size() && static_cast<int>(tried.size()) < kTieBuilds; ++k) {
        const SymbolicConformer& other = symbolicConformers[k];
        const int above = other.energy - conformer.energy;
        if (above > kNearTieWindow || ring_search_detail::ring_time_out()) break;
        if ((other.usesStarred && !extendedTemplates) ||
            !differs_in_six_rings_only(conformer, other))
          continue;
        if (std::any_of(tried.begin(), tried.end(),
                        [&](const SymbolicConformer* t) { return t->torsions == other.torsions; }))
          continue;
        tried.push_back(&other);
        if (build_conformer(snapshot, other, hypervalent)) {
          const double score = steric_strain() + kStrainPerEnergy * above;
          if (score < best_score - kStrainMargin) {
            best.assign(coords3D, coords3D + 3 * currentCT->nAtoms);
            best_score = score;
          }
        }
        free_coordinates();
      }
      coords3D = copy_of(best);
      if (pconf3d(conformer.energy)) {
        built = 1;
        built_from = sequence;
      } else {
        free_coordinates();
      }
      break;
    }
    const std::vector<double> coords(coords3D, coords3D + 3 * currentCT->nAtoms);
    const double energy = conformer.energy;
    if (pconf3d(energy)) {
      ++built;
      if (withHistory) message("   3D structure unique\n");
      if (built == 1 || energy < lowest) lowest = energy;
      if (built_from == 0) built_from = sequence;
    } else {
      free_coordinates();
    }
    if (flapNitrogens) {
      int increment = 0;
      bool first = true;
      for (;;) {
        coords3D = copy_of(coords);
        const int more = FlapAllNitrogens(first ? 1 : 0, &increment);
        first = false;
        if (!more) break;
        if (count_crowded_pairs(kSystemCrowding) == 0 && pconf3d(energy + increment)) {
          ++built;
          if (withHistory)
            message("   Flapped N accepted with energy %d\n", conformer.energy + increment);
        } else {
          free_coordinates();
        }
      }
      free_coordinates();
    }
    if (built > 0 && (!withHistory || built >= maxConfs)) break;
  }
  snapshot.restore();
  free_coordinates();

  // The list holds this system's conformers only; they are stored in the
  // atom order of the system CT the caller keeps.
  if (before == 0 && !same_atoms(systemCopy)) {
    for (std::size_t k = 0; k < ringConformers.size(); ++k) {
      if (ringConformers[k].coords.size() == 3 * static_cast<std::size_t>(currentCT->nAtoms)) {
        ringConformers[k].coords = in_order_of(systemCopy, ringConformers[k].coords);
      }
    }
  }
  if (ringTrace) {
    if (withHistory) {
      message("INFORMATION getconf(): %d conformer(s) generated\n", built);
    } else if (built > 0) {
      message("INFORMATION getconf(): Ring fragment built from conformer no. %d\n", built_from);
    }
  }
  if (built == 0) {
    message("ERROR getconf(): Can't build ring fragment\n");
    return 0;
  }
  return built;
}

}  // namespace Dravin::Implementation
