// Command-line parsing of the dravin front end.
#include "cli/options.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <initializer_list>

namespace Dravin::Cli {

namespace {

// Succeeds only when the whole text is a base-10 integer within low..high inclusive; on failure
// `value` is left unchanged. The range is checked on the long before narrowing, so "99999999999"
// fails instead of wrapping. strtol skips leading blanks, so " 12" passes.
bool parse_int(const std::string& text, int low, int high, int& value) {
  // Empty text must be refused here: strtol would consume nothing, leave `end` on the terminator
  // and read it as 0.
  if (text.empty()) return false;
  char* end = nullptr;
  // strtol sets errno only on overflow, so a stale value from an earlier call would make a good
  // number fail.
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  // `*end != '\0'` rejects trailing text such as "4k" or "1.5".
  if (errno != 0 || end == nullptr || *end != '\0' || v < low || v > high) return false;
  value = static_cast<int>(v);
  return true;
}

// This list must agree with the command lists in parseOptions' two error messages.
bool known_command(const std::string& c) {
  return c == "2d" || c == "3d" || c == "extent" || c == "inspect" || c == "surface" ||
         c == "props" || c == "hash" || c == "stereoisomers";
}

/// A finite number written in full ("1.5", "-2", "1e1").
bool parse_number(const std::string& text, double& value) {
  // Empty text would pass strtod as 0 with `end` on the terminator, so it is refused first.
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text.c_str(), &end);
  // strtod accepts "inf" and "nan", which isfinite rejects. ERANGE rejects an overflowing value
  // such as "1e999".
  if (errno != 0 || end == nullptr || *end != '\0' || !std::isfinite(v)) return false;
  value = v;
  return true;
}

/// Checks one option of dravin surface and stores its text. False with `error`.
bool surface_option(const std::string& arg, const std::string& v, SurfaceOptions& s,
                    std::string& error) {
  // The match is exact and case-sensitive. The list for the message grows as the loop goes, so on
  // a miss it holds every name, e.g. "ESP, HYP, HBP".
  auto one_of = [&](std::initializer_list<const char*> names, std::string& out) {
    std::string list;
    for (const char* name : names) {
      if (v == name) {
        out = v;
        return true;
      }
      list += list.empty() ? name : std::string(", ") + name;
    }
    error = "option " + arg + " needs one of " + list + " (exact spelling), not '" + v + "'";
    return false;
  };
  double number = 0.0;
  int count = 0;
  // `any` records that some surface option was given. parseOptions uses it to refuse these options
  // for other commands, and since a rejected value stops parsing anyway, setting it before the
  // check does no harm.
  s.any = true;
  if (arg == "--property") return one_of({"ESP", "HYP", "HBP"}, s.property);
  if (arg == "--autocorrelation") return one_of({"Moreau", "Moran", "Geary"}, s.autocorrelation);
  if (arg == "--surface") return one_of({"Conolly", "Richards"}, s.model);
  if (arg == "--hydrophobicity") return one_of({"Heiden", "Audry"}, s.hydrophobicity);
  if (arg == "--density" || arg == "--dielectric") {
    // `!(number > 0.0)` refuses 0 and negatives. The option's text, not the parsed number, is
    // stored, so the value keeps the spelling the user gave.
    if (!parse_number(v, number) || !(number > 0.0)) {
      error = "option " + arg + " needs a number above 0, not '" + v + "'";
      return false;
    }
    (arg == "--density" ? s.density : s.dielectric) = v;
    return true;
  }
  // Any finite distance is accepted here, even a negative one. Whether the minimum lies below the
  // maximum is checked only after all options are read.
  if (arg == "--min-dist" || arg == "--max-dist") {
    if (!parse_number(v, number)) {
      error = "option " + arg + " needs a distance in Angstrom, not '" + v + "'";
      return false;
    }
    (arg == "--min-dist" ? s.minDist : s.maxDist) = v;
    return true;
  }
  if (arg == "--intervals") {
    if (!parse_int(v, 1, 10000, count)) {
      error = "option --intervals needs a number of distance intervals from 1 to 10000, not '" + v +
              "'";
      return false;
    }
    s.intervals = v;
    return true;
  }
  if (arg == "--min-points") {
    if (!parse_int(v, 0, 60000, count)) {
      error = "option --min-points needs a number of points from 0 to 60000, not '" + v + "'";
      return false;
    }
    s.minPoints = v;
    return true;
  }
  // Every other surface option has returned above, so only --points reaches this point.
  if (v.empty()) {
    error = "option --points needs a file name";
    return false;
  }
  s.pointsFile = v;
  return true;
}

// This list must name exactly the options surface_option handles. Any other name reaching
// surface_option would be stored as the points file.
bool is_surface_option(const std::string& arg) {
  return arg == "--property" || arg == "--autocorrelation" || arg == "--surface" ||
         arg == "--hydrophobicity" || arg == "--density" || arg == "--dielectric" ||
         arg == "--min-dist" || arg == "--max-dist" || arg == "--intervals" ||
         arg == "--min-points" || arg == "--points";
}

}  // namespace

// Auto has no name and yields the empty string.
const char* formatName(Format format) {
  switch (format) {
    case Format::Sdf:
      return "sdf";
    case Format::Mol2:
      return "mol2";
    case Format::Svg:
      return "svg";
    case Format::Tsv:
      return "tsv";
    case Format::Jsonl:
      return "jsonl";
    case Format::Smi:
      return "smi";
    case Format::Auto:
      break;
  }
  return "";
}

// Matching ignores case and accepts aliases: "SD" and "mol" give Sdf, "json" gives Jsonl. Unknown
// text gives Auto, which parseOptions reports as an unknown format.
Format formatFromName(const std::string& name) {
  std::string n;
  for (char c : name) n += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (n == "sdf" || n == "sd" || n == "mol") return Format::Sdf;
  if (n == "mol2") return Format::Mol2;
  if (n == "svg") return Format::Svg;
  if (n == "tsv") return Format::Tsv;
  if (n == "jsonl" || n == "json") return Format::Jsonl;
  if (n == "smi" || n == "smiles") return Format::Smi;
  return Format::Auto;
}

Format formatFromPath(const std::string& path) {
  // A trailing slash names a folder of pictures, one SVG per record.
  if (!path.empty() && path.back() == '/') return Format::Svg;  // a folder of pictures
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a folder name: "out.d/result" gives Auto, while
  // "a/b.SDF" gives Sdf.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return Format::Auto;
  return formatFromName(path.substr(dot + 1));
}

bool parseOptions(int argc, const char* const* argv, Options& options, std::string& error) {
  // argv[0], the program name, is skipped.
  std::vector<std::string> args(argv + 1, argv + argc);
  bool only_inputs = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    const std::size_t first_word = i;
    bool command_option = false;
    // A word not starting with '-', a lone "-", an empty word, or any word after "--" is
    // positional. The first positional word seen before "--" must be the command.
    if (only_inputs || arg == "-" || arg.empty() || arg[0] != '-') {
      // After "--", even the first positional word is an input, so the command must come before
      // "--".
      if (options.command.empty() && !only_inputs) {
        if (!known_command(arg)) {
          error = "unknown command '" + arg +
                  "' (commands: 2d, 3d, extent, inspect, surface, props, hash, stereoisomers)";
          return false;
        }
        options.command = arg;
        continue;
      }
      InputSource source;
      // A lone "-" means standard input; anything else is a file path.
      source.kind = arg == "-" ? InputSource::Kind::StandardInput : InputSource::Kind::File;
      source.value = arg;
      options.inputs.push_back(source);
      continue;
    }
    if (arg == "--") {
      only_inputs = true;
      continue;
    }
    // "--name=value" is the same as "--name value".
    std::string inline_value;
    bool has_inline = false;
    // Only long options are split at '='. "-o=x" stays whole and ends in the unknown-option
    // branch.
    if (arg.compare(0, 2, "--") == 0) {
      const std::size_t eq = arg.find('=');
      if (eq != std::string::npos) {
        inline_value = arg.substr(eq + 1);
        // The split is at the first '=', so "--smiles=C=C" gives the value "C=C".
        arg = arg.substr(0, eq);
        has_inline = true;
      }
    }
    // Without an inline value, the next word is taken even if it starts with '-': "-o -v" writes
    // to a file named "-v". Advancing i makes the loop skip that word.
    auto value = [&](std::string& out) {
      if (has_inline) {
        out = inline_value;
        return true;
      }
      if (i + 1 >= args.size()) {
        error = "option " + arg + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    // A flag given as "--help=x" is refused. For a word without '=', has_inline stays false and
    // the flag passes.
    auto flag = [&]() {
      if (has_inline) error = "option " + arg + " takes no value";
      return !has_inline;
    };
    std::string v;
    if (arg == "-h" || arg == "--help") {
      if (!flag()) return false;
      options.help = true;
    } else if (arg == "--version") {
      if (!flag()) return false;
      options.version = true;
    } else if (arg == "-o" || arg == "--output") {
      if (!value(v)) return false;
      if (v.empty()) {
        error = "option " + arg + " needs a file name";
        return false;
      }
      options.output = v;
    } else if (arg == "-f" || arg == "--format") {
      if (!value(v)) return false;
      options.format = formatFromName(v);
      if (options.format == Format::Auto) {
        error = "unknown format '" + v + "' (formats: sdf, mol2, svg, tsv, jsonl, smi)";
        return false;
      }
    } else if (arg == "-j" || arg == "--jobs") {
      if (!value(v)) return false;
      // parse_int writes options.jobs only on success, so it stays 0 (meaning not given) after a
      // refused value.
      if (!parse_int(v, 1, 1024, options.jobs)) {
        error = "option " + arg + " needs a number of workers from 1 to 1024, not '" + v + "'";
        return false;
      }
    } else if (arg == "--timeout") {
      if (!value(v)) return false;
      if (!parse_int(v, 1, INT_MAX, options.timeoutMs)) {
        error = "option --timeout needs a positive number of milliseconds, not '" + v + "'";
        return false;
      }
    } else if (arg == "--errors") {
      if (!value(v)) return false;
      if (v.empty()) {
        error = "option --errors needs a file name";
        return false;
      }
      options.errors = v;
    } else if (arg == "--hydrogens") {
      if (!value(v)) return false;
      if (v == "add") {
        command_option = true;
        options.hydrogens = Hydrogens::Add;
      } else if (v == "keep") {
        command_option = true;
        options.hydrogens = Hydrogens::Keep;
      } else {
        error = "option --hydrogens needs 'add' or 'keep', not '" + v + "'";
        return false;
      }
    } else if (arg == "--max") {
      if (!value(v)) return false;
      if (!parse_int(v, 1, 1000000, options.maxIsomers)) {
        error = "option --max needs a number of isomers from 1 to 1000000, not '" + v + "'";
        return false;
      }
      // command_option marks options whose words are copied into commandArgs, which
      // hand_over_to_dask passes on as --arg=WORD.
      command_option = true;
    } else if (arg == "--check-3d") {
      if (!flag()) return false;
      options.check3d = true;
      command_option = true;
    } else if (arg == "--3d") {
      if (!flag()) return false;
      options.isomers3d = true;
      command_option = true;
    } else if (arg == "--precision") {
      if (!value(v)) return false;
      if (!parse_int(v, 0, 15, options.precision)) {
        error = "option --precision needs a number of decimals from 0 to 15, not '" + v + "'";
        return false;
      }
      command_option = true;
    } else if (arg == "--conformers") {
      if (!value(v)) return false;
      if (!parse_int(v, 1, 1000, options.conformers)) {
        error =
            "option --conformers needs a number of conformations from 1 to 1000, not '" + v + "'";
        return false;
      }
      command_option = true;
    } else if (arg == "--grid") {
      if (!value(v)) return false;
      if (!parse_int(v, 1, 100, options.grid)) {
        error = "option --grid needs a number of columns from 1 to 100, not '" + v + "'";
        return false;
      }
    } else if (arg == "--atom-numbers") {
      if (!flag()) return false;
      options.atomNumbers = true;
      command_option = true;
    } else if (is_surface_option(arg)) {
      if (!value(v)) return false;
      if (!surface_option(arg, v, options.surface, error)) return false;
      command_option = true;
    } else if (arg == "--smiles") {
      if (!value(v)) return false;
      options.inputs.push_back({InputSource::Kind::SmilesText, v});
    } else if (arg == "-v" || arg == "--verbose") {
      if (!flag()) return false;
      options.verbosity = 2;
    } else if (arg == "-q" || arg == "--quiet") {
      if (!flag()) return false;
      options.verbosity = 0;
    } else if (arg == "--dask") {
      if (!value(v)) return false;
      if (v.empty()) {
        error = "option --dask needs a scheduler address or 'local'";
        return false;
      }
      options.dask = v;
    } else if (arg == "--partition-size") {
      if (!value(v)) return false;
      if (!parse_int(v, 1, 100000000, options.partitionSize)) {
        error = "option --partition-size needs a number of records from 1 to 100000000, not '" + v +
                "'";
        return false;
      }
    } else if (arg == "--progress") {
      if (!flag()) return false;
      options.progress = 1;
    } else if (arg == "--no-progress") {
      if (!flag()) return false;
      options.progress = 0;
    } else {
      error = "unknown option '" + arg + "'";
      return false;
    }
    // The copy runs from the option's first word to i inclusive: "--max 5" copies two words,
    // "--max=5" one.
    if (command_option) {
      options.commandArgs.insert(options.commandArgs.end(), args.begin() + first_word,
                                 args.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    }
  }
  // --help and --version skip every later check, even a missing command or input.
  if (options.help || options.version) return true;
  if (options.command.empty()) {
    error =
        "no command given (commands: 2d, 3d, extent, inspect, surface, props, hash, stereoisomers; "
        "see --help)";
    return false;
  }
  if (options.grid > 0 && options.command != "2d") {
    error = "option --grid belongs to the 2d command";
    return false;
  }
  // --max counts as given when it differs from its default of 32.
  if ((options.maxIsomers != 32 || options.check3d || options.isomers3d) &&
      options.command != "stereoisomers") {
    error = "options --max, --check-3d and --3d belong to the stereoisomers command";
    return false;
  }
  // conformers stays 0 unless given, because parse_int requires at least 1.
  if (options.conformers > 0 && options.command != "3d") {
    error = "option --conformers belongs to the 3d command";
    return false;
  }
  if (options.surface.any && options.command != "surface") {
    error = "the surface options belong to the surface command";
    return false;
  }
  // Both values were already checked by parse_number, so its results are ignored here. Equal
  // values fail: --min-dist 5 --max-dist 5 is refused.
  if (options.command == "surface") {
    // The distance range as the calculator would see it (defaults 1 and 13).
    double low = 1.0;
    double high = 13.0;
    if (!options.surface.minDist.empty()) parse_number(options.surface.minDist, low);
    if (!options.surface.maxDist.empty()) parse_number(options.surface.maxDist, high);
    if (!(low < high)) {
      error = "the surface distance range needs --min-dist below --max-dist (defaults 1 and 13)";
      return false;
    }
  }
  if (options.inputs.empty()) {
    error = "no input given (files, '-' for standard input, or --smiles TEXT)";
    return false;
  }
  // With --dask, inputs must be files the cluster can open, the output must be a folder and the
  // format must be SD or unset.
  if (!options.dask.empty()) {
    // The cluster's workers read the inputs themselves and write one file
    // per partition into a folder.
    if (options.command != "3d" && options.command != "2d") {
      error = "option --dask belongs to the 3d and 2d commands";
      return false;
    }
    for (const InputSource& source : options.inputs) {
      if (source.kind != InputSource::Kind::File) {
        error = "option --dask reads files or URLs the workers can read, not --smiles or '-'";
        return false;
      }
    }
    if (options.output == "-") {
      error = "option --dask needs -o FOLDER for the part files";
      return false;
    }
    // Auto is allowed because the format has not been chosen yet at this point.
    if (options.format != Format::Auto && options.format != Format::Sdf) {
      error = "option --dask writes SD files";
      return false;
    }
    // -j sizes only the workers that --dask local starts itself.
    if (options.jobs > 0 && options.dask != "local") {
      error =
          "option -j sets the workers of --dask local; start a cluster's workers with "
          "'dask worker'";
      return false;
    }
  } else if (options.partitionSize != 0) {
    error = "option --partition-size belongs to --dask";
    return false;
  }
  return true;
}

}  // namespace Dravin::Cli
