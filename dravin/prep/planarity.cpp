// Planarity corrections (corrplan): amide, thioamide and sulfonamide
// nitrogens and anilines made trigonal or tetrahedral from their environment.
#include "dravin/prep/geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/ct/queries.h"
#include "dravin/ct/rings.h"
#include "dravin/data/elements.h"
#include "dravin/data/stdvalues.h"
#include "dravin/misc/misc.h"
#include "dravin/misc/vec3.h"
#include "dravin/prep/hmo.h"
#include "dravin/prep/prepstate.h"
#include "dravin/prep/stdgeom.h"
#include "dravin/prep/valence.h"

namespace Dravin::Implementation {

// ---------------------------------------------------------------------------
// corrplan.

namespace {

// Number of neighbours of atom n that are O or S bonded to it by a double
// bond (of oxygen alone when `oxygen_only`).
int double_bonded_chalcogens(int n, bool oxygen_only) {
  const CTAtom& rec = atomOf(currentCT, n);
  int count = 0;
  // The loop stops at the first empty neighbour slot, and only bonds of order exactly 2 are
  // counted.
  for (int k = 0; k < kMaxNeighbours && rec.nbr[k] != 0; ++k) {
    const int e = atomOf(currentCT, rec.nbr[k]).element;
    if (rec.bondOrder[k] != 2) continue;
    if (e == kOxygen || (!oxygen_only && e == kSulfur)) ++count;
  }
  return count;
}

// Classes 1, 2 and 6 can turn a tetrahedral atom trigonal in corrplan, classes 7 to 10 can turn a
// trigonal atom tetrahedral, and class 5 only pairs with class 1 to mark the amide bond.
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

bool has_lone_pair_nitrogen(const CTAtom& rec) {
  // Two or more free electrons mean the nitrogen keeps at least one lone pair.
  return rec.element == kNitrogen && rec.freeElectrons >= 2;
}

// Both ortho positions of the aromatic carbon c (seen from substituent x)
// carry a third heavy connection.
bool both_ortho_substituted(int c, int x) {
  const CTAtom& rec = atomOf(currentCT, c);
  int ortho = 0;
  int substituted = 0;
  for (int k = 0; k < kMaxNeighbours && rec.nbr[k] != 0; ++k) {
    const int m = rec.nbr[k];
    // Ortho positions are the ring neighbours of c other than x; three heavy neighbours mean a
    // substituent beyond the two ring bonds.
    if (m == x || (rec.bondFlags[k] & kBondRing) == 0) continue;
    ++ortho;
    if (heavy_neighbour_count(currentCT, m) >= 3) ++substituted;
  }
  // Requiring ortho > 0 keeps a carbon without ring neighbours from counting as doubly
  // ortho-substituted.
  return ortho > 0 && substituted == ortho;
}

bool any_ortho_substituted(int c, int x) {
  const CTAtom& rec = atomOf(currentCT, c);
  for (int k = 0; k < kMaxNeighbours && rec.nbr[k] != 0; ++k) {
    const int m = rec.nbr[k];
    if (m == x || (rec.bondFlags[k] & kBondRing) == 0) continue;
    if (heavy_neighbour_count(currentCT, m) >= 3) return true;
  }
  return false;
}

// Class 6 or 7 of a non-aromatic amine nitrogen on one aromatic carbon, 0
// when the nitrogen is no such aniline nitrogen.
int aniline_class(int n) {
  const CTAtom& rec = atomOf(currentCT, n);
  // Aromatic nitrogens and nitrogens without exactly two free electrons are never anilines.
  if ((rec.atomFlags & kAtomAromaticBit) != 0 || rec.freeElectrons != 2) return kNoClass;
  int aryl = 0;
  int aromatic_carbons = 0;
  std::vector<int> others;
  // The count starts from implicit hydrogens and adds each explicit hydrogen neighbour.
  int hydrogens = rec.nHydrogens;
  for (int k = 0; k < kMaxNeighbours && rec.nbr[k] != 0; ++k) {
    const int m = rec.nbr[k];
    const CTAtom& nb = atomOf(currentCT, m);
    if (nb.element == kHydrogen) {
      ++hydrogens;
      continue;
    }
    // Only a single bond to an aromatic carbon counts as the aryl bond; every other heavy
    // neighbour goes to others.
    if (rec.bondOrder[k] == 1 && nb.element == kCarbon && (nb.atomFlags & kAtomAromaticBit) != 0) {
      ++aromatic_carbons;
      aryl = m;
      continue;
    }
    others.push_back(m);
  }
  // No aryl neighbour, or two or more, gives no aniline class.
  if (aromatic_carbons != 1) return kNoClass;
  auto saturated = [](int m) {
    return geometryType[m] == kGeomTerminal || geometryType[m] == kGeomTetrahedral;
  };
  if (hydrogens == 2 && others.empty()) return kPlanarAniline;
  // A secondary aniline with one saturated substituent turns pyramidal only when both ortho
  // positions carry substituents.
  if (hydrogens == 1 && others.size() == 1 && saturated(others[0])) {
    return both_ortho_substituted(aryl, n) ? kPyramidalAniline : kPlanarAniline;
  }
  // For a tertiary aniline one substituted ortho position suffices, as does a ring through both
  // substituents and N smaller than eight, e.g. a five-membered pyrrolidine.
  if (hydrogens == 0 && others.size() == 2 && saturated(others[0]) && saturated(others[1])) {
    if (any_ortho_substituted(aryl, n)) return kPyramidalAniline;
    // Without a ring list the ring test is skipped (ring 0).
    const int ring = ringList != nullptr ? firstRingWith(others[0], n, others[1]) : 0;
    if (ring > 0 && ringSize(ring) < 8) return kPyramidalAniline;
    return kPlanarAniline;
  }
  return kNoClass;
}

int planarity_class(int n) {
  const CTAtom& rec = atomOf(currentCT, n);
  // Pseudo-elements and atoms that are neither trigonal nor tetrahedral are never corrected.
  if (rec.element > kLastRealElement) return kNoClass;
  const int g = geometryType[n];
  if (g != kGeomTrigonal && g != kGeomTetrahedral) return kNoClass;

  // The amide test runs before the sulfonamide test, so a nitrogen next to both a C=O carbon and a
  // sulfonyl sulfur gets class 1.
  if (has_lone_pair_nitrogen(rec)) {
    for (int k = 0; k < kMaxNeighbours && rec.nbr[k] != 0; ++k) {
      const int m = rec.nbr[k];
      if (atomOf(currentCT, m).element == kCarbon && geometryType[m] == kGeomTrigonal &&
          double_bonded_chalcogens(m, false) > 0) {
        return kAmideNitrogen;
      }
    }
    for (int k = 0; k < kMaxNeighbours && rec.nbr[k] != 0; ++k) {
      const int m = rec.nbr[k];
      if (atomOf(currentCT, m).element == kSulfur && geometryType[m] == kGeomTetrahedral &&
          double_bonded_chalcogens(m, true) > 0) {
        // The pyramidalSulfonamides switch chooses the tetrahedral target (class 8) over the
        // trigonal one (class 2).
        return pyramidalSulfonamides ? kPyramidalSulfonamide : kSulfonamideNitrogen;
      }
    }
  }
  // The carbon must carry exactly one double-bonded O or S and a lone-pair nitrogen neighbour.
  if (rec.element == kCarbon && g == kGeomTrigonal && double_bonded_chalcogens(n, false) == 1) {
    for (int k = 0; k < kMaxNeighbours && rec.nbr[k] != 0; ++k) {
      if (has_lone_pair_nitrogen(atomOf(currentCT, rec.nbr[k]))) return kAmideCarbon;
    }
  }
  if (rec.element == kNitrogen) {
    const int aniline = aniline_class(n);
    if (aniline != kNoClass) return aniline;
  }
  // A three-connected, trivalent phosphorus with a lone pair is made pyramidal.
  if (rec.element == kPhosphorus && rec.freeElectrons == 2 && connection_count(currentCT, n) == 3 &&
      atomValence(n) == 3) {
    return kPyramidalPhosphorus;
  }
  // An all-single-bonded trigonal nitrogen with three or more neighbours turns tetrahedral when it
  // is a bridgehead.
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
  // All classes are computed before any geometry type changes, because the class tests read the
  // geometry types of neighbours; changing them during the scan would make results depend on atom
  // order.
  std::vector<int> cls(static_cast<std::size_t>(n_atoms) + 1, kNoClass);
  for (int n = 1; n <= n_atoms; ++n) cls[static_cast<std::size_t>(n)] = planarity_class(n);

  for (int n = 1; n <= n_atoms; ++n) {
    const int c = cls[static_cast<std::size_t>(n)];
    // Four-connected atoms stay tetrahedral, since a trigonal centre takes at most three
    // connections.
    if (geometryType[n] == kGeomTetrahedral && connection_count(currentCT, n) < 4 &&
        (c == kAmideNitrogen || c == kSulfonamideNitrogen || c == kPlanarAniline)) {
      geometryType[n] = kGeomTrigonal;
      if (prepMessages) message("WARNING corrplan(): Correcting planarity of atom %d\n", n);
    } else if (geometryType[n] == kGeomTrigonal && connection_count(currentCT, n) == 3 &&
               c >= kPyramidalAniline && c <= kBridgeheadNitrogen) {
      geometryType[n] = kGeomTetrahedral;
      if (prepMessages) {
        message("WARNING corrplan(): Correcting geometry of atom %d to tetrahedral\n", n);
      }
    }
  }

  // bondList holds three ints per bond; the first two are its atoms, in the same order as
  // bondClass and hmoBondOrder.
  for (int i = 0; i < nBonds; ++i) {
    const int a = bondList[3 * i];
    const int b = bondList[3 * i + 1];
    const int ca = cls[static_cast<std::size_t>(a)];
    const int cb = cls[static_cast<std::size_t>(b)];
    // Only bonds between an amide nitrogen and an amide carbon, in either order, are marked
    // planar.
    if (!((ca == kAmideNitrogen && cb == kAmideCarbon) ||
          (ca == kAmideCarbon && cb == kAmideNitrogen))) {
      continue;
    }
    orBondFlags(a, b, kBondPlanar);
    // The planar flag is always set, but only bonds below delocalised (class 10) are raised to
    // class 15 with a pi bond order of at least 0.5; delocalised or double bonds keep their Hückel
    // values.
    if (bondClass[i] < kBondClassDelocalised) {
      bondClass[i] = kBondClassDelocalised;
      if (hmoBondOrder[i] < 0.5) hmoBondOrder[i] = 0.5;
      if (hmoTrace) message("WARNING corrplan(): Correcting planarity of bond %d-%d\n", a, b);
    }
  }
}

}  // namespace Dravin::Implementation
