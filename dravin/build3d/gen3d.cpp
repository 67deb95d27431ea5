// The 3D generation driver: fragments one by one, per fragment the ring-system
// conformer combinations as candidates in ascending energy, one build per
// candidate until enough conformations are stored, fragments placed apart.
#include "dravin/build3d/gen3d.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dravin/build3d/biphenyl.h"
#include "dravin/build3d/chain.h"
#include "dravin/build3d/matcon.h"
#include "dravin/build3d/state.h"
#include "dravin/ct/ct.h"
#include "dravin/ct/rings.h"
#include "dravin/misc/misc.h"
#include "dravin/misc/random.h"
#include "dravin/misc/vec3.h"
#include "dravin/optimize/quality.h"
#include "dravin/optimize/refine.h"
#include "dravin/prep/geometry.h"
#include "dravin/prep/intcoords.h"
#include "dravin/prep/prepare.h"
#include "dravin/prep/prepstate.h"
#include "dravin/prep/stereo.h"
#include "dravin/prep/symmetry.h"
#include "dravin/rwbuff/rsmiles.h"

namespace Dravin::Implementation {

namespace {

/// Fixed seed of the random generator before canonical numbering.
constexpr unsigned kCanonSeed = 2677;
/// Distance kept between the bounding boxes of consecutive fragments, Angstrom.
constexpr double kFragmentGap = 5.0;
/// Triple products below this (cubic Angstrom) leave a stereo sign as it is.
constexpr double kFlatTriple = 1e-8;

/// Candidates of the full ring conformer lists tried when a single structure
/// is wanted and crowding outlasts the refinement.
constexpr int kCrowdedRetries = 3;

/// The first structure that passed the quality check with crowded atoms
/// left and heavy atoms clashing, kept while later candidates are tried: a candidate with other
/// ring conformers often relieves the crowding (an axial substituent of a chair becomes equatorial
/// in the other chair). Used only when none does. Set up and emptied by gen3dfrag; outside it
/// `active` is off and buildconf keeps every structure that passes.
struct CrowdedFallback {
  bool active = false;
  double* coords = nullptr;
  double energy = 0.0;
};
CrowdedFallback crowdedFallback;

/// Heavy atoms that are neither bonded nor 1-3 and lie closer than this,
/// Angstrom, clash: far inside their contact distance of 3 A and more.
constexpr double kHeavyClash = 2.0;

/// True when two heavy atoms of currentCT more than two bonds apart (or in
/// different fragments) lie closer than kHeavyClash in coords3D. Requires
/// the distance matrix of the preparation.
bool heavy_atoms_clash() {
  const int n = currentCT->nAtoms;
  if (coords3D == nullptr || distanceMatrix == nullptr) return false;
  for (int a = 1; a <= n; ++a) {
    if (atomOf(currentCT, a).element <= 1) continue;
    for (int b = a + 1; b <= n; ++b) {
      if (atomOf(currentCT, b).element <= 1) continue;
      const int bonds = topologicalDistance(a, b, n);
      if (bonds >= 0 && bonds <= 2) continue;
      double d2 = 0.0;
      for (int c = 0; c < 3; ++c) {
        const double d = coords3D[3 * (a - 1) + c] - coords3D[3 * (b - 1) + c];
        d2 += d * d;
      }
      if (d2 < kHeavyClash * kHeavyClash) return true;
    }
  }
  return false;
}

void clear_crowded_fallback() {
  std::free(crowdedFallback.coords);
  crowdedFallback = CrowdedFallback{};
}

double* copy_doubles(const double* src, std::size_t count) {
  auto* dst = static_cast<double*>(Malloc(sizeof(double) * (count > 0 ? count : 1)));
  if (count > 0) std::memcpy(dst, src, sizeof(double) * count);
  return dst;
}

/// The neighbour data and rings of currentCT, rebuilt.
void refresh_derived_data() {
  buildBondList();
  perceiveRings(1);
}

/// A new one-fragment CT holding fragment f of `ct`, atoms renumbered from 1.
_CT* fragment_ct(const _CT* ct, int f) {
  const int first = ct->fragmentFirst[f];
  const int last = ct->fragmentLast[f];
  const int n = last >= first ? last - first + 1 : 0;
  const int shift = first - 1;
  _CT* out = newCT(n);
  std::memcpy(out->ident, ct->ident, sizeof out->ident);
  std::memcpy(out->name, ct->name, sizeof out->name);
  out->headerWord1 = ct->headerWord1;
  out->fillHydrogens = ct->fillHydrogens;
  out->headerWord3 = ct->headerWord3;
  out->headerWord4 = ct->headerWord4;
  out->hybridisationGiven = ct->hybridisationGiven;
  auto inside = [&](int a) { return a >= first && a <= last ? a - shift : 0; };
  for (int i = 0; i < n; ++i) {
    CTAtom atom = ct->atoms[shift + i];
    atom.number = i + 1;
    // A reference outside the fragment would break the record; the ranges
    // of a CT are contiguous components, so none is expected.
    int kept = 0;
    CTAtom clean = atom;
    for (int k = 0; k < kMaxNeighbours; ++k) {
      clean.nbr[k] = 0;
      clean.bondOrder[k] = 0;
      clean.bondFlags[k] = 0;
      clean.atomWords38_43[k] = 0;
    }
    for (int k = 0; k < kMaxNeighbours; ++k) {
      const int nb = inside(atom.nbr[k]);
      if (nb == 0) continue;
      clean.nbr[kept] = nb;
      clean.bondOrder[kept] = atom.bondOrder[k];
      clean.bondFlags[kept] = atom.bondFlags[k];
      clean.atomWords38_43[kept] = atom.atomWords38_43[k];
      ++kept;
    }
    for (int k = 0; k < 6; ++k) {
      if (clean.stereoRefs[k] != 0) clean.stereoRefs[k] = inside(clean.stereoRefs[k]);
    }
    out->atoms[i] = clean;
  }
  out->nAtoms = n;
  out->nFragments = 1;
  out->fragmentFirst = static_cast<int*>(Malloc(sizeof(int)));
  out->fragmentLast = static_cast<int*>(Malloc(sizeof(int)));
  out->fragmentFirst[0] = 1;
  out->fragmentLast[0] = n;
  return out;
}

void free_coordinates() {
  std::free(coords3D);
  coords3D = nullptr;
}

bool all_finite(const double* xyz, int n) {
  for (int i = 0; i < 3 * n; ++i) {
    if (!std::isfinite(xyz[i])) return false;
  }
  return true;
}

/// buildconf step 1 for one ring system: the stereo signs of its atoms from
/// the conformer's geometry, and its bond lengths, bond angles and torsions
/// taken over into the molecule's tables. The conformer's coordinates are
/// laid on the molecule's atoms through the system's atom map, and only the
/// internal coordinates among system atoms are measured. The measured angles
/// are marked fixed so that the consistency pass of buildconf shares out only
/// the angles the system does not hold (an unfixed ring angle at a trigonal
/// fusion atom would otherwise be reset to an even share and the rings would
/// no longer close).
/// Lays the system's conformer over the molecule's atoms as a ring frame
/// for inttocar. The system's ring atoms are its atoms with a ring bond to
/// another of its atoms (a cut neighbour that lies in another ring system is
/// joined to this one by a chain bond only).
void add_ring_frame(const RingSystem& system, const RingConformer& conformer,
                    const std::vector<unsigned char>& inside) {
  const _CT* const molecule = currentCT;
  const int n = molecule->nAtoms;
  if (ringFrameOwner.size() != static_cast<std::size_t>(n) + 1) {
    releaseRingFrames();
    ringFrameOwner.assign(static_cast<std::size_t>(n) + 1, 0);
  }
  RingFrame frame;
  frame.coords.assign(3u * static_cast<std::size_t>(n), 0.0);
  frame.member = inside;
  const _CT* const sys = system.ct;
  for (int a = 1; a <= sys->nAtoms; ++a) {
    const int m = system.moleculeAtom[static_cast<std::size_t>(a)];
    if (m < 1 || m > n) continue;
    // A neighbour cut from the rest of the molecule was built as a
    // saturated stand-in: it is grown from the molecule's own internal
    // coordinates instead.
    if (neighbourCount(sys, a) != neighbourCount(molecule, m) ||
        atomOf(sys, a).nHydrogens != atomOf(molecule, m).nHydrogens) {
      frame.member[static_cast<std::size_t>(m)] = kFrameReference;
    }
    for (int c = 0; c < 3; ++c) {
      frame.coords[3u * static_cast<std::size_t>(m - 1) + c] = conformer.coords[3u * (a - 1) + c];
    }
  }
  ringFrames.push_back(std::move(frame));
  const int owner = static_cast<int>(ringFrames.size());
  const std::vector<unsigned char>& member = ringFrames.back().member;
  for (int m = 1; m <= n; ++m) {
    if (member[static_cast<std::size_t>(m)] != kFrameMember) continue;
    const CTAtom& rec = atomOf(molecule, m);
    for (int p = 0; p < kMaxNeighbours && rec.nbr[p] != 0; ++p) {
      if ((rec.bondFlags[p] & kBondRing) != 0 &&
          member[static_cast<std::size_t>(rec.nbr[p])] == kFrameMember) {
        ringFrameOwner[static_cast<std::size_t>(m)] = owner;
        break;
      }
    }
  }
}

void install_ring_conformer(const RingSystem& system, const RingConformer& conformer) {
  _CT* const molecule = currentCT;
  const _CT* const sys = system.ct;
  const int n = molecule->nAtoms;
  const double* xyz = conformer.coords.data();
  if (conformer.coords.size() < 3u * static_cast<std::size_t>(sys->nAtoms)) return;
  auto at = [&](int a) {
    return Vec3{xyz[3 * (a - 1)], xyz[3 * (a - 1) + 1], xyz[3 * (a - 1) + 2]};
  };
  auto molecule_atom = [&](int a) { return system.moleculeAtom[static_cast<std::size_t>(a)]; };

  std::vector<unsigned char> inside(static_cast<std::size_t>(n) + 1, 0);
  free_coordinates();
  coords3D =
      static_cast<double*>(Calloc(3u * static_cast<std::size_t>(n > 0 ? n : 1), sizeof(double)));
  for (int a = 1; a <= sys->nAtoms; ++a) {
    const int m = molecule_atom(a);
    if (m < 1 || m > n) continue;
    inside[static_cast<std::size_t>(m)] = 1;
    for (int c = 0; c < 3; ++c) coords3D[3 * (m - 1) + c] = xyz[3 * (a - 1) + c];
  }

  for (int c = 1; c <= sys->nAtoms; ++c) {
    const CTAtom& atom = atomOf(sys, c);
    const int count = neighbourCount(sys, c);
    if (count <= 2) continue;
    const Vec3 centre = at(c);
    for (int p = 0; p < count; ++p) {
      for (int q = p + 1; q < count; ++q) {
        for (int r = q + 1; r < count; ++r) {
          const double v =
              det(at(atom.nbr[p]) - centre, at(atom.nbr[q]) - centre, at(atom.nbr[r]) - centre);
          if (std::fabs(v) < kFlatTriple) continue;
          setStereoSign(molecule_atom(c), molecule_atom(atom.nbr[p]), molecule_atom(atom.nbr[q]),
                        molecule_atom(atom.nbr[r]), v > 0 ? 1 : -1);
        }
      }
    }
  }
  cartoint(0, inside.data());
  add_ring_frame(system, conformer, inside);
  for (int c = 1; c <= sys->nAtoms; ++c) {
    const CTAtom& atom = atomOf(sys, c);
    const int count = neighbourCount(sys, c);
    for (int p = 0; p < count; ++p) {
      for (int q = p + 1; q < count; ++q) {
        AngleEntry* entry =
            angleEntry(molecule_atom(atom.nbr[p]), molecule_atom(c), molecule_atom(atom.nbr[q]));
        if (entry != nullptr) entry->fixed = 1;
      }
    }
  }
  free_coordinates();
}

}  // namespace

// ---------------------------------------------------------------------------

int gen3d() {
  if (skip3D) return 1;
  hydrogensAdded = 0;
  _CT* const input = currentCT;
  if (input == nullptr) return 0;
  if (input->nFragments <= 1 || input->fragmentFirst == nullptr || input->fragmentLast == nullptr) {
    return gen3dfrag();
  }

  const int saved_multi = multiConf;
  if (multiConf) {
    message("ERROR gen3d(): No generation of multiple conformations for multiple fragments\n");
    multiConf = 0;
  }

  // Each fragment starts without coordinates and with its own lists.
  const int n_fragments = input->nFragments;
  double* const input3d = coords3D;
  double* const input2d = coords2D;
  coords3D = nullptr;
  coords2D = nullptr;
  std::free(bondList);
  std::free(ringList);
  bondList = nullptr;
  ringList = nullptr;
  nBonds = 0;
  nRings = 0;

  std::vector<_CT*> parts(static_cast<std::size_t>(n_fragments), nullptr);
  std::vector<std::vector<double>> kept(static_cast<std::size_t>(n_fragments));
  bool all_built = true;
  for (int k = 0; k < n_fragments; ++k) {
    _CT* part = fragment_ct(input, k);
    const int first = input->fragmentFirst[k];
    const int n = part->nAtoms;
    currentCT = part;
    if (input3d != nullptr) coords3D = copy_doubles(input3d + 3 * (first - 1), 3u * n);
    if (input2d != nullptr) coords2D = copy_doubles(input2d + 2 * (first - 1), 2u * n);
    message("   fragment %d: ", k + 1);
    const int result = gen3dfrag();
    if (result > 0 && coords3D != nullptr) {
      kept[static_cast<std::size_t>(k)].assign(coords3D, coords3D + 3 * currentCT->nAtoms);
    } else {
      all_built = false;
    }
    free_coordinates();
    std::free(coords2D);
    coords2D = nullptr;
    // gen3dfrag may have replaced the fragment's CT (hydrogens added).
    parts[static_cast<std::size_t>(k)] = currentCT;
    std::free(bondList);
    std::free(ringList);
    bondList = nullptr;
    ringList = nullptr;
    nBonds = 0;
    nRings = 0;
  }

  _CT* result_ct = input;
  if (addHydrogens && !restoreInputCT && hydrogensAdded > 0) {
    int total = 0;
    for (_CT* part : parts) total += part->nAtoms;
    result_ct = newCT(total);
    for (_CT* part : parts) appendCT(result_ct, part);
    freeCT(input);
  }
  currentCT = result_ct;

  // Each fragment's coordinates into its slice; a failed fragment's stay 0.
  const int n_atoms = result_ct->nAtoms;
  coords3D = static_cast<double*>(Calloc(3u * (n_atoms > 0 ? n_atoms : 1), sizeof(double)));
  for (int k = 0; k < n_fragments && k < result_ct->nFragments; ++k) {
    const std::vector<double>& xyz = kept[static_cast<std::size_t>(k)];
    const int first = result_ct->fragmentFirst[k];
    const int count = result_ct->fragmentLast[k] - first + 1;
    const std::size_t values = std::min(xyz.size(), 3u * static_cast<std::size_t>(count));
    if (values > 0) std::memcpy(coords3D + 3 * (first - 1), xyz.data(), values * sizeof(double));
  }
  placefrags();
  for (_CT* part : parts) freeCT(part);
  std::free(input3d);
  std::free(input2d);
  refresh_derived_data();

  multiConf = saved_multi;
  return all_built ? 1 : 0;
}

void placefrags() {
  _CT* const ct = currentCT;
  if (ct == nullptr || coords3D == nullptr || ct->fragmentFirst == nullptr) return;
  for (int k = 1; k < ct->nFragments; ++k) {
    double max[3] = {-100000.0, -100000.0, -100000.0};
    double min[3] = {100000.0, 100000.0, 100000.0};
    const int first = ct->fragmentFirst[k];
    const int last = ct->fragmentLast[k];
    for (int i = 1; i < first; ++i) {
      for (int c = 0; c < 3; ++c) max[c] = std::max(max[c], coords3D[3 * (i - 1) + c]);
    }
    for (int i = first; i <= last; ++i) {
      for (int c = 0; c < 3; ++c) min[c] = std::min(min[c], coords3D[3 * (i - 1) + c]);
    }
    for (int i = first; i <= last; ++i) {
      for (int c = 0; c < 3; ++c) coords3D[3 * (i - 1) + c] += max[c] - min[c] + kFragmentGap;
    }
  }
}

namespace {

/// Forms the candidates from the conformer lists of the ring systems and
/// builds them in ascending summed energy until the store is full, the time
/// is up or, with a crowded structure kept aside, `crowdedTries` candidates
/// have been built.
void build_candidates(int crowdedTries) {
  std::vector<std::vector<double>> energies;
  energies.reserve(ringSystems.size());
  for (const RingSystem& system : ringSystems) {
    std::vector<double> e;
    for (const RingConformer& conformer : system.conformers) e.push_back(conformer.energy);
    energies.push_back(std::move(e));
  }
  CandidateCounts counts;
  const std::vector<ConfCandidate> candidates =
      formCandidates(energies, maxConfs, simultaneous != 0, multiConf != 0, &counts);
  if (counts.storeSize <= 0 || candidates.empty()) return;
  const double cheapest = candidates.front().energy;
  int tried = 0;
  for (const ConfCandidate& candidate : candidates) {
    if (nConfs >= maxConfs || timeLimitExceeded()) break;
    if (crowdedFallback.coords != nullptr && tried >= crowdedTries) break;
    buildconf(candidate.sequence, candidate.energy - cheapest, candidate.choice);
    ++tried;
  }
}

}  // namespace

int gen3dfrag() {
  releaseConformationStore();
  _CT* const input = currentCT;
  if (input == nullptr) return 0;

  if (addHydrogens) {
    currentCT = duplicateCT(input);
    hydrogensAdded += makeHydrogensExplicit();
  }
  _CT* const built_ct = currentCT;  // the CT whose atom order the caller sees

  // Canonical numbering on a copy, so that the caller's CT keeps its order;
  // a 2D drawing follows the renumbering and is put back afterwards.
  double* saved2d = nullptr;
  if (canonicalize) {
    seedRandom(kCanonSeed);
    if (coords2D != nullptr) saved2d = copy_doubles(coords2D, 2u * built_ct->nAtoms);
    currentCT = duplicateCT(built_ct);
    refresh_derived_data();
    rankAtoms(1);
    canonicalNumbering.assign(static_cast<std::size_t>(currentCT->nAtoms) + 1, 0);
    // A molecule canon() cannot number keeps the identity order, which the
    // mapping back handles like any other.
    (void)canon(canonicalNumbering.data());
  }

  refresh_derived_data();
  prepareGeometry();
  free_coordinates();

  int result = 0;
  if (!buildRingSystems()) {
    message("ERROR gen3d(): Unable to build a 3D structure\n");
  } else {
    if (ringSystems.empty()) {
      buildconf(1, 0.0);
    } else {
      // A single structure is built from the cheapest conformer of each ring
      // system. When crowding with clashing heavy atoms outlasts the refinement, the ring systems
      // are built again with their full conformer lists and a few more candidates are tried (see
      // CrowdedFallback); the crowded structure stands when none of them relieves the crowding.
      clear_crowded_fallback();
      crowdedFallback.active = !multiConf;
      build_candidates(kCrowdedRetries + 1);
      if (nConfs == 0 && crowdedFallback.coords != nullptr) {
        const int saved_max = maxConfs;
        multiConf = 1;
        maxConfs = kCrowdedRetries + 1;
        const int rebuilt = buildRingSystems();
        multiConf = 0;
        maxConfs = saved_max;
        if (rebuilt) build_candidates(kCrowdedRetries + 1);
        if (nConfs == 0) {
          confCoords.push_back(crowdedFallback.coords);
          confEnergies.push_back(crowdedFallback.energy);
          ++nConfs;
          crowdedFallback.coords = nullptr;
        }
      }
      clear_crowded_fallback();
      if (nConfs == 0) releaseConformationStore();
    }
    result = nConfs;
    if (nConfs > 0 && multiConf) {
      message("INFORMATION gen3d(): %d conformation(s) generated\n", nConfs);
      if (nConfs < kHistogramSlots) ++conformationHistogram[nConfs];
    }
    if (result != 0 && !multiConf) {
      coords3D = copy_doubles(confCoords.front(), 3u * built_ct->nAtoms);
      releaseConformationStore();
      ++conformationHistogram[1];
    }
  }

  // The per-molecule tables go on every path.
  releaseRingSystems();
  releasePrepArrays();
  if (canonicalize) {
    freeCT(currentCT);
    currentCT = built_ct;
    canonicalNumbering.clear();
    if (saved2d != nullptr) {
      std::free(coords2D);
      coords2D = saved2d;
    }
  }
  if (addHydrogens) {
    if (!restoreInputCT) {
      freeCT(input);
    } else {
      freeCT(built_ct);
      currentCT = input;
    }
  }
  refresh_derived_data();
  return result;
}

int buildconf(int sequence, double relativeEnergy, std::span<const int> choice) {
  _CT* const ct = currentCT;
  const int n = ct->nAtoms;
  // The fixed marks set by the take-over hold for this build only.
  std::vector<int> fixed_marks(static_cast<std::size_t>(nAngles > 0 ? nAngles : 0));
  for (int k = 0; k < nAngles; ++k) fixed_marks[static_cast<std::size_t>(k)] = bondAngles[k].fixed;
  releaseRingFrames();
  for (std::size_t s = 0; s < ringSystems.size() && s < choice.size(); ++s) {
    const RingSystem& system = ringSystems[s];
    const int c = choice[s];
    if (c >= 0 && c < static_cast<int>(system.conformers.size())) {
      install_ring_conformer(system, system.conformers[static_cast<std::size_t>(c)]);
    }
  }
  free_coordinates();
  for (int a = 1; a <= n; ++a) optang(a);
  for (int k = 0; k < nAngles; ++k) bondAngles[k].fixed = fixed_marks[static_cast<std::size_t>(k)];

  const int placed = inttocar(nullptr);
  bool crowded = false;
  releaseRingFrames();
  if (!placed || coords3D == nullptr) {
    free_coordinates();
    message("ERROR gen3d(): Unable to build a single conformation\n");
    return 0;
  }
  if (!noConfAnalysis) {
    refresh_derived_data();
    if (!addHydrogens) biphenyl();
    // Crowding left after refinement is only a warning: the quality check
    // below decides whether the conformation stands. In the candidate loop
    // of a single structure, crowding with heavy atoms clashing sends the
    // structure to the fall-back instead (see CrowdedFallback).
    crowded = rrefine(torsionOpt) == 0 && crowdedFallback.active && heavy_atoms_clash();
  }
  if (quality(qualityMode) == 0 && qualityGate) {
    message("ERROR gen3d(): 3D structure didn't pass the quality check\n");
    free_coordinates();
    message("ERROR gen3d(): Unable to build a single conformation\n");
    return 0;
  }
  // Degenerate internal coordinates must not reach the caller as NaN.
  if (!all_finite(coords3D, n)) {
    free_coordinates();
    message("ERROR gen3d(): Unable to build a single conformation\n");
    return 0;
  }
  if (multiConf && !allowDuplicates && !symmetryOff) {
    matconTolerances = MatconTolerances{};
    double rms = 0.0;
    const int match = matcon(coords3D, n, 0.0, nConfs == 0 ? 1 : 0, &rms);
    if (match != 0) {
      if (ringTrace) {
        message("INFORMATION gen3d(): Removing duplicate conformation %d (%d, RMS %.2f)\n",
                sequence, match, rms);
      }
      free_coordinates();
      return 0;
    }
  }
  if (orient) orientConformation(coords3D, n);

  double* stored = coords3D;
  if (!canonicalNumbering.empty()) {
    // Here currentCT is the canonical copy; atom i goes to the caller's
    // position canonicalNumbering[i].
    stored = static_cast<double*>(Malloc(sizeof(double) * 3u * (n > 0 ? n : 1)));
    for (int i = 1; i <= n; ++i) {
      const int to = canonicalNumbering[static_cast<std::size_t>(i)];
      for (int c = 0; c < 3; ++c) stored[3 * (to - 1) + c] = coords3D[3 * (i - 1) + c];
    }
    std::free(coords3D);
  }
  if (crowded && crowdedFallback.active) {
    if (crowdedFallback.coords == nullptr) {
      crowdedFallback.coords = stored;
      crowdedFallback.energy = relativeEnergy;
    } else {
      std::free(stored);
    }
    coords3D = nullptr;
    return 0;
  }
  confCoords.push_back(stored);
  confEnergies.push_back(relativeEnergy);
  ++nConfs;
  coords3D = nullptr;
  if (nConfs % 20 == 0) message("INFORMATION gen3d(): So far %d conformations\n", nConfs);
  return 1;
}

}  // namespace Dravin::Implementation
