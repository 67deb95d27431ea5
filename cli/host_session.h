// The front end as a host application: registers libdravin's calculators
// with the host (the library linked into the executable, or one loaded through
// the host's plug-in loading), turns records into host compounds (SMILES
// through the installed SMILES converter, molfiles through the host's
// ConnectionTable) and reads the calculators' results through calculable keys.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/formats/molecule.h"
#include "cli/input.h"
#include "dravin/plugin/calc3d.h"
#include "dravin/plugin/calcsurface.h"
#include "dravin/plugin/inspect.h"
#include "dravin/plugin/isomers_hash.h"
#include "vorel/compound.h"
#include "vorel/property_key.h"

namespace Dravin::Cli {

/// The library's entry and its exported entries the front end calls; null
/// where a loaded library lacks one.
struct PluginEntries {
  void (*init)() = nullptr;  ///< initDRAVIN
  ConformerEntry buildConformations = nullptr;
  SurfacePointsEntry surfacePoints = nullptr;
  InspectEntry inspect = nullptr;
  MolecularHashEntry molecularHash = nullptr;
  StereoisomerEntry stereoisomers = nullptr;
};

/// Makes the library linked into this program the plug-in: loadDravinPlugin
/// runs its initDRAVIN in place and the entries are called directly, with no
/// library opened. `entries` must live for the process.
void useLinkedPlugin(const PluginEntries& entries);

/// Makes a libdravin loaded through the host's plug-in loading, at
/// pluginPath(), the plug-in (cli/plugin_library.cpp).
void usePluginLibrary();

/// Loads a libdravin through the host and fills `entries` from the library
/// loaded; false with `error` when it cannot be loaded.
using PluginLoader = bool (*)(PluginEntries& entries, std::string& error);

/// Makes `loader` the way to the plug-in (what usePluginLibrary does).
void setPluginLoader(PluginLoader loader);

/// Path of the plug-in library to load: $DRAVIN_PLUGIN when set, else
/// libdravin.so beside the executable's folder or in it, else the path of
/// the build.
std::string pluginPath();

/// The plug-in as messages name it: "libdravin (PATH)" for a loaded library,
/// "libdravin linked into this program" otherwise.
std::string pluginName();

/// Registers the plug-in's calculators with the host (once per process):
/// runs the linked library's entry, or loads the library. False with `error`
/// when the library cannot be loaded.
bool loadDravinPlugin(std::string& error);

/// The entries of the registered plug-in; all null before loadDravinPlugin.
const PluginEntries& pluginEntries();

/// A record read for a host calculation: the front end's molecule record
/// (what is written out, atoms in the compound's order) and the host compound.
struct HostMolecule {
  Molecule molecule;
  std::unique_ptr<Vorel::Compound> compound;
};

/// Builds both forms of `record`. SMILES: the record from the core's reader
/// (implicit hydrogens kept as counts), the compound built from the same
/// reading as the host's SMILES converter builds it (one parse); molfile: the record as read, the
/// compound built atom by atom (aromatic bonds given a Kekulé structure first). Every hydrogen is
/// an atom of both (the calculators work on complete molecules); those the input left implicit are
/// marked `added` in the record. False with a one-line `error`; also when the two disagree in their
/// atoms.
/// With `fold_stereo_hydrogens`, hydrogens that are only there to carry a
/// configuration (a SMILES's bracket hydrogens at stereo centres, a
/// molfile's wedged ones) become hidden ones (foldStereoHydrogens).
bool readHostMolecule(const InputRecord& record, HostMolecule& out, std::string& error,
                      bool fold_stereo_hydrogens = false);

/// True when the host knows a calculator of this name.
bool calculatorAvailable(const std::string& name);

/// The calculable key of `property` computed by `calculator` with `options`.
Vorel::PropertyKey calculableKey(const std::string& property, const std::string& calculator,
                                 const std::string& options);

/// Reads a vector-of-doubles property of every atom through `key` into the
/// coordinates of `mol` (2 or 3 values). Host exceptions pass on.
void readAtomCoordinates(const Vorel::Compound& compound, const Vorel::PropertyKey& key, int width,
                         Molecule& mol);

}  // namespace Dravin::Cli
