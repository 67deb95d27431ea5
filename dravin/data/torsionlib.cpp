// Torsion-angle library lookups: keys of torsion types, binary search in the
// code index, the fit of an entry's centre environments, generic entries and
// the group codes used when positions of a type are generalised.
#include "dravin/data/torsionlib.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace Dravin::Implementation {

namespace {

/// Environment of one centre as sorted (type, bond) pairs.
struct Environment {
  int size = 0;
  std::array<std::pair<int, int>, kTaMaxNeighbours> items{};
  // Only the first `size` pairs are compared, so slots past the environment never affect equality.
  bool operator==(const Environment& other) const {
    return size == other.size &&
           std::equal(items.begin(), items.begin() + size, other.items.begin());
  }
};

Environment environment_of(const TaAtom& atom) {
  Environment env;
  // The count is clamped to 0..kTaMaxNeighbours so a bad nNeighbor cannot read past the arrays.
  // Sorting makes the order in which neighbours were listed irrelevant: (13,1),(8,2) and
  // (8,2),(13,1) both become (8,2),(13,1).
  env.size = std::clamp<int>(atom.nNeighbor, 0, kTaMaxNeighbours);
  for (int k = 0; k < env.size; ++k) env.items[k] = {atom.neighbor[k], atom.neighborBond[k]};
  std::sort(env.items.begin(), env.items.begin() + env.size);
  return env;
}

// Byte k takes byte 6-k, giving the key of the quadruple b-j-i-a. `out` must be a buffer other
// than `key`, or the first half written would be read back.
void reverse_key(const unsigned char* key, unsigned char* out) {
  for (int k = 0; k < kTaKeyBytes; ++k) out[k] = key[kTaKeyBytes - 1 - k];
  out[kTaKeyBytes] = 0;
}

/// Quality when the entry's atoms[1], atoms[2] face the query's atoms
/// `first`, `second`.
int environment_fit(const struct TATYPE& entry, const struct TATYPE& query, int first, int second) {
  // An entry with neither environment bit fits any environment. Its low quality of 1 lets an entry
  // whose environments match (1000) win.
  if ((entry.centralAtoms & 3) == 0) return 1;
  if ((entry.centralAtoms & 1) &&
      !(environment_of(entry.atoms[1]) == environment_of(query.atoms[first]))) {
    return 0;
  }
  if ((entry.centralAtoms & 2) &&
      !(environment_of(entry.atoms[2]) == environment_of(query.atoms[second]))) {
    return 0;
  }
  // Reached only when every environment the entry fixes equals the facing query environment.
  return 1000;
}

}  // namespace

void taTypeKey(const struct TATYPE& type, unsigned char key[kTaKeyBytes + 1]) {
  key[0] = static_cast<unsigned char>(type.atoms[0].atom);
  key[1] = static_cast<unsigned char>(type.bondType[0]);
  key[2] = static_cast<unsigned char>(type.atoms[1].atom);
  key[3] = static_cast<unsigned char>(type.bondType[1]);
  key[4] = static_cast<unsigned char>(type.atoms[2].atom);
  key[5] = static_cast<unsigned char>(type.bondType[2]);
  key[6] = static_cast<unsigned char>(type.atoms[3].atom);
  key[kTaKeyBytes] = 0;
}

// This relies on TaCode being sorted by memcmp order over the seven bytes. With NTaCode 0, high
// starts at -1 and the loop never runs.
const CODELIST* findTaCode(const unsigned char* key) {
  int low = 0, high = NTaCode - 1;
  while (low <= high) {
    const int middle = low + (high - low) / 2;
    const int order = std::memcmp(TaCode[middle].key, key, kTaKeyBytes);
    if (order == 0) return &TaCode[middle];
    if (order < 0) {
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  return nullptr;
}

int taTypeQuality(const struct TATYPE& entry, const struct TATYPE& query) {
  unsigned char entry_key[kTaKeyBytes + 1], query_key[kTaKeyBytes + 1];
  unsigned char reversed[kTaKeyBytes + 1];
  taTypeKey(entry, entry_key);
  taTypeKey(query, query_key);
  // The query is tried in both directions. A key that reads the same reversed passes both tests,
  // and the better orientation is kept.
  reverse_key(query_key, reversed);
  int best = 0;
  if (std::memcmp(entry_key, query_key, kTaKeyBytes) == 0) {
    // Forward: the entry's atoms[1] faces the query's atoms[1].
    best = environment_fit(entry, query, 1, 2);
  }
  if (std::memcmp(entry_key, reversed, kTaKeyBytes) == 0) {
    // Reversed: the entry's atoms[1] faces the query's atoms[2].
    best = std::max(best, environment_fit(entry, query, 2, 1));
  }
  return best;
}

const TAHIST* findTaEntry(const struct TATYPE& query) {
  unsigned char key[kTaKeyBytes + 1];
  taTypeKey(query, key);
  const CODELIST* record = findTaCode(key);
  if (record == nullptr) return nullptr;
  const TAHIST* best = nullptr;
  int best_quality = 0;
  // Clamping keeps a corrupt count inside the record's slots.
  const int count = std::clamp<int>(record->count, 0, kTaCodeSlots);
  for (int k = 0; k < count; ++k) {
    const int index = record->index[k];
    // Indices outside the library are skipped rather than dereferenced.
    if (index < 0 || index >= NTaHistograms) continue;
    const int quality = taTypeQuality(TaHistograms[index].TATYPE, query);
    // A strict comparison keeps the first entry on equal quality.
    if (quality > best_quality) {
      best_quality = quality;
      best = &TaHistograms[index];
    }
    // 1000 is the highest quality taTypeQuality returns, so no later entry can do better.
    if (best_quality > 999) break;
  }
  return best;
}

const TAHIST* findGenericTa(const char* code) {
  // The scan runs backwards because generic entries sit at the end, so they are found first.
  for (int k = NTaHistograms - 1; k >= 0; --k) {
    if (std::strcmp(TaHistograms[k].code, code) == 0) return &TaHistograms[k];
  }
  return nullptr;
}

int taGenericGroup(int code, int position) {
  // Codes from kTaGroupR upward are already groups and are returned unchanged.
  if (code >= kTaGroupR) return code;
  const bool centre = position == 1 || position == 2;
  // For a centre position, every branch of this switch returns, so only end positions reach the
  // second switch. For example, code 5 gives ANY3 at position 1 but NANY at position 0.
  switch (code) {
    // Tetrahedral: C.3 N.3 O.3 S.3 P.3 Du Si S.o S.o2 N.4.
    case 1:
    case 5:
    case 8:
    case 10:
    case 12:
    case 26:
    case 27:
    case 29:
    case 30:
    case 31:
      if (centre) return kTaGroupAny3;
      break;
    // Trigonal: C.2 C.ar N.2 O.2 N.ar S.2 N.pl3 Al N.am O.co2 C.cat.
    case 2:
    case 3:
    case 6:
    case 9:
    case 11:
    case 18:
    case 19:
    case 25:
    case 28:
    case 32:
    case 33:
      if (centre) return kTaGroupAny2;
      break;
    default:
      // Centre types that are neither tetrahedral nor trigonal become ANY.
      if (centre) return kTaGroupAny;
      break;
  }
  switch (code) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 33:
      return kTaGroupCany;
    case 5:
    case 6:
    case 7:
    case 11:
    case 19:
    case 28:
    case 31:
      return kTaGroupNany;
    case 10:
    case 18:
    case 29:
    case 30:
      return kTaGroupSany;
    case 14:
    case 15:
    case 16:
    case 17:
      return kTaGroupHalo;
    default:
      // End types outside the carbon, nitrogen, sulfur and halogen lists become R.
      return kTaGroupR;
  }
}

}  // namespace Dravin::Implementation
