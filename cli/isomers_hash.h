// The hash and stereoisomers commands: the plug-in's exported entries hash a
// record or enumerate its stereoisomers; this formats the results. The hash
// entry needs neither the host nor a calculator, so the copy linked into this
// executable serves it and the hash command never loads the plug-in.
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
/// exported entry dravinStereoisomers; false with `error` when either fails
/// to load.
bool loadStereoisomerEntry(std::string& error);

/// The TSV column line of dravin hash.
const char* hashHeader();

/// dravin hash: one TSV row (record, name, the full, skeleton and parent
/// hash codes, the canonical SMILES) or JSON line per record, from the
/// dravinMolecularHash linked into this executable (no plug-in needed).
Outcome hashRecord(const InputRecord& record, Format format);

/// dravin stereoisomers: one SMILES line (SMILES, tab, name with the suffix
/// "_1", "_2", ...) or SD record per isomer. A cut enumeration adds a line
/// beginning "NOTE " to the outcome's messages.
Outcome stereoisomerRecord(const InputRecord& record, const IsomerSettings& settings,
                           Format format);

}  // namespace Dravin::Cli
