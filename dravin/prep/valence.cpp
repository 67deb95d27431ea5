// Valence check of the current connection table: electron bookkeeping, then a
// per-atom test of neighbour count, bond types and valence state against the
// element's list of allowed (valence, free electrons, charge) states.
#include "dravin/prep/valence.h"

#include "dravin/ct/ct.h"
#include "dravin/misc/misc.h"

namespace Dravin::Implementation {
namespace {

bool in_table(int element) {
  return element >= 0 && element < kElementTableSize;
}
bool valid_rule_set(int rule_set) {
  return rule_set >= 0 && rule_set < kValenceRuleSets;
}

const ValenceStateRecord& record(int element) {
  return valenceStates[static_cast<std::size_t>(element)];
}

// Neighbours, bond-order sum and the highest order over all six places.
struct BondSummary {
  int neighbours = 0;
  int order_sum = 0;
};

BondSummary summarise(const CTAtom& atom) {
  BondSummary s;
  for (int k = 0; k < kMaxNeighbours; ++k) {
    if (atom.nbr[k] == 0) continue;
    ++s.neighbours;
    s.order_sum += atom.bondOrder[k];
  }
  return s;
}

// True when one of the 15 slots (the empty ones included, which hold
// 0/0/0) has this valence and, depending on how the CT gives its electrons,
// these free electrons (fillHydrogens 0) or this charge (fillHydrogens 1).
bool any_slot_matches(int element, int valence, const CTAtom& atom, int fill_hydrogens) {
  const ValenceStateRecord& rec = record(element);
  for (int slot = 0; slot < kValenceStateSlots; ++slot) {
    if (rec.valence[slot] != valence) continue;
    if (fill_hydrogens == 0 ? rec.freeElectrons[slot] == atom.freeElectrons
                            : rec.charge[slot] == atom.charge) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool isValenceCheckedElement(int element) {
  return (element >= 1 && element <= 20) || (element >= 31 && element <= 38) ||
         (element >= 49 && element <= 56) || (element >= 81 && element <= 88);
}

int valenceStateCount(int element, int rule_set) {
  if (!in_table(element) || !valid_rule_set(rule_set)) return 0;
  return record(element).count[rule_set];
}

int maxBondTypeOf(int element, int rule_set) {
  if (!in_table(element) || !valid_rule_set(rule_set)) return 0;
  return record(element).maxBondType[rule_set];
}

int maxValenceOf(int element, int rule_set) {
  if (!in_table(element) || !valid_rule_set(rule_set)) return 0;
  return maxValences[static_cast<std::size_t>(element)][static_cast<std::size_t>(rule_set)];
}

bool ruleSetAllows(int element, int rule_set, int valence, int free_electrons, int charge) {
  const int count = valenceStateCount(element, rule_set);
  for (int slot = 0; slot < count; ++slot) {
    const ValenceStateRecord& rec = record(element);
    if (rec.valence[slot] == valence && rec.freeElectrons[slot] == free_electrons &&
        rec.charge[slot] == charge) {
      return true;
    }
  }
  return false;
}

bool hasNormalValenceState(int n) {
  const _CT* ct = currentCT;
  const CTAtom& atom = atomOf(ct, n);
  if (atom.element > 130) return false;
  const BondSummary s = summarise(atom);
  if (s.neighbours + atom.nHydrogens > kMaxNeighbours) return false;
  if (!isValenceCheckedElement(atom.element)) return true;
  const int max_type = maxBondTypeOf(atom.element, kCorrectRuleSet);
  for (int k = 0; k < kMaxNeighbours; ++k) {
    if (atom.nbr[k] != 0 && atom.bondOrder[k] > max_type) return false;
  }
  return any_slot_matches(atom.element, s.order_sum + atom.nHydrogens, atom, ct->fillHydrogens);
}

int correct(int check) {
  _CT* ct = currentCT;

  // Bookkeeping: either the charges follow from given free electrons, or the
  // hydrogens from the octet rule and then the free electrons from those.
  if (ct->fillHydrogens == 0) {
    deriveCharges();
  } else {
    for (int n = 1; n <= ct->nAtoms; ++n) {
      if (fills_hydrogens(atomOf(ct, n).element)) fillHydrogensOf(n);
    }
    deriveFreeElectrons();
  }

  for (int n = 1; n <= ct->nAtoms; ++n) {
    const CTAtom& atom = atomOf(ct, n);
    if (atom.element > 130) {
      message("ERROR correct(): Dummy atoms not allowed\n");
      return 0;
    }
    const BondSummary s = summarise(atom);
    if (s.neighbours + atom.nHydrogens > kMaxNeighbours) {
      message("ERROR correct(): Atom %d has too many neighbors (max. %d)\n", n, kMaxNeighbours);
      return 0;
    }
    if (check == 0 || !isValenceCheckedElement(atom.element)) continue;

    const int max_type = maxBondTypeOf(atom.element, kCorrectRuleSet);
    for (int k = 0; k < kMaxNeighbours; ++k) {
      if (atom.nbr[k] == 0 || atom.bondOrder[k] <= max_type) continue;
      message("ERROR correct(): Bond type %d not allowed for bond %d-%d\n", atom.bondOrder[k], n,
              atom.nbr[k]);
      message("ERROR correct(): Valency problem at atom %d\n", n);
      return 0;
    }
    const int valence = s.order_sum + atom.nHydrogens;
    if (!any_slot_matches(atom.element, valence, atom, ct->fillHydrogens)) {
      if (ct->fillHydrogens == 0) {
        message("ERROR correct(): Unnormal valency at atom %d: bond order %d, fe %d\n", n, valence,
                atom.freeElectrons);
      } else {
        message("ERROR correct(): Unnormal valency at atom %d: bond order %d, charge %d\n", n,
                valence, atom.charge);
      }
      message("ERROR correct(): Valency problem at atom %d\n", n);
      return 0;
    }
  }
  return 1;
}

}  // namespace Dravin::Implementation
