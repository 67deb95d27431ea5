// Output streams, picture files and the failed-input log.
#include "cli/output.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Dravin::Cli {

namespace {

// True only when stat succeeds and reports a directory, so a missing path or a plain file gives
// false.
bool is_folder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates or truncates `path` and writes all of `text`; fclose runs even after a short write so
// the handle is released, and only an open failure carries the system's reason.
bool write_file(const std::string& path, const std::string& text, std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (std::fclose(f) != 0 || !ok) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace

// Each tab, CR and LF becomes one blank, so the length stays the same; other control characters
// pass through unchanged.
std::string tsvField(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return out;
}

// Every character outside the kept set becomes '_', e.g. "Aspirin (acid)" gives "Aspirin__acid_";
// copying stops once 60 characters are out.
std::string safeFileName(const std::string& name) {
  std::string out;
  for (char c : name) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_' || c == '.';
    out += keep ? c : '_';
    if (out.size() >= 60) break;
  }
  while (!out.empty() && out.front() == '.') out.erase(out.begin());
  return out;
}

// Closing here, with the error dropped, still flushes the stream or writes a pending grid when the
// owner never called close.
OutputWriter::~OutputWriter() {
  std::string ignored;
  close(ignored);
}

bool OutputWriter::open(const std::string& path, Format format, int records,
                        const std::string& header, std::string& error) {
  path_ = path;
  format_ = format;
  records_ = records;
  single_ = records == 1;
  // Digits of the largest record number; 250 records give 3, so record 7 is named "007".
  width_ = static_cast<int>(std::to_string(std::max(records, 1)).size());
  // SVG to a path opens no stream: file_ stays null and write() creates each picture file itself.
  if (format == Format::Svg && path != "-") {
    folder_ = (!path.empty() && path.back() == '/') || is_folder(path);
    if (folder_) {
      // EEXIST is accepted, so the check after it catches a non-directory already at that path.
      if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
        error = "cannot create folder " + path + ": " + std::strerror(errno);
        return false;
      }
      if (!is_folder(path)) {
        error = "cannot create folder " + path;
        return false;
      }
      return true;
    }
    if (single_) return true;  // the one picture is written as `path`
    return true;
  }
  // Standard output is not owned, so close() only flushes it.
  if (path == "-") {
    file_ = stdout;
    owned_ = false;
  } else {
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) {
      error = "cannot write " + path + ": " + std::strerror(errno);
      return false;
    }
    owned_ = true;
  }
  // The header goes out before any payload; an empty header writes nothing.
  if (!header.empty() && std::fwrite(header.data(), 1, header.size(), file_) != header.size()) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

bool OutputWriter::write(const InputRecord& record, const std::string& payload,
                         std::string& error) {
  // In grid mode, pictures are only collected, including for "-"; close() writes them all.
  if (grid_columns_ > 0 && format_ == Format::Svg) {
    cells_.emplace_back(record.number, payload);
    return true;
  }
  if (format_ == Format::Svg && path_ != "-") {
    const std::string name = safeFileName(record.name);
    std::string number = std::to_string(record.number);
    // Zero padding to width_, e.g. width 3 and record 7 give "out/007-aspirin.svg"; with an empty
    // name there is no dash.
    if (static_cast<int>(number.size()) < width_) {
      number.insert(0, static_cast<std::size_t>(width_) - number.size(), '0');
    }
    std::string file;
    if (folder_) {
      file = path_;
      if (file.back() != '/') file += '/';
      file += number + (name.empty() ? "" : "-" + name) + ".svg";
    } else if (single_) {
      file = path_;
    } else {
      // A dot counts as an extension only after the last slash, so "a.b/pic" and record 12 give
      // "a.b/pic-12.svg"; this form uses the unpadded number.
      const std::size_t dot = path_.find_last_of('.');
      const std::size_t slash = path_.find_last_of('/');
      const bool has_ext = dot != std::string::npos && (slash == std::string::npos || dot > slash);
      file =
          (has_ext ? path_.substr(0, dot) : path_) + "-" + std::to_string(record.number) + ".svg";
    }
    return write_file(file, payload, error);
  }
  // No stream when open() was not called, failed before opening, or close() already ran; the
  // payload is then dropped with success.
  if (file_ == nullptr) return true;
  if (std::fwrite(payload.data(), 1, payload.size(), file_) != payload.size()) {
    error = "cannot write " + (path_ == "-" ? std::string("standard output") : path_);
    return false;
  }
  return true;
}

namespace {

/// Width and height attributes of the first <svg> element of a picture.
bool picture_size(const std::string& svg, double* width, double* height) {
  // Reads width and height by atof after the first "<svg "; false when either is missing or not
  // positive.
  const std::size_t at = svg.find("<svg ");
  if (at == std::string::npos) return false;
  auto attribute = [&](const char* name, double* value) {
    const std::string key = std::string(" ") + name + "=\"";
    const std::size_t k = svg.find(key, at);
    if (k == std::string::npos) return false;
    *value = std::atof(svg.c_str() + k + key.size());
    return *value > 0;
  };
  return attribute("width", width) && attribute("height", height);
}

/// One SVG document holding the pictures in rows of `columns` cells, each
/// picture nested as an <svg> element at its cell; a record without a picture
/// leaves its cell empty.
std::string grid_picture(std::vector<std::pair<int, std::string>> cells, int records, int columns) {
  // Each cell's place comes from its record number, not its position in the list, so a record
  // without a picture leaves a gap.
  std::sort(cells.begin(), cells.end(),
            [](const auto& x, const auto& y) { return x.first < y.first; });
  // 400 by 300 when there are no pictures; otherwise the first picture's size is used for every
  // cell.
  double cell_w = 400.0, cell_h = 300.0;
  if (!cells.empty()) picture_size(cells.front().second, &cell_w, &cell_h);
  // E.g. 10 records, 4 columns, default cells: 4 columns, 3 rows, a 1600 by 900 canvas; columns
  // are capped at the record count.
  const int count = std::max(records, 1);
  const int cols = std::min(columns, count);
  const int rows = (count + cols - 1) / cols;
  char buffer[160];
  std::snprintf(buffer, sizeof buffer,
                "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"%.0f\" "
                "height=\"%.0f\" viewBox=\"0 0 %.0f %.0f\">\n",
                cell_w * cols, cell_h * rows, cell_w * cols, cell_h * rows);
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += buffer;
  for (const auto& [number, svg] : cells) {
    const std::size_t at = svg.find("<svg ");
    if (at == std::string::npos) continue;
    // Record 6 with 4 columns has index 5, so it sits at x 400, y 300.
    const int index = number - 1;
    std::snprintf(buffer, sizeof buffer, "<svg x=\"%.0f\" y=\"%.0f\" ", cell_w * (index % cols),
                  cell_h * (index / cols));
    out += buffer;
    // The picture's own "<svg " is replaced by one carrying x and y; anything before it, such as
    // an XML declaration, is dropped.
    out += svg.substr(at + 5);
  }
  out += "</svg>\n";
  return out;
}

}  // namespace

bool OutputWriter::close(std::string& error) {
  if (grid_columns_ > 0 && format_ == Format::Svg) {
    const int columns = grid_columns_;
    // Cleared before writing so a later close, such as the destructor's, does not write the grid
    // again.
    grid_columns_ = 0;
    const std::string picture = grid_picture(std::move(cells_), records_, columns);
    cells_.clear();
    if (path_ == "-") {
      if (std::fwrite(picture.data(), 1, picture.size(), stdout) != picture.size()) {
        error = "cannot write standard output";
        return false;
      }
      return std::fflush(stdout) == 0;
    }
    return write_file(path_, picture, error);
  }
  if (file_ == nullptr) return true;
  // file_ is cleared afterwards, so calling close again returns true and does nothing.
  bool ok = std::fflush(file_) == 0;
  if (owned_) ok = std::fclose(file_) == 0 && ok;
  file_ = nullptr;
  if (!ok) error = "cannot write " + (path_ == "-" ? std::string("standard output") : path_);
  return ok;
}

ErrorLog::~ErrorLog() {
  std::string ignored;
  close(ignored);
}

bool ErrorLog::open(const std::string& path, std::string& error) {
  file_ = std::fopen(path.c_str(), "wb");
  if (file_ == nullptr) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  // Header line of the four columns that add() writes.
  std::fputs("record\tname\tinput\treason\n", file_);
  return true;
}

void ErrorLog::add(const InputRecord& record, const std::string& reason) {
  if (file_ == nullptr) return;
  // SMILES records log their text; other records log their source.
  const std::string input = record.kind == RecordKind::Smiles ? record.text : record.source;
  std::fprintf(file_, "%d\t%s\t%s\t%s\n", record.number, tsvField(record.name).c_str(),
               tsvField(input).c_str(), tsvField(reason).c_str());
}

// Repeat calls are no-ops because file_ is cleared.
bool ErrorLog::close(std::string& error) {
  if (file_ == nullptr) return true;
  const bool ok = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!ok) error = "cannot write the error file";
  return ok;
}

}  // namespace Dravin::Cli
