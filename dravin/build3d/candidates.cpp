// Candidate formation: whole-molecule combinations of ring-system conformers,
// kept in ascending summed energy in a bounded cache.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "dravin/build3d/gen3d.h"
#include "dravin/misc/misc.h"

namespace Dravin::Implementation {

namespace {

/// Inserts `candidate` before the first one of strictly greater energy (so
/// equal energies keep creation order) and drops the most expensive one when
/// the cache holds more than `bound`.
void insert_bounded(std::vector<ConfCandidate>& list, ConfCandidate candidate, int bound) {
  const auto place =
      std::upper_bound(list.begin(), list.end(), candidate.energy,
                       [](double e, const ConfCandidate& c) { return e < c.energy; });
  list.insert(place, std::move(candidate));
  // The list stays sorted by ascending energy, so the back is the most expensive entry; since
  // insertion happens first, a new candidate costlier than everything in a full cache is dropped
  // at once.
  if (static_cast<int>(list.size()) > bound) list.pop_back();
}

// Multiplies the conformer counts of all systems and clamps at the largest uint64 value instead of
// wrapping. Any system with no conformers gives 0, and no systems gives 1; sizes 3 and 4 give 12.
std::uint64_t saturating_product(std::span<const std::vector<double>> energies) {
  std::uint64_t product = 1;
  for (const std::vector<double>& e : energies) {
    const std::uint64_t n = e.size();
    if (n == 0) return 0;
    // Checking against max / n before multiplying detects that product * n would exceed the
    // maximum without overflowing.
    if (product > std::numeric_limits<std::uint64_t>::max() / n) {
      product = std::numeric_limits<std::uint64_t>::max();
    } else {
      product *= n;
    }
  }
  return product;
}

}  // namespace

// Ten times max_confs, capped at 1000, with negative input treated as 0: 50 gives 500, 200 gives
// 1000; the long long product avoids int overflow.
int candidateCacheBound(int max_confs) {
  const long long bound = 10LL * std::max(max_confs, 0);
  return static_cast<int>(std::min<long long>(bound, 1000));
}

std::vector<ConfCandidate> formCandidates(std::span<const std::vector<double>> energies,
                                          int max_confs, bool lockstep, bool verbose,
                                          CandidateCounts* counts) {
  CandidateCounts local;
  // A null counts pointer still gets a valid target, so the code below can always write through
  // out.
  CandidateCounts& out = counts != nullptr ? *counts : local;
  out = CandidateCounts{};
  const std::size_t systems = energies.size();
  out.combinations = saturating_product(energies);
  for (const std::vector<double>& e : energies) {
    if (e.size() > 1) ++out.flexibleSystems;
  }
  const int bound = candidateCacheBound(max_confs);
  std::vector<ConfCandidate> list;

  if (!lockstep) {
    if (verbose) {
      message("INFORMATION gen3d(): %d flexible ring system(s)\n", out.flexibleSystems);
      message("INFORMATION gen3d(): %lu possible conformation(s)\n",
              static_cast<unsigned long>(out.combinations));
    }
    // Non-lockstep mode stores at most the number of distinct combinations, never more than
    // max_confs.
    out.storeSize = static_cast<int>(std::min<std::uint64_t>(
        static_cast<std::uint64_t>(std::max(max_confs, 0)), out.combinations));
    if (out.storeSize == 0) return list;
    // Odometer over the conformer indexes, the last system turning fastest.
    std::vector<int> choice(systems, 0);
    // kMaxCombinations stops enumeration even when more combinations exist, and only the bound
    // cheapest formed ones survive.
    for (int formed = 0; formed < kMaxCombinations; ++formed) {
      ConfCandidate candidate;
      candidate.choice = choice;
      candidate.sequence = static_cast<int>(list.size()) + 1;
      for (std::size_t s = 0; s < systems; ++s) {
        candidate.energy += energies[s][static_cast<std::size_t>(choice[s])];
      }
      insert_bounded(list, std::move(candidate), bound);
      bool all_formed = true;
      // With sizes {2,3} the choices run (0,0), (0,1), (0,2), (1,0) and so on; a digit that passes
      // its size resets to 0 and carries, and when every digit has wrapped, all combinations are
      // done.
      for (std::size_t s = systems; s-- > 0;) {
        if (++choice[s] < static_cast<int>(energies[s].size())) {
          all_formed = false;
          break;
        }
        choice[s] = 0;
      }
      if (all_formed) break;
    }
  } else {
    out.storeSize = std::max(max_confs, 0);
    // Lockstep keeps max_confs unclamped, but an empty system still yields nothing.
    if (out.combinations == 0) out.storeSize = 0;
    if (out.storeSize == 0) return list;
    std::size_t longest = 0;
    for (const std::vector<double>& e : energies) longest = std::max(longest, e.size());
    for (std::size_t k = 0; k < longest && k < static_cast<std::size_t>(kMaxLockstepCandidates);
         ++k) {
      ConfCandidate candidate;
      candidate.sequence = static_cast<int>(list.size()) + 1;
      for (std::size_t s = 0; s < systems; ++s) {
        // Systems shorter than k stay on their last conformer: with sizes 2 and 4, k = 3 picks
        // (1,3). size() - 1 cannot underflow because empty systems returned above.
        const std::size_t pick = std::min(k, energies[s].size() - 1);
        candidate.choice.push_back(static_cast<int>(pick));
        candidate.energy += energies[s][pick];
      }
      insert_bounded(list, std::move(candidate), bound);
    }
  }
  if (verbose)
    message("INFORMATION gen3d(): %d conformation(s) cached\n", static_cast<int>(list.size()));
  return list;
}

}  // namespace Dravin::Implementation
