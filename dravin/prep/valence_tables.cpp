// The compiled-in valence-state and maximum-valence tables. Each listed row
// gives the rule-set counts, the highest bond types, the highest valences and
// the state list written valence/free electrons/charge in stored order; the
// rows are parsed at compile time into the fixed 51-byte records.
#include <string_view>

#include "dravin/prep/valence.h"

namespace Dravin::Implementation {
namespace {

struct ValenceRow {
  int element;
  signed char count[kValenceRuleSets];
  signed char maxBondType[kValenceRuleSets];
  signed char maxValence[kValenceRuleSets];
  std::string_view states;  ///< "v/fe/charge" triples separated by blanks
};

// Rows of the main-group elements. Oxygen's 3/3/0 and tellurium's 7/0/-1 lie
// past their rule-set counts: the reader's rule sets exclude them, but the
// valence check compares every slot and so accepts them.
// clang-format off
constexpr ValenceRow kRows[] = {
    {1, {4, 4, 4}, {1, 1, 1}, {1, 1, 1}, "0/2/-1 0/1/0 0/0/+1 1/0/0"},  // H
    {2, {0, 1, 1}, {0, 0, 0}, {0, 0, 0}, "0/8/0"},  // He
    {3, {2, 3, 3}, {1, 1, 1}, {1, 1, 1}, "0/0/+1 1/0/0 0/1/0"},  // Li
    {4, {5, 8, 8}, {2, 2, 2}, {2, 4, 4}, "0/1/+1 0/0/+2 1/1/0 1/0/+1 2/0/0 0/2/0 3/0/-1 4/0/-2"},  // Be
    {5, {6, 8, 8}, {2, 2, 2}, {4, 4, 4}, "4/0/-1 0/0/+3 0/3/0 2/1/0 2/0/+1 3/0/0 2/2/-1 1/2/0"},  // B
    {6, {5, 6, 6}, {3, 3, 3}, {4, 4, 4}, "4/0/0 3/0/+1 3/2/-1 3/1/0 2/2/0 0/4/0"},  // C
    {7, {7, 7, 8}, {3, 3, 3}, {4, 4, 4}, "1/4/0 2/4/-1 2/2/+1 3/2/0 4/0/+1 2/3/0 3/1/+1 0/5/0"},  // N
    {8, {7, 8, 9}, {3, 3, 3}, {3, 3, 3}, "0/8/-2 0/7/-1 1/6/-1 1/5/0 1/4/+1 2/4/0 3/2/+1 0/6/0 2/3/+1 3/3/0"},  // O
    {9, {5, 5, 6}, {2, 2, 2}, {2, 2, 2}, "0/8/-1 0/7/0 0/6/+1 1/6/0 2/4/+1 1/5/+1"},  // F
    {10, {0, 1, 1}, {0, 0, 0}, {0, 0, 0}, "0/8/0"},  // Ne
    {11, {2, 4, 4}, {1, 1, 1}, {1, 1, 1}, "0/0/+1 1/0/0 0/1/0 0/2/-1"},  // Na
    {12, {4, 4, 4}, {2, 2, 2}, {2, 2, 2}, "0/2/0 0/0/+2 1/0/+1 2/0/0"},  // Mg
    {13, {6, 8, 8}, {2, 2, 2}, {4, 6, 6}, "0/0/+3 1/0/+2 1/2/0 2/0/+1 3/0/0 4/0/-1 0/3/0 6/0/-3"},  // Al
    {14, {4, 10, 11}, {2, 2, 2}, {4, 6, 6}, "2/2/0 3/0/+1 4/0/0 3/2/-1 0/4/0 5/0/-1 6/0/-2 0/8/-4 1/6/-3 2/4/-2 3/1/0"},  // Si
    {15, {5, 8, 9}, {2, 3, 3}, {5, 6, 6}, "3/2/0 4/0/+1 5/0/0 4/1/0 2/3/0 0/8/-3 0/5/0 6/0/-1 3/1/+1"},  // P
    {16, {10, 10, 12}, {2, 3, 3}, {6, 6, 6}, "0/8/-2 0/6/0 1/6/-1 1/5/0 1/4/+1 2/4/0 3/2/+1 4/2/0 5/0/+1 6/0/0 2/3/+1 4/1/+1"},  // S
    {17, {5, 10, 12}, {2, 2, 2}, {2, 7, 7}, "0/8/-1 0/7/0 0/6/+1 1/6/0 2/4/+1 3/4/0 4/3/0 5/2/0 6/1/0 7/0/0 1/5/+1 5/1/+1"},  // Cl
    {18, {0, 1, 1}, {0, 0, 0}, {0, 0, 0}, "0/8/0"},  // Ar
    {19, {0, 4, 4}, {0, 1, 1}, {0, 1, 1}, "0/0/+1 0/1/0 1/0/0 0/2/-1"},  // K
    {20, {0, 4, 4}, {0, 2, 2}, {0, 2, 2}, "0/2/0 0/0/+2 1/0/+1 2/0/0"},  // Ca
    {31, {0, 4, 4}, {0, 2, 2}, {0, 4, 4}, "0/3/0 3/0/0 4/0/-1 0/0/+3"},  // Ga
    {32, {0, 4, 4}, {0, 2, 2}, {0, 4, 4}, "0/4/0 2/2/0 4/0/0 3/0/+1"},  // Ge
    {33, {0, 8, 9}, {0, 2, 2}, {0, 6, 6}, "0/5/0 3/2/0 5/0/0 4/0/+1 6/0/-1 0/2/+3 2/2/+1 1/2/+2 3/1/+1"},  // As
    {34, {0, 8, 10}, {0, 2, 2}, {0, 6, 6}, "0/8/-2 0/6/0 1/6/-1 1/5/0 2/4/0 3/2/+1 4/2/0 6/0/0 2/3/+1 4/1/+1"},  // Se
    {35, {5, 8, 10}, {2, 2, 2}, {2, 7, 7}, "0/8/-1 0/7/0 0/6/+1 1/6/0 2/4/+1 3/4/0 5/2/0 7/0/0 1/5/+1 5/1/+1"},  // Br
    {36, {0, 1, 1}, {0, 0, 0}, {0, 0, 0}, "0/8/0"},  // Kr
    {37, {0, 3, 3}, {0, 1, 1}, {0, 1, 1}, "0/0/+1 0/1/0 1/0/0"},  // Rb
    {38, {0, 4, 4}, {0, 2, 2}, {0, 2, 2}, "0/2/0 0/0/+2 1/0/+1 2/0/0"},  // Sr
    {49, {0, 4, 4}, {0, 2, 2}, {0, 4, 4}, "0/3/0 3/0/0 0/0/+3 4/0/-1"},  // In
    {50, {0, 7, 7}, {0, 2, 2}, {0, 6, 6}, "0/4/0 0/2/+2 3/0/+1 4/0/0 2/2/0 5/0/-1 6/0/-2"},  // Sn
    {51, {0, 7, 8}, {0, 2, 2}, {0, 6, 6}, "0/5/0 3/2/0 5/0/0 4/0/+1 6/0/-1 0/2/+3 2/2/+1 3/1/+1"},  // Sb
    {52, {0, 7, 9}, {0, 2, 2}, {0, 6, 6}, "0/8/-2 0/6/0 1/6/-1 2/4/0 3/2/+1 4/2/0 6/0/0 2/3/+1 4/1/+1 7/0/-1"},  // Te
    {53, {5, 11, 13}, {2, 2, 2}, {2, 7, 7}, "0/8/-1 0/7/0 0/6/+1 1/6/0 2/4/+1 2/6/-1 3/4/0 5/2/0 7/0/0 4/4/-1 6/2/-1 1/5/+1 5/1/+1"},  // I
    {54, {0, 5, 5}, {0, 2, 2}, {0, 8, 8}, "0/8/0 2/6/0 4/4/0 6/2/0 8/0/0"},  // Xe
    {55, {0, 3, 3}, {0, 1, 1}, {0, 1, 1}, "0/0/+1 0/1/0 1/0/0"},  // Cs
    {56, {0, 4, 4}, {0, 2, 2}, {0, 2, 2}, "0/2/0 0/0/+2 1/0/+1 2/0/0"},  // Ba
    {81, {0, 5, 5}, {0, 1, 1}, {0, 3, 3}, "0/3/0 0/0/+3 3/0/0 1/2/0 2/0/+1"},  // Tl
    {82, {0, 4, 4}, {0, 2, 2}, {0, 4, 4}, "0/4/0 0/2/+2 2/2/0 4/0/0"},  // Pb
    {83, {0, 2, 3}, {0, 2, 2}, {0, 3, 3}, "0/5/0 3/2/0 3/1/+1"},  // Bi
    {84, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, ""},  // Po
    {85, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, ""},  // At
    {86, {0, 1, 1}, {0, 0, 0}, {0, 0, 0}, "0/8/0"},  // Rn
    {87, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, ""},  // Fr
    {88, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, ""},  // Ra
};
// clang-format on

// Reads a signed decimal number at `pos` ("+1", "-2", "7"), advancing `pos`.
// Malformed text throws, which stops the compile-time evaluation.
constexpr int parse_number(std::string_view text, std::size_t& pos) {
  int sign = 1;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    if (text[pos] == '-') sign = -1;
    ++pos;
  }
  if (pos >= text.size() || text[pos] < '0' || text[pos] > '9') throw "digit expected";
  int value = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
    value = value * 10 + (text[pos++] - '0');
  return sign * value;
}

constexpr void expect(std::string_view text, std::size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) throw "separator expected";
  ++pos;
}

constexpr ValenceStateRecord record_of(const ValenceRow& row) {
  ValenceStateRecord rec{};
  for (int s = 0; s < kValenceRuleSets; ++s) {
    rec.count[s] = row.count[s];
    rec.maxBondType[s] = row.maxBondType[s];
  }
  std::string_view text = row.states;
  std::size_t pos = 0;
  int slot = 0;
  while (pos < text.size()) {
    if (slot == kValenceStateSlots) throw "more than 15 states";
    rec.valence[slot] = static_cast<signed char>(parse_number(text, pos));
    expect(text, pos, '/');
    rec.freeElectrons[slot] = static_cast<signed char>(parse_number(text, pos));
    expect(text, pos, '/');
    rec.charge[slot] = static_cast<signed char>(parse_number(text, pos));
    ++slot;
    if (pos < text.size()) expect(text, pos, ' ');
  }
  // The rule sets are prefixes of the stored list.
  for (int s = 0; s < kValenceRuleSets; ++s) {
    if (rec.count[s] > slot || (s > 0 && rec.count[s] < rec.count[s - 1]))
      throw "bad rule-set count";
  }
  return rec;
}

constexpr std::array<ValenceStateRecord, kElementTableSize> build_states() {
  std::array<ValenceStateRecord, kElementTableSize> table{};
  for (const ValenceRow& row : kRows) table[static_cast<std::size_t>(row.element)] = record_of(row);
  return table;
}

constexpr std::array<std::array<signed char, kValenceRuleSets>, kElementTableSize>
build_max_valences() {
  std::array<std::array<signed char, kValenceRuleSets>, kElementTableSize> table{};
  for (const ValenceRow& row : kRows) {
    for (int s = 0; s < kValenceRuleSets; ++s) {
      table[static_cast<std::size_t>(row.element)][static_cast<std::size_t>(s)] = row.maxValence[s];
    }
  }
  return table;
}

}  // namespace

constinit const std::array<ValenceStateRecord, kElementTableSize> valenceStates = build_states();

constinit const std::array<std::array<signed char, kValenceRuleSets>, kElementTableSize>
    maxValences = build_max_valences();

}  // namespace Dravin::Implementation
