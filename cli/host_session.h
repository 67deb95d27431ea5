// The front end as a host application: loads libdravin through the host's
// plug-in loading, turns records into host compounds (SMILES through the
// installed SMILES converter, molfiles through the host's ConnectionTable)
// and reads the calculators' results through calculable keys.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/formats/molecule.h"
#include "cli/input.h"
#include "vorel/compound.h"
#include "vorel/property_key.h"

namespace Dravin::Cli {

/// Path of the plug-in library: $DRAVIN_PLUGIN when set, else libdravin.so
/// beside the executable's folder or in it, else the path of the build.
std::string pluginPath();

/// Loads the plug-in (once per process) and runs its entry. False with
/// `error` when the library cannot be loaded.
bool loadDravinPlugin(std::string& error);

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
