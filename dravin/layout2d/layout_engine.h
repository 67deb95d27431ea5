// The 2D layout's working class: one run of layout2D() over currentCT, its
// score of a drawing and the constants the growth, direction and repair steps
// share. Private to dravin/layout2d.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/data/elements.h"
#include "dravin/layout2d/geom2d.h"
#include "dravin/layout2d/layout2d.h"
#include "dravin/misc/atom_array.h"
#include "dravin/misc/vec3.h"

namespace Dravin::Implementation {

/// One direction step, 7.5 degrees.
inline constexpr double kStep = 2.0 * kPi / kLayoutDirections;
/// Full circle as the polygon templates write it.
inline constexpr double kTemplateCircle = 6.283;
/// 640^2: the numerator of the overlap penalty.
inline constexpr double kPenaltyScale = 409600.0;
/// Two atoms closer than half a standard bond count as a clash.
inline constexpr double kClashDistance = 0.5 * kLayoutBondUnits;
/// Pair tests the crossing repairs may spend on one molecule (about a second):
/// large crowded trees without a clean drawing stop repairing there.
inline constexpr double kRepairEffort = 4e8;
/// Largest molecule that the spring relaxation of clashes is run on.
inline constexpr std::size_t kRelaxMaxAtoms = 400;
/// Terminal atoms farther than this (squared: 270^2) from a crossing point.
inline constexpr long long kTerminalMoveLimit2 = 72900;

/// Where an atom stands while its molecule is drawn (kept in atomWord6).
enum Placement { kUnplaced = 0, kPlaced = 1, kInPiece = 2 };

/// True for fluorine, chlorine, bromine and iodine.
inline bool is_halogen(int element) {
  return element == kFluorine || element == kChlorine || element == kBromine || element == kIodine;
}

/// Direction index d reduced to 0..kLayoutDirections-1.
inline int wrap_direction(int d) {
  d %= kLayoutDirections;
  return d < 0 ? d + kLayoutDirections : d;
}

/// Layout score: bond crossings first, then clashing atom pairs, then the
/// summed overlap penalty. Lower is better, compared in that order.
struct LayoutScore {
  long long crossings = 0;
  long long clashes = 0;
  double penalty = 0.0;
  bool operator<(const LayoutScore& o) const {
    if (crossings != o.crossings) return crossings < o.crossings;
    if (clashes != o.clashes) return clashes < o.clashes;
    return penalty < o.penalty - 1e-6;
  }
};

/// One layout2D() run over currentCT.
class Layout {
 public:
  explicit Layout(_CT* ct) : ct_(ct), n_(ct->nAtoms) {}

  [[nodiscard]] int run();

 private:
  // Set-up.
  [[nodiscard]] bool within_limits();
  void prepare_atoms();
  void compute_weights();
  void compute_fans();

  // One connected molecule.
  void layout_component(const std::vector<int>& atoms);
  void start_component(const std::vector<int>& atoms);
  [[nodiscard]] bool attach_next_ring(const std::vector<int>& atoms);
  [[nodiscard]] bool grow_chain(const std::vector<int>& atoms, bool strict);
  void attach_ring(int r);
  std::vector<std::array<int, 2>> macrocycle_template(int r, int run_start, int run_length,
                                                      bool* shaped) const;
  LayoutScore piece_score(const std::vector<int>& members, const std::vector<int>& piece,
                          const std::vector<Vec2>& pos, bool lookahead) const;
  void place_atom(int a, int x, int y);

  // Directions.
  int direction(int a, int b) const;
  double angle(int a, int b) const;
  std::vector<int> placed_neighbours(int a, bool skip_fans) const;
  [[nodiscard]] bool gap_for(int a, const std::vector<int>& placed, int* start, int* size) const;
  int choose_direction(int a, int b);
  int demanded_side(int a, int b) const;
  void collect_marked_double_bonds();
  int reference_side(int a, int b, int end, int partner, bool with_piece) const;
  int wrong_double_bonds(bool with_piece) const;
  int side_of(int a, int p, double x, double y) const;
  double crowding(int b, double x, double y) const;
  bool linear(int a) const;
  bool has_hydrogens(int a) const;

  // Post-processing.
  LayoutScore score(const std::vector<int>& atoms) const;
  long long crossing_score(const std::vector<int>& atoms) const;
  std::vector<int> beyond(int parent, int child) const;
  [[nodiscard]] bool joint_side(int parent, int child, std::vector<int>* side,
                                std::vector<char>* mask) const;
  // joint_side of joints_[k], computed once per molecule (the bonds do not
  // change while the drawing is repaired).
  [[nodiscard]] bool cached_joint_side(std::size_t k, const std::vector<int>** side,
                                       const std::vector<char>** mask) const;
  LayoutScore moving_score(const std::vector<int>& side, const std::vector<char>& mask) const;
  std::vector<char> trouble_atoms() const;
  bool bonds_cross(int a1, int b1, int a2, int b2) const;
  // Weight of a crossing of bonds a1-b1 and a2-b2 (more for bonds between
  // non-terminal atoms); 0 when they share an atom or do not cross.
  int crossing_weight(int a1, int b1, int a2, int b2) const;
  // Adds the clash and overlap penalty of the unbonded pair a, b closer than
  // a standard bond to *s.
  void add_contact(int a, int b, LayoutScore* s) const;
  void mirror_branch(const std::vector<int>& branch, int parent, int child);
  void rotate_branch(const std::vector<int>& branch, int pivot, double radians);
  void repair_by_mirroring(const std::vector<int>& atoms);
  void repair_by_rotation(const std::vector<int>& atoms);
  void relax_clashes(const std::vector<int>& atoms);
  int severe_clashes(const std::vector<int>& atoms, const std::vector<int>& xs,
                     const std::vector<int>& ys) const;
  void place_hidden_hydrogens(const std::vector<int>& atoms);
  // True when a hidden hydrogen of `atoms` lies within 0.3 of a standard bond
  // of another atom.
  [[nodiscard]] bool hydrogens_crowded(const std::vector<int>& atoms) const;
  void fix_terminal_crossings(const std::vector<int>& atoms);
  void shorten_terminal_bonds(const std::vector<int>& atoms);

  bool bonded(int a, int b) const {
    const auto& list = all_nbrs_[a];
    return std::find(list.begin(), list.end(), b) != list.end();
  }
  int state(int a) const { return atomOf(ct_, a).atomWord6; }
  void set_state(int a, int s) { atomOf(ct_, a).atomWord6 = s; }
  bool in_ring(int a) const { return !rings_of_[a].empty(); }
  bool in_undrawn_ring(int a) const {
    for (int r : rings_of_[a])
      if (!ring_drawn_[r]) return true;
    return false;
  }
  int undrawn_ring_count(int a) const {
    int count = 0;
    for (int r : rings_of_[a])
      if (!ring_drawn_[r]) ++count;
    return count;
  }
  bool share_ring(int a, int b, int c) const {
    for (int r : rings_of_[a]) {
      const auto& m = members_[r];
      if (std::find(m.begin(), m.end(), b) != m.end() &&
          std::find(m.begin(), m.end(), c) != m.end())
        return true;
    }
    return false;
  }
  int& X(int a) { return layoutWork.x[a]; }
  int& Y(int a) { return layoutWork.y[a]; }
  int X(int a) const { return layoutWork.x[a]; }
  int Y(int a) const { return layoutWork.y[a]; }
  int count_of(int a) const { return layoutWork.neighbourCount[a]; }
  // Neighbours that take part in the skeleton's layout (hidden hydrogens
  // excluded).
  int degree(int a) const { return static_cast<int>(nbrs_[a].size()); }
  // Hidden hydrogens on atom a.
  int hidden_count(int a) const { return count_of(a) - degree(a); }
  float weight(int a) const { return layoutWork.weight[a]; }

  _CT* ct_;
  int n_;
  AtomArray<std::vector<int>> all_nbrs_;  // per atom, every bonded atom
  // Per atom, the bonded atoms of the skeleton: a heavy atom's list leaves
  // out its hidden hydrogens; a hidden hydrogen's list is its one neighbour.
  AtomArray<std::vector<int>> nbrs_;
  // Terminal hydrogens on a heavy atom: they take no direction while the
  // skeleton is drawn and are set into its free gaps afterwards, so that
  // chains zig-zag whether or not the hydrogens are drawn.
  AtomArray<char> hidden_;
  RingArray<std::vector<int>> members_;   // per ring (1-based), atoms in ring order
  AtomArray<std::vector<int>> rings_of_;  // per atom, every ring holding it
  RingArray<char> ring_drawn_;
  AtomArray<char> fanned_;
  std::vector<std::pair<int, int>> joints_;  // acyclic bonds (placed atom, new atom)
  std::vector<int> atoms_;                   // the molecule being drawn
  std::vector<std::pair<int, int>> bonds_;   // its bonds (lower, higher atom)
  struct MarkedDoubleBond {
    int a, b;  // the two ends, a < b
    bool cis;  // reference substituents on the same side (else opposite)
  };
  std::vector<MarkedDoubleBond> marked_;  // its cis/trans-marked double bonds
  mutable double effort_ = 0.0;           // pair tests spent on repairs
  // Scratch lists of moving_score, kept to spare an allocation per trial move.
  mutable std::vector<std::pair<int, int>> moving_, fixed_;
  mutable std::vector<int> near_;
  struct JointSide {
    int state = 0;  // 0 not computed, 1 computed, 2 the bond lies in a cycle
    std::vector<int> side;
    std::vector<char> mask;
  };
  mutable std::vector<JointSide> joint_cache_;
};

}  // namespace Dravin::Implementation
