// 2D depiction coordinates: rings as regular polygons and zig-zag chains on an
// integer grid with 48 bond directions, pieces attached in the mirror
// orientation that overlaps less, crossings repaired by flipping and rotating
// acyclic branches, fragments stacked one above the other.
#pragma once

#include <array>
#include <vector>

#include "dravin/misc/atom_array.h"

namespace Dravin::Implementation {

/// A standard bond on the internal grid, in grid units.
inline constexpr int kLayoutBondUnits = 640;
/// Grid units per output unit: a standard bond is 1.6 in coords2D.
inline constexpr double kLayoutOutputScale = 400.0;
/// Bond directions on the grid: steps of 7.5 degrees.
inline constexpr int kLayoutDirections = 48;
/// Largest molecule the work arrays hold.
inline constexpr int kLayoutMaxAtoms = 1000;
/// More rings than this are refused.
inline constexpr int kLayoutMaxRings = 100;
/// Rings larger than this are refused.
inline constexpr int kLayoutMaxRingSize = 50;
/// Vertical gap between stacked fragments, grid units (2.4 in the output).
inline constexpr int kLayoutFragmentGap = 960;
/// Terminal bonds are shortened to this fraction of their placed length.
inline constexpr double kLayoutTerminalShortening = 0.86;

/// Per-atom work arrays of the 2D layout (index = 1-based atom number). They
/// are sized for kLayoutMaxAtoms atoms at the first call and cleared at every
/// later call; the placement state of an atom (0 not placed, 1 placed, 2 part
/// of the piece being attached) lives in the atom's atomWord6.
struct Layout2DWork {
  bool allocated = false;
  AtomArray<int> x, y;                  ///< placed position, grid units
  AtomArray<double> pieceX, pieceY;     ///< position inside the piece being attached
  AtomArray<int> unplacedNeighbours;    ///< neighbours not yet placed
  AtomArray<int> neighbourCount;        ///< all bonded atoms, hydrogens included
  AtomArray<int> terminalHX;            ///< terminal hydrogen/halogen neighbours
  AtomArray<unsigned char> smallGroup;  ///< small-group flag (CH3/CX3, OH, CH2 of an ethyl)
  AtomArray<int> fanOffset;             ///< direction offset of a fanned terminal atom
  AtomArray<std::array<int, 4>> rings;  ///< rings holding the atom (first 4, 0 pads)
  AtomArray<int> ringCount;             ///< number of rings holding the atom (all of them)
  AtomArray<float> weight;              ///< centrality weight
};

/// The layout's module-wide work arrays (defined in layout2d/state.cpp).
extern Layout2DWork layoutWork;

/// Regular polygon of ring size n (3..kLayoutMaxRingSize): vertex k at angle
/// k * 2pi/n (k from 0) and radius 5n * 128 / 2pi grid units, stored as
/// (radius * sin, radius * cos) rounded to integers. Entries below 3 are empty.
/// Filled once per process by the first layout2D() call.
extern std::vector<std::vector<std::array<int, 2>>> ringTemplates2D;

/// Per-molecule release of the module: frees the work arrays (the next
/// layout2D() call sizes them again). The polygon templates stay.
void release_layout2d_work();

/// The one reset of the module: the work arrays and the polygon templates.
void resetLayout2DState();

/// layout2D: draws currentCT in 2D. Needs ring perception (ringList, ring
/// marks); when ringList is null the rings are perceived first. Frees the old
/// coords2D and allocates a new one of two doubles (x, y) per atom in CT order,
/// a standard bond being 1.6 long. Returns 1 on success; 0 without coordinates
/// (coords2D null) when there is no CT or the molecule is outside the limits:
/// more than 100 rings (message "Too many rings (should be <100)"), more than
/// 1000 atoms, a ring of more than 50 atoms, or a ring atom with more than 4
/// neighbours.
[[nodiscard]] int layout2D();

/// Bond length in grid units used when atom b is placed from atom a, from the
/// neighbour counts and small-group flags of the current layout (valid after
/// layout2D() has run on the same CT).
double layoutBondUnits(int a, int b);

}  // namespace Dravin::Implementation
