// Symbolic ring conformer search: a depth-first walk over the rings in search
// order that gives every ring one of its ranked template candidates so that
// bond constraints and fused-bond torsions agree within a tolerance; every
// combination found is priced (template energies, fused-bond mismatch,
// Pitzer strain of the substituents) and kept in a short list of the
// cheapest.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dravin/build3d/rings.h"
#include "dravin/build3d/ringsearch_internal.h"
#include "dravin/build3d/state.h"
#include "dravin/data/ringtemplates.h"
#include "dravin/misc/misc.h"

namespace Dravin::Implementation {

using namespace ring_search_detail;

namespace {

/// Rank above which a candidate waits for the extended list: any gamma
/// difference or broken constraint costs 1000, so the limit admits exact
/// matches; nine-rings, whose template energies run higher, get 200.
constexpr int kStandardRankLimit = 100;
constexpr int kStandardRankLimitNineRing = 200;
/// Absolute torsion below which fused bonds count as planar in both rings.
constexpr int kFlatTorsion = 5;
/// Fused-bond offsets below this count as none (two flat ring bonds).
constexpr int kFlatOffset = 15;
/// Largest tolerance under which held-planar bonds are still checked.
constexpr int kFreeTolerance = 45;
/// Smallest absolute torsion of a bond held near 180 degrees.
constexpr int kTransTorsion = 150;
/// Fused-bond mismatch (degrees) that costs energy: half of any excess.
constexpr int kFreeMismatch = 7;
/// The search measures its time once per this many candidate trials.
constexpr int kStepsPerClock = 12;
/// Hard time caps (ms) of the search without a time limit: the whole
/// search, and the generation once ten conformers are stored.
constexpr int kHardTimeCap = 100000;
constexpr int kSoftTimeCap = 10000;
constexpr int kSoftTimeCapCount = 10;

int rank_limit(const RingRecord& record) {
  return record.size == 9 ? kStandardRankLimitNineRing : kStandardRankLimit;
}

/// Whether candidate `c` fits ring `record` at the current tolerance, given
/// the torsions of the rings already fitted.
bool fits(const RingRecord& record, const TemplateCandidate& c) {
  const int t = ringSearch.tolerance;
  for (int k = 0; k < record.size; ++k) {
    const auto i = static_cast<std::size_t>(k);
    const int tau = c.torsion[k];
    const int at = std::abs(tau);
    switch (record.planarb[i]) {
      case 1:
        if (t < kFreeTolerance && 2 * at > t) return false;
        break;
      case -1:
        if (at < kTransTorsion) return false;
        break;
      case 2:
        if (t < kFreeTolerance && 2 * at > t && at < kTransTorsion) return false;
        break;
      default:
        break;
    }
    const int shared = record.sharedRing[i];
    if (shared < 0) continue;
    const RingRecord& earlier = ringRecords[static_cast<std::size_t>(shared)];
    const int there = earlier.torsion[static_cast<std::size_t>(record.sharedBond[i])];
    const int offset = record.taoff[i];
    if (at < kFlatTorsion && std::abs(offset) < kFlatOffset && std::abs(there) < kFlatTorsion)
      continue;
    if (std::abs(wrap_deg(tau - there - offset)) > t) return false;
  }
  return true;
}

/// Adds the time since the last reading to the running total; true when the
/// search must stop.
bool search_clock_expired() {
  ringSearch.elapsedMs += elapsed(&ringSearch.mark, 1);
  if (ringTimeoutOn && ring_time_out()) {
    message("ERROR ringconf(): Time out\n");
    return true;
  }
  if (timeLimitExceeded()) {
    message("ERROR ringconf(): Time out\n");
    return true;
  }
  if (ringSearch.elapsedMs > kHardTimeCap) {
    if (ringTrace) message("ERROR ringconf(): Hard wired time out\n");
    return true;
  }
  return false;
}

std::uint32_t conformer_hash(const SymbolicConformer& sc) {
  // Ring hashes do not see where a ring's torsion sequence starts or which
  // way it runs; the energy separates conformers whose torsion patterns
  // agree but whose substituents sit differently (axial, equatorial).
  std::uint32_t hash = 0x2E96DEEBu;
  for (std::size_t r = 0; r < ringRecords.size(); ++r) {
    const std::vector<int>& t = sc.torsions[r];
    const std::uint32_t ring = ringTorsionHash(t.data(), static_cast<int>(t.size()), false);
    hash = (hash * 31u) ^ ring;
  }
  return hash ^ (static_cast<std::uint32_t>(sc.energy) * 2654435761u);
}

void store_symbolic_conformer() {
  SymbolicConformer sc;
  double delta = 0.0;
  double strain = 0.0;
  double substituents = 0.0;
  int energy = 0;
  for (std::size_t r = 0; r < ringRecords.size(); ++r) {
    RingRecord& record = ringRecords[r];
    const TemplateCandidate& c = record.candidates[static_cast<std::size_t>(record.current)];
    sc.torsions.push_back(record.torsion);
    sc.templates.push_back(c.source);
    if (c.starred) sc.usesStarred = 1;
    energy += c.energy;
    record.hashPlus = ringTorsionHash(record.torsion.data(), record.size, false);
    record.hashMinus = ringTorsionHash(record.torsion.data(), record.size, true);
    const double scale = substituent_torsion_scale(record, record.torsion);
    substituents += six_ring_strain(r, record.torsion);
    for (int k = 0; k < record.size; ++k) {
      const auto i = static_cast<std::size_t>(k);
      const int tau = record.torsion[i];
      if (record.sharedRing[i] >= 0) {
        const RingRecord& earlier = ringRecords[static_cast<std::size_t>(record.sharedRing[i])];
        const int there = earlier.torsion[static_cast<std::size_t>(record.sharedBond[i])];
        const int deviation = std::abs(wrap_deg(tau - there - record.taoff[i]));
        if (deviation > kFreeMismatch) delta += deviation / 2.0;
      }
      substituents += substituent_strain(r, k, tau * scale);
      double term = pitzer_term(record, k, tau);
      if (record.size > 8) term /= 10.0;
      strain += round_int(term);
    }
  }
  sc.deltaTa = round_int(delta);
  sc.pitzerStrain = round_int(strain / 10.0);
  sc.energy = energy + sc.deltaTa + sc.pitzerStrain + round_int(substituents);
  sc.sequence = ++ringSearch.generated;
  const bool dedupe = multiConf && !symmetryOff;
  if (dedupe || ringTrace) sc.hash = conformer_hash(sc);
  if (dedupe) {
    for (const SymbolicConformer& other : symbolicConformers)
      if (other.hash == sc.hash) return;
  }
  auto place = std::find_if(symbolicConformers.begin(), symbolicConformers.end(),
                            [&](const SymbolicConformer& o) { return o.energy >= sc.energy; });
  symbolicConformers.insert(place, std::move(sc));
  const auto cap = static_cast<std::size_t>(std::max(ringConfCap, 1));
  while (symbolicConformers.size() > cap) symbolicConformers.pop_back();
}

}  // namespace

int ringconf(int restart) {
  const int count = static_cast<int>(ringRecords.size());
  if (count == 0) return 0;
  int depth = count - 1;
  if (restart) {
    for (RingRecord& record : ringRecords) {
      record.current = -1;
      record.done = 0;
    }
    depth = 0;
  }
  for (;;) {
    RingRecord& record = ringRecords[static_cast<std::size_t>(depth)];
    const int limit = rank_limit(record);
    int c = record.current + 1;
    bool accepted = false;
    for (; c < static_cast<int>(record.candidates.size()); ++c) {
      const TemplateCandidate& candidate = record.candidates[static_cast<std::size_t>(c)];
      if (++ringSearch.steps % kStepsPerClock == 0 && search_clock_expired()) return 0;
      if (ringSearch.standardOnly) {
        if (candidate.rank > limit) break;  // ranked: the rest are worse
        if (candidate.starred) continue;
      }
      if (fits(record, candidate)) {
        accepted = true;
        break;
      }
    }
    if (accepted) {
      record.current = c;
      record.done = 1;
      const TemplateCandidate& chosen = record.candidates[static_cast<std::size_t>(c)];
      record.torsion.assign(chosen.torsion, chosen.torsion + record.size);
      ringSearch.deepest = std::max(ringSearch.deepest, depth + 1);
      if (depth == count - 1) return 1;
      ++depth;
      ringRecords[static_cast<std::size_t>(depth)].current = -1;
    } else {
      record.current = -1;
      record.done = 0;
      if (depth == 0) return 0;
      --depth;
    }
  }
}

int genconf(int toleranceDeg) {
  symbolicConformers.clear();
  ringSearch = RingSearchState{};
  ringSearch.tolerance = toleranceDeg;
  ringSearch.standardOnly = extendedTemplates ? 0 : 1;
  elapsed(&ringSearch.mark, 1);
  std::uint32_t pass_mark = 0;
  elapsed(&pass_mark, 1);
  int total_ms = 0;
  if (ringconf(1)) {
    store_symbolic_conformer();
    while (ringSearch.generated < kSymbolicGenerationBound - 1 && ringconf(0)) {
      store_symbolic_conformer();
      total_ms += elapsed(&pass_mark, 1);
      if (ring_time_out() || total_ms > kHardTimeCap ||
          (ringSearch.generated >= kSoftTimeCapCount && total_ms > kSoftTimeCap)) {
        if (ringTrace) message("WARNING genconf(): Time out\n");
        break;
      }
    }
  }
  if (ringTrace) {
    message(
        "\nINFORMATION genconf(): %d symbolic conformer(s) generated (before energy cut-off, max. "
        "%d)\n",
        ringSearch.generated, kSymbolicGenerationBound);
    if (ringSearch.generated == 0)
      message("           Max. search depth: %d\n", ringSearch.deepest);
  }
  return static_cast<int>(symbolicConformers.size());
}

int prepare_ring_records() {
  extendedTemplates = 0;
  if (substituentValues.empty()) computeSubstituentValues();
  fillring();
  order_ring_records();
  if (!allcis(1)) {
    if (ringTrace) trace_ring_records();
    return 0;
  }
  alltrans();
  link_fused_rings();
  computePitzerInputs();
  prepare_substituent_strain();
  prepare_six_ring_strain();
  const int ok = alltempl();
  if (ringTrace) trace_ring_records();
  return ok;
}

int symbolic_search(int* row_used) {
  if (row_used != nullptr) *row_used = -1;
  bool timed_out = false;
  int row = 0;
  for (const ToleranceRow& r : kToleranceRows) {
    if (ring_time_out()) {
      message("ERROR ringfrag(): Time out\n");
      timed_out = true;
      break;
    }
    if (!r.standardOnly) add_starred_candidates();
    if (ringTrace) {
      message("\nINFORMATION ringfrag(): TAERR: %d\n", r.tolerance);
      if (!r.standardOnly) message("INFORMATION ringfrag(): extended template list\n");
    }
    const int found = genconf(r.tolerance);
    if (found > 0) {
      if (row_used != nullptr) *row_used = row;
      return found;
    }
    ++row;
  }
  if (!timed_out) {
    message("\nERROR ringfrag(): Can't combine the templates.\n");
    message("                  Probably erroneous stereo descriptors.\n");
  }
  return 0;
}

void trace_symbolic_conformers() {
  message("\nINFORMATION: CONFORMERS\n");
  int number = 0;
  for (const SymbolicConformer& sc : symbolicConformers) {
    message("CONFORMER %d (energy %d, delta_ta %d, pitzer_strain %d, hash %ld)\n", ++number,
            sc.energy, sc.deltaTa, sc.pitzerStrain, static_cast<long>(sc.hash));
    std::string names;
    for (const RingTemplate* t : sc.templates) {
      char field[40];
      std::snprintf(field, sizeof field, "%25s ", t != nullptr ? t->name : "");
      names += field;
    }
    message("%s\n", names.c_str());
  }
}

}  // namespace Dravin::Implementation
