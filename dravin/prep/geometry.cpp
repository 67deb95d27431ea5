// Geometry types and pi systems of currentCT, and the contact sizes of its
// atoms. Planarity corrections are in planarity.cpp, the standard bond-length
// and bond-angle tables in geometry_tables.cpp.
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

namespace {

// Elements whose p orbitals take part in the pi systems.
bool is_pi_element(int element) {
  // Boron through fluorine, silicon through chlorine, bromine and iodine; other elements never get
  // pi electrons in initgeom.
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
bool is_ring_metal(int element) {
  // Atomic-number ranges of the d- and f-block metals, plus aluminium and boron.
  return (element >= 21 && element <= 30) || (element >= 39 && element <= 48) ||
         (element >= 57 && element <= 80) || (element >= 89 && element <= 103) ||
         element == kAluminium || element == kBoron;
}

// Atomic numbers of beryllium, magnesium, calcium, strontium, barium and radium.
bool is_alkaline_earth(int element) {
  return element == 4 || element == 12 || element == 20 || element == 38 || element == 56 ||
         element == 88;
}

}  // namespace

// ---------------------------------------------------------------------------
// Geometry rule.

bool isBridgehead(int n) {
  // A bridgehead needs two rings, so fewer than two rings answer false at once.
  if (ringList == nullptr || nRings < 2) return false;
  std::vector<int> rings;
  for (int r = 1; r <= nRings; ++r) {
    const int size = ringSize(r);
    // Only rings of fewer than 9 members are considered.
    if (size >= 9) continue;
    const int* members = ringMembers(r);
    if (std::find(members, members + size, n) != members + size) rings.push_back(r);
  }
  const CTAtom& rec = atomOf(currentCT, n);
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
      // Rings sharing two atoms or fewer, such as two rings fused on one edge, do not make a
      // bridgehead.
      if (shared.size() <= 2) continue;
      int shared_neighbours = 0;
      for (int k = 0; k < kMaxNeighbours && rec.nbr[k] != 0; ++k) {
        if (std::find(shared.begin(), shared.end(), rec.nbr[k]) != shared.end()) {
          ++shared_neighbours;
        }
      }
      // Exactly one neighbour among the shared atoms is enough for true; zero or two or more go on
      // to the next ring pair.
      if (shared_neighbours == 1) return true;
    }
  }
  return false;
}

int geomtype(int n, int /*alone*/) {
  const CTAtom& rec = atomOf(currentCT, n);
  const int parity = std::abs(rec.stereoParity);
  // Parities 5 and 6 are taken as the geometry type, anything above 6 as 6.
  if (parity >= 5) return parity > 6 ? 6 : parity;
  // Pseudo atoms are terminal whatever their bonds.
  if (rec.element > kLastRealElement) return 1;

  int neighbours = 0;
  int real_neighbours = 0;
  for (int k = 0; k < kMaxNeighbours && rec.nbr[k] != 0; ++k) {
    ++neighbours;
    // Neighbours below kFirstPseudoElement count as real; all neighbours count toward the steric
    // number.
    if (atomOf(currentCT, rec.nbr[k]).element < kFirstPseudoElement) ++real_neighbours;
  }
  // A monovalent element with one real neighbour, such as a terminal fluorine, is type 1.
  if (real_neighbours == 1 && standardValence(rec.element) == 1) return 1;

  // Steric number: bonded partners, the unpaired electron and lone pairs; a
  // lone free electron counts half and the 0.25 rounds 1.5 pairs down.
  int g =
      static_cast<int>(neighbours + rec.nHydrogens + rec.radical + rec.freeElectrons / 2.0 + 0.25);

  // Example: nitrogen with 3 neighbours, no hydrogens and 2 free electrons gives 3 + 1 + 0.25 =
  // 4.25, so 4; a single free electron adds 0.75, which truncates to nothing.
  if (is_ring_metal(rec.element) && g < 4 && isBridgehead(n)) g = 4;
  // Two-coordinate ring atoms that are alkaline earths, or ring metals in a ring of 7 or fewer,
  // are raised to 4.
  if (g == 2 && (rec.atomFlags & kAtomRing) != 0) {
    if (is_alkaline_earth(rec.element)) {
      g = 4;
    } else if (is_ring_metal(rec.element) && ringList != nullptr && smallestRingOf(n) <= 7) {
      g = 4;
    }
  }
  // A value outside 1 to 6, or below the neighbour count, falls back to the neighbour count.
  if (g < 1 || g > 6 || g < neighbours) return neighbours;
  return g;
}

bool valenceStateAllows(int element, int valence, int free_electrons) {
  // Pseudo elements always pass; negative elements and those past the table fail.
  if (element >= kFirstPseudoElement) return true;
  if (element < 0 || element >= kElementTableSize) return false;
  // This valence and free-electron pair is refused for carbon before the table is read.
  if (element == kCarbon && valence == 3 && free_electrons == 2) return false;
  const ValenceStateRecord& record = valenceStates[static_cast<std::size_t>(element)];
  // Any slot matching both valence and free electrons allows the state.
  for (int slot = 0; slot < kValenceStateSlots; ++slot) {
    if (record.valence[slot] == valence && record.freeElectrons[slot] == free_electrons) {
      return true;
    }
  }
  return false;
}

int atomValence(int n) {
  return valence_of(currentCT, n);
}

int piElectronsByBonds(int n) {
  return pi_electrons_by_bonds(currentCT, n);
}

// ---------------------------------------------------------------------------
// initgeom.

namespace {

// A charge-separated single bond whose ends both hold a lone pair in pi terms
// (a sulfoxide S+-O-, an ylide) is treated as a pi double bond when both ends
// have the valence states of the double-bonded form.
void localise_charge_separated_bonds() {
  // bondList holds three ints per bond: both atoms, then the order.
  for (int i = 0; i < nBonds; ++i) {
    const int a = bondList[3 * i];
    const int b = bondList[3 * i + 1];
    if (bondList[3 * i + 2] != 1) continue;
    const int ca = atomOf(currentCT, a).charge;
    const int cb = atomOf(currentCT, b).charge;
    if (!((ca == 1 && cb == -1) || (ca == -1 && cb == 1))) continue;
    // Both ends must together hold four pi electrons, a lone pair each in this pairing.
    if (piElectrons[a] + piElectrons[b] != 4) continue;
    const int minus = ca == -1 ? a : b;
    const int plus = ca == -1 ? b : a;
    // The double-bonded form gives the anion one more bond and one lone pair fewer; the cation
    // gains a bond and keeps its free electrons.
    const bool minus_ok =
        valenceStateAllows(atomOf(currentCT, minus).element, atomValence(minus) + 1,
                           atomOf(currentCT, minus).freeElectrons - 2);
    const bool plus_ok = valenceStateAllows(atomOf(currentCT, plus).element, atomValence(plus) + 1,
                                            atomOf(currentCT, plus).freeElectrons);
    if (!minus_ok || !plus_ok) continue;
    // Both ends now carry one pi electron each, as the ends of a double bond do.
    piElectrons[a] = 1;
    piElectrons[b] = 1;
    if (prepMessages) message("INFORMATION initgeom(): Localizing double bond %d=%d\n", a, b);
  }
}

// A lone pair conjugates only with a neighbour that has a p orbital to share:
// one pi electron and at most three connections, or an empty trigonal centre.
void drop_unpartnered_lone_pairs(int n_atoms) {
  for (int n = 1; n <= n_atoms; ++n) {
    // Only atoms holding a lone pair in pi terms (2 electrons) are checked.
    if (piElectrons[n] != 2) continue;
    const CTAtom& rec = atomOf(currentCT, n);
    bool partner = false;
    for (int k = 0; k < kMaxNeighbours && rec.nbr[k] != 0; ++k) {
      const int m = rec.nbr[k];
      if (atomOf(currentCT, m).element > kLastRealElement) continue;
      // Pseudo neighbours are skipped; a partner has one pi electron and fewer than four
      // connections, or is trigonal with no pi electrons.
      if ((piElectrons[m] == 1 && connection_count(currentCT, m) < 4) ||
          (geometryType[m] == kGeomTrigonal && piElectrons[m] == 0)) {
        partner = true;
        break;
      }
    }
    if (!partner) piElectrons[n] = 0;
  }
}

bool joins_pi_system(int m) {
  const CTAtom& rec = atomOf(currentCT, m);
  // An atom joins a system when it has fewer than five electron domains, is a pi element, has pi
  // electrons or an empty trigonal p orbital, and is not antiaromatic.
  return geometryType[m] < kGeomTrigonalBipyramid && is_pi_element(rec.element) &&
         (piElectrons[m] > 0 || geometryType[m] == kGeomTrigonal) &&
         (rec.atomFlags & kAtomAntiaromatic) == 0;
}

void find_pi_systems(int n_atoms) {
  // atomWord6 was used by initaro for ring-system labels, so it is cleared again here and reused
  // as a visited mark.
  nPiSystems = 0;
  for (int n = 1; n <= n_atoms; ++n) {
    piSystem[n] = 0;
    atomOf(currentCT, n).atomWord6 = 0;
  }
  std::vector<int> members;
  for (int start = 1; start <= n_atoms; ++start) {
    const CTAtom& first = atomOf(currentCT, start);
    // Systems start only from atoms with pi electrons that are not antiaromatic; an empty trigonal
    // atom can join but never starts one.
    if (piElectrons[start] == 0 || first.atomWord6 != 0 ||
        (first.atomFlags & kAtomAntiaromatic) != 0) {
      continue;
    }
    members.assign(1, start);
    atomOf(currentCT, start).atomWord6 = 1;
    // members works as a queue with `head` as its front, so the search is breadth first and stops
    // at antiaromatic bonds.
    for (std::size_t head = 0; head < members.size(); ++head) {
      const CTAtom& rec = atomOf(currentCT, members[head]);
      for (int k = 0; k < kMaxNeighbours && rec.nbr[k] != 0; ++k) {
        const int m = rec.nbr[k];
        if ((rec.bondFlags[k] & kBondAntiaromatic) != 0) continue;
        if (atomOf(currentCT, m).atomWord6 != 0 || !joins_pi_system(m)) continue;
        atomOf(currentCT, m).atomWord6 = 1;
        members.push_back(m);
      }
    }
    // A start that reached nobody loses its pi electrons and forms no system.
    if (members.size() < 2) {
      piElectrons[start] = 0;
      continue;
    }
    ++nPiSystems;
    for (int m : members) piSystem[m] = nPiSystems;
  }
  for (int n = 1; n <= n_atoms; ++n) {
    // Every atom outside a system, antiaromatic atoms among them, ends with no pi electrons.
    if (piSystem[n] == 0) piElectrons[n] = 0;
  }
}

}  // namespace

void initgeom() {
  const int n_atoms = currentCT->nAtoms;
  // Geometry types come first because the pi counts and partner checks below read geometryType.
  for (int n = 1; n <= n_atoms; ++n) geometryType[n] = geomtype(n, 1);

  for (int n = 1; n <= n_atoms; ++n) {
    piElectrons[n] = 0;
    // Only pi elements of geometry type tetrahedral or lower with at most three connections get pi
    // electrons by their bonds.
    if (geometryType[n] <= kGeomTetrahedral && is_pi_element(atomOf(currentCT, n).element) &&
        connection_count(currentCT, n) <= 3) {
      piElectrons[n] = piElectronsByBonds(n);
    }
  }

  // Localising first turns both ends into one-electron atoms, so the lone-pair check that follows
  // no longer drops them.
  localise_charge_separated_bonds();
  drop_unpartnered_lone_pairs(n_atoms);

  // Heavier atoms do not conjugate through an sp3 centre.
  for (int n = 1; n <= n_atoms; ++n) {
    // From neon onward, a one-electron atom of tetrahedral type or higher loses its pi electron.
    if (atomOf(currentCT, n).element >= kNeon && piElectrons[n] == 1 &&
        geometryType[n] >= kGeomTetrahedral) {
      piElectrons[n] = 0;
    }
  }

  // initaro reads the pi electrons and geometry types set so far, and the antiaromatic marks it
  // sets keep those atoms and bonds out of the pi systems found next.
  initaro();
  find_pi_systems(n_atoms);

  // A conjugated lone-pair atom is planar.
  for (int n = 1; n <= n_atoms; ++n) {
    // Example: a pyrrole-type NH, tetrahedral by its lone pair but with three neighbours, becomes
    // trigonal once it is in a pi system.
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
// Contact sizes.

void setContactSizes() {
  const _CT* ct = currentCT;
  for (int n = 1; n <= ct->nAtoms; ++n) {
    const CTAtom& rec = atomOf(ct, n);
    // Example: a contact radius of 1.7 with two explicit hydrogen neighbours gives 1.275 + 0.4 =
    // 1.675.
    double size = 0.75 * contactRadius(rec.element) + 0.2 * explicit_hydrogen_count(currentCT, n);
    // Implicit hydrogens add size only when the CT's fillHydrogens is set.
    if (ct->fillHydrogens) size += 0.2 * rec.nHydrogens;
    // Exactly four non-hydrogen neighbours scale the size by 1.1; three or five do not.
    if (heavy_neighbour_count(currentCT, n) == 4) size *= 1.1;
    atomSize[n] = size;
  }
}

}  // namespace Dravin::Implementation
