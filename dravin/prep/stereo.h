// Stereo perception: one stereo table per molecule from the CT's parities and
// cis/trans marks, from 2D coordinates with wedge symbols, or from 3D
// coordinates; the small-ring cis rule and the missing-descriptor warnings.
#pragma once

namespace Dravin::Implementation {

// ---------------------------------------------------------------------------
// Stereo table layout: stereoTable (prep/prepstate.h) holds seven ints per atom
// n at 7 n: the parity, then six reference atoms. stereoSigns holds 20 signs
// per atom at 20 n, all 1 after initster.

/// Parity of atom n in the stereo table.
inline constexpr int kStereoRow = 7;
/// Sign slots per atom in the stereo sign table.
inline constexpr int kStereoSignSlots = 20;

/// initster: builds the stereo table of currentCT.
/// 1. Atoms of geometry type 1 or 2 lose parity and references; types 3 and 4
///    get their neighbours in ascending order as references.
/// 2. High-coordination atoms (geometry type 5 or more, or |parity| above 4)
///    take their geometry type from the parity ("New Geometry type for atom")
///    and, for trigonal bipyramids and octahedra, get references arranged as
///    trans axes (1,2), (3,4), (5,6) (axial pair first for a bipyramid), never
///    putting two atoms that share a ring of fewer than 9 members with the
///    centre on one axis. Each result is listed.
/// 3. The table and the sign table are filled from the CT.
/// 4. clcster2() with coords2D, else clcster3() with coords3D.
/// 5. With `warn`: "WARNING initster(): Stereo atom n without stereo
///    descriptor" for every genuine stereo centre with parity 0.
/// 6. Double bonds in rings of fewer than 8 members (and undescribed double
///    bonds in 8-membered rings) are made cis with respect to their ring
///    neighbours (bondFlags 0x80000 marks the rewrite); a trans descriptor so
///    rewritten is reported as an ERROR.
/// Writes geometryType, stereoParity/stereoRefs and bondFlags of currentCT.
/// Requires the preparation arrays, ranks (atomWord8), symmetry classes
/// (atomWord9), ring list and ring marks.
void initster(int warn);

/// clcster2: stereo from 2D coordinates (coords2D) and wedge symbols (bondFlags
/// 0x20 up, 0x40 down, on the side of the atom at the narrow end). Wedged
/// neighbours are lifted above or below the drawing plane and the handedness
/// of each centre is read from the resulting pseudo-3D arrangement. Wedges
/// that point with their wide end to a centre, wedges marked on both ends,
/// centres drawn without volume and explicit hydrogens that spoil the volume
/// are repaired with warnings and make the centre's wedges suspicious; the
/// wedge wins a conflict with a CT descriptor unless stereoDescriptorWins is
/// set or the wedges are suspicious. Cis/trans marks of double bonds are read
/// from the drawing. Requires what initster requires and a filled table.
void clcster2();

/// clcster3: stereo from 3D coordinates (coords3D): parities of tetrahedral
/// centres by the handedness test (|triple product| below 0.1 Å³ decides
/// nothing), CT descriptors winning conflicts unless stereo3DWins is set
/// ("WARNING clcster3(): Collision of implicit stereo descriptor and 3D
/// coordinates at atom n"); trans axes of trigonal bipyramids and octahedra
/// from near-linear neighbour pairs; cis/trans marks of double bonds from the
/// torsion of their reference atoms (when hmoBondOrder exists and
/// doubleBondPerception is on).
void clcster3();

/// True when atom n of currentCT is a genuine stereo centre candidate: fewer
/// than two hydrogens, three or four neighbours, geometry type other than 3,
/// not an invertible amine nitrogen, all neighbours of different rank, not a
/// small-bicycle bridgehead. Requires geometryType and ranks.
bool isGenuineStereoCentre(int n);

/// True for a neutral tetrahedral nitrogen with three neighbours that is not
/// in a ring, or that has two ring bonds and one non-ring bond: its lone pair
/// inverts, so it is never a stereo centre.
bool isInvertibleAmine(int n);

/// Hydrogens of atom n of currentCT: explicit hydrogen neighbours plus
/// implicit hydrogens.
int hydrogenCount(int n);

// ---------------------------------------------------------------------------
// Handedness of neighbour triples. The stereo sign table holds, per atom, one
// sign for each triple of neighbour places p < q < r (20 triples of six
// places, in combination order): the sign that the triple product
// (r(nbr[p]) - c) x (r(nbr[q]) - c) . (r(nbr[r]) - c) must have about the
// centre c. initster fills every triple of every atom consistently from the
// atom's parity, or from parity +1 where the atom has none, so that atoms
// placed one by one around any centre never land on the same side.

/// Slot (0..19) of the neighbour places p < q < r (0..5) in an atom's row.
int stereoSignSlot(int p, int q, int r);

/// stereoSign: required sign (+1 or -1) of (r(k) - c) x (r(l) - c) . (r(j) - c)
/// for centre c and three distinct neighbours k, l, j in this order; 1 when
/// the table is absent or an atom is not a neighbour.
int stereoSign(int centre, int k, int l, int j);

/// Fills the sign table of every atom with three or four neighbours from its
/// tetrahedral parity (parity +1 where it has none). initster calls it once
/// the parities are final.
void fillStereoSigns();

/// Sets the sign of the ordered neighbour triple (k, l, j) of `centre`.
void setStereoSign(int centre, int k, int l, int j, int sign);

/// Makes the sign table of every atom of currentCT with more than two
/// neighbours agree with the coordinates `xyz` (3 doubles per atom, CT order):
/// each triple takes the sign of its measured triple product (a flat triple
/// keeps its sign).
void stereoSignsFromGeometry(const double* xyz);

/// Signed volume of the sorted references (three or four) of a tetrahedral
/// centre, as the parity rule reads it: the triple product about the centre
/// for three references, about the fourth reference for four.
double tetrahedralVolume(const int* sorted_refs, int n_refs, const double* xyz, int centre);

/// Parity (-1, +1) of a tetrahedral volume: a positive volume is parity -1;
/// 0 when the volume is below 0.1 cubic Angstrom and decides nothing.
int parityOfVolume(double volume);

}  // namespace Dravin::Implementation
