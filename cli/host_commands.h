// The commands that run through the host: 2D coordinates, extents and the
// host's own atom properties. Each
// reads a record into a host compound, asks for properties through
// calculable keys and formats the result.
#pragma once

#include <memory>
#include <string>

#include "cli/batch.h"
#include "cli/input.h"
#include "cli/options.h"

namespace Dravin::Cli {

/// Settings shared by the host commands.
struct HostSettings {
  Format format = Format::Sdf;
  bool addHydrogens = false;
  int precision = -1;         ///< "Precision" of the coordinate calculators; -1 their default
  bool coreMessages = false;  ///< -v: every core message line is passed on
  int conformers = 0;         ///< 3d: conformations per molecule, each with its data fields; 0 one
  bool atomNumbers = false;   ///< SVG: atom numbers beside the atoms
  /// Molfile hydrogens wedged only to show their centre's configuration are
  /// drawn as wedges at the centre, not as atoms (foldStereoHydrogens).
  bool foldStereoHydrogens = false;
  std::string surfaceOptions;        ///< surface: CalcSurface's control-parameter text
  std::string pointsFile;            ///< surface: --points FILE; "" none
  std::shared_ptr<int> recordCount;  ///< surface: number of input records (file naming)
};

/// dravin 2d: A_XY of CalcDravin2d, written as SDF, MOL2 or SVG.
Outcome run2d(const InputRecord& record, const HostSettings& settings);

/// Looks up the plug-in's exported entry dravinBuildConformations in the
/// library the host has loaded (loadDravinPlugin first); false with `error`
/// when the library has none.
bool loadConformerEntry(std::string& error);

/// dravin 3d: one conformation (the one CalcDravin3d computes) or, with
/// `conformers`, up to that many distinct ones, each its own record with the
/// data fields conformer_index (1, 2, ...) and relative_energy; written as
/// SDF or MOL2. A failure carries the core's reason and writes nothing.
Outcome run3d(const InputRecord& record, const HostSettings& settings);

/// dravin extent: the M_XY_* properties of CalcExtentXY over the 2D
/// depiction, written as a TSV row or a JSON line.
Outcome runExtent(const InputRecord& record, const HostSettings& settings);

/// The TSV column line of dravin extent.
const char* extentHeader();

/// dravin props: the host's own atom properties of every atom of the host
/// compound (the input's atoms in input order, then the hydrogens the input
/// left implicit): A_QTOT of CalcPartialCharges and A_XLOGP of
/// CalcAtomicLogP, with the molecule's M_XLOGP. TSV: one row per atom
/// (propsHeader); JSON lines: one line per molecule with the arrays
/// "elements", "charges" and "logp_contributions" and the number "logp".
Outcome runProps(const InputRecord& record, const HostSettings& settings);

/// The TSV column line of dravin props.
const char* propsHeader();

/// Looks up the plug-in's exported entry dravinSurfacePoints (loadDravinPlugin
/// first); false with `error` when the library has none.
bool loadSurfaceEntry(std::string& error);

/// CalcSurface's control-parameter text ("SurfaceProperty=HBP;Density=5")
/// of the surface options given; empty ones keep their defaults.
std::string surfaceOptionText(const SurfaceOptions& options);

/// dravin surface: M_AC_SURFACE of CalcSurface as a TSV row (record, name,
/// the coefficients) or a JSON line. A record with 3D coordinates keeps them;
/// the hydrogens it leaves implicit are placed on them (placeAddedHydrogens).
/// Any other record, or one with a hydrogen that finds no place, is built in
/// 3D by CalcDravin3d first.
/// With `pointsFile` the surface points are written as "x y z value" lines or
/// as PLY (".ply"), one file per record when there are several records
/// (FILE-<record>.<ext>).
Outcome runSurface(const InputRecord& record, const HostSettings& settings);

/// The TSV column line of dravin surface with `intervals` coefficients.
std::string surfaceHeader(int intervals);

}  // namespace Dravin::Cli
