// Symmetry classes and ranks of atoms (a prime-product invariant refined over
// neighbours, optionally split by stereo descriptors) and the canonical
// renumbering of a CT from those classes.
#pragma once

namespace Dravin::Implementation {

/// rankAtoms: "rank atoms", symmetry classes and their ranks for currentCT.
///
/// Writes the symmetry class of every atom into atomWord9 (equal values mean
/// equivalent atoms) and its rank into atomWord8 (1 for the smallest class,
/// counting distinct classes in ascending unsigned order). The invariant uses
/// element, hydrogen and connection counts, the smallest ring size (ring marks
/// and ringList must be current, see perceiveRings) and, with `withStereo`,
/// the tetrahedral parities and cis/trans bits, normalised against the
/// neighbours' classes so that equal configurations give equal classes.
void rankAtoms(int withStereo);

/// canon: "canonical numbering" of currentCT from the classes in atomWord9
/// (call rankAtoms first).
///
/// Visits each fragment depth first from its atom of smallest class, taking
/// unvisited neighbours in ascending class order, and renumbers the CT in
/// visiting order: neighbour lists, stereo references, tetrahedral parities
/// (sign changed for an odd reordering of the reference atoms), cis/trans bits
/// (exchanged where the lowest-numbered neighbour changes at one end only),
/// coords3D/coords2D, ringList members and, when present, bondList follow.
/// A molecule with a parity of magnitude above 1 is left as it is and
/// "WARNING canon(): Canonicalization failed\n" is reported.
///
/// `order`, when not null, must hold nAtoms + 1 ints; order[i] receives the
/// old number of the atom now numbered i (index 0 unused). Returns 1 when the
/// CT was renumbered, 0 when the identity order was kept.
[[nodiscard]] int canon(int* order);

}  // namespace Dravin::Implementation
