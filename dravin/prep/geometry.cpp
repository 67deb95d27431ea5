// Geometry types and pi systems, planarity corrections, contact sizes, and the
// standard bond-length and bond-angle tables of currentCT.
#include "dravin/prep/geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/ct/rings.h"
#include "dravin/data/stdvalues.h"
#include "dravin/misc/misc.h"
#include "dravin/prep/hmo.h"
#include "dravin/prep/prepstate.h"
#include "dravin/prep/stdgeom.h"
#include "dravin/prep/valence.h"

namespace Dravin::Implementation {

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

constexpr int kHydrogen = 1;
constexpr int kBoron = 5;
constexpr int kCarbon = 6;
constexpr int kNitrogen = 7;
constexpr int kOxygen = 8;
constexpr int kFluorine = 9;
constexpr int kNeon = 10;
constexpr int kAluminium = 13;
constexpr int kSilicon = 14;
constexpr int kPhosphorus = 15;
constexpr int kSulfur = 16;
constexpr int kChlorine = 17;
constexpr int kBromine = 35;
constexpr int kIodine = 53;
constexpr int kLastRealElement = 130;

// Elements whose p orbitals take part in the pi systems.
bool isPiElement(int element) {
  switch (element) {
    case kBoron:
    case kCarbon:
    case kNitrogen:
    case kOxygen:
    case kFluorine:
    case kSilicon:
    case kPhosphorus:
    case kSulfur:
    case kChlorine:
    case kBromine:
    case kIodine:
      return true;
    default:
      return false;
  }
}

// Transition metals, lanthanides, actinides, aluminium and boron: atoms that
// may sit tetrahedrally in small rings although their count says otherwise.
bool isRingMetal(int element) {
  return (element >= 21 && element <= 30) || (element >= 39 && element <= 48) ||
         (element >= 57 && element <= 80) || (element >= 89 && element <= 103) ||
         element == kAluminium || element == kBoron;
}

bool isAlkalineEarth(int element) {
  return element == 4 || element == 12 || element == 20 || element == 38 || element == 56 ||
         element == 88;
}

CTAtom& atom(int n) {
  return atomOf(currentCT, n);
}

int connections(int n) {
  return neighbourCount(currentCT, n) + atom(n).nHydrogens;
}

// Explicit hydrogen neighbours of atom n.
int explicitHydrogens(int n) {
  const CTAtom& rec = atom(n);
  int count = 0;
  for (int k = 0; k < kMaxNeighbours && rec.nbr[k] != 0; ++k) {
    if (atom(rec.nbr[k]).element == kHydrogen) ++count;
  }
  return count;
}

int heavyNeighbours(int n) {
  return neighbourCount(currentCT, n) - explicitHydrogens(n);
}

// Number of neighbours of atom n that are O or S bonded to it by a double
// bond (of oxygen alone when `oxygen_only`).
int doubleBondedChalcogens(int n, bool oxygen_only) {
  const CTAtom& rec = atom(n);
  int count = 0;
  for (int k = 0; k < kMaxNeighbours && rec.nbr[k] != 0; ++k) {
    const int e = atom(rec.nbr[k]).element;
    if (rec.bondOrder[k] != 2) continue;
    if (e == kOxygen || (!oxygen_only && e == kSulfur)) ++count;
  }
  return count;
}

}  // namespace

// ---------------------------------------------------------------------------
// Geometry rule.

bool isBridgehead(int n) {
  if (ringList == nullptr || nRings < 2) return false;
  std::vector<int> rings;
  for (int r = 1; r <= nRings; ++r) {
    const int size = ringSize(r);
    if (size >= 9) continue;
    const int* members = ringMembers(r);
    if (std::find(members, members + size, n) != members + size) rings.push_back(r);
  }
  const CTAtom& rec = atom(n);
  for (std::size_t i = 0; i < rings.size(); ++i) {
    const int* first = ringMembers(rings[i]);
    const int first_size = ringSize(rings[i]);
    for (std::size_t j = i + 1; j < rings.size(); ++j) {
      const int* second = ringMembers(rings[j]);
      const int second_size = ringSize(rings[j]);
      std::vector<int> shared;
      for (int k = 0; k < first_size; ++k) {
        if (std::find(second, second + second_size, first[k]) != second + second_size) {
          shared.push_back(first[k]);
        }
      }
      if (shared.size() <= 2) continue;
      int shared_neighbours = 0;
      for (int k = 0; k < kMaxNeighbours && rec.nbr[k] != 0; ++k) {
        if (std::find(shared.begin(), shared.end(), rec.nbr[k]) != shared.end()) {
          ++shared_neighbours;
        }
      }
      if (shared_neighbours == 1) return true;
    }
  }
  return false;
}

int geomtype(int n, int /*alone*/) {
  const CTAtom& rec = atom(n);
  const int parity = std::abs(rec.stereoParity);
  if (parity >= 5) return parity > 6 ? 6 : parity;
  if (rec.element > kLastRealElement) return 1;

  int neighbours = 0;
  int real_neighbours = 0;
  for (int k = 0; k < kMaxNeighbours && rec.nbr[k] != 0; ++k) {
    ++neighbours;
    if (atom(rec.nbr[k]).element < kFirstPseudoElement) ++real_neighbours;
  }
  if (real_neighbours == 1 && standardValence(rec.element) == 1) return 1;

  // Steric number: bonded partners, the unpaired electron and lone pairs; a
  // lone free electron counts half and the 0.25 rounds 1.5 pairs down.
  int g =
      static_cast<int>(neighbours + rec.nHydrogens + rec.radical + rec.freeElectrons / 2.0 + 0.25);

  if (isRingMetal(rec.element) && g < 4 && isBridgehead(n)) g = 4;
  if (g == 2 && (rec.atomFlags & kAtomRing) != 0) {
    if (isAlkalineEarth(rec.element)) {
      g = 4;
    } else if (isRingMetal(rec.element) && ringList != nullptr && smallestRingOf(n) <= 7) {
      g = 4;
    }
  }
  if (g < 1 || g > 6 || g < neighbours) return neighbours;
  return g;
}

bool valenceStateAllows(int element, int valence, int free_electrons) {
  if (element >= kFirstPseudoElement) return true;
  if (element < 0 || element >= kElementTableSize) return false;
  if (element == kCarbon && valence == 3 && free_electrons == 2) return false;
  const ValenceStateRecord& record = valenceStates[static_cast<std::size_t>(element)];
  for (int slot = 0; slot < kValenceStateSlots; ++slot) {
    if (record.valence[slot] == valence && record.freeElectrons[slot] == free_electrons) {
      return true;
    }
  }
  return false;
}

int atomValence(int n) {
  const CTAtom& rec = atom(n);
  int valence = rec.nHydrogens;
  for (int k = 0; k < kMaxNeighbours && rec.nbr[k] != 0; ++k) {
    if (atom(rec.nbr[k]).element < kFirstPseudoElement) valence += rec.bondOrder[k];
  }
  return valence;
}

int piElectronsByBonds(int n) {
  const CTAtom& rec = atom(n);
  int doubles = 0;
  bool triple = false;
  for (int k = 0; k < kMaxNeighbours && rec.nbr[k] != 0; ++k) {
    if (rec.bondOrder[k] == 2) ++doubles;
    if (rec.bondOrder[k] == 3) triple = true;
  }
  if (triple || doubles == 1) return 1;
  return std::min(rec.freeElectrons, 2);
}

// ---------------------------------------------------------------------------
// initgeom.

namespace {

// A charge-separated single bond whose ends both hold a lone pair in pi terms
// (a sulfoxide S+-O-, an ylide) is treated as a pi double bond when both ends
// have the valence states of the double-bonded form.
void localiseChargeSeparatedBonds() {
  for (int i = 0; i < nBonds; ++i) {
    const int a = bondList[3 * i];
    const int b = bondList[3 * i + 1];
    if (bondList[3 * i + 2] != 1) continue;
    const int ca = atom(a).charge;
    const int cb = atom(b).charge;
    if (!((ca == 1 && cb == -1) || (ca == -1 && cb == 1))) continue;
    if (piElectrons[a] + piElectrons[b] != 4) continue;
    const int minus = ca == -1 ? a : b;
    const int plus = ca == -1 ? b : a;
    const bool minus_ok = valenceStateAllows(atom(minus).element, atomValence(minus) + 1,
                                             atom(minus).freeElectrons - 2);
    const bool plus_ok =
        valenceStateAllows(atom(plus).element, atomValence(plus) + 1, atom(plus).freeElectrons);
    if (!minus_ok || !plus_ok) continue;
    piElectrons[a] = 1;
    piElectrons[b] = 1;
    if (prepMessages) message("INFORMATION initgeom(): Localizing double bond %d=%d\n", a, b);
  }
}

// A lone pair conjugates only with a neighbour that has a p orbital to share:
// one pi electron and at most three connections, or an empty trigonal centre.
void dropUnpartneredLonePairs(int n_atoms) {
  for (int n = 1; n <= n_atoms; ++n) {
    if (piElectrons[n] != 2) continue;
    const CTAtom& rec = atom(n);
    bool partner = false;
    for (int k = 0; k < kMaxNeighbours && rec.nbr[k] != 0; ++k) {
      const int m = rec.nbr[k];
      if (atom(m).element > kLastRealElement) continue;
      if ((piElectrons[m] == 1 && connections(m) < 4) ||
          (geometryType[m] == kGeomTrigonal && piElectrons[m] == 0)) {
        partner = true;
        break;
      }
    }
    if (!partner) piElectrons[n] = 0;
  }
}

bool joinsPiSystem(int m) {
  const CTAtom& rec = atom(m);
  return geometryType[m] < kGeomTrigonalBipyramid && isPiElement(rec.element) &&
         (piElectrons[m] > 0 || geometryType[m] == kGeomTrigonal) &&
         (rec.atomFlags & kAtomAntiaromatic) == 0;
}

void findPiSystems(int n_atoms) {
  nPiSystems = 0;
  for (int n = 1; n <= n_atoms; ++n) {
    piSystem[n] = 0;
    atom(n).atomWord6 = 0;
  }
  std::vector<int> members;
  for (int start = 1; start <= n_atoms; ++start) {
    const CTAtom& first = atom(start);
    if (piElectrons[start] == 0 || first.atomWord6 != 0 ||
        (first.atomFlags & kAtomAntiaromatic) != 0) {
      continue;
    }
    members.assign(1, start);
    atom(start).atomWord6 = 1;
    for (std::size_t head = 0; head < members.size(); ++head) {
      const CTAtom& rec = atom(members[head]);
      for (int k = 0; k < kMaxNeighbours && rec.nbr[k] != 0; ++k) {
        const int m = rec.nbr[k];
        if ((rec.bondFlags[k] & kBondAntiaromatic) != 0) continue;
        if (atom(m).atomWord6 != 0 || !joinsPiSystem(m)) continue;
        atom(m).atomWord6 = 1;
        members.push_back(m);
      }
    }
    if (members.size() < 2) {
      piElectrons[start] = 0;
      continue;
    }
    ++nPiSystems;
    for (int m : members) piSystem[m] = nPiSystems;
  }
  for (int n = 1; n <= n_atoms; ++n) {
    if (piSystem[n] == 0) piElectrons[n] = 0;
  }
}

}  // namespace

void initgeom() {
  const int n_atoms = currentCT->nAtoms;
  for (int n = 1; n <= n_atoms; ++n) geometryType[n] = geomtype(n, 1);

  for (int n = 1; n <= n_atoms; ++n) {
    piElectrons[n] = 0;
    if (geometryType[n] <= kGeomTetrahedral && isPiElement(atom(n).element) &&
        connections(n) <= 3) {
      piElectrons[n] = piElectronsByBonds(n);
    }
  }

  localiseChargeSeparatedBonds();
  dropUnpartneredLonePairs(n_atoms);

  // Heavier atoms do not conjugate through an sp3 centre.
  for (int n = 1; n <= n_atoms; ++n) {
    if (atom(n).element >= kNeon && piElectrons[n] == 1 && geometryType[n] >= kGeomTetrahedral) {
      piElectrons[n] = 0;
    }
  }

  initaro();
  findPiSystems(n_atoms);

  // A conjugated lone-pair atom is planar.
  for (int n = 1; n <= n_atoms; ++n) {
    if (piSystem[n] != 0 && geometryType[n] == kGeomTetrahedral &&
        neighbourCount(currentCT, n) < 4) {
      geometryType[n] = kGeomTrigonal;
    }
  }

  if (prepMessages) {
    message("\nGeometry types, pi-electrons and pi-systems\n");
    message("   No.   Geom  PiEl  PiSys\n");
    for (int n = 1; n <= n_atoms; ++n) {
      message("   %2d     %d      %d      %d\n", n, geometryType[n], piElectrons[n], piSystem[n]);
    }
  }
}

// ---------------------------------------------------------------------------
// corrplan.

namespace {

enum PlanarityClass {
  kNoClass = 0,
  kAmideNitrogen = 1,
  kSulfonamideNitrogen = 2,
  kAmideCarbon = 5,
  kPlanarAniline = 6,
  kPyramidalAniline = 7,
  kPyramidalSulfonamide = 8,
  kPyramidalPhosphorus = 9,
  kBridgeheadNitrogen = 10,
};

bool hasLonePairNitrogen(const CTAtom& rec) {
  return rec.element == kNitrogen && rec.freeElectrons >= 2;
}

// Both ortho positions of the aromatic carbon c (seen from substituent x)
// carry a third heavy connection.
bool bothOrthoSubstituted(int c, int x) {
  const CTAtom& rec = atom(c);
  int ortho = 0;
  int substituted = 0;
  for (int k = 0; k < kMaxNeighbours && rec.nbr[k] != 0; ++k) {
    const int m = rec.nbr[k];
    if (m == x || (rec.bondFlags[k] & kBondRing) == 0) continue;
    ++ortho;
    if (heavyNeighbours(m) >= 3) ++substituted;
  }
  return ortho > 0 && substituted == ortho;
}

bool anyOrthoSubstituted(int c, int x) {
  const CTAtom& rec = atom(c);
  for (int k = 0; k < kMaxNeighbours && rec.nbr[k] != 0; ++k) {
    const int m = rec.nbr[k];
    if (m == x || (rec.bondFlags[k] & kBondRing) == 0) continue;
    if (heavyNeighbours(m) >= 3) return true;
  }
  return false;
}

// Class 6 or 7 of a non-aromatic amine nitrogen on one aromatic carbon, 0
// when the nitrogen is no such aniline nitrogen.
int anilineClass(int n) {
  const CTAtom& rec = atom(n);
  if ((rec.atomFlags & kAtomAromaticBit) != 0 || rec.freeElectrons != 2) return kNoClass;
  int aryl = 0;
  int aromatic_carbons = 0;
  std::vector<int> others;
  int hydrogens = rec.nHydrogens;
  for (int k = 0; k < kMaxNeighbours && rec.nbr[k] != 0; ++k) {
    const int m = rec.nbr[k];
    const CTAtom& nb = atom(m);
    if (nb.element == kHydrogen) {
      ++hydrogens;
      continue;
    }
    if (rec.bondOrder[k] == 1 && nb.element == kCarbon && (nb.atomFlags & kAtomAromaticBit) != 0) {
      ++aromatic_carbons;
      aryl = m;
      continue;
    }
    others.push_back(m);
  }
  if (aromatic_carbons != 1) return kNoClass;
  auto saturated = [](int m) {
    return geometryType[m] == kGeomTerminal || geometryType[m] == kGeomTetrahedral;
  };
  if (hydrogens == 2 && others.empty()) return kPlanarAniline;
  if (hydrogens == 1 && others.size() == 1 && saturated(others[0])) {
    return bothOrthoSubstituted(aryl, n) ? kPyramidalAniline : kPlanarAniline;
  }
  if (hydrogens == 0 && others.size() == 2 && saturated(others[0]) && saturated(others[1])) {
    if (anyOrthoSubstituted(aryl, n)) return kPyramidalAniline;
    const int ring = ringList != nullptr ? firstRingWith(others[0], n, others[1]) : 0;
    if (ring > 0 && ringSize(ring) < 8) return kPyramidalAniline;
    return kPlanarAniline;
  }
  return kNoClass;
}

int planarityClass(int n) {
  const CTAtom& rec = atom(n);
  if (rec.element > kLastRealElement) return kNoClass;
  const int g = geometryType[n];
  if (g != kGeomTrigonal && g != kGeomTetrahedral) return kNoClass;

  if (hasLonePairNitrogen(rec)) {
    for (int k = 0; k < kMaxNeighbours && rec.nbr[k] != 0; ++k) {
      const int m = rec.nbr[k];
      if (atom(m).element == kCarbon && geometryType[m] == kGeomTrigonal &&
          doubleBondedChalcogens(m, false) > 0) {
        return kAmideNitrogen;
      }
    }
    for (int k = 0; k < kMaxNeighbours && rec.nbr[k] != 0; ++k) {
      const int m = rec.nbr[k];
      if (atom(m).element == kSulfur && geometryType[m] == kGeomTetrahedral &&
          doubleBondedChalcogens(m, true) > 0) {
        return pyramidalSulfonamides ? kPyramidalSulfonamide : kSulfonamideNitrogen;
      }
    }
  }
  if (rec.element == kCarbon && g == kGeomTrigonal && doubleBondedChalcogens(n, false) == 1) {
    for (int k = 0; k < kMaxNeighbours && rec.nbr[k] != 0; ++k) {
      if (hasLonePairNitrogen(atom(rec.nbr[k]))) return kAmideCarbon;
    }
  }
  if (rec.element == kNitrogen) {
    const int aniline = anilineClass(n);
    if (aniline != kNoClass) return aniline;
  }
  if (rec.element == kPhosphorus && rec.freeElectrons == 2 && connections(n) == 3 &&
      atomValence(n) == 3) {
    return kPyramidalPhosphorus;
  }
  if (rec.element == kNitrogen && g == kGeomTrigonal && neighbourCount(currentCT, n) >= 3) {
    bool all_single = true;
    for (int k = 0; k < kMaxNeighbours && rec.nbr[k] != 0; ++k) {
      if (rec.bondOrder[k] != 1) all_single = false;
    }
    if (all_single && isBridgehead(n)) return kBridgeheadNitrogen;
  }
  return kNoClass;
}

}  // namespace

void corrplan() {
  const int n_atoms = currentCT->nAtoms;
  std::vector<int> cls(static_cast<std::size_t>(n_atoms) + 1, kNoClass);
  for (int n = 1; n <= n_atoms; ++n) cls[static_cast<std::size_t>(n)] = planarityClass(n);

  for (int n = 1; n <= n_atoms; ++n) {
    const int c = cls[static_cast<std::size_t>(n)];
    if (geometryType[n] == kGeomTetrahedral && connections(n) < 4 &&
        (c == kAmideNitrogen || c == kSulfonamideNitrogen || c == kPlanarAniline)) {
      geometryType[n] = kGeomTrigonal;
      if (prepMessages) message("WARNING corrplan(): Correcting planarity of atom %d\n", n);
    } else if (geometryType[n] == kGeomTrigonal && connections(n) == 3 && c >= kPyramidalAniline &&
               c <= kBridgeheadNitrogen) {
      geometryType[n] = kGeomTetrahedral;
      if (prepMessages) {
        message("WARNING corrplan(): Correcting geometry of atom %d to tetrahedral\n", n);
      }
    }
  }

  for (int i = 0; i < nBonds; ++i) {
    const int a = bondList[3 * i];
    const int b = bondList[3 * i + 1];
    const int ca = cls[static_cast<std::size_t>(a)];
    const int cb = cls[static_cast<std::size_t>(b)];
    if (!((ca == kAmideNitrogen && cb == kAmideCarbon) ||
          (ca == kAmideCarbon && cb == kAmideNitrogen))) {
      continue;
    }
    orBondFlags(a, b, kBondPlanar);
    if (bondClass[i] < kBondClassDelocalised) {
      bondClass[i] = kBondClassDelocalised;
      if (hmoBondOrder[i] < 0.5) hmoBondOrder[i] = 0.5;
      if (hmoTrace) message("WARNING corrplan(): Correcting planarity of bond %d-%d\n", a, b);
    }
  }
}

// ---------------------------------------------------------------------------
// Contact sizes.

void setContactSizes() {
  const _CT* ct = currentCT;
  for (int n = 1; n <= ct->nAtoms; ++n) {
    const CTAtom& rec = atomOf(ct, n);
    double size = 0.75 * contactRadius(rec.element) + 0.2 * explicitHydrogens(n);
    if (ct->fillHydrogens) size += 0.2 * rec.nHydrogens;
    if (heavyNeighbours(n) == 4) size *= 1.1;
    atomSize[n] = size;
  }
}

// ---------------------------------------------------------------------------
// Bond lengths.

void initbl() {
  const int n_atoms = currentCT->nAtoms;
  int bond = 0;
  for (int n = 0; n <= n_atoms; ++n) {
    while (bond < nBonds && bondList[3 * bond] < n) ++bond;
    firstBondOf[n] = bond;
  }

  nBondLengths = nBonds;
  for (int i = 0; i < nBonds; ++i) {
    const int a = bondList[3 * i];
    const int b = bondList[3 * i + 1];
    const double length =
        bondlen(a, b, bondList[3 * i + 2], &bondClass[i], hmoBondOrder[i], geometryType);
    BondLengthEntry& entry = bondLengths[i];
    entry.lower = a;
    entry.higher = b;
    entry.length = static_cast<float>(length);
    entry.workLength = entry.length;
    entry.reserved[0] = 0;
    entry.reserved[1] = 0;
  }

  // Bonds between atoms of the same two symmetry classes get one length.
  struct Record {
    int bond;
    int low_class;
    int high_class;
  };
  std::vector<Record> records;
  records.reserve(static_cast<std::size_t>(nBonds));
  for (int i = 0; i < nBonds; ++i) {
    const int ka = atom(bondList[3 * i]).atomWord9;
    const int kb = atom(bondList[3 * i + 1]).atomWord9;
    records.push_back({i, std::min(ka, kb), std::max(ka, kb)});
  }
  std::stable_sort(records.begin(), records.end(), [](const Record& x, const Record& y) {
    if (x.low_class != y.low_class) return x.low_class < y.low_class;
    return x.high_class < y.high_class;
  });
  for (std::size_t start = 0; start < records.size();) {
    std::size_t end = start + 1;
    while (end < records.size() && records[end].low_class == records[start].low_class &&
           records[end].high_class == records[start].high_class) {
      ++end;
    }
    if (end - start > 1) {
      double sum = 0.0;
      for (std::size_t k = start; k < end; ++k) sum += bondLengths[records[k].bond].length;
      const double mean = sum / static_cast<double>(end - start);
      for (std::size_t k = start; k < end; ++k) {
        BondLengthEntry& entry = bondLengths[records[k].bond];
        const double old = entry.length;
        entry.length = static_cast<float>(mean);
        entry.workLength = entry.length;
        if (std::fabs(mean - old) > 0.001 && bondLengthWarnings) {
          message("   Symmetric bond length %2d-%-2d %.3f --> %.3f\n", entry.lower, entry.higher,
                  old, mean);
        }
      }
    }
    start = end;
  }

  if (bondLengthWarnings) {
    message("\nBond lengths\n");
    for (int i = 0; i < nBonds; ++i) {
      const int a = bondList[3 * i];
      const int b = bondList[3 * i + 1];
      const std::string key =
          bondLengthKeyOf(a, b, bondList[3 * i + 2], bondClass[i], geometryType);
      message("   %2d-%-2d  %6.3f", a, b, static_cast<double>(bondLengths[i].length));
      message("   %s\n", key.c_str());
    }
  }
}

// ---------------------------------------------------------------------------
// Bond angles.

namespace {

// Angles centred on atom n: [first, end) in bondAngles.
void anglesOf(int n, int* first, int* end) {
  *first = firstAngleOf[n];
  *end = *first;
  if (*first == kNoAngle) return;
  while (*end < nAngles && bondAngles[*end].b == n) ++*end;
}

int ringSizeThrough(int a, int b, int c) {
  if (ringList == nullptr || nRings == 0) return 0;
  const int ring = firstRingWith(a, b, c);
  return ring > 0 ? ringSize(ring) : 0;
}

}  // namespace

void initba() {
  const int n_atoms = currentCT->nAtoms;
  std::vector<int> ring_angles(static_cast<std::size_t>(n_atoms) + 1, 0);
  std::vector<double> ring_sum(static_cast<std::size_t>(n_atoms) + 1, 0.0);

  int count = 0;
  for (int b = 1; b <= n_atoms; ++b) {
    firstAngleOf[b] = kNoAngle;
    const CTAtom& centre = atom(b);
    for (int i = 0; i < kMaxNeighbours && centre.nbr[i] != 0; ++i) {
      for (int j = i + 1; j < kMaxNeighbours && centre.nbr[j] != 0; ++j) {
        const int a = std::min(centre.nbr[i], centre.nbr[j]);
        const int c = std::max(centre.nbr[i], centre.nbr[j]);
        if (firstAngleOf[b] == kNoAngle) firstAngleOf[b] = count;
        int fixed = 0;
        const double value = bondAngle(a, b, c, geometryType, &fixed);
        AngleEntry& entry = bondAngles[count++];
        entry.a = a;
        entry.b = b;
        entry.c = c;
        entry.angle = static_cast<float>(value);
        entry.workAngle = entry.angle;
        entry.standardAngle = entry.angle;
        entry.fixed = fixed;
        entry.workFixed = fixed;
        if (ringSizeThrough(a, b, c) > 0) {
          ++ring_angles[static_cast<std::size_t>(b)];
          ring_sum[static_cast<std::size_t>(b)] += entry.angle;
        }
      }
    }
  }
  nAngles = count;

  // Ring angles far below 120 degrees cannot be met by a planar centre.
  for (int b = 1; b <= n_atoms; ++b) {
    if (geometryType[b] != kGeomTrigonal) continue;
    const int m = ring_angles[static_cast<std::size_t>(b)];
    if (m < 2) continue;
    const double sum_deg = ring_sum[static_cast<std::size_t>(b)] / kDegree;
    const double mean_deg = sum_deg / m;
    const bool strained = (m == 2 && mean_deg < 80.0) || (m > 2 && mean_deg < 99.5) ||
                          (m == 2 && mean_deg < 102.0 && piElectrons[b] == 2);
    if (!strained) continue;
    geometryType[b] = kGeomTetrahedral;
    if (angleMessages) {
      message("\nWARNING initba(): Geometry type for atom %2d PLANAR --> TETRAEDER changed\n", b);
      message("   Sum of %d angles: %.1f\n", m, sum_deg);
    }
  }

  // Angles alike by the symmetry classes of their atoms and their smallest
  // ring get one value.
  struct Record {
    int angle;
    int centre_class;
    int low_end;
    int high_end;
    int ring;
  };
  std::vector<Record> records;
  for (int i = 0; i < nAngles; ++i) {
    const AngleEntry& e = bondAngles[i];
    if (geometryType[e.b] > kGeomTetrahedral) continue;
    const int ka = atom(e.a).atomWord9;
    const int kc = atom(e.c).atomWord9;
    records.push_back({i, atom(e.b).atomWord9, std::min(ka, kc), std::max(ka, kc),
                       ringSizeThrough(e.a, e.b, e.c)});
  }
  auto same = [](const Record& x, const Record& y) {
    return x.centre_class == y.centre_class && x.low_end == y.low_end && x.high_end == y.high_end &&
           x.ring == y.ring;
  };
  std::stable_sort(records.begin(), records.end(), [](const Record& x, const Record& y) {
    if (x.centre_class != y.centre_class) return x.centre_class < y.centre_class;
    if (x.low_end != y.low_end) return x.low_end < y.low_end;
    if (x.high_end != y.high_end) return x.high_end < y.high_end;
    return x.ring < y.ring;
  });
  for (std::size_t start = 0; start < records.size();) {
    std::size_t end = start + 1;
    while (end < records.size() && same(records[end], records[start])) ++end;
    if (end - start > 1) {
      double sum = 0.0;
      for (std::size_t k = start; k < end; ++k) sum += bondAngles[records[k].angle].angle;
      const double mean = sum / static_cast<double>(end - start);
      for (std::size_t k = start; k < end; ++k) {
        AngleEntry& e = bondAngles[records[k].angle];
        const double old = e.angle;
        e.angle = static_cast<float>(mean);
        e.workAngle = e.angle;
        if (angleMessages && std::fabs(mean - old) > 0.001 && atom(e.a).element != kHydrogen &&
            atom(e.c).element != kHydrogen) {
          message("   Symmetric bond angle %2d-%2d-%2d %.1f --> %.1f\n", e.a, e.b, e.c,
                  old / kDegree, mean / kDegree);
        }
      }
    }
    start = end;
  }

  for (int n = 1; n <= n_atoms; ++n) optang(n);

  if (angleMessages) {
    message("\nBond angles\n");
    for (int i = 0; i < nAngles; ++i) {
      const AngleEntry& e = bondAngles[i];
      std::string triple;
      std::string single;
      bondAngleKeys(e.a, e.b, e.c, geometryType, &triple, &single);
      message("   %2d-%2d-%2d   %6.1f %s (%s)\n", e.a, e.b, e.c, e.angle / kDegree, triple.c_str(),
              single.c_str());
    }
  }
}

namespace {

struct Vec3 {
  double x, y, z;
};

double dot(const Vec3& u, const Vec3& v) {
  return u.x * v.x + u.y * v.y + u.z * v.z;
}

double angleBetween(const Vec3& u, const Vec3& v) {
  return std::acos(std::clamp(dot(u, v), -1.0, 1.0));
}

// One construction from a seed angle: the seed's two bonds in the xy plane,
// every other bond placed from its angles to these two (on the side that fits
// its angles to the bonds already placed best). Returns per angle of the
// centre the value measured in the construction.
std::vector<double> measureFromSeed(int k, const std::vector<std::vector<int>>& index,
                                    const std::vector<double>& value, const std::vector<int>& fixed,
                                    int seed_i, int seed_j) {
  constexpr double kNotConstructed = 5.0 * kDegree;
  std::vector<Vec3> dir(static_cast<std::size_t>(k), Vec3{0, 0, 0});
  std::vector<int> state(static_cast<std::size_t>(k), 0);  // 0 open, 1 placed, -1 failed
  auto theta = [&](int p, int q) {
    return value[static_cast<std::size_t>(
        index[static_cast<std::size_t>(p)][static_cast<std::size_t>(q)])];
  };
  const double seed = theta(seed_i, seed_j);
  dir[static_cast<std::size_t>(seed_i)] = {1.0, 0.0, 0.0};
  dir[static_cast<std::size_t>(seed_j)] = {std::cos(seed), std::sin(seed), 0.0};
  state[static_cast<std::size_t>(seed_i)] = 1;
  state[static_cast<std::size_t>(seed_j)] = 1;
  const double cij = std::cos(seed);
  const double det = 1.0 - cij * cij;
  bool first_other = true;
  for (int l = 0; l < k; ++l) {
    if (l == seed_i || l == seed_j) continue;
    if (det < 1e-10) {
      state[static_cast<std::size_t>(l)] = -1;
      continue;
    }
    // u = alpha e_i + beta e_j + gamma z with u.e_i = cos(theta_il) and
    // u.e_j = cos(theta_jl); gamma^2 = 1 - |alpha e_i + beta e_j|^2.
    const double ci = std::cos(theta(seed_i, l));
    const double cj = std::cos(theta(seed_j, l));
    const double alpha = (ci - cj * cij) / det;
    const double beta = (cj - ci * cij) / det;
    double gamma2 = 1.0 - (alpha * alpha + beta * beta + 2.0 * alpha * beta * cij);
    if (gamma2 < 0.0) {
      if (gamma2 < -1e-9) {
        state[static_cast<std::size_t>(l)] = -1;
        continue;
      }
      gamma2 = 0.0;
    }
    const Vec3& ei = dir[static_cast<std::size_t>(seed_i)];
    const Vec3& ej = dir[static_cast<std::size_t>(seed_j)];
    const Vec3 in_plane{alpha * ei.x + beta * ej.x, alpha * ei.y + beta * ej.y, 0.0};
    const double gamma = std::sqrt(gamma2);
    Vec3 up{in_plane.x, in_plane.y, gamma};
    Vec3 down{in_plane.x, in_plane.y, -gamma};
    Vec3 chosen = up;
    if (!first_other) {
      double err_up = 0.0;
      double err_down = 0.0;
      for (int m = 0; m < k; ++m) {
        if (m == seed_i || m == seed_j || state[static_cast<std::size_t>(m)] != 1) continue;
        const double target = theta(l, m);
        const double du = angleBetween(up, dir[static_cast<std::size_t>(m)]) - target;
        const double dd = angleBetween(down, dir[static_cast<std::size_t>(m)]) - target;
        err_up += du * du;
        err_down += dd * dd;
      }
      if (err_down < err_up) chosen = down;
    }
    first_other = false;
    dir[static_cast<std::size_t>(l)] = chosen;
    state[static_cast<std::size_t>(l)] = 1;
  }
  std::vector<double> measured(value.size());
  for (int p = 0; p < k; ++p) {
    for (int q = p + 1; q < k; ++q) {
      const int idx = index[static_cast<std::size_t>(p)][static_cast<std::size_t>(q)];
      const double current = value[static_cast<std::size_t>(idx)];
      if (fixed[static_cast<std::size_t>(idx)]) {
        measured[static_cast<std::size_t>(idx)] = current;
      } else if (state[static_cast<std::size_t>(p)] != 1 ||
                 state[static_cast<std::size_t>(q)] != 1) {
        measured[static_cast<std::size_t>(idx)] = current - kNotConstructed;
      } else {
        measured[static_cast<std::size_t>(idx)] =
            angleBetween(dir[static_cast<std::size_t>(p)], dir[static_cast<std::size_t>(q)]);
      }
    }
  }
  return measured;
}

}  // namespace

void optang(int n) {
  int first = 0;
  int end = 0;
  anglesOf(n, &first, &end);
  const int count = end - first;
  const int g = geometryType[n];
  if (count < 3 || g < kGeomTrigonal) return;

  std::vector<double> before(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) before[static_cast<std::size_t>(i)] = bondAngles[first + i].angle;

  if (g == kGeomTrigonal && count == 3) {
    double fixed_sum = 0.0;
    int unfixed = 0;
    for (int i = first; i < end; ++i) {
      if (bondAngles[i].fixed) {
        fixed_sum += bondAngles[i].angle;
      } else {
        ++unfixed;
      }
    }
    if (unfixed > 0) {
      const double share = (2.0 * std::numbers::pi - fixed_sum) / unfixed;
      for (int i = first; i < end; ++i) {
        if (!bondAngles[i].fixed) bondAngles[i].angle = static_cast<float>(share);
      }
    }
  } else {
    // Local numbering of the centre's neighbours and the angle of each pair.
    std::vector<int> neighbours;
    for (int i = first; i < end; ++i) {
      for (int atom_no : {bondAngles[i].a, bondAngles[i].c}) {
        if (std::find(neighbours.begin(), neighbours.end(), atom_no) == neighbours.end()) {
          neighbours.push_back(atom_no);
        }
      }
    }
    const int k = static_cast<int>(neighbours.size());
    auto local = [&](int atom_no) {
      return static_cast<int>(std::find(neighbours.begin(), neighbours.end(), atom_no) -
                              neighbours.begin());
    };
    std::vector<std::vector<int>> index(static_cast<std::size_t>(k),
                                        std::vector<int>(static_cast<std::size_t>(k), -1));
    std::vector<double> value(static_cast<std::size_t>(count));
    std::vector<int> fixed(static_cast<std::size_t>(count));
    std::vector<std::pair<int, int>> pairs(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      const AngleEntry& e = bondAngles[first + i];
      const int p = local(e.a);
      const int q = local(e.c);
      index[static_cast<std::size_t>(p)][static_cast<std::size_t>(q)] = i;
      index[static_cast<std::size_t>(q)][static_cast<std::size_t>(p)] = i;
      value[static_cast<std::size_t>(i)] = e.angle;
      fixed[static_cast<std::size_t>(i)] = e.fixed;
      pairs[static_cast<std::size_t>(i)] = {p, q};
    }
    const int max_passes = g <= kGeomTetrahedral ? 11 : 31;
    for (int pass = 0; pass < max_passes; ++pass) {
      std::vector<double> difference(static_cast<std::size_t>(count), 0.0);
      for (int s = 0; s < count; ++s) {
        const std::vector<double> measured =
            measureFromSeed(k, index, value, fixed, pairs[static_cast<std::size_t>(s)].first,
                            pairs[static_cast<std::size_t>(s)].second);
        for (int i = 0; i < count; ++i) {
          difference[static_cast<std::size_t>(i)] +=
              measured[static_cast<std::size_t>(i)] - value[static_cast<std::size_t>(i)];
        }
      }
      double moved = 0.0;
      for (int i = 0; i < count; ++i) {
        const double move = difference[static_cast<std::size_t>(i)] / count;
        value[static_cast<std::size_t>(i)] += move;
        moved += std::fabs(move);
      }
      if (moved <= 0.015) break;
    }
    for (int i = 0; i < count; ++i) {
      bondAngles[first + i].angle = static_cast<float>(value[static_cast<std::size_t>(i)]);
    }
  }

  for (int i = first; i < end; ++i) bondAngles[i].standardAngle = bondAngles[i].angle;

  if (angleMessages && g != kGeomTrigonal && g != kGeomTetrahedral) {
    message("\nINFORMATION optang():\n");
    for (int i = 0; i < count; ++i) {
      const AngleEntry& e = bondAngles[first + i];
      message("      %d-%d-%d: %.2f %.2f (%d)\n", e.a, e.b, e.c,
              before[static_cast<std::size_t>(i)] / kDegree, e.angle / kDegree, e.fixed);
    }
  }
}

}  // namespace Dravin::Implementation
