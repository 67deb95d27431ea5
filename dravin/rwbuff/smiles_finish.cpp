// Passes of the SMILES reader after the text is consumed: attachment points
// from open labels, stereo parities, cis/trans bits, implicit hydrogens, the
// charge-separated forms of nitro groups and pentavalent nitrogen, and the
// final aromaticity and valence checks.
#include <cstdio>
#include <cstring>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/ct/rings.h"
#include "dravin/prep/valence.h"
#include "dravin/rwbuff/rsmiles.h"
#include "dravin/rwbuff/smiles_steps.h"

namespace Dravin::Implementation::smiles_detail {
namespace {

/// Neighbours of atom n in nbr order.
int neighbours_of(int n, int out[kMaxNeighbours]) {
  const CTAtom& atom = atomOf(currentCT, n);
  int count = 0;
  for (int k = 0; k < kMaxNeighbours; ++k) {
    if (atom.nbr[k] > 0) out[count++] = atom.nbr[k];
  }
  return count;
}

/// True when sorting `list` ascending takes an odd number of exchanges.
bool odd_permutation(const int* list, int count) {
  int inversions = 0;
  for (int i = 0; i < count; ++i) {
    for (int j = i + 1; j < count; ++j) {
      if (list[i] > list[j]) ++inversions;
    }
  }
  return inversions % 2 != 0;
}

int bond_order_sum(int n) {
  const CTAtom& atom = atomOf(currentCT, n);
  int sum = 0;
  for (int k = 0; k < kMaxNeighbours; ++k) {
    if (atom.nbr[k] > 0) sum += atom.bondOrder[k];
  }
  return sum;
}

/// What one end of a double bond says about its direction marks.
struct EndMarks {
  int neighbour = 0;  ///< first neighbour with a direction mark, 0 none
  bool conflict = false;
};

// Reads the direction marks around end `x` of the double bond to `other`. A
// mark is stored as seen from the lower- to the higher-numbered atom; read
// from x towards a lower-numbered neighbour it flips. Each slash-type mark
// (bit 0 after reading) flips the running sign.
EndMarks read_end(int x, int other, int* sign) {
  EndMarks end;
  std::uint32_t first_mark = 0;
  const CTAtom& atom = atomOf(currentCT, x);
  for (int k = 0; k < kMaxNeighbours; ++k) {
    const int c = atom.nbr[k];
    if (c <= 0 || c == other) continue;
    std::uint32_t mark = atom.bondFlags[k] & 0x7;
    if (mark == 0) continue;
    if (c < x) mark = (mark & kBondDirectionUp) ? kBondDirectionDown : kBondDirectionUp;
    if (end.neighbour == 0) {
      end.neighbour = c;
      first_mark = mark;
      if (mark & kBondDirectionUp) *sign = -*sign;
    } else if (mark & first_mark) {
      end.conflict = true;
    }
  }
  return end;
}

int lowest_other_neighbour(int x, int other) {
  const CTAtom& atom = atomOf(currentCT, x);
  int lowest = 0;
  for (int k = 0; k < kMaxNeighbours; ++k) {
    const int c = atom.nbr[k];
    if (c > 0 && c != other && (lowest == 0 || c < lowest)) lowest = c;
  }
  return lowest;
}

// Changes the order of the existing bond a-b. setBond fails only for a == b or
// a new bond without a free place, neither of which an existing bond can meet.
void set_bond_order(int a, int b, int order) {
  (void)setBond(a, b, order);
}

}  // namespace

void markAttachmentPoints() {
  for (auto it = pendingLabels.rbegin(); it != pendingLabels.rend(); ++it) {
    warning("Un-paired label--inserting APO", it->column);
    CTAtom& atom = atomOf(currentCT, it->atom);
    std::snprintf(atom.label, sizeof atom.label, "APO%d", it->label);
    if (it->label >= 1 && it->label <= 4) {
      atom.atomFlags = (atom.atomFlags & ~kAtomAttachmentMask) |
                       (static_cast<std::uint32_t>(it->label) << kAtomAttachmentShift);
    }
  }
  // An attachment point is no open label any more.
  pendingLabels.clear();
  dropPlaceholders();
}

bool applyStereoMarks() {
  for (auto it = stereoMarks.rbegin(); it != stereoMarks.rend(); ++it) {
    const int n = it->atom;
    int stereo_class = it->stereoClass;
    const int number = it->number;
    CTAtom& atom = atomOf(currentCT, n);
    atom.stereoParity = 0;
    std::memset(atom.stereoRefs, 0, sizeof atom.stereoRefs);
    int nb[kMaxNeighbours];
    const int count = neighbours_of(n, nb);
    const bool odd = odd_permutation(nb, count);
    const int column = columnOfAtom(n);

    if (stereo_class == -1 || stereo_class == 4) {
      int real = 0;
      for (int i = 0; i < count; ++i) {
        if (atomOf(currentCT, nb[i]).element < kFirstPseudoElement) ++real;
      }
      const bool cumulene_centre = real == 2 && bond_order_sum(n) == 4;
      if (!cumulene_centre) {
        if (atom.nHydrogens + count <= 2) {
          setError(column, "Chiral center has wrong connectivity");
          return false;
        }
        int hydrogens = atom.nHydrogens;
        for (int i = 0; i < count; ++i) {
          const CTAtom& other = atomOf(currentCT, nb[i]);
          if (other.element == 1 && other.mass < 2) ++hydrogens;
        }
        if (hydrogens >= 2) {
          warning("Ignoring chirality at atom with more than one H", column);
          continue;
        }
      }
      if (stereo_class == -1) stereo_class = count > 4 ? count : 4;
    }

    auto ref = [&](int i) { return i < count ? nb[i] : 0; };
    auto in_range = [&](int highest) {
      if (number >= 1 && number <= highest) return true;
      setError(column, "Stereo permutation not implemented");
      return false;
    };
    switch (stereo_class) {
      case 2:
      case 4:
        if (!in_range(2)) return false;
        atom.stereoParity = (number == 1 ? -1 : 1) * (odd ? -1 : 1);
        break;
      case 5: {
        // Trigonal bipyramid: the axis (first and last neighbour), then the
        // equatorial neighbours in written order.
        if (!in_range(2)) return false;
        int r = 0;
        if (count >= 1) atom.stereoRefs[r++] = nb[0];
        if (count >= 2) atom.stereoRefs[r++] = nb[count - 1];
        for (int i = 1; i < count - 1; ++i) atom.stereoRefs[r++] = nb[i];
        atom.stereoParity = number == 1 ? -5 : 5;
        break;
      }
      case 6: {
        // Octahedron: the three axes as pairs of opposite neighbours.
        if (!in_range(2)) return false;
        const int order[6] = {0, 5, 1, 3, 2, 4};
        for (int r = 0; r < 6; ++r) atom.stereoRefs[r] = ref(order[r]);
        atom.stereoParity = number == 1 ? -6 : 6;
        break;
      }
      case 7: {
        // Square plane: the four neighbours in cyclic order for shapes U, 4, Z.
        if (!in_range(3)) return false;
        static constexpr int kOrders[3][4] = {{0, 2, 1, 3}, {0, 1, 2, 3}, {0, 3, 1, 2}};
        for (int r = 0; r < 4; ++r) atom.stereoRefs[r] = ref(kOrders[number - 1][r]);
        atom.stereoParity = 7;
        atom.atomFlags |= kAtomHigherStereo;
        break;
      }
      case 8: {
        if (!in_range(2)) return false;
        atom.stereoRefs[0] = ref(0);
        atom.stereoRefs[1] = 0;
        atom.stereoRefs[2] = ref(1);
        atom.stereoRefs[3] = ref(3);
        atom.stereoRefs[4] = ref(2);
        atom.stereoRefs[5] = ref(4);
        atom.stereoParity = number == 1 ? -8 : 8;
        atom.atomFlags |= kAtomHigherStereo;
        break;
      }
      default:
        setError(column, "Unknown stereo class");
        return false;
    }
  }
  return true;
}

bool applyDoubleBondMarks() {
  _CT* ct = currentCT;
  for (int a = 1; a <= ct->nAtoms; ++a) {
    for (int k = 0; k < kMaxNeighbours; ++k) {
      const int b = atomOf(ct, a).nbr[k];
      if (b <= a || atomOf(ct, a).bondOrder[k] != 2) continue;
      if (neighbourCount(ct, a) < 2 || neighbourCount(ct, b) < 2) continue;
      int sign = 1;
      const EndMarks end_a = read_end(a, b, &sign);
      const EndMarks end_b = read_end(b, a, &sign);
      const bool marked_a = end_a.neighbour != 0;
      const bool marked_b = end_b.neighbour != 0;
      if (marked_a != marked_b) {
        warning("Incomplete EZ specification--ignored", columnOfAtom(marked_a ? a : b));
        continue;
      }
      if (end_a.conflict || end_b.conflict) {
        setError(columnOfAtom(end_a.conflict ? a : b), "Inconsistent EZ specification");
        return false;
      }
      if (!marked_a) continue;
      if (end_a.neighbour != lowest_other_neighbour(a, b)) sign = -sign;
      if (end_b.neighbour != lowest_other_neighbour(b, a)) sign = -sign;
      const std::uint32_t bits = sign > 0 ? kBondCis : kBondTrans;
      for (const auto& [x, y] : {std::pair{a, b}, std::pair{b, a}}) {
        const int place = neighbourPlace(ct, x, y);
        std::uint32_t& flags = atomOf(ct, x).bondFlags[place];
        flags = (flags & ~(kBondCis | kBondTrans)) | bits;
      }
    }
  }
  return true;
}

void makeFragmentsKeepingColumns() {
  // makeFragments() renumbers atoms when a fragment is interleaved with
  // another ("C(.O)C"); the old number rides along in the last work word so
  // that warnings still point at the right column.
  constexpr int kCarrier = 12;
  const int n = currentCT->nAtoms;
  for (int i = 0; i < n; ++i) currentCT->atoms[i].atomWords45_57[kCarrier] = i + 1;
  makeFragments();
  // The copy reads one entry per atom, recorded or not.
  reserveColumns(n + 1);
  std::vector<int> columns(columnOf, columnOf + n + 1);
  for (int i = 0; i < n; ++i) {
    CTAtom& atom = currentCT->atoms[i];
    columnOf[i + 1] = columns[static_cast<std::size_t>(atom.atomWords45_57[kCarrier])];
    atom.atomWords45_57[kCarrier] = 0;
  }
}

void fillImplicitHydrogens() {
  _CT* ct = currentCT;
  for (int n = 1; n <= ct->nAtoms; ++n) {
    CTAtom& atom = atomOf(ct, n);
    if (atom.atomFlags & kAtomBracket) continue;
    const OrganicElement* row = nullptr;
    for (const OrganicElement& r : kOrganicSubset) {
      if (r.element == atom.element) row = &r;
    }
    if (row == nullptr) continue;
    const int s = bond_order_sum(n) - atom.charge;
    // An atom past its highest normal valence gets no hydrogens (also on the
    // second pass after the Kekule assignment, whatever the first gave).
    atom.nHydrogens = 0;
    for (int v : row->valences) {
      if (v != 0 && v >= s) {
        atom.nHydrogens = v - s;
        break;
      }
    }
  }
}

void rewriteNitroGroups() {
  deriveFreeElectrons();
  _CT* ct = currentCT;
  for (int n = 1; n <= ct->nAtoms; ++n) {
    CTAtom& nitrogen = atomOf(ct, n);
    if (nitrogen.element != 7 || neighbourCount(ct, n) != 3) continue;
    int oxygens[2] = {0, 0};
    int n_oxygens = 0, single_others = 0;
    for (int k = 0; k < 3; ++k) {
      const int c = nitrogen.nbr[k];
      const bool terminal_oxo = atomOf(ct, c).element == 8 && neighbourCount(ct, c) == 1 &&
                                nitrogen.bondOrder[k] == 2 &&
                                !(nitrogen.bondFlags[k] & kBondAromaticBit);
      if (terminal_oxo && n_oxygens < 2) {
        oxygens[n_oxygens++] = c;
      } else if (nitrogen.bondOrder[k] == 1) {
        ++single_others;
      }
    }
    if (n_oxygens != 2 || single_others != 1) continue;
    CTAtom& kept = atomOf(ct, oxygens[0]);
    CTAtom& charged = atomOf(ct, oxygens[1]);
    kept.freeElectrons = 4;
    kept.charge = 0;
    set_bond_order(n, oxygens[1], 1);
    charged.charge = -1;
    charged.freeElectrons = 6;
    nitrogen.charge = 1;
    nitrogen.freeElectrons = 0;
    for (CTAtom* atom : {&nitrogen, &kept, &charged}) {
      atom->nHydrogens = 0;
      atom->atomFlags &= ~kAtomAromaticBit;
    }
  }
}

void rewritePentavalentNitrogen() {
  _CT* ct = currentCT;
  for (int n = 1; n <= ct->nAtoms; ++n) {
    CTAtom& nitrogen = atomOf(ct, n);
    if (nitrogen.element != 7 || bond_order_sum(n) != 5) continue;
    for (int k = 0; k < kMaxNeighbours; ++k) {
      const int c = nitrogen.nbr[k];
      if (c <= 0 || neighbourCount(ct, c) != 1) continue;
      CTAtom& partner = atomOf(ct, c);
      const bool oxo = partner.element == 8 && nitrogen.bondOrder[k] == 2;
      const bool nitrilo = partner.element == 7 && nitrogen.bondOrder[k] == 3;
      if (!oxo && !nitrilo) continue;
      nitrogen.charge = 1;
      nitrogen.freeElectrons = 0;
      nitrogen.nHydrogens = 0;
      if (oxo) {
        set_bond_order(n, c, 1);
        partner.charge = -1;
        partner.freeElectrons = 6;
      } else {
        set_bond_order(n, c, 2);
        partner.charge = -1;
        partner.freeElectrons = 4;
      }
      break;
    }
  }
}

void clearAromaticBitOffRings() {
  _CT* ct = currentCT;
  for (int a = 1; a <= ct->nAtoms; ++a) {
    CTAtom& atom = atomOf(ct, a);
    for (int k = 0; k < kMaxNeighbours; ++k) {
      if (atom.nbr[k] > 0 && (atom.bondFlags[k] & kBondAromaticBit) &&
          !bondInRing(a, atom.nbr[k])) {
        atom.bondFlags[k] &= ~kBondAromaticBit;
      }
    }
  }
}

void warnUnnormalValences() {
  for (int n = 1; n <= currentCT->nAtoms; ++n) {
    if (!hasNormalValenceState(n)) warning("Unnormal valence state", columnOfAtom(n));
  }
}

}  // namespace Dravin::Implementation::smiles_detail
