// Set-up of the commands: output formats and the per-record tasks.
#include "cli/commands.h"

#include <algorithm>

#include "cli/core_session.h"
#include "cli/host_commands.h"
#include "cli/host_session.h"
#include "cli/inspect.h"
#include "cli/isomers_hash.h"

namespace Dravin::Cli {

namespace {

// Joins the format names with ", ", so two formats give "A, B" and one gives its name alone.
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
  // An explicit -f wins. Only an Auto format with a named output (not "-" for standard output)
  // looks at the extension.
  Format format = options.format;
  if (format == Format::Auto && options.output != "-") {
    format = formatFromPath(options.output);
    // An extension that names no format is a mistake more often than a wish
    // for the default format: say so instead of guessing.
    const std::string& out = options.output;
    const std::size_t slash = out.find_last_of('/');
    const std::size_t dot = out.find_last_of('.');
    // The dot must follow the last slash, not end the name and not be its first character. So
    // "out/r.xyz" has an extension, while "out/.hidden", "a.b/file" and "file." do not.
    const bool has_ext = dot != std::string::npos && dot + 1 < out.size() &&
                         (slash == std::string::npos || dot > slash) &&
                         dot > (slash == std::string::npos ? 0 : slash + 1);
    if (format == Format::Auto && has_ext) {
      error = "cannot tell the output format from '" + out + "' (extensions: .sdf, .mol2, " +
              ".svg, .tsv, .jsonl); give it with -f";
      return false;
    }
  }
  // With neither -f nor a known extension, the command's first listed format is taken.
  if (format == Format::Auto) format = command.formats.front();
  // A format chosen by -f or by extension but not in the command's list is refused; for example,
  // inspect accepts Jsonl only.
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
  // `usage` starts true so that a failed format choice or an unknown command reports as a usage
  // error. It turns false once the format is accepted, so later failures (plug-in, calculator,
  // entry loading) report as set-up failures.
  usage = true;
  const bool add_hydrogens = options.hydrogens == Hydrogens::Add;
  if (options.command == "inspect") {
    command.formats = {Format::Jsonl};
    if (!select_format(options, command, error)) return false;
    usage = false;
    if (!loadInspectEntry(error)) return false;
    // The task captures its settings by value, because it runs later in the forked workers.
    command.task = [add_hydrogens](const InputRecord& record) {
      return inspectRecord(record, add_hydrogens);
    };
    return true;
  } else if (options.command == "props") {
    // The host's own calculators: no libdravin calculator is needed, but the
    // plug-in reads SMILES for the host.
    command.formats = {Format::Tsv, Format::Jsonl};
    if (!select_format(options, command, error)) return false;
    usage = false;
    if (!loadDravinPlugin(error)) return false;
    // Tables are loaded here in the parent before the fork, so every worker inherits them already
    // built.
    loadCoreTables();
    HostSettings settings;
    settings.format = command.format;
    // A header is set only for TSV; the task's own format decides the per-record text.
    if (command.format == Format::Tsv) command.header = propsHeader();
    command.task = [settings](const InputRecord& record) { return runProps(record, settings); };
    return true;
  } else if (options.command == "hash") {
    command.formats = {Format::Tsv, Format::Jsonl};
    if (!select_format(options, command, error)) return false;
    usage = false;
    if (command.format == Format::Tsv) command.header = hashHeader();
    const Format format = command.format;
    command.task = [format](const InputRecord& record) { return hashRecord(record, format); };
    return true;
  } else if (options.command == "stereoisomers") {
    command.formats = {Format::Smi, Format::Sdf};
    if (!select_format(options, command, error)) return false;
    usage = false;
    if (!loadStereoisomerEntry(error)) return false;
    IsomerSettings settings;
    settings.maxIsomers = options.maxIsomers;
    settings.check3d = options.check3d;
    settings.coordinates3d = options.isomers3d;
    if (command.format == Format::Sdf) {
      // Which calculator SDF output needs depends on whether the isomers get 3D coordinates.
      const char* calculator = options.isomers3d ? "CalcDravin3d" : "CalcDravin2d";
      if (!calculatorAvailable(calculator)) {
        error = "SDF output needs the calculator " + std::string(calculator) + ", which the " +
                pluginName() + " does not provide";
        return false;
      }
      // The conformer entry is needed only for 3D isomers; the tables are loaded for every SDF
      // run.
      if (options.isomers3d && !loadConformerEntry(error)) return false;
      loadCoreTables();
      settings.host.format = Format::Sdf;
      settings.host.addHydrogens = options.hydrogens == Hydrogens::Add;
      settings.host.precision = options.precision;
    }
    const Format format = command.format;
    command.task = [settings, format](const InputRecord& record) {
      return stereoisomerRecord(record, settings, format);
    };
    return true;
  } else if (options.command == "2d" || options.command == "extent" || options.command == "3d") {
    // Host commands: each is its output formats, its hydrogen default, the
    // calculator it needs and its task.
    const bool is_3d = options.command == "3d";
    if (options.command == "extent") {
      command.formats = {Format::Tsv, Format::Jsonl};
    } else if (is_3d) {
      command.formats = {Format::Sdf, Format::Mol2};
    } else {
      command.formats = {Format::Sdf, Format::Mol2, Format::Svg};
    }
    if (!select_format(options, command, error)) return false;
    usage = false;
    if (!loadDravinPlugin(error)) return false;
    const char* calculator = is_3d ? "CalcDravin3d" : "CalcDravin2d";
    if (!calculatorAvailable(calculator)) {
      error = "the " + options.command + " command needs the calculator " +
              std::string(calculator) + ", which the " + pluginName() + " does not provide";
      return false;
    }
    if (is_3d && !loadConformerEntry(error)) return false;
    loadCoreTables();
    HostSettings settings;
    settings.format = command.format;
    // Hydrogens are added when asked for and, for 3d only, also by default. For example, 2d with
    // the default adds none while 3d with the default adds them.
    settings.addHydrogens =
        options.hydrogens == Hydrogens::Add || (is_3d && options.hydrogens == Hydrogens::Default);
    settings.precision = options.precision;
    settings.conformers = options.conformers;
    settings.atomNumbers = options.atomNumbers;
    // Stereo hydrogens are folded only for 2d and extent with default hydrogens, and never for
    // Mol2 output.
    settings.foldStereoHydrogens =
        !is_3d && options.hydrogens == Hydrogens::Default && command.format != Format::Mol2;
    // Core messages are kept from verbosity 2 upward.
    settings.coreMessages = options.verbosity >= 2;
    if (options.command == "2d") {
      command.task = [settings](const InputRecord& record) { return run2d(record, settings); };
    } else if (is_3d) {
      command.task = [settings](const InputRecord& record) { return run3d(record, settings); };
    } else {
      if (command.format == Format::Tsv) command.header = extentHeader();
      command.task = [settings](const InputRecord& record) { return runExtent(record, settings); };
    }
    return true;
  } else if (options.command == "surface") {
    command.formats = {Format::Tsv, Format::Jsonl};
    if (!select_format(options, command, error)) return false;
    usage = false;
    if (!loadDravinPlugin(error)) return false;
    if (!calculatorAvailable("CalcSurface")) {
      error = "the surface command needs the calculator CalcSurface, which the " + pluginName() +
              " does not provide";
      return false;
    }
    if (!loadSurfaceEntry(error)) return false;
    loadCoreTables();
    HostSettings settings;
    settings.format = command.format;
    settings.addHydrogens = true;
    settings.coreMessages = options.verbosity >= 2;
    settings.surfaceOptions = surfaceOptionText(options.surface);
    settings.pointsFile = options.surface.pointsFile;
    // The shared pointer is copied, not the number, so the record count the caller sets after this
    // set-up is the one the task reads.
    settings.recordCount = command.recordCount;
    const int intervals =
        options.surface.intervals.empty() ? 12 : std::stoi(options.surface.intervals);
    if (command.format == Format::Tsv) command.header = surfaceHeader(intervals);
    command.task = [settings](const InputRecord& record) { return runSurface(record, settings); };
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
