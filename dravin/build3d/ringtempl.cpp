// Template assignment: the hybridisation sum (gamma) of every ring, and the
// ranked oriented copies of the ring templates of its size that the
// conformer search tries on it; the starred (distorted) variants join later.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "dravin/build3d/rings.h"
#include "dravin/build3d/ringsearch_internal.h"
#include "dravin/build3d/state.h"
#include "dravin/ct/rings.h"
#include "dravin/data/stdvalues.h"
#include "dravin/misc/misc.h"

namespace Dravin::Implementation {

using namespace ring_search_detail;

namespace {

/// Hybridisation contribution of an sp2-like and an sp3-like ring atom.
constexpr int kGammaPlanar = 3;
constexpr int kGammaTetrahedral = 4;
/// A saturated five-ring sits between the envelope of gamma 20 and the
/// unsaturated five-ring templates; any five-ring above 18 is given 20.
constexpr int kFiveRingGammaCap = 20;
/// Absolute torsion (degrees) a template may have on a bond held near 0.
constexpr int kPlanarMismatch = 5;
/// Largest absolute torsion (degrees) that breaks a bond held near 180.
constexpr int kTransMismatch = 149;
/// Weight of one gamma unit or one broken constraint in the rank.
constexpr int kRankWeight = 1000;

int ring_gamma(const RingRecord& record) {
  const int n = record.size;
  int gamma = 0;
  for (int k = 0; k < n; ++k) {
    const int atom = member(record, k);
    const int g = geometry_of(atom);
    // A five-ring atom shared with a three-ring counts as trigonal: the
    // three-ring eclipses its bonds and its bent bonds give it sp2
    // character, so a 2-azabicyclo[3.1.0]hexane N-acylated like a proline
    // is flat in crystal structures and a bicyclo[3.1.0]hexane takes the
    // shallow envelope of a cyclopentene.
    const bool three_ring = n == 5 && smallestRingOf(atom) == 3;
    const bool planar = (g == kGeomTrigonal && n == 5) || (g == kGeomOctahedral && n < 6) ||
                        three_ring || record.planarAtom[static_cast<std::size_t>(k)] != 0 ||
                        record.planarb[static_cast<std::size_t>((k + n - 1) % n)] != 0;
    gamma += planar ? kGammaPlanar : kGammaTetrahedral;
  }
  if (n == 5 && gamma > 18) gamma = kFiveRingGammaCap;
  return gamma;
}

bool is_starred(const RingTemplate& t) {
  return t.name[0] == '*';
}

int mismatches(const RingRecord& record, const int* torsion) {
  int count = 0;
  for (int k = 0; k < record.size; ++k) {
    const int c = record.planarb[static_cast<std::size_t>(k)];
    const int t = std::abs(torsion[k]);
    if ((c == 1 && t > kPlanarMismatch) || (c == -1 && t <= kTransMismatch)) ++count;
  }
  return count;
}

/// Every distinct oriented copy of `t` on `record`: the n starting
/// positions in both directions of the template's ring, and their mirror
/// images (all torsions negated). Copies with the same torsions on every
/// ring bond are kept once.
void add_oriented_copies(RingRecord& record, const RingTemplate& t) {
  const int n = record.size;
  std::vector<TemplateCandidate> copies;
  for (int mirror = 0; mirror <= 1; ++mirror) {
    for (int direction = 1; direction >= -1; direction -= 2) {
      for (int start = 0; start < n; ++start) {
        TemplateCandidate c;
        c.source = &t;
        c.start = start;
        c.direction = direction;
        c.mirror = mirror;
        for (int k = 0; k < n; ++k) {
          // Walking the template backwards, ring bond k lies on template
          // bond start - k: a dihedral reads the same in both directions.
          const int position = ((start + direction * k) % n + n) % n;
          c.torsion[k] = mirror ? -t.torsion[position] : t.torsion[position];
        }
        const bool seen =
            std::any_of(copies.begin(), copies.end(), [&](const TemplateCandidate& o) {
              return std::equal(o.torsion, o.torsion + n, c.torsion);
            });
        if (seen) continue;
        c.energy = t.energy;
        c.starred = is_starred(t) ? 1 : 0;
        c.rank = kRankWeight * (std::abs(t.gamma - record.gamma) + mismatches(record, c.torsion)) +
                 t.energy;
        copies.push_back(c);
      }
    }
  }
  record.candidates.insert(record.candidates.end(), copies.begin(), copies.end());
}

void rank_candidates(RingRecord& record) {
  std::stable_sort(
      record.candidates.begin(), record.candidates.end(),
      [](const TemplateCandidate& a, const TemplateCandidate& b) { return a.rank < b.rank; });
  record.current = -1;
}

void report_missing(const RingRecord& record) {
  std::string ring;
  for (int k = 0; k < record.size; ++k)
    ring += std::to_string(atomOf(currentCT, member(record, k)).number) + " ";
  message("\nERROR alltempl(): Missing ring template for %s\n", ring.c_str());
}

}  // namespace

int alltempl() {
  for (RingRecord& record : ringRecords) {
    record.gamma = ring_gamma(record);
    record.candidates.clear();
    for (int i = 0; i < nRingTemplates; ++i) {
      const RingTemplate& t = ringTemplates[i];
      if (t.size != record.size) continue;
      if (is_starred(t) && !extendedTemplates) continue;
      add_oriented_copies(record, t);
    }
    rank_candidates(record);
    if (record.candidates.empty()) {
      report_missing(record);
      return 0;
    }
  }
  return 1;
}

void add_starred_candidates() {
  if (extendedTemplates) return;
  extendedTemplates = 1;
  for (RingRecord& record : ringRecords) {
    for (int i = 0; i < nRingTemplates; ++i) {
      const RingTemplate& t = ringTemplates[i];
      if (t.size == record.size && is_starred(t)) add_oriented_copies(record, t);
    }
    rank_candidates(record);
  }
}

}  // namespace Dravin::Implementation
