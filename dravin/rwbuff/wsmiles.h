// The SMILES writer: a connection table as SMILES text with charges,
// isotopes, aromatic rings in lower case and tetrahedral and double-bond
// configurations, in input order or in a canonical order; and the molecular
// hash codes built on the canonical text.
#pragma once

#include <cstdint>
#include <string>

#include "dravin/ct/ct.h"

namespace Dravin::Implementation {

/// What a canonical text (and its hash) describes.
enum class HashLayer {
  /// Everything: connectivity, charges, isotopes, tetrahedral and double-bond
  /// configurations.
  Full,
  /// Connectivity with charges and isotopes, without configurations.
  Skeleton,
  /// Configurations kept, hydrogen isotopes dropped and charges neutralised:
  /// a negative atom takes a proton per charge, a positive one gives up a
  /// hydrogen per charge where it has one; charges with no such route
  /// (quaternary ammonium, nitro nitrogen) stay.
  Parent,
};

/// writeSmiles: SMILES text of `ct` in its own atom order (each fragment from
/// its lowest-numbered atom, neighbours in ascending number). Plain hydrogen
/// atoms are folded into their parent's hydrogen count; rings the writer finds
/// aromatic (five- to seven-membered rings and pairs of fused rings of C, N, O,
/// S with 4n + 2 pi electrons and no exocyclic double bond) are written in
/// lower case, everything else in the CT's Kekule form. Tetrahedral parities
/// of magnitude 1 become "@"/"@@" and cis/trans marks of double bonds outside
/// rings of fewer than eight members become "/" and "\"; higher stereo classes
/// are not written. Reading the text back with smilesct() gives the same
/// molecule with the same configurations (hydrogens written in brackets come
/// back as hydrogen atoms). Does not change `ct`; never fails.
std::string writeSmiles(const _CT* ct);

/// canonicalSmiles: SMILES text of `ct` in canonical order, the same for
/// every atom numbering and every Kekule form of one molecule: atom
/// invariants refined over neighbours, split by configurations relative to
/// the neighbours' classes, ties broken one atom at a time (over every member
/// of the tied class, keeping the smallest text, while a configuration still
/// waits on a tie). A configuration that turns out not to matter (its mirror
/// gives the same text) is left out. `layer` chooses what is described.
/// Does not change `ct`; never fails.
std::string canonicalSmiles(const _CT* ct, HashLayer layer = HashLayer::Full);

/// The canonical texts of the three layers of one molecule.
struct CanonicalLayers {
  std::string full;
  std::string skeleton;
  std::string parent;
};

/// canonicalLayers: canonicalSmiles(ct, layer) for the three layers at once.
/// The layers share the graph, its aromatic rings and the initial atom
/// classes; a layer that describes the same graph as the full one (no
/// configurations, nothing neutralised or folded) takes its text without a
/// second search. Does not change `ct`; never fails.
CanonicalLayers canonicalLayers(const _CT* ct);

/// hashOfText: a fixed 64-bit code of a text (FNV-1a followed by the
/// MurmurHash3 finaliser, so that near texts give unrelated codes).
std::uint64_t hashOfText(const std::string& text);

/// The code as 16 lower-case hexadecimal digits.
std::string hashHex(std::uint64_t code);

/// molhash: the hash of canonicalSmiles(ct, layer).
std::uint64_t molhash(const _CT* ct, HashLayer layer = HashLayer::Full);

}  // namespace Dravin::Implementation
