// Splitting of SMILES files, SD files and command-line texts into numbered
// records.
#include "cli/input.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <zlib.h>

namespace Dravin::Cli {

namespace {

/// Bytes and lines of an input's beginning that decide its kind.
constexpr std::size_t kSniffBytes = 1 << 20;
constexpr int kSniffLines = 200;

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

std::string trimmed(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && is_space(s[b])) ++b;
  while (e > b && is_space(s[e - 1])) --e;
  return s.substr(b, e - b);
}

/// Reads one line ended by LF, CR or CR LF (the line end is dropped); false
/// at the end of input with nothing read. Files from any system, and files
/// whose line ends were mixed by editing, split into the same lines.
bool next_line(std::istream& in, std::string& line) {
  line.clear();
  std::streambuf* buffer = in.rdbuf();
  if (buffer == nullptr) return false;
  for (;;) {
    const int c = buffer->sbumpc();
    if (c == std::char_traits<char>::eof()) {
      if (line.empty()) {
        in.setstate(std::ios::eofbit);
        return false;
      }
      return true;
    }
    if (c == '\n') return true;
    if (c == '\r') {
      if (buffer->sgetc() == '\n') buffer->sbumpc();
      return true;
    }
    line += static_cast<char>(c);
  }
}

std::string lower_extension(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

void read_stream(std::istream& in, const std::string& label, RecordKind kind,
                 std::vector<InputRecord>& records) {
  if (kind == RecordKind::Smiles) {
    readSmilesLines(in, label, records);
  } else {
    readSdRecords(in, label, records);
  }
}

}  // namespace

void readSmilesLines(std::istream& in, const std::string& label,
                     std::vector<InputRecord>& records) {
  int line_number = 0;
  for (std::string line; next_line(in, line);) {
    ++line_number;
    const std::string text = trimmed(line);
    if (text.empty() || text[0] == '#') continue;
    InputRecord record;
    record.kind = RecordKind::Smiles;
    std::size_t end = 0;
    while (end < text.size() && !is_space(text[end])) ++end;
    record.text = text.substr(0, end);
    record.name = trimmed(text.substr(end));
    record.source = label + ":" + std::to_string(line_number);
    records.push_back(std::move(record));
  }
}

void readSdRecords(std::istream& in, const std::string& label, std::vector<InputRecord>& records) {
  int line_number = 0;
  int first_line = 1;
  std::string text;
  bool has_content = false;
  auto finish = [&]() {
    if (has_content) {
      InputRecord record;
      record.kind = RecordKind::Molfile;
      const std::size_t eol = text.find('\n');
      record.name = trimmed(text.substr(0, eol));
      record.text = std::move(text);
      record.source = label + ":" + std::to_string(first_line);
      records.push_back(std::move(record));
    }
    text.clear();
    has_content = false;
  };
  for (std::string line; next_line(in, line);) {
    ++line_number;
    if (text.empty()) first_line = line_number;
    text += line;
    text += '\n';
    if (!trimmed(line).empty()) has_content = true;
    if (line.compare(0, 4, "$$$$") == 0) {
      // A record of only "$$$$" (after white space) is an empty separator.
      if (trimmed(text) == "$$$$") has_content = false;
      finish();
    }
  }
  finish();
}

RecordKind sniffKind(const std::string& path, const std::string& head) {
  const std::string ext = lower_extension(path);
  if (ext == "smi" || ext == "smiles" || ext == "ism" || ext == "can") return RecordKind::Smiles;
  if (ext == "sdf" || ext == "sd" || ext == "mol") return RecordKind::Molfile;
  // The first four lines whatever their length (a header line may be long),
  // then an "M  END" line within the first lines of the text.
  std::istringstream lines(head);
  int n = 0;
  for (std::string line; n < kSniffLines && next_line(lines, line);) {
    ++n;
    if (n == 4 &&
        (line.find("V2000") != std::string::npos || line.find("V3000") != std::string::npos)) {
      return RecordKind::Molfile;
    }
    if (line.compare(0, 6, "M  END") == 0) return RecordKind::Molfile;
  }
  return RecordKind::Smiles;
}

bool smilesWithoutNul(const InputRecord& record, std::string& error) {
  const std::size_t nul = record.text.find('\0');
  if (nul == std::string::npos) return true;
  error = "cannot read SMILES: NUL character (column " + std::to_string(nul + 1) + ")";
  return false;
}

bool isGzip(const std::string& content) {
  return content.size() >= 2 && static_cast<unsigned char>(content[0]) == 0x1f &&
         static_cast<unsigned char>(content[1]) == 0x8b;
}

bool gunzip(const std::string& compressed, std::string& text, std::string& error) {
  text.clear();
  z_stream z{};
  // 15 window bits plus 16: a gzip header and trailer are expected.
  if (inflateInit2(&z, 15 + 16) != Z_OK) {
    error = "cannot start gzip decompression";
    return false;
  }
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  z.avail_in = static_cast<uInt>(compressed.size());
  char out[65536];
  int status = Z_OK;
  while (status != Z_STREAM_END || z.avail_in > 0) {
    if (status == Z_STREAM_END) {
      // Concatenated gzip members (as `cat a.gz b.gz` makes) continue.
      if (inflateReset(&z) != Z_OK) break;
    }
    z.next_out = reinterpret_cast<Bytef*>(out);
    z.avail_out = sizeof out;
    status = inflate(&z, Z_NO_FLUSH);
    text.append(out, sizeof out - z.avail_out);
    if (status == Z_STREAM_END) continue;
    if (status != Z_OK) {
      error =
          std::string("damaged gzip data") + (z.msg != nullptr ? std::string(": ") + z.msg : "");
      inflateEnd(&z);
      return false;
    }
    if (z.avail_in == 0 && z.avail_out != 0) {
      error = "damaged gzip data: the compressed data ends early";
      inflateEnd(&z);
      return false;
    }
  }
  inflateEnd(&z);
  return true;
}

namespace {

/// Reads the records of one input's whole text: decompressed first when it
/// is gzip data (its kind from the name without ".gz"), MOL2 refused.
bool read_content(std::string content, const std::string& label, const std::string& path,
                  std::vector<InputRecord>& records, std::string& error) {
  std::string name = path;
  if (isGzip(content)) {
    std::string text;
    if (!gunzip(content, text, error)) {
      error = "cannot read " + label + ": " + error;
      return false;
    }
    content = std::move(text);
    if (lower_extension(name) == "gz") name.resize(name.size() - 3);
  }
  if (lower_extension(name) == "mol2" || content.compare(0, 17, "@<TRIPOS>MOLECULE") == 0 ||
      content.find("\n@<TRIPOS>MOLECULE") != std::string::npos) {
    error = "cannot read " + label +
            ": MOL2 input is not supported; convert it to SD or SMILES first (for example "
            "with Open Babel: obabel in.mol2 -O in.sdf)";
    return false;
  }
  const RecordKind kind = sniffKind(name, content.substr(0, kSniffBytes));
  // A SMILES file holds at most one record per line: room for them at once
  // instead of moving every record read so far at each growth.
  if (kind == RecordKind::Smiles) {
    records.reserve(records.size() + 1 +
                    static_cast<std::size_t>(std::count(content.begin(), content.end(), '\n')));
  }
  std::istringstream in(std::move(content));
  read_stream(in, label, kind, records);
  return true;
}

/// The whole of `in` in one string, read in large blocks (into storage of
/// the file's size when it is known and plausible: a directory reports an
/// enormous one); false on a read error.
bool read_all(std::istream& in, std::string& out) {
  constexpr std::streamoff kLargestSizeHint = std::streamoff{1} << 30;
  out.clear();
  const std::istream::pos_type start = in.tellg();
  if (start != std::istream::pos_type(-1) && in.seekg(0, std::ios::end)) {
    const std::istream::pos_type end = in.tellg();
    if (end != std::istream::pos_type(-1) && end > start && end - start <= kLargestSizeHint) {
      out.reserve(static_cast<std::size_t>(end - start));
    }
    in.seekg(start);
  }
  in.clear();
  char block[1 << 16];
  while (in.read(block, sizeof block) || in.gcount() > 0) {
    out.append(block, static_cast<std::size_t>(in.gcount()));
  }
  return !in.bad();
}

}  // namespace

bool readInputs(const std::vector<InputSource>& sources, std::istream& standard_input,
                std::vector<InputRecord>& records, std::string& error) {
  int command_line_texts = 0;
  for (const InputSource& source : sources) {
    switch (source.kind) {
      case InputSource::Kind::SmilesText: {
        std::istringstream in(source.value);
        ++command_line_texts;
        readSmilesLines(in, "--smiles#" + std::to_string(command_line_texts), records);
        break;
      }
      case InputSource::Kind::StandardInput: {
        std::string all;
        read_all(standard_input, all);
        if (!read_content(std::move(all), "-", "", records, error)) return false;
        break;
      }
      case InputSource::Kind::File: {
        std::ifstream in(source.value, std::ios::binary);
        if (!in) {
          error = "cannot read " + source.value + ": " + std::strerror(errno);
          return false;
        }
        std::string all;
        if (!read_all(in, all)) {
          error = "cannot read " + source.value + ": read error";
          return false;
        }
        if (!read_content(std::move(all), source.value, source.value, records, error)) {
          return false;
        }
        break;
      }
    }
  }
  for (std::size_t i = 0; i < records.size(); ++i) records[i].number = static_cast<int>(i) + 1;
  return true;
}

}  // namespace Dravin::Cli
