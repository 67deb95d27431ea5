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

// True when the atom with this valence is in state valence/free
// electrons/charge as `correct` tells states apart: by the free electrons when
// the CT gives them (fillHydrogens 0; charges may then be unset), by the
// charge when they follow from the octet rule (fillHydrogens 1).
bool in_state(const CTAtom& atom, int valence, int free_electrons, int charge, int fill_hydrogens) {
  const int given = summarise(atom).order_sum + atom.nHydrogens;
  if (given != valence) return false;
  return fill_hydrogens == 0 ? atom.freeElectrons == free_electrons : atom.charge == charge;
}

constexpr int kSulfur = 16;
constexpr int kOxygen = 8;

// An oxide oxygen 1/6/-1 bonded only to the atom it is reached from, by a
// single bond.
bool is_terminal_oxide(const _CT* ct, int o, int order) {
  const CTAtom& oxygen = atomOf(ct, o);
  return order == 1 && oxygen.element == kOxygen && oxygen.nHydrogens == 0 &&
         summarise(oxygen).neighbours == 1 && in_state(oxygen, 1, 6, -1, ct->fillHydrogens);
}

// A sulfonyl sulfur written in the doubly charge-separated Lewis form
// R2[S+2]([O-])([O-]): state 4/0/+2, which the sulfur list does not hold,
// with four single bonds (hydrogens counted) and at least two terminal oxide
// oxygens. Returns how many such oxygens the sulfur carries (0 when the
// sulfur is not of this kind).
int separated_sulfonyl_oxides(const _CT* ct, int n) {
  const CTAtom& atom = atomOf(ct, n);
  if (atom.element != kSulfur || !in_state(atom, 4, 0, 2, ct->fillHydrogens)) return 0;
  int oxides = 0;
  for (int k = 0; k < kMaxNeighbours; ++k) {
    if (atom.nbr[k] == 0) continue;
    if (atom.bondOrder[k] != 1) return 0;
    if (is_terminal_oxide(ct, atom.nbr[k], atom.bondOrder[k])) ++oxides;
  }
  return oxides >= 2 ? oxides : 0;
}

// Gives the bond a-b the order `order` in a's neighbour places.
void set_bond_order(_CT* ct, int a, int b, int order) {
  CTAtom& atom = atomOf(ct, a);
  for (int k = 0; k < kMaxNeighbours; ++k) {
    if (atom.nbr[k] == b) atom.bondOrder[k] = order;
  }
}

// Rewrites every charge-separated sulfonyl as the neutral S(=O)(=O): the first
// two oxide oxygens in neighbour order take a double bond and end as 2/4/0,
// the sulfur as 6/0/0. Charges are set outright because with free electrons
// given they may never have been derived. Both forms describe the same
// molecule, and the neutral one is the form the geometry rules know (S=O bond
// lengths, sulfonyl typing). Returns true when a bond order changed.
bool neutralise_separated_sulfonyls(_CT* ct) {
  bool changed = false;
  for (int n = 1; n <= ct->nAtoms; ++n) {
    if (separated_sulfonyl_oxides(ct, n) == 0) continue;
    CTAtom& sulfur = atomOf(ct, n);
    int done = 0;
    for (int k = 0; k < kMaxNeighbours && done < 2; ++k) {
      const int o = sulfur.nbr[k];
      if (o == 0 || !is_terminal_oxide(ct, o, sulfur.bondOrder[k])) continue;
      sulfur.bondOrder[k] = 2;
      set_bond_order(ct, o, n, 2);
      CTAtom& oxygen = atomOf(ct, o);
      oxygen.charge = 0;
      oxygen.freeElectrons = 4;
      ++done;
    }
    sulfur.charge = 0;
    message("WARNING correct(): Charge-separated sulfonyl at atom %d taken as S(=O)(=O)\n", n);
    changed = true;
  }
  return changed;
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
  if (separated_sulfonyl_oxides(ct, n) != 0) return true;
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
  // The bond list, when already built, carries the bond orders too.
  if (neutralise_separated_sulfonyls(ct) && bondList != nullptr) buildBondList();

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
