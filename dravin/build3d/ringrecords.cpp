// Ring records of a small-ring system: members and bond constraints from
// aromatic, double and amide bonds (fillring), the order in which the search
// visits the rings, the bridges through which rings join each other, cis
// bridgeheads (allcis), double-bond configurations (alltrans) and the torsion
// offsets of fused bonds.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "dravin/build3d/rings.h"
#include "dravin/build3d/ringsearch_internal.h"
#include "dravin/build3d/state.h"
#include "dravin/ct/queries.h"
#include "dravin/ct/rings.h"
#include "dravin/data/elements.h"
#include "dravin/misc/misc.h"
#include "dravin/misc/vec3.h"
#include "dravin/prep/intcoords.h"
#include "dravin/prep/prepstate.h"
#include "dravin/prep/stereo.h"

namespace Dravin::Implementation {

using namespace ring_search_detail;

namespace ring_search_detail {

bool ring_time_out() {
  if (ringTimeoutOn && elapsed(&startMark, 0) > ringTimeout) return true;
  return timeLimitExceeded();
}

}  // namespace ring_search_detail

namespace {

int number_of(int n) {
  return atomOf(currentCT, n).number;
}

/// Parity of atom n in the stereo table (the CT's parity without a table).
int parity_of(int n) {
  if (stereoTable != nullptr) return stereoTable[kStereoRow * n];
  return atomOf(currentCT, n).stereoParity;
}

/// Ring-size limit up to which a ring double bond without a trans
/// descriptor is held cis (the small-ring rule of the stereo perception).
constexpr int kCisDoubleBondRing = 8;
/// Largest ring whose amide bonds are held cis; larger rings also allow trans.
constexpr int kCisAmideRing = 7;

/// The dioxine rule: an aromatic-flagged six-ring of two oxygens and four
/// carbons is not held planar at its C-O bonds, because 1,4-dioxins and
/// their dibenzo relatives pucker about the oxygens.
bool dioxine_ring(const RingRecord& record) {
  if (record.size != 6) return false;
  int oxygens = 0;
  int carbons = 0;
  for (int k = 0; k < 6; ++k) {
    const CTAtom& a = atomOf(currentCT, member(record, k));
    if ((a.atomFlags & kAtomAromaticBit) == 0) return false;
    if (a.element == kOxygen) ++oxygens;
    if (a.element == kCarbon) ++carbons;
  }
  return oxygens == 2 && carbons == 4;
}

void apply_dioxine_rule(RingRecord& record) {
  for (int k = 0; k < record.size; ++k) {
    const bool oxygen_bond = atomOf(currentCT, member(record, k)).element == kOxygen ||
                             atomOf(currentCT, member(record, k + 1)).element == kOxygen;
    if (oxygen_bond) record.planarb[static_cast<std::size_t>(k)] = 0;
    if (atomOf(currentCT, member(record, k)).element == kOxygen)
      record.planarAtom[static_cast<std::size_t>(k)] = 0;
  }
}

int constraint_of_bond(int u, int v, int ring_size) {
  const std::uint32_t flags = bond_flags_between(currentCT, u, v);
  if ((flags & kBondAromaticBit) != 0) return 1;
  const int order = bond_order_between(currentCT, u, v);
  if (order == 2 && geometry_of(u) == kGeomTrigonal && geometry_of(v) == kGeomTrigonal)
    return ring_size <= kCisDoubleBondRing ? 1 : 2;
  if ((flags & kBondPlanar) != 0) return ring_size <= kCisAmideRing ? 1 : 2;
  return 0;
}

void trace_record(const RingRecord& record) {
  std::string line = "\nRING " + std::to_string(record.ringNumber) + ":";
  for (int k = 0; k < record.size; ++k) line += " " + std::to_string(number_of(member(record, k)));
  message("%s\n", line.c_str());
  message("   size: %d   CYCD %.0f gamma %d\n", record.size, static_cast<double>(record.cycd),
          record.gamma);
  std::string bonds = "   planarb:";
  for (int k = 0; k < record.size; ++k)
    bonds += " " + std::to_string(record.planarb[static_cast<std::size_t>(k)]);
  message("%s\n", bonds.c_str());
}

/// Atoms the two records have in common.
int common_atoms(const RingRecord& a, const RingRecord& b) {
  int count = 0;
  for (int k = 0; k < a.size; ++k) {
    if (member_index(b, member(a, k)) >= 0) ++count;
  }
  return count;
}

int constrained_bonds(const RingRecord& record) {
  int count = 0;
  for (int c : record.planarb) count += c != 0 ? 1 : 0;
  return count;
}

/// Bridges of `ring` formed by `other`: every maximal run of `other`'s
/// members outside `ring`, with the members of `ring` on either side as its
/// heads; a bond of `other` between two members of `ring` that is no bond of
/// `ring` is a bridge without atoms.
void collect_bridges(RingRecord& ring, const RingRecord& other) {
  const int n = other.size;
  int start = -1;  // a member of `other` that lies in `ring`
  for (int k = 0; k < n; ++k) {
    if (member_index(ring, member(other, k)) >= 0) {
      start = k;
      break;
    }
  }
  if (start < 0) return;
  for (int step = 0; step < n; ++step) {
    const int k = start + step;
    const int head = member(other, k);
    if (member_index(ring, head) < 0) continue;
    RingBridge bridge;
    bridge.head1 = head;
    int j = k + 1;
    while (member_index(ring, member(other, j)) < 0) {
      bridge.atoms.push_back(member(other, j));
      ++j;
    }
    bridge.head2 = member(other, j);
    if (bridge.head2 == bridge.head1) continue;
    if (bridge.atoms.empty() && bond_index(ring, bridge.head1, bridge.head2) >= 0) continue;
    bool known = false;
    for (const RingBridge& b : ring.bridges) {
      std::vector<int> reversed(bridge.atoms.rbegin(), bridge.atoms.rend());
      if ((b.head1 == bridge.head1 && b.head2 == bridge.head2 && b.atoms == bridge.atoms) ||
          (b.head1 == bridge.head2 && b.head2 == bridge.head1 && b.atoms == reversed))
        known = true;
    }
    if (!known) ring.bridges.push_back(std::move(bridge));
  }
}

/// Face sign of substituent `b` at member `head` of `ring`: the stereo sign
/// of (previous, next, b) in the ring's order. Two substituents on the same
/// face of a ring give equal signs.
int face_sign(const RingRecord& ring, int head, int b) {
  const int k = member_index(ring, head);
  return stereoSign(head, member(ring, k - 1), member(ring, k + 1), b);
}

/// Mirrors the configuration of centre n in the stereo sign table.
void invert_centre(int n) {
  const std::vector<int> nbrs = neighbour_list(currentCT, n);
  const int m = static_cast<int>(nbrs.size());
  for (int p = 0; p < m; ++p) {
    for (int q = p + 1; q < m; ++q) {
      for (int r = q + 1; r < m; ++r) {
        const int a = nbrs[static_cast<std::size_t>(p)];
        const int b = nbrs[static_cast<std::size_t>(q)];
        const int c = nbrs[static_cast<std::size_t>(r)];
        setStereoSign(n, a, b, c, -stereoSign(n, a, b, c));
      }
    }
  }
}

/// Dihedral offset (degrees) of substituent `to` from substituent `from` at
/// `centre` about the axis centre->`axis`: the dihedral to-centre-axis-y
/// minus from-centre-axis-y for any y. The projected angle follows from the
/// three target bond angles at the centre; its sense from the stereo sign
/// (a positive triple product (from, to, axis) lowers the dihedral).
double substituent_offset_deg(int centre, int from, int to, int axis) {
  if (from == to) return 0.0;
  const double a1 = targetAngle(from, centre, axis);
  const double a2 = targetAngle(to, centre, axis);
  const double a12 = targetAngle(from, centre, to);
  const double s = std::sin(a1) * std::sin(a2);
  double c = s > 1e-6 ? (std::cos(a12) - std::cos(a1) * std::cos(a2)) / s : -1.0;
  c = std::clamp(c, -1.0, 1.0);
  const double phi = std::acos(c) * kDegPerRad;
  if (geometry_of(centre) == kGeomTrigonal || geometry_of(centre) == kGeomLinear) return phi;
  return -phi * stereoSign(centre, from, to, axis);
}

}  // namespace

void fillring() {
  ringRecords.clear();
  for (int r = 1; r <= nRings; ++r) {
    RingRecord record;
    record.ringNumber = r;
    record.size = ringSize(r);
    const int n = record.size;
    const int* members = ringMembers(r);
    record.atoms.assign(members, members + n);
    record.atoms.push_back(members[0]);
    const auto size = static_cast<std::size_t>(n);
    record.planarb.assign(size, 0);
    record.torsion.assign(size, 0);
    record.sharedRing.assign(size, -1);
    record.sharedBond.assign(size, -1);
    record.taoff.assign(size, 0);
    record.planarAtom.assign(size, 0);
    record.pitzerPlus.assign(size, 0);
    record.pitzerMinus.assign(size, 0);
    record.pitzerPlus2.assign(size, 0);
    record.pitzerMinus2.assign(size, 0);
    record.pitzerZero.assign(size, 0);
    for (int k = 0; k < n; ++k) {
      const auto i = static_cast<std::size_t>(k);
      record.planarb[i] = constraint_of_bond(member(record, k), member(record, k + 1), n);
      const int g = geometry_of(member(record, k));
      record.planarAtom[i] = g == kGeomTrigonal || g == kGeomLinear ? 1 : 0;
    }
    if (dioxine_ring(record)) {
      if (ringTrace) message("WARNING fillring(): Applying the dioxine rule\n");
      apply_dioxine_rule(record);
    }
    ringRecords.push_back(std::move(record));
  }
}

void order_ring_records() {
  const int count = static_cast<int>(ringRecords.size());
  std::vector<int> order;
  std::vector<char> placed(static_cast<std::size_t>(count), 0);
  // The first ring: the one joined to most others, then the most
  // constrained (fewest candidates), then the first of the ring list.
  int first = -1;
  int best_links = -1;
  int best_constrained = -1;
  for (int i = 0; i < count; ++i) {
    int links = 0;
    for (int j = 0; j < count; ++j) {
      if (j != i && common_atoms(ringRecords[static_cast<std::size_t>(i)],
                                 ringRecords[static_cast<std::size_t>(j)]) > 0)
        ++links;
    }
    const int constrained = constrained_bonds(ringRecords[static_cast<std::size_t>(i)]);
    if (links > best_links || (links == best_links && constrained > best_constrained)) {
      first = i;
      best_links = links;
      best_constrained = constrained;
    }
  }
  while (static_cast<int>(order.size()) < count) {
    int next = -1;
    if (order.empty()) {
      next = first;
    } else {
      // The ring sharing most atoms with those already placed.
      int best = 0;
      for (int i = 0; i < count; ++i) {
        if (placed[static_cast<std::size_t>(i)]) continue;
        int shared = 0;
        for (int j : order) {
          shared += common_atoms(ringRecords[static_cast<std::size_t>(i)],
                                 ringRecords[static_cast<std::size_t>(j)]);
        }
        if (shared > best) {
          best = shared;
          next = i;
        }
      }
      if (next < 0) {
        for (int i = 0; i < count && next < 0; ++i) {
          if (!placed[static_cast<std::size_t>(i)]) next = i;
        }
      }
    }
    placed[static_cast<std::size_t>(next)] = 1;
    order.push_back(next);
  }
  std::vector<RingRecord> ordered;
  ordered.reserve(ringRecords.size());
  for (int i : order) ordered.push_back(std::move(ringRecords[static_cast<std::size_t>(i)]));
  ringRecords = std::move(ordered);

  for (int i = 0; i < count; ++i) {
    RingRecord& record = ringRecords[static_cast<std::size_t>(i)];
    record.precursors.clear();
    record.bridges.clear();
    for (int j = 0; j < count; ++j) {
      if (j == i) continue;
      const RingRecord& other = ringRecords[static_cast<std::size_t>(j)];
      const int shared = common_atoms(record, other);
      if (shared > 0 && j < i) record.precursors.push_back(j);
      if (shared >= 2) collect_bridges(record, other);
    }
  }
}

int allcis(int arg) {
  if (currentCT == nullptr) return 1;
  // Heads already made cis to some bridge keep their configuration.
  std::vector<char> handled(static_cast<std::size_t>(currentCT->nAtoms) + 1, 0);
  for (RingRecord& ring : ringRecords) {
    for (RingBridge& bridge : ring.bridges) {
      const int h1 = bridge.head1;
      const int h2 = bridge.head2;
      if (bridge.atoms.empty()) continue;
      if (geometry_of(h1) != kGeomTetrahedral || geometry_of(h2) != kGeomTetrahedral) continue;
      const int k1 = member_index(ring, h1);
      const int k2 = member_index(ring, h2);
      if (collinear(member(ring, k1 - 1), member(ring, k1 + 1), h1) ||
          collinear(member(ring, k2 - 1), member(ring, k2 + 1), h2))
        continue;
      const int s1 = face_sign(ring, h1, bridge.atoms.front());
      const int s2 = face_sign(ring, h2, bridge.atoms.back());
      const int defined1 = parity_of(h1) != 0 ? 1 : 0;
      const int defined2 = parity_of(h2) != 0 ? 1 : 0;
      const bool fixed1 = defined1 || handled[static_cast<std::size_t>(h1)];
      const bool fixed2 = defined2 || handled[static_cast<std::size_t>(h2)];
      // Heads adjacent in the ring: a fused bond, which may also be trans.
      const bool fused = bond_index(ring, h1, h2) >= 0;
      bool cis = s1 == s2;
      if (!cis && arg != 0) {
        if (!fixed2) {
          invert_centre(h2);
          cis = true;
        } else if (!fixed1) {
          invert_centre(h1);
          cis = true;
        }
      }
      if (!cis) {
        if (!fused) {
          if (defined1 && defined2)
            message(
                "\nERROR allcis(): No suited stereo descriptors for bridge %d- -%d "
                "(pre-defined)\n",
                number_of(h1), number_of(h2));
          else
            message(
                "\nERROR allcis(): No suited stereo descriptors for bridge %d- -%d "
                "(half-defined)\n",
                number_of(h1), number_of(h2));
          return 0;
        }
        if (ringTrace) message("   Was preset to trans configuration!\n");
      } else if (ringTrace) {
        message("INFORMATION allcis(): cis-Bridge %d- -%d (aflag/stereo %d/%d %d/%d)\n",
                number_of(h1), number_of(h2),
                static_cast<int>(handled[static_cast<std::size_t>(h1)]), parity_of(h1),
                static_cast<int>(handled[static_cast<std::size_t>(h2)]), parity_of(h2));
      }
      handled[static_cast<std::size_t>(h1)] = 1;
      handled[static_cast<std::size_t>(h2)] = 1;
      bridge.handled = 1;
    }
  }
  return 1;
}

void alltrans() {
  for (RingRecord& ring : ringRecords) {
    for (int k = 0; k < ring.size; ++k) {
      const int u = member(ring, k);
      const int v = member(ring, k + 1);
      if (bond_order_between(currentCT, u, v) != 2) continue;
      const std::uint32_t bits = bond_flags_between(currentCT, u, v) & (kBondCis | kBondTrans);
      if (bits == 0 || bits == (kBondCis | kBondTrans)) continue;
      // The marks describe the lowest-numbered neighbours of each end; on a
      // trigonal end the ring neighbour is either that one or opposite it.
      const std::vector<int> nu = neighbour_list(currentCT, u);
      const std::vector<int> nv = neighbour_list(currentCT, v);
      if (nu.size() > 3 || nv.size() > 3) continue;
      int ru = 0;
      int rv = 0;
      for (int x : nu)
        if (x != v && (ru == 0 || x < ru)) ru = x;
      for (int y : nv)
        if (y != u && (rv == 0 || y < rv)) rv = y;
      bool same = (bits & kBondCis) != 0;
      if (member(ring, k - 1) != ru) same = !same;
      if (member(ring, k + 2) != rv) same = !same;
      ring.planarb[static_cast<std::size_t>(k)] = same ? 1 : -1;
      if (ringTrace)
        message(
            same ? "INFORMATION alltrans(): CIS %d-%d\n" : "INFORMATION alltrans(): TRANS %d-%d\n",
            number_of(u), number_of(v));
    }
  }
}

void link_fused_rings() {
  for (std::size_t i = 0; i < ringRecords.size(); ++i) {
    RingRecord& ring = ringRecords[i];
    for (int k = 0; k < ring.size; ++k) {
      const auto b = static_cast<std::size_t>(k);
      ring.sharedRing[b] = -1;
      ring.sharedBond[b] = -1;
      ring.taoff[b] = 0;
      const int u = member(ring, k);
      const int v = member(ring, k + 1);
      for (std::size_t j = 0; j < i; ++j) {
        const RingRecord& earlier = ringRecords[j];
        const int m = bond_index(earlier, u, v);
        if (m < 0) continue;
        // Torsion here: p-u-v-q; there: x-u-v-y (a dihedral reads the same
        // from either end, so the direction of the earlier ring is free).
        const int p = member(ring, k - 1);
        const int q = member(ring, k + 2);
        const int x = ring_neighbour_other_than(earlier, u, v);
        const int y = ring_neighbour_other_than(earlier, v, u);
        const double offset =
            substituent_offset_deg(u, x, p, v) + substituent_offset_deg(v, y, q, u);
        ring.sharedRing[b] = static_cast<int>(j);
        ring.sharedBond[b] = m;
        ring.taoff[b] = round_int(wrap_deg(offset));
        break;
      }
    }
  }
}

void trace_ring_records() {
  for (const RingRecord& record : ringRecords) trace_record(record);
}

}  // namespace Dravin::Implementation
