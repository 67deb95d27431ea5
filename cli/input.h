// Input records of the front end: SMILES lines and molfile (SD) records read
// from files, standard input or command-line texts, numbered in input order.
#pragma once

#include <istream>
#include <string>
#include <vector>

namespace Dravin::Cli {

/// How the text of one record is written.
enum class RecordKind { Smiles, Molfile };

/// One input molecule as read from its source, not yet interpreted: parsing
/// happens in the worker that converts it, so a malformed record fails alone.
struct InputRecord {
  int number = 0;  ///< 1-based position over all inputs
  RecordKind kind = RecordKind::Smiles;
  std::string name;    ///< SMILES: text after the SMILES; molfile: first header line
  std::string text;    ///< the SMILES, or the whole SD record up to its "$$$$"
  std::string source;  ///< "file:line" of the record's first line
};

/// One input given on the command line.
struct InputSource {
  enum class Kind { File, StandardInput, SmilesText } kind = Kind::File;
  std::string value;  ///< path or SMILES text
};

/// Reads SMILES lines: the SMILES, optional white space and the name (the
/// rest of the line, trimmed). Blank lines and lines starting with '#' are
/// skipped; lines may end in LF, CR or CR LF, mixed within one file.
void readSmilesLines(std::istream& in, const std::string& label, std::vector<InputRecord>& records);

/// Splits an SD file into records at its "$$$$" lines; the name is the first
/// line of each record. Records holding only white space are skipped. Lines
/// may end in LF, CR or CR LF; record texts have LF line ends.
void readSdRecords(std::istream& in, const std::string& label, std::vector<InputRecord>& records);

/// The record kind of a file: by its extension (.smi, .smiles, .ism, .can ->
/// SMILES; .sdf, .sd, .mol -> molfile), else from its content (a "V2000" or
/// "V3000" counts line on the fourth line, or an "M  END" line among the first
/// lines, mean molfile). Lines may end in LF, CR or CR LF and be of any length.
RecordKind sniffKind(const std::string& path, const std::string& head);

/// True when `content` starts with the gzip magic bytes.
bool isGzip(const std::string& content);

/// Decompresses gzip data (one or more members) into `text`; false with
/// `error` when the data are damaged or cut short.
bool gunzip(const std::string& compressed, std::string& text, std::string& error);

/// Checks that a SMILES record holds no NUL character (the SMILES readers
/// take C strings, so one would silently cut the SMILES short); false with
/// "cannot read SMILES: NUL character (column N)" in `error`.
bool smilesWithoutNul(const InputRecord& record, std::string& error);

/// Reads every source in order and numbers the records from 1. Files and
/// standard input may be gzip-compressed. Returns false with `error` set
/// ("cannot read <path>: <reason>") when a file cannot be opened, its gzip
/// data are damaged or it is a MOL2 file (not read; the reason says so);
/// `records` then holds what was read before.
bool readInputs(const std::vector<InputSource>& sources, std::istream& standard_input,
                std::vector<InputRecord>& records, std::string& error);

}  // namespace Dravin::Cli
