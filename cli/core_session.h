// Running the generator core directly inside a worker: the core's message
// capture and the connection table of an input record (SMILES through the
// core's reader, molfiles through the front end's molecule record).
#pragma once

#include <string>

#include "cli/input.h"

namespace Dravin::Cli {

/// Collects the core's message lines while alive (one capture at a time).
class CoreMessages {
 public:
  CoreMessages();
  ~CoreMessages();
  CoreMessages(const CoreMessages&) = delete;
  CoreMessages& operator=(const CoreMessages&) = delete;

  /// Everything captured, as written (lines end with '\n').
  const std::string& text() const { return text_; }
  /// The message lines that carry a severity ("ERROR ", "WARNING ",
  /// "INFORMATION ", "EXIT ON FATAL ERROR") with their indented continuation
  /// lines (the quoted SMILES and the caret under it); listings are dropped.
  std::string reportLines() const;
  /// The text of the last line starting with "ERROR ", without the
  /// severity word; "" when none.
  std::string lastError() const;

 private:
  std::string text_;
  void* previous_;
};

/// Loads the core's standard value tables once per process.
void loadCoreTables();

/// Installs the connection table of `record` as the core's current CT: the
/// SMILES reader for SMILES, the molfile reader and the record's atoms,
/// bonds, charges, isotopes, radicals and stereo marks for molfiles. With
/// `add_hydrogens` every implicit hydrogen becomes an atom. Returns false
/// with `error` set ("cannot read SMILES: ...", "line 5: ...") and no current
/// CT on failure.
bool installRecordCT(const InputRecord& record, bool add_hydrogens, std::string& error);

/// Releases the current CT and every per-molecule working array of the core.
void releaseCoreMolecule();

}  // namespace Dravin::Cli
