// The command line of the dravin front end: commands, options and their
// checks, and the help text.
#pragma once

#include <string>
#include <vector>

#include "cli/input.h"

namespace Dravin::Cli {

/// Output formats.
enum class Format { Auto, Sdf, Mol2, Svg, Tsv, Jsonl, Smi };

/// Name of a format ("sdf"); "" for Auto.
const char* formatName(Format format);
/// The format of a name ("sdf", "mol", "mol2", "svg", "tsv", "jsonl",
/// "json"); Auto when unknown.
Format formatFromName(const std::string& name);
/// The format named by the extension of `path`; Auto when none fits.
Format formatFromPath(const std::string& path);

/// What to do with hydrogens: keep them as in the input, or add every
/// implicit hydrogen as an atom.
enum class Hydrogens { Default, Add, Keep };

/// The control parameters of dravin surface as given on the command line
/// (texts checked by parseOptions); an empty text keeps the calculator's
/// default.
struct SurfaceOptions {
  std::string property;         ///< --property: ESP, HYP or HBP
  std::string autocorrelation;  ///< --autocorrelation: Moreau, Moran or Geary
  std::string model;            ///< --surface: Conolly or Richards
  std::string hydrophobicity;   ///< --hydrophobicity: Heiden or Audry
  std::string density;          ///< --density: points per square Angstrom, > 0
  std::string intervals;        ///< --intervals: distance bins, >= 1
  std::string minDist;          ///< --min-dist: Angstrom
  std::string maxDist;          ///< --max-dist: Angstrom, above the minimum
  std::string dielectric;       ///< --dielectric: > 0
  std::string minPoints;        ///< --min-points: >= 0
  std::string pointsFile;       ///< --points: where the surface points go; "" none
  bool any = false;             ///< some surface option was given
};

/// Everything the command line sets.
struct Options {
  std::string
      command;  ///< "2d", "3d", "extent", "inspect", "props", "surface", "hash", "stereoisomers"
  std::vector<InputSource> inputs;  ///< in command-line order
  std::string output = "-";         ///< "-" is standard output
  Format format = Format::Auto;     ///< -f, else from the output's extension
  int jobs = 0;                     ///< worker processes; 0: all cores
  int timeoutMs = 0;                ///< per-molecule limit; 0 none
  std::string errors;               ///< --errors TSV; "" none
  Hydrogens hydrogens = Hydrogens::Default;
  int precision = -1;        ///< calculators' "Precision"; -1 their default
  int conformers = 0;        ///< dravin 3d --conformers N: several conformations; 0 one
  bool atomNumbers = false;  ///< dravin 2d --atom-numbers: SVG pictures number their atoms
  int grid = 0;            ///< dravin 2d --grid COLS: all pictures in one SVG, COLS per row; 0 none
  int maxIsomers = 32;     ///< dravin stereoisomers --max N: isomers per molecule
  bool check3d = false;    ///< dravin stereoisomers --check-3d: keep isomers the 3D builder builds
  bool isomers3d = false;  ///< dravin stereoisomers --3d: SDF with 3D coordinates
  SurfaceOptions surface;  ///< dravin surface: its control parameters and --points
  int verbosity = 1;       ///< 0 -q, 1 normal, 2 -v
  int progress = -1;       ///< -1 when standard error is a terminal, 0 off, 1 on
  bool help = false;
  bool version = false;
  /// --dask ADDRESS: convert on the Dask cluster of that scheduler ("local":
  /// a cluster of this machine's cores); "" converts here.
  std::string dask;
  int partitionSize = 0;  ///< --partition-size N: records per Dask task (0: sized by dravin.dask)
  /// The command's own options as given (--hydrogens add, --precision 4, ...),
  /// the words a Dask worker sets the command up with.
  std::vector<std::string> commandArgs;
};

/// Parses argv. Returns false with a one-line `error` for a usage error
/// (unknown command or option, missing or malformed value).
bool parseOptions(int argc, const char* const* argv, Options& options, std::string& error);

/// The --help text.
std::string helpText();

/// The --version text.
std::string versionText();

}  // namespace Dravin::Cli
