// The core's message text as the front end reports it, and the core's tables
// for the work the front end still does with the core directly.
#pragma once

#include <string>

namespace Dravin::Cli {

/// The message lines of the core's output `text` that carry a severity
/// ("ERROR ", "WARNING ", "INFORMATION ", "EXIT ON FATAL ERROR") with their
/// indented continuation lines (the quoted SMILES and the caret under it);
/// listings are dropped. Lines end with '\n'.
std::string severityLines(const std::string& text);

/// The text of the last line of `text` starting with "ERROR ", without the
/// severity word; "" when none.
std::string lastErrorLine(const std::string& text);

/// Loads the core's standard value tables once per process.
void loadCoreTables();

}  // namespace Dravin::Cli
