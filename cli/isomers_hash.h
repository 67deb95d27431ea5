// The hash and stereoisomers commands: the plug-in's exported entries hash a
// record or enumerate its stereoisomers; this formats the results.
#pragma once

#include <string>

#include "cli/batch.h"
#include "cli/host_commands.h"
#include "cli/input.h"
#include "cli/options.h"

namespace Dravin::Cli {

/// Settings of dravin stereoisomers.
struct IsomerSettings {
  int maxIsomers = 32;
  bool check3d = false;
  bool coordinates3d = false;  ///< --3d: SDF records with 3D coordinates
  HostSettings host;           ///< how SDF records are made (2d or 3d path)
};

/// Loads the plug-in through the host (once per process) and finds its
/// exported entries dravinMolecularHash and dravinStereoisomers; false with
/// `error` when either fails.
bool loadIsomerHashEntries(std::string& error);

/// The TSV column line of dravin hash.
const char* hashHeader();

/// dravin hash: one TSV row (record, name, the full, skeleton and parent
/// hash codes, the canonical SMILES) or JSON line per record.
Outcome hashRecord(const InputRecord& record, Format format);

/// dravin stereoisomers: one SMILES line (SMILES, tab, name with the suffix
/// "_1", "_2", ...) or SD record per isomer. A cut enumeration adds a line
/// beginning "NOTE " to the outcome's messages.
Outcome stereoisomerRecord(const InputRecord& record, const IsomerSettings& settings,
                           Format format);

}  // namespace Dravin::Cli
