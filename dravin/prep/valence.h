// Valence states of the main-group elements, the valence check of the current
// connection table (`correct`) and the Kekule assignment of aromatic systems
// written without one (`covabo`).
#pragma once

#include <array>

#include "dravin/data/elements.h"

namespace Dravin::Implementation {

/// Number of rule sets; the rule sets are prefixes of one state list, set 2
/// being the widest.
inline constexpr int kValenceRuleSets = 3;
/// Slots of each element's state list.
inline constexpr int kValenceStateSlots = 15;
/// The rule set that `correct` uses for the highest bond type.
inline constexpr int kCorrectRuleSet = 2;

/// Allowed valence states of one element (51 signed bytes). A state is a
/// triple (valence, free electrons, charge): valence is the sum of bond orders
/// including implicit hydrogens, free electrons the non-bonding valence
/// electrons. Slots past the last listed state are all zero.
struct ValenceStateRecord {
  signed char count[kValenceRuleSets];        ///< leading states belonging to rule set 0, 1, 2
  signed char maxBondType[kValenceRuleSets];  ///< highest order of a bond to this element
  signed char valence[kValenceStateSlots];
  signed char freeElectrons[kValenceStateSlots];
  signed char charge[kValenceStateSlots];
};
static_assert(sizeof(ValenceStateRecord) == 51, "the state record is 51 bytes");

/// valenceStates: the allowed valence states per atomic number 0..129.
/// Elements outside the checked main groups have all-zero records.
extern const std::array<ValenceStateRecord, kElementTableSize> valenceStates;

/// Highest valence per atomic number and rule set (0..2); 0 where unlisted.
extern const std::array<std::array<signed char, kValenceRuleSets>, kElementTableSize> maxValences;

/// True for the elements whose valence `correct` tests: atomic numbers 1..20,
/// 31..38, 49..56 and 81..88. Everything else (transition metals, lanthanides,
/// unknown and pseudo atoms) passes unchecked.
bool isValenceCheckedElement(int element);

/// Number of leading entries of the state list of `element` that belong to
/// `rule_set` (0..2); 0 for an element or rule set outside the tables.
int valenceStateCount(int element, int rule_set);

/// Highest bond order (1..3) that a bond to `element` may have under
/// `rule_set`; 0 for an element or rule set outside the tables.
int maxBondTypeOf(int element, int rule_set);

/// Highest valence (bond orders plus hydrogens) of `element` under `rule_set`;
/// 0 for an element or rule set outside the tables.
int maxValenceOf(int element, int rule_set);

/// True when one of the first valenceStateCount(element, rule_set) states of
/// `element` equals (valence, free_electrons, charge) exactly. The SMILES
/// reader's own check uses it with the rule set of its choice.
bool ruleSetAllows(int element, int rule_set, int valence, int free_electrons, int charge);

/// The per-atom test of `correct(1)` on atom n (1-based) of currentCT, without
/// messages and without bookkeeping: true when the element is unchecked, or
/// when every bond order is within the element's highest bond type (rule set
/// 2) and one of all 15 state slots matches the valence and, with the CT's
/// `fillHydrogens` 0, the free electrons, or with `fillHydrogens` 1, the
/// charge. Pseudo atoms (element above 130) and atoms with more than 6
/// neighbours plus hydrogens give false, as `correct` rejects them. A sulfur
/// of a charge-separated sulfonyl (4/0/+2 with four single bonds and at least
/// two terminal oxide oxygens 1/6/-1) gives true, as `correct` rewrites it to
/// the neutral S(=O)(=O) before the test.
bool hasNormalValenceState(int n);

/// correct: completes the electron bookkeeping of currentCT and checks it.
/// With `fillHydrogens` 0 the charges of flagged atoms are derived from their
/// free electrons; with 1 the implicit hydrogens of H, B, C, N, O, F, Si, P, S,
/// Cl, Br, I are filled and the free electrons derived. A sulfonyl written
/// R2[S+2]([O-])([O-]) is then rewritten as the neutral R2S(=O)(=O) (the first
/// two oxide oxygens in neighbour order take double bonds; bondList, when
/// built, is rebuilt) with the warning "WARNING correct(): Charge-separated
/// sulfonyl at atom %d taken as S(=O)(=O)". Then each atom in order
/// is tested: no pseudo atoms, at most 6 neighbours plus hydrogens, and (when
/// `check` is non-zero) bond types and valence state as in
/// hasNormalValenceState. Returns 1 when accepted; 0 after the first error
/// message ("ERROR correct(): ..."). The bookkeeping stays in place either way.
[[nodiscard]] int correct(int check);

/// covabo: turns every aromatic system of currentCT (atoms with atomFlags bit
/// 0x400 joined by bonds with bondFlags bit 0x80) into alternating single and
/// double bonds. Repairs aromatic N-oxides and ring amides first (the latter
/// with a warning); a neutral nitrogen may end as a pyrrole-type nitrogen when
/// the system needs one. Changes bondOrder, bondFlags, charge, freeElectrons
/// and atomFlags; uses atomWord6 as scratch (it ends holding the system number,
/// 0 outside aromatic systems). Returns 1 when every system received a Kekule
/// structure (or there was none), 0 after error messages naming the systems
/// that have none; the bonds of those systems keep the orders they came with
/// (the repairs stay). Every choice of the search is vetted in polynomial
/// time, so no system makes the search backtrack exponentially.
[[nodiscard]] int covabo();

}  // namespace Dravin::Implementation
