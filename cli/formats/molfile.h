// MDL molfiles and SD files: a reader of V2000 and V3000 connection tables
// with their property lines and SD data fields, and a writer of SD records
// (V2000, or V3000 beyond 999 atoms or bonds).
#pragma once

#include <istream>
#include <string>

#include "cli/formats/molecule.h"

namespace Dravin::Cli {

/// Reads one molfile (the text of one SD record, with or without the SD data
/// fields and the closing "$$$$"). Windows line ends are accepted. Returns
/// true and fills `mol`; on a malformed record returns false with the reason
/// in `error`, naming the 1-based line of the record ("line 5: atom line too
/// short").
bool readMolfile(const std::string& text, Molecule& mol, std::string& error);

/// Options of the SD writer.
struct SdWriteOptions {
  /// Program text of the second header line (up to 8 characters).
  std::string program = "dravin";
  /// Always write V3000 (otherwise only beyond 999 atoms or bonds).
  bool forceV3000 = false;
  /// Decimals of the coordinates (4 in V2000 columns).
  int decimals = 4;
};

/// One SD record: header, connection table (V2000 with "M  CHG", "M  RAD",
/// "M  ISO" lines, or V3000), "M  END", the data fields and "$$$$".
std::string writeSdRecord(const Molecule& mol, const SdWriteOptions& options = SdWriteOptions{});

}  // namespace Dravin::Cli
