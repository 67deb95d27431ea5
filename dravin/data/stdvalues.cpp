// Loader of the standard values and the keyed lookups over its run-time
// tables.
#include "dravin/data/stdvalues.h"

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "dravin/misc/misc.h"

namespace Dravin::Implementation {

namespace {

// Contact radius of pseudo atoms, also used for codes outside the table.
constexpr float kPseudoAtomRadius = 1.7f;

// Copies `source` into a key field: at most kMaxKeyChars characters, always
// terminated, the rest of the field zeroed. Returns false when the source key
// had to be cut.
bool copy_key(char (&field)[kKeyBytes], const char* source) {
  std::memset(field, 0, sizeof field);
  const std::size_t length = std::strlen(source);
  std::memcpy(field, source, length < kMaxKeyChars ? length : kMaxKeyChars);
  return length <= kMaxKeyChars;
}

/// Reloads of keyed tables so far: an index made before a reload is stale
/// even when the new array happens to lie at the old address.
unsigned keyed_table_loads = 0;

/// The first row of every key of one run-time table. Preparation looks up
/// some fifty bond lengths and angles per molecule, most of them missing
/// from the angle table, so a scan over the rows with a string comparison
/// each is replaced by one hash lookup.
struct KeyIndex {
  const KeyedTable* table = nullptr;
  const KeyedValue* rows = nullptr;
  int count = -1;
  unsigned loads = 0;
  std::unordered_map<std::string_view, int> first;
};

/// The index of `table`, made or remade when the table has changed.
const KeyIndex& index_of(const KeyedTable& table) {
  static KeyIndex indices[4];
  static std::size_t next = 0;
  KeyIndex* index = nullptr;
  for (KeyIndex& candidate : indices) {
    if (candidate.table == &table) index = &candidate;
  }
  if (index == nullptr) {
    index = &indices[next];
    next = (next + 1) % std::size(indices);
    index->table = &table;
    index->count = -1;
  }
  if (index->rows != table.rows || index->count != table.count ||
      index->loads != keyed_table_loads) {
    index->rows = table.rows;
    index->count = table.count;
    index->loads = keyed_table_loads;
    index->first.clear();
    for (int i = 0; i < table.count; ++i) index->first.emplace(table.rows[i].key, i);
  }
  return *index;
}

void report_long_key(const char* key) {
  message("ERROR cpstdval(): Ident too long: %s (max. %d)\n", key, kMaxKeyChars);
}

void copy_hmo_bond_lengths() {
  std::free(hmoBondLengthTable.rows);
  auto* rows = static_cast<HmoBondLength*>(Malloc(kHmoBondLengthRows * sizeof(HmoBondLength)));
  for (int i = 0; i < kHmoBondLengthRows; ++i) {
    const HmoBondLengthSource& src = kHmoBondLengthSource[i];
    HmoBondLength& row = rows[i];
    if (!copy_key(row.key, src.key)) report_long_key(src.key);
    row.lower = src.lower;
    row.upper = src.upper;
    row.slopeLow = src.slopeLow;
    row.slopeMiddle = src.slopeMiddle;
    row.slopeHigh = src.slopeHigh;
    row.singleLength = src.singleLength;
    row.doubleLength = src.doubleLength;
  }
  hmoBondLengthTable.rows = rows;
  hmoBondLengthTable.count = kHmoBondLengthRows;
}

void copy_element_constants() {
  for (int e = 0; e < kElementTableSize; ++e) {
    bondValenceC[e] = 0.0f;
    bondValenceR[e] = 0.0f;
  }
  for (const ElementConstantSource& row : kElementConstantSource) {
    if (row.element < 0 || row.element >= kElementTableSize) continue;
    bondValenceC[row.element] = row.c;
    bondValenceR[row.element] = row.r;
  }
}

}  // namespace

double contactRadius(int element) {
  if (element < 0 || element >= kElementTableSize) return kPseudoAtomRadius;
  return kContactRadii[element];
}

int standardValence(int element) {
  if (element < 0 || element >= kElementTableSize) return 0;
  return kStandardValences[element];
}

void copyKeyedTable(const KeyedSource* source, int rows, KeyedTable* table) {
  std::free(table->rows);
  const int count = rows > 0 ? rows : 0;
  auto* copy =
      static_cast<KeyedValue*>(Malloc(static_cast<std::size_t>(count) * sizeof(KeyedValue)));
  for (int i = 0; i < count; ++i) {
    if (!copy_key(copy[i].key, source[i].key)) report_long_key(source[i].key);
    copy[i].value = source[i].value;
  }
  table->rows = copy;
  table->count = count;
  ++keyed_table_loads;
}

void loadStandardValues() {
  message("%s\n", kStandardValuesBanner);
  copyKeyedTable(kBondLengthSource, kBondLengthRows, &bondLengthTable);
  copyKeyedTable(kBondAngleSource, kBondAngleRows, &bondAngleTable);
  copyKeyedTable(kHmoAtomSource, kHmoAtomRows, &hmoAtomTable);
  copyKeyedTable(kHmoBondSource, kHmoBondRows, &hmoBondTable);
  copy_hmo_bond_lengths();
  copy_element_constants();
}

double lookupKeyed(const char* key, const KeyedValue* rows, int count) {
  if (key == nullptr || rows == nullptr) return kNoStandardValue;
  for (int i = 0; i < count; ++i) {
    if (std::strcmp(rows[i].key, key) == 0) return rows[i].value;
  }
  return kNoStandardValue;
}

double lookupKeyed(const char* key, const KeyedTable& table) {
  if (key == nullptr || table.rows == nullptr) return kNoStandardValue;
  const KeyIndex& index = index_of(table);
  const auto found = index.first.find(key);
  return found == index.first.end() ? kNoStandardValue : table.rows[found->second].value;
}

int lookupHmoBondLength(const char* key, HmoBondLength* values) {
  if (key == nullptr || hmoBondLengthTable.rows == nullptr) return 0;
  for (int i = 0; i < hmoBondLengthTable.count; ++i) {
    if (std::strcmp(hmoBondLengthTable.rows[i].key, key) == 0) {
      if (values != nullptr) *values = hmoBondLengthTable.rows[i];
      return 1;
    }
  }
  return 0;
}

}  // namespace Dravin::Implementation
