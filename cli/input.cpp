// Splitting of SMILES files, SD files and command-line texts into numbered
// records.
#include "cli/input.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace Dravin::Cli {

namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

std::string trimmed(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && is_space(s[b])) ++b;
  while (e > b && is_space(s[e - 1])) --e;
  return s.substr(b, e - b);
}

void strip_cr(std::string& line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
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
  for (std::string line; std::getline(in, line);) {
    ++line_number;
    strip_cr(line);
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
  for (std::string line; std::getline(in, line);) {
    ++line_number;
    strip_cr(line);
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
  std::istringstream lines(head);
  int n = 0;
  for (std::string line; std::getline(lines, line);) {
    ++n;
    if (n == 4 &&
        (line.find("V2000") != std::string::npos || line.find("V3000") != std::string::npos)) {
      return RecordKind::Molfile;
    }
    if (line.compare(0, 6, "M  END") == 0) return RecordKind::Molfile;
  }
  return RecordKind::Smiles;
}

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
        std::ostringstream all;
        all << standard_input.rdbuf();
        const std::string content = all.str();
        std::istringstream in(content);
        read_stream(in, "-", sniffKind("", content.substr(0, 4096)), records);
        break;
      }
      case InputSource::Kind::File: {
        std::ifstream in(source.value, std::ios::binary);
        if (!in) {
          error = "cannot read " + source.value + ": " + std::strerror(errno);
          return false;
        }
        std::string head(4096, '\0');
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        head.resize(static_cast<std::size_t>(in.gcount()));
        in.clear();
        in.seekg(0);
        if (in.bad() || (!in && !head.empty())) {
          error = "cannot read " + source.value;
          return false;
        }
        read_stream(in, source.value, sniffKind(source.value, head), records);
        if (in.bad()) {
          error = "cannot read " + source.value + ": read error";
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
