// Pieces of the big-ring path shared by its files and its tests: pseudo atoms
// that hold free valences of bridgeheads during clean-up, the structure
// trace, the crown layout of one large ring, the division of a big-ring
// system into fragments, and the fit of the built fragments.
#pragma once

#include <span>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/misc/vec3.h"
#include "dravin/prep/prepstate.h"

namespace Dravin::Implementation {

// ---------------------------------------------------------------------------
// Pseudo atoms.

/// Distance of a pseudo atom from its bridgehead at scale 1, Angstrom.
inline constexpr double kPseudoBondLength = 1.5;

/// Atoms of currentCT with exactly 3 neighbours and geometry type 4 (sp3
/// bridgeheads). Requires geometryType.
std::vector<int> sp3_bridgeheads();

/// sp3_bridgeheads() plus every nitrogen with 2 neighbours and geometry type
/// 3 that lies in a ring of more than 8 atoms (its lone pair direction is held
/// as well). Requires geometryType and the ring list.
std::vector<int> bridgeheads_and_large_ring_nitrogens();

/// Atoms of currentCT with exactly 3 neighbours.
std::vector<int> three_connected_atoms();

/// Where a pseudo atom goes for bridgehead `centre` with its real neighbours
/// `neighbours`: 1.5 x `scale` Angstrom from the centre. With two neighbours
/// it lies opposite the bisector of the two bonds (at right angles to the
/// bonds when they are collinear). With three or more it lies opposite the
/// sum of the unit bond vectors, tilted by the share `weight` (0..1) towards
/// the normal of the plane through the neighbours (on the same side), so that
/// a flattened centre is pushed back towards a pyramid; a planar centre takes
/// the normal. With one neighbour it continues the bond; with none it points
/// along +x. The result is always finite for finite input.
Vec3 pseudo_atom_position(const Vec3& centre, std::span<const Vec3> neighbours, double scale,
                          double weight);

/// A working copy of currentCT with one pseudo atom (element kPseudoElement,
/// number 0, bond order 1) bonded to each given site, appended behind the
/// real atoms, with coordinates and the per-atom preparation arrays the force
/// field reads (geometryType, atomSize, firstBondOf, firstAngleOf) extended
/// for them. While the scope is entered, currentCT, coords3D and those arrays
/// are the copy's; leave() (and the destructor) copies the real atoms'
/// coordinates back and reinstates the original CT and arrays, so removing
/// the pseudo atoms leaves the original CT exactly as it was. Sites that have
/// no free neighbour place are skipped.
/// Requires currentCT with coords3D and the preparation arrays.
class PseudoAtomScope {
 public:
  explicit PseudoAtomScope(std::span<const int> sites);
  ~PseudoAtomScope();
  PseudoAtomScope(const PseudoAtomScope&) = delete;
  PseudoAtomScope& operator=(const PseudoAtomScope&) = delete;

  /// Number of pseudo atoms added.
  [[nodiscard]] int count() const { return static_cast<int>(bridgeheads_.size()); }
  /// Atom number of the bridgehead of pseudo atom k (0-based) in the copy.
  [[nodiscard]] int bridgehead(int k) const { return bridgeheads_[static_cast<std::size_t>(k)]; }
  /// Atom number of pseudo atom k (0-based) in the copy.
  [[nodiscard]] int pseudo_atom(int k) const { return real_atoms_ + 1 + k; }
  /// True while the copy is current.
  [[nodiscard]] bool entered() const { return entered_; }

  /// Positions every pseudo atom from the current coordinates of its
  /// bridgehead and the bridgehead's real neighbours (pseudo_atom_position).
  void position(double scale, double weight);
  /// Makes the copy current again, taking over the real atoms' coordinates
  /// from the original (the pseudo atoms keep theirs).
  void enter();
  /// Writes the real atoms' coordinates back and reinstates the original.
  void leave();

 private:
  _CT* base_ct_ = nullptr;
  double* base_coords_ = nullptr;
  int* base_geometry_ = nullptr;
  double* base_size_ = nullptr;
  int* base_first_bond_ = nullptr;
  int* base_first_angle_ = nullptr;
  int real_atoms_ = 0;
  _CT* ct_ = nullptr;
  double* coords_ = nullptr;
  std::vector<int> geometry_;
  std::vector<double> size_;
  std::vector<int> first_bond_;
  std::vector<int> first_angle_;
  std::vector<int> bridgeheads_;
  bool entered_ = false;
};

/// Writes the current structure (currentCT with coords3D) to the message
/// sink under `title` when structureTrace is on: a title line and one line
/// per atom with its number, element symbol and x, y, z.
void traceStructure(const char* title);

// ---------------------------------------------------------------------------
// Fragments and fitting.

/// A copy of `ct` holding only the atoms with a non-zero entry in `keep`
/// (index = 1-based atom number, keep.size() > nAtoms), in their order; bonds
/// to deleted atoms are dropped and their valence goes to implicit hydrogens
/// where the CT fills hydrogens, stereo references are renumbered (a centre
/// that loses a reference loses its parity). `kept` receives, per new atom,
/// the old atom number (index 0 unused). The caller frees the result.
_CT* keep_atoms(const _CT* ct, std::span<const int> keep, std::vector<int>* kept);

/// Makes a CT current with its own bond list, ring list and (with
/// `prepare`) preparation tables, and no coordinates, while the caller's CT,
/// coordinates, lists and tables are kept aside; the destructor frees what
/// the workspace built (coords3D included: copy the result out first) and
/// reinstates the caller's. The CT is not owned; its atom numbers, which the
/// preparation overwrites with the positions, are restored.
class PreparedWorkspace {
 public:
  PreparedWorkspace(_CT* ct, bool prepare);
  ~PreparedWorkspace();
  PreparedWorkspace(const PreparedWorkspace&) = delete;
  PreparedWorkspace& operator=(const PreparedWorkspace&) = delete;

 private:
  _CT* saved_ct_;
  double* saved_coords_;
  int* saved_bonds_;
  int saved_n_bonds_;
  int* saved_rings_;
  int saved_n_rings_;
  _CT* ct_;
  std::vector<int> numbers_;
  PrepContext saved_prep_;
};

/// divsys: cuts the atoms marked in `mask` (index = atom number of currentCT)
/// out of currentCT as a fragment and pushes it at the front of
/// ringFragments; drops a fragment of fewer than 3 atoms and a small fragment
/// none of whose atoms is marked (`marks`, fragment_marks()) as lying in a
/// small ring, with their warnings under largeRingTrace.
void divsys(std::span<const int> mask, int bigFragment, std::span<const int> marks);

/// procfrag: builds every fragment of ringFragments in list order (each in
/// its own prepared workspace) into its coordinates; 1 when all were built,
/// else the failing result.
int procfrag();

/// Fits the built fragments of ringFragments together in list order: the
/// first keeps its coordinates; each later one is moved rigidly by the
/// least-squares superposition of its atoms already placed onto their
/// places (with one or two shared atoms, its other atoms turned to the side
/// away from the atoms already there) and its other atoms take the moved
/// coordinates. Writes `xyz` (3 per system atom) and `placed` (per system
/// atom number). Requires currentCT to be the system CT.
void fit_fragments(std::vector<double>& xyz, std::vector<int>& placed);

/// Places the atoms of currentCT that have no coordinates yet (`placed` per
/// atom number, updated) and are bonded to placed atoms: each from its
/// placed neighbour by the target bond length and angles, on the side the
/// stereo sign table asks for. Returns the number of atoms still unplaced.
int place_exocyclic_atoms(std::vector<int>& placed);

/// A rigid motion: x -> rotation . (x - from) + to.
struct RigidMotion {
  double rotation[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  Vec3 from;
  Vec3 to;
  [[nodiscard]] Vec3 apply(const Vec3& x) const;
};

/// Least-squares rigid motion that moves the points `moving` onto `fixed`
/// (paired by index, n >= 1). With one pair it is a translation; with two
/// the line is aligned. Returns false when the fit is not finite.
bool fit_motion(std::span<const Vec3> fixed, std::span<const Vec3> moving, RigidMotion& motion);

/// Division of the ring atoms of currentCT (rings refreshed) into fragments:
/// per atom (index = number) 1 only in rings of fewer than 9 atoms, 2 only in
/// larger rings, 3 in both (0 outside rings), after small rings with more
/// than two junction atoms have been absorbed into the large-ring part.
std::vector<int> fragment_marks();

/// The fragments of currentCT as atom masks (index = atom number): first the
/// small fragments (connected groups of small-ring atoms joined through
/// common small rings), then the big ones (connected groups of large-ring
/// atoms), each with its flag (1 big).
struct FragmentMask {
  std::vector<int> mask;
  int big = 0;
};
std::vector<FragmentMask> fragment_masks();

/// Reorders ringFragments so that every fragment after the first shares at
/// least one system atom with an earlier one, which becomes its parent
/// (the one with most shared atoms, the earliest on ties). Fragments that
/// share nothing with the others keep their order at the end with parent -1.
void order_fragments();

// ---------------------------------------------------------------------------
// Single large ring.

/// The crown layout of a ring of `n` atoms in ring order: atom k at angle
/// 2 pi k / n on a circle of radius n 1.5 0.5 / pi + 0.05 s (s = +1, -1
/// alternating), less 1.5 for oxygens (`is_oxygen`) when n >= 16, at height
/// 0.5 t, t starting at +1 and changing sign after every atom except after
/// a bond k -> k+1 whose configuration is cis (-1 in `config`).
std::vector<Vec3> crown_positions(std::span<const int> config, const std::vector<bool>& is_oxygen);

/// The rotation of the ring order that onering3 applies: the smallest number
/// of single-step rotations (at most n + 1) after which the first bond is
/// cis, or, with only trans bonds, n is even or the last bond is not trans.
/// 0 when no configuration is defined; -1 when no rotation satisfies the
/// rule.
int crown_rotation(std::span<const int> config);

// ---------------------------------------------------------------------------
// Secondary structure of a polycyclic large-ring fragment.

/// One bond of the secondary structure: the chain of primary atoms it
/// stands for (fragment atom numbers from one end to the other, ends
/// included) and its target length.
struct SecondaryBond {
  int a = 0;  ///< secondary atom at chain.front() (1-based)
  int b = 0;  ///< secondary atom at chain.back()
  std::vector<int> chain;
  double target = 0.0;
  /// Primary bonds the secondary bond stands for (k).
  [[nodiscard]] int primaryBonds() const { return static_cast<int>(chain.size()) - 1; }
};

/// The reduced structure of a polycyclic large-ring fragment: its branch
/// atoms plus promoted ring atoms, joined by one secondary bond per chain.
struct SecondaryStructure {
  std::vector<int> atoms;  ///< primary atom of each secondary atom (index 0 unused)
  std::vector<int> index;  ///< secondary atom of each primary atom, 0 none
  std::vector<SecondaryBond> bonds;
};

/// Secondary structure of currentCT (rings perceived): branch atoms (more
/// than two neighbours) are secondary; a ring with fewer than 3 secondary
/// atoms (4 for rings of 8 or more atoms, since fused three-membered
/// secondary rings find no templates) gets the middle atom of its longest
/// chain promoted until it has enough;
/// two chains joining the same pair of atoms get the longer one split; a
/// ring with more than 8 secondary atoms has promoted atoms demoted (those
/// whose neighbouring secondary atoms are closest first) while no other
/// ring or pair needs them. Targets are 1.2 k + 0.4 Angstrom.
SecondaryStructure make_secondary_structure();

/// A CT of the secondary structure: one carbon per secondary atom (number =
/// its index) with implicit hydrogens up to four connections, single bonds
/// for the secondary bonds; fillHydrogens set. The caller frees it.
_CT* secondary_ct(const SecondaryStructure& secondary);

/// Shortens, in every ring (given as secondary atom sequences) of the
/// secondary structure, the target of its longest bond to 0.7 times the sum
/// of the others when it exceeds that; with largeRingTrace the targets are
/// listed.
void limit_secondary_targets(SecondaryStructure& secondary,
                             const std::vector<std::vector<int>>& rings);

/// The k - 1 inner atoms of a chain of k bonds from `from` to `to`, on a
/// circular arc that bulges towards `bulge` (taken at right angles to the
/// chord), the chain turning by 50 / (k + 1) degrees from atom to atom.
std::vector<Vec3> arc_positions(const Vec3& from, const Vec3& to, int k, const Vec3& bulge);

/// Places the primary atoms of currentCT from the secondary coordinates
/// (`secondary_xyz`, 3 per secondary atom): secondary atoms take them, chain
/// atoms go on arcs bulging away from the centre of the structure. Allocates
/// coords3D.
void place_primary_atoms(const SecondaryStructure& secondary,
                         const std::vector<double>& secondary_xyz);

}  // namespace Dravin::Implementation
