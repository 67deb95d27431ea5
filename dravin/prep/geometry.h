// Geometry types, pi electrons and pi systems of the atoms of currentCT,
// planarity corrections, contact sizes, and the standard bond-length and
// bond-angle tables with symmetry averaging and per-centre angle consistency.
#pragma once

namespace Dravin::Implementation {

/// geomtype: geometry type (steric number) of atom n of currentCT: from a
/// high-coordination stereo parity (|parity| >= 5), 1 for pseudo atoms and
/// monovalent terminal atoms, else neighbours + hydrogens + radical + free
/// electron pairs (a lone electron counting half), with small-ring metals and
/// bridgehead metals raised to 4, and never below the neighbour count or
/// outside 1..6. The charged-neighbour variant (`alone` 0) is not used in
/// this library; every value of `alone` gives this rule.
int geomtype(int n, int alone);

/// True when atom n lies in two rings of fewer than 9 members that share more
/// than two atoms and exactly one of its neighbours is among the shared atoms
/// (the bridgehead of a small bicycle).
bool isBridgehead(int n);

/// True when `element` may hold `valence` (bond orders plus hydrogens) with
/// `free_electrons` non-bonding electrons by any of the 15 slots of its
/// valence-state record, whatever the charge. A carbon with valence 3 and
/// 2 free electrons (a carbanion) is refused; pseudo atoms (element above
/// 130) always pass.
bool valenceStateAllows(int element, int valence, int free_electrons);

/// Valence of atom n: the sum of its bond orders to non-pseudo neighbours
/// plus its implicit hydrogens.
int atomValence(int n);

/// Pi electrons of atom n by its bonds alone: 1 with a triple bond or exactly
/// one double bond, else its free electrons capped at 2.
int piElectronsByBonds(int n);

/// initgeom: geometryType, piElectrons and piSystem/nPiSystems for currentCT:
/// geometry types by geomtype, pi electrons of B, C, N, O, F, Si, P, S, Cl,
/// Br, I atoms with at most three connections, charge-separated single bonds
/// localised as pi double bonds ("INFORMATION initgeom(): Localizing double
/// bond a=b"), lone pairs without a conjugation partner dropped, initaro(),
/// pi systems as connected sets of two or more conjugable atoms (atoms
/// without one lose their pi electrons), and tetrahedral pi-system atoms with
/// fewer than four neighbours made trigonal. Lists the result when
/// prepMessages is on. Uses atomWord6 as scratch. Requires the preparation
/// arrays, bondList and ringList.
void initgeom();

/// corrplan: planarity corrections from atom environments: amide, thioamide
/// and sulfonamide nitrogens and primary anilines made trigonal, crowded
/// anilines, pyramidal phosphines and bridgehead nitrogens made tetrahedral,
/// and every amide C-N bond flagged planar (bondFlags 0x200000) with at
/// least class 15 and Hückel order 0.5.
void corrplan();

/// Contact sizes: atomSize of every atom = 0.75 x contact radius + 0.2 Å per
/// explicit hydrogen neighbour (+ 0.2 Å per implicit hydrogen when the CT's
/// fillHydrogens is set), times 1.1 for atoms with exactly four non-hydrogen
/// neighbours.
void setContactSizes();

/// initbl: firstBondOf and the bond-length table: the standard length of
/// every bond from its order, Hückel class and order, then the mean over
/// bonds whose atoms have the same pair of symmetry classes (atomWord9).
/// Moves above 0.001 Å and the table are listed under bondLengthWarnings.
void initbl();

/// initba: firstAngleOf and the angle table: every neighbour pair (a < c) of
/// every centre in neighbour order with its standard angle and ring-fixed
/// flag; trigonal centres whose ring angles are too small for a planar atom
/// become tetrahedral ("WARNING initba(): Geometry type for atom n PLANAR -->
/// TETRAEDER changed"); angles equal by symmetry classes and ring size are
/// averaged; optang() runs on every atom. Listing under angleMessages.
void initba();

/// optang: makes the angles at centre `n` mutually consistent (centres of
/// geometry type 3 or more with at least three angles): a trigonal centre
/// with three angles shares what its fixed angles leave of 360 degrees among
/// the others; any other centre is iterated by rebuilding its bond
/// directions from each angle in turn and moving every unfixed angle by the
/// mean mismatch. Writes the angle and standard-angle fields; the working
/// angle keeps the value the table was built with.
void optang(int n);

}  // namespace Dravin::Implementation
