// Where the parent process writes results: one stream (standard output or a
// file) for SD, MOL2, TSV and JSON lines, one file per molecule for pictures,
// and the TSV of failed inputs.
#pragma once

#include <cstdio>
#include <string>

#include <utility>
#include <vector>
#include "cli/input.h"

#include "cli/options.h"

namespace Dravin::Cli {

/// Writes record payloads in the order they arrive.
class OutputWriter {
 public:
  OutputWriter() = default;
  ~OutputWriter();
  OutputWriter(const OutputWriter&) = delete;
  OutputWriter& operator=(const OutputWriter&) = delete;

  /// Opens `path` ("-" standard output) for `format`, for `records`
  /// molecules. For pictures, `path` is a folder (ending in '/' or existing)
  /// that receives "<record>-<name>.svg" per molecule, or a file that
  /// receives the only picture of a single record, else "<stem>-<record>.svg"
  /// beside it; record numbers are padded with zeros to the width of the
  /// largest, so the files list in input order. `header` is written first
  /// (TSV column names). False with `error` when the output cannot be created.
  bool open(const std::string& path, Format format, int records, const std::string& header,
            std::string& error);
  /// Pictures only: every record's picture goes into one SVG file at `path`
  /// (or standard output), `columns` pictures per row in record order, written
  /// when the writer closes. Call after open().
  void setGrid(int columns) { grid_columns_ = columns; }
  /// Writes one record's payload; false with `error` on a write failure.
  bool write(const InputRecord& record, const std::string& payload, std::string& error);
  /// Flushes and closes; false with `error` on a write failure.
  bool close(std::string& error);

 private:
  std::string path_;
  Format format_ = Format::Auto;
  bool single_ = false;
  int width_ = 1;  ///< digits of the largest record number
  bool folder_ = false;
  std::FILE* file_ = nullptr;
  bool owned_ = false;
  int records_ = 0;
  int grid_columns_ = 0;                            ///< 0: no grid
  std::vector<std::pair<int, std::string>> cells_;  ///< (record number, picture)
};

/// Appends failed records to a TSV file: record number, name, input text
/// (the SMILES, or "file:line" of a molfile record) and reason.
class ErrorLog {
 public:
  ~ErrorLog();
  /// Creates the file with its header line; false with `error` when it cannot.
  bool open(const std::string& path, std::string& error);
  void add(const InputRecord& record, const std::string& reason);
  bool close(std::string& error);

 private:
  std::FILE* file_ = nullptr;
};

/// `text` made safe for one TSV field: tabs and line ends become blanks.
std::string tsvField(const std::string& text);

/// A file-name-safe form of a molecule name (letters, digits, '-', '_', '.';
/// at most 60 characters); "" for an empty name.
std::string safeFileName(const std::string& name);

}  // namespace Dravin::Cli
