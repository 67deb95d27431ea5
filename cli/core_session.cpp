// The core's message text for the front end, and the core's tables for the
// work the front end still does with the core directly.
#include "cli/core_session.h"

#include "dravin/data/stdvalues.h"

namespace Dravin::Cli {

using namespace Implementation;

// Trailing CR and spaces are stripped first. A severity line starts a report; an indented line is
// kept only while a report is open; any other non-empty line closes the report and is dropped.
// Blank lines are skipped without closing it, so an indented line after a blank line still belongs
// to the report.
std::string severityLines(const std::string& text) {
  std::string out;
  bool in_report = false;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    start = end + 1;
    if (line.empty()) continue;
    const bool severity = line.rfind("ERROR ", 0) == 0 || line.rfind("WARNING ", 0) == 0 ||
                          line.rfind("INFORMATION ", 0) == 0 ||
                          line.rfind("EXIT ON FATAL ERROR", 0) == 0;
    if (severity) {
      in_report = true;
    } else if (line[0] != ' ' || !in_report) {
      in_report = false;
      continue;
    }
    out += line;
    out += '\n';
  }
  return out;
}

std::string lastErrorLine(const std::string& text) {
  std::string last;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    // Later matches overwrite earlier ones, so the last "ERROR " line wins. A trailing CR is not
    // stripped here.
    if (text.compare(start, 6, "ERROR ") == 0) last = text.substr(start + 6, end - start - 6);
    start = end + 1;
  }
  return last;
}

void loadCoreTables() {
  // The static flag lets every command branch call this freely; a forked worker inherits it
  // already set.
  static bool loaded = false;
  if (loaded) return;
  loadStandardValues();
  loaded = true;
}

}  // namespace Dravin::Cli
