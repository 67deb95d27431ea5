// Set-up of the commands: output formats and the per-record tasks.
#include "cli/commands.h"

#include <algorithm>

#include "cli/core_session.h"
#include "cli/inspect.h"

namespace Dravin::Cli {

namespace {

std::string format_list(const std::vector<Format>& formats) {
  std::string out;
  for (Format f : formats) {
    if (!out.empty()) out += ", ";
    out += formatName(f);
  }
  return out;
}

}  // namespace

bool setUpCommand(const Options& options, Command& command, std::string& error, bool& usage) {
  usage = true;
  const bool add_hydrogens = options.hydrogens == Hydrogens::Add;
  if (options.command == "inspect") {
    command.formats = {Format::Jsonl};
    loadCoreTables();
    command.task = [add_hydrogens](const InputRecord& record) {
      return inspectRecord(record, add_hydrogens);
    };
  } else {
    error = "command '" + options.command + "' is not available in this build";
    return false;
  }
  Format format = options.format;
  if (format == Format::Auto && options.output != "-") format = formatFromPath(options.output);
  if (format == Format::Auto) format = command.formats.front();
  if (std::find(command.formats.begin(), command.formats.end(), format) == command.formats.end()) {
    error = "dravin " + options.command + " cannot write " + formatName(format) +
            " (formats: " + format_list(command.formats) + ")";
    return false;
  }
  command.format = format;
  usage = false;
  return true;
}

}  // namespace Dravin::Cli
