// Set-up of the commands: output formats and the per-record tasks.
#include "cli/commands.h"

#include <algorithm>

#include "cli/core_session.h"
#include "cli/host_commands.h"
#include "cli/host_session.h"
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

/// The output format from -f, the output's extension or the default.
bool select_format(const Options& options, Command& command, std::string& error) {
  Format format = options.format;
  if (format == Format::Auto && options.output != "-") format = formatFromPath(options.output);
  if (format == Format::Auto) format = command.formats.front();
  if (std::find(command.formats.begin(), command.formats.end(), format) == command.formats.end()) {
    error = "dravin " + options.command + " cannot write " + formatName(format) +
            " (formats: " + format_list(command.formats) + ")";
    return false;
  }
  command.format = format;
  return true;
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
  } else if (options.command == "2d" || options.command == "extent") {
    const bool is_2d = options.command == "2d";
    command.formats = is_2d ? std::vector<Format>{Format::Sdf, Format::Mol2, Format::Svg}
                            : std::vector<Format>{Format::Tsv, Format::Jsonl};
    if (!select_format(options, command, error)) return false;
    usage = false;
    if (!loadDravinPlugin(error)) return false;
    loadCoreTables();
    HostSettings settings;
    settings.format = command.format;
    settings.addHydrogens = add_hydrogens;
    settings.precision = options.precision;
    if (is_2d) {
      command.task = [settings](const InputRecord& record) { return run2d(record, settings); };
    } else {
      if (command.format == Format::Tsv) command.header = extentHeader();
      command.task = [settings](const InputRecord& record) { return runExtent(record, settings); };
    }
    return true;
  } else {
    error = "command '" + options.command + "' is not available in this build";
    return false;
  }
  if (!select_format(options, command, error)) return false;
  usage = false;
  return true;
}

}  // namespace Dravin::Cli
