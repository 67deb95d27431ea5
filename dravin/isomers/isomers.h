// Stereoisomer enumeration: the tetrahedral centres and double bonds a
// molecule leaves unspecified, every combination of their configurations
// (lazily, capped), symmetry duplicates removed by canonical SMILES and
// combinations that small polycycles cannot hold dropped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Dravin::Implementation {

/// Settings of enumerateStereoisomers.
struct StereoisomerOptions {
  /// Most isomers returned; the enumeration stops when it has this many.
  int maxIsomers = 32;
  /// Combinations tried at most (each costs one canonical SMILES); bounds the
  /// work for molecules whose combinations are mostly symmetry duplicates.
  std::int64_t maxTrials = 65536;
  /// Also build every isomer with the 3D builder and drop those it cannot
  /// build with the configurations asked for.
  bool check3d = false;
};

/// What enumerateStereoisomers found.
struct StereoisomerResult {
  /// Canonical SMILES of each distinct isomer, in enumeration order (the
  /// first unspecified element varies fastest; the first choice of a centre
  /// is "@", of a double bond cis to the lowest-numbered substituents).
  std::vector<std::string> smiles;
  int openCentres = 0;  ///< unspecified tetrahedral centres enumerated
  int openBonds = 0;    ///< unspecified double bonds enumerated
  /// The enumeration stopped (maxIsomers or maxTrials) before every
  /// combination had been tried.
  bool capped = false;
  std::int64_t trials = 0;  ///< combinations tried
  int duplicates = 0;       ///< combinations equal to an earlier isomer
  int impossible = 0;       ///< combinations small polycycles cannot hold
  int failed3d = 0;         ///< isomers the 3D builder could not build
};

/// enumerateStereoisomers: the stereoisomers of currentCT, which must have
/// passed correct(1) and carry its bond list and ring list (ring marks set).
///
/// Unspecified elements (found with the preparation driver's symmetry ranks,
/// geometry types and ring marks):
/// - tetrahedral centres: geometry type 4, at most one hydrogen, three or four
///   neighbours (three only with a lone pair), not an invertible amine
///   nitrogen, and neighbours of different ranks, except that a ring atom may
///   have one pair of equal-ranked ring neighbours (ring cis/trans as in
///   1,4-disubstituted cyclohexanes and inositols), and a centre whose one
///   pair of equal-ranked neighbours lies outside rings is pseudo-asymmetric
///   (r/s) when the branch behind the pair holds a given or open
///   configuration (C3 of 2,3,4-trihydroxyglutaric acid);
/// - double bonds between C or N atoms outside aromatic rings and outside
///   rings of fewer than eight members (which the small-ring rule keeps cis),
///   each end with at most one hydrogen and two different substituents or
///   one; a double bond at an atom with a second double bond (allenes,
///   cumulenes) is left out, as are atropisomeric axes.
/// Combinations a small polycycle cannot hold are dropped: the two
/// bridgeheads of a bicycle whose rings have at most eight members must have
/// their bridges leaving on facing sides, and a ring fused to a three-ring
/// (at most six members) or to a four-ring (four members) is fused cis.
/// Combinations whose canonical SMILES equals an earlier one's (meso forms,
/// configurations that do not matter) are dropped.
///
/// currentCT is released and replaced (the caller releases the last one);
/// the module's per-molecule arrays are released on return. Returns 1, or 0
/// when the preparation changed the atom numbering (nothing is enumerated).
int enumerateStereoisomers(const StereoisomerOptions& options, StereoisomerResult& result);

}  // namespace Dravin::Implementation
