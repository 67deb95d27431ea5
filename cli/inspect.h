// The inspect command: the checked and prepared connection table of each
// record as one JSON object per line.
#pragma once

#include "cli/batch.h"
#include "cli/input.h"

namespace Dravin::Cli {

/// Loads the plug-in through the host (once per process) and finds its
/// exported entry dravinInspect; false with `error` when either fails.
bool loadInspectEntry(std::string& error);

/// Reads `record`, has the plug-in's dravinInspect run the valence check and
/// the preparation driver on it (loadInspectEntry first), and returns an
/// outcome whose payload is one JSON line (also for a failed record, then
/// with "ok": false and the reason in "error").
Outcome inspectRecord(const InputRecord& record, bool add_hydrogens);

}  // namespace Dravin::Cli
