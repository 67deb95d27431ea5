// Exported entries for front ends: the molecular hash codes and the
// stereoisomers of a molecule given as SMILES or as an atom and bond table
// (the inspection input). Standard library types only, so a front end
// includes this header without any core header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dravin/plugin/inspect.h"

namespace Dravin {

/// The canonical SMILES and 64-bit hash code of one layer.
struct HashLayerCode {
  std::string smiles;      ///< canonical SMILES of the layer
  std::uint64_t code = 0;  ///< its hash code
  std::string hex;         ///< the code as 16 hexadecimal digits
};

/// The outcome of dravinMolecularHash.
struct HashResult {
  bool ok = false;
  std::string error;       ///< why the molecule failed (read error or valence check)
  HashLayerCode full;      ///< configurations, charges and isotopes
  HashLayerCode skeleton;  ///< without configurations
  HashLayerCode parent;    ///< without hydrogen isotopes, charges neutralised
};

/// Settings of dravinStereoisomers.
struct StereoisomerRequest {
  int maxIsomers = 32;   ///< most isomers returned
  bool check3d = false;  ///< also build each isomer with the 3D builder
};

/// The outcome of dravinStereoisomers.
struct StereoisomerReply {
  bool ok = false;
  std::string error;                ///< why the molecule failed
  std::vector<std::string> smiles;  ///< canonical SMILES of each isomer, in order
  int openCentres = 0;              ///< unspecified tetrahedral centres enumerated
  int openBonds = 0;                ///< unspecified double bonds enumerated
  bool capped = false;              ///< the cap stopped the enumeration early
  std::int64_t trials = 0;          ///< combinations tried
  int duplicates = 0;               ///< combinations equal to an earlier isomer
  int impossible = 0;               ///< combinations small polycycles cannot hold
  int failed3d = 0;                 ///< isomers the 3D builder could not build
};

/// Signatures of the exported entries, for front ends that look them up by
/// name ("dravinMolecularHash", "dravinStereoisomers") in the loaded library.
using MolecularHashEntry = void (*)(const InspectInput& input, HashResult& result);
using StereoisomerEntry = void (*)(const InspectInput& input, const StereoisomerRequest& request,
                                   StereoisomerReply& reply);

}  // namespace Dravin

/// dravinMolecularHash: reads `input` into the core (a table's configurations
/// from its coordinates and wedges), runs the valence check and fills the
/// three layers of `result`. The core's messages reach no sink meanwhile;
/// every per-molecule array is released before it returns. Never throws.
extern "C" [[gnu::visibility("default")]] void dravinMolecularHash(
    const Dravin::InspectInput& input, Dravin::HashResult& result);

/// dravinStereoisomers: reads `input` as dravinMolecularHash does and
/// enumerates its stereoisomers (enumerateStereoisomers) with the request's
/// settings. Never throws.
extern "C" [[gnu::visibility("default")]] void dravinStereoisomers(
    const Dravin::InspectInput& input, const Dravin::StereoisomerRequest& request,
    Dravin::StereoisomerReply& reply);
