// Plug-in registration and host compounds for the front end.
#include "cli/host_session.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "cli/core_session.h"
#include "cli/formats/ct_convert.h"
#include "cli/formats/molfile.h"
#include "dravin/ct/ct.h"
#include "dravin/ct/rings.h"
#include "dravin/data/stdvalues.h"
#include "dravin/plugin/convert.h"
#include "dravin/prep/limits.h"
#include "dravin/prep/prepare.h"
#include "dravin/prep/prepstate.h"
#include "dravin/prep/valence.h"
#include "dravin/rwbuff/rsmiles.h"
#include "galyxbase/exceptions.h"
#include "vorel/connection_table.h"
#include "vorel/property_manager.h"
#include "vorel/stereo.h"

#ifndef DRAVIN_BUILD_PLUGIN_PATH
#define DRAVIN_BUILD_PLUGIN_PATH ""
#endif

namespace Dravin::Cli {

using namespace Implementation;

namespace {

bool is_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string executable_folder() {
  std::string buf(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return "";
  buf.resize(static_cast<std::size_t>(n));
  const std::size_t slash = buf.find_last_of('/');
  return slash == std::string::npos ? "" : buf.substr(0, slash);
}

/// The record of a SMILES from the core's reader, every hydrogen an atom, and
/// the host compound built from the same reading (the text is parsed once).
bool smiles_molecule(const InputRecord& record, Molecule& mol,
                     std::unique_ptr<Vorel::Compound>& compound, std::string& error) {
  if (!smilesWithoutNul(record, error)) return false;
  loadCoreTables();
  releaseCurrentCT();
  bool read = smilesct(record.text.c_str()) == 2;
  // The reader turns a ring-closure label that is never closed into an
  // attachment point ("APO<label>") with a warning. For a whole molecule it
  // means the ring the writer meant is missing: refused.
  for (int n = 1; read && n <= currentCT->nAtoms; ++n) {
    const char* label = atomOf(currentCT, n).label;
    if (std::strncmp(label, "APO", 3) != 0) continue;
    error = "cannot read SMILES: ring-closure label " + std::string(label + 3) +
            " is never closed (at atom " + std::to_string(n) + ")";
    read = false;
  }
  if (!read && !error.empty()) {
    discardPendingLabels(0);
  } else if (!read) {
    error = "cannot read SMILES: " +
            (smilesErrorReason.empty() ? std::string("reason unknown") : smilesErrorReason);
    if (smilesErrorColumn >= 0) error += " (column " + std::to_string(smilesErrorColumn + 1) + ")";
    discardPendingLabels(0);
  } else {
    makeHydrogensExplicit();
    mol = moleculeFromCT(currentCT, nullptr, nullptr);
    try {
      compound.reset(Dravin::convertCT(currentCT));
    } catch (...) {
      resetSmilesState();
      resetCTState();
      throw;
    }
  }
  resetSmilesState();
  resetCTState();
  return read;
}

/// The configurations of the stereo centres and double bonds of a molfile
/// record: as the core perceives them from its 3D coordinates or its 2D
/// drawing (centres need wedges there), else, for centres, from the atom
/// parity flags. Parity 1 means the three lower-numbered ligands run
/// clockwise seen with the highest (an implicit hydrogen counting as
/// highest) pointing away from the viewer, which is configuration +1.
void perceive_configurations(Molecule& mol) {
  for (MolAtom& a : mol.atoms) {
    if (a.parity == 1 || a.parity == 2) a.configuration = a.parity == 1 ? 1 : -1;
  }
  bool wedges = false;
  for (const MolBond& b : mol.bonds) wedges = wedges || b.stereo == 1 || b.stereo == 6;
  if (mol.dimension != 3 && mol.dimension != 2) return;
  std::vector<int> number;
  std::string ignored;
  if (installMoleculeCT(mol, false, ignored, &number)) {
    buildBondList();
    perceiveRings(1);
    if (correct(1) != 0) {
      prepareGeometry();
      if (mol.dimension == 3 || wedges) {
        for (std::size_t i = 0; i < mol.atoms.size(); ++i) {
          const int parity = atomOf(currentCT, number[i]).stereoParity;
          if (parity == 1 || parity == -1) mol.atoms[i].configuration = parity;
        }
      }
      // A double bond drawn "either" (stereo 3) keeps no configuration.
      for (MolBond& b : mol.bonds) {
        if (b.order != 2 || b.stereo == 3) continue;
        const int x = number[static_cast<std::size_t>(b.a - 1)];
        const int y = number[static_cast<std::size_t>(b.b - 1)];
        const std::uint32_t flags = atomOf(currentCT, x).bondFlags[neighbourPlace(currentCT, x, y)];
        if ((flags & kBondRing) != 0) continue;
        if (flags & kBondCis)
          b.cistrans = 1;
        else if (flags & kBondTrans)
          b.cistrans = 2;
      }
    }
  }
  releasePrepArrays();
  resetCTState();
}

/// The size limit of the core's preparation, checked before the molecule is
/// prepared here or in the plug-in (which would need memory growing with the
/// square of the atom count).
bool within_preparation_limit(const Molecule& mol, std::string& error) {
  if (mol.atoms.size() <= static_cast<std::size_t>(kMaxPreparedAtoms)) return true;
  error = "the molecule has " + std::to_string(mol.atoms.size()) +
          " atoms with its hydrogens; at most " + std::to_string(kMaxPreparedAtoms) +
          " can be converted";
  return false;
}

/// The compound of a molfile record, atom for atom.
std::unique_ptr<Vorel::Compound> molfile_compound(const Molecule& mol, std::string& error) {
  // Bond orders as the host takes them: aromatic bonds resolved by the
  // core's Kekulé assignment.
  std::vector<int> orders;
  orders.reserve(mol.bonds.size());
  bool aromatic = false;
  for (const MolBond& b : mol.bonds) aromatic = aromatic || b.order == kBondAromaticCode;
  if (aromatic) {
    std::vector<int> number;
    if (!installMoleculeCT(mol, false, error, &number)) {
      resetCTState();
      return nullptr;
    }
    for (const MolBond& b : mol.bonds) {
      const int x = number[static_cast<std::size_t>(b.a - 1)];
      const int y = number[static_cast<std::size_t>(b.b - 1)];
      orders.push_back(atomOf(currentCT, x).bondOrder[neighbourPlace(currentCT, x, y)]);
    }
    resetCTState();
  } else {
    for (const MolBond& b : mol.bonds) orders.push_back(b.order);
  }
  Vorel::ConnectionTable table(mol.atoms.size(), mol.bonds.size());
  for (const MolAtom& a : mol.atoms) {
    if (a.element < 1 || a.element > 104) {
      error = "query or pseudo atom '" + atomSymbol(a) + "' cannot be converted";
      return nullptr;
    }
    table.addAtom(a.element, a.charge);
  }
  for (std::size_t k = 0; k < mol.bonds.size(); ++k) {
    const MolBond& b = mol.bonds[k];
    table.addBond(static_cast<unsigned>(b.a - 1), static_cast<unsigned>(b.b - 1),
                  static_cast<unsigned>(orders[k]));
  }
  table.createRealCompound();
  std::unique_ptr<Vorel::Compound> compound(table.getRealCompound());
  // The record's stereo as host descriptors, which the calculators read.
  for (std::size_t i = 0; i < mol.atoms.size(); ++i) {
    const int c = mol.atoms[i].configuration;
    if (c == 0) continue;
    try {
      Vorel::Stereo::set(compound->atom(i), c == -1 ? Vorel::Stereo::Parity::anticlockwise
                                                    : Vorel::Stereo::Parity::clockwise);
    } catch (const Vorel::Stereo::NotAStereoCenterException&) {
      // The host sees no centre there: nothing to keep.
    }
  }
  for (std::size_t k = 0; k < mol.bonds.size(); ++k) {
    const int c = mol.bonds[k].cistrans;
    if (c == 0) continue;
    Vorel::SigmaSys* bond = table.bondEntries()[k].bond;
    try {
      Vorel::Stereo::set(*bond, c == 1 ? Vorel::Stereo::Parity::cis : Vorel::Stereo::Parity::trans);
    } catch (const Vorel::Stereo::NotAStereoBondException&) {
    }
  }
  return compound;
}

/// The plug-in's sources: the library linked into the program
/// (useLinkedPlugin), or a loader of a library (usePluginLibrary).
const PluginEntries* linked_plugin = nullptr;
PluginLoader plugin_loader = nullptr;

/// The entries of the registered plug-in; null before loadDravinPlugin.
const PluginEntries* plugin_in_use = nullptr;

}  // namespace

void useLinkedPlugin(const PluginEntries& entries) {
  linked_plugin = &entries;
  plugin_loader = nullptr;
}

void setPluginLoader(PluginLoader loader) {
  plugin_loader = loader;
  linked_plugin = nullptr;
}

std::string pluginName() {
  if (linked_plugin != nullptr) return "libdravin linked into this program";
  return "libdravin (" + pluginPath() + ")";
}

std::string pluginPath() {
  if (const char* env = std::getenv("DRAVIN_PLUGIN"); env != nullptr && *env != '\0') return env;
  const std::string folder = executable_folder();
  for (const std::string& candidate :
       {folder + "/../libdravin.so", folder + "/libdravin.so", folder + "/../lib/libdravin.so"}) {
    if (!folder.empty() && is_file(candidate)) return candidate;
  }
  return DRAVIN_BUILD_PLUGIN_PATH;
}

bool loadDravinPlugin(std::string& error) {
  if (plugin_in_use != nullptr) return true;
  if (linked_plugin != nullptr) {
    linked_plugin->init();
    plugin_in_use = linked_plugin;
    return true;
  }
  if (plugin_loader == nullptr) {
    error = "no libdravin to register: neither linked in nor to be loaded";
    return false;
  }
  static PluginEntries loaded;
  if (!plugin_loader(loaded, error)) return false;
  plugin_in_use = &loaded;
  return true;
}

const PluginEntries& pluginEntries() {
  static const PluginEntries none;
  return plugin_in_use != nullptr ? *plugin_in_use : none;
}

bool readHostMolecule(const InputRecord& record, HostMolecule& out, std::string& error,
                      bool fold_stereo_hydrogens) {
  try {
    if (record.kind == RecordKind::Smiles) {
      if (!smiles_molecule(record, out.molecule, out.compound, error)) return false;
      if (!within_preparation_limit(out.molecule, error)) return false;
      out.molecule.name = record.name;
      // "[C@@H]" writes its hydrogen as an atom only to order the ligands.
      if (fold_stereo_hydrogens) foldStereoHydrogens(out.molecule, false);
    } else {
      if (!readMolfile(record.text, out.molecule, error)) return false;
      addExplicitHydrogens(out.molecule);
      if (!within_preparation_limit(out.molecule, error)) return false;
      perceive_configurations(out.molecule);
      if (fold_stereo_hydrogens) foldStereoHydrogens(out.molecule, true);
      out.compound = molfile_compound(out.molecule, error);
      if (!out.compound) return false;
    }
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
  const Vorel::Compound& c = *out.compound;
  bool same = c.nAtom() == out.molecule.atoms.size();
  for (std::size_t i = 0; same && i < c.nAtom(); ++i) {
    same = static_cast<int>(c.atom(i).element().atomicNumber()) == out.molecule.atoms[i].element;
  }
  if (!same) {
    error = "internal error: the host compound and the record differ in their atoms";
    return false;
  }
  return true;
}

bool calculatorAvailable(const std::string& name) {
  const std::vector<std::string> names = Vorel::PropertyManager::instance().calculatorNames();
  return std::find(names.begin(), names.end(), name) != names.end();
}

Vorel::PropertyKey calculableKey(const std::string& property, const std::string& calculator,
                                 const std::string& options) {
  return Vorel::PropertyManager::instance().getCalculablePropertyKey(property, calculator, options);
}

void readAtomCoordinates(const Vorel::Compound& compound, const Vorel::PropertyKey& key, int width,
                         Molecule& mol) {
  for (std::size_t i = 0; i < compound.nAtom(); ++i) {
    const std::vector<double>& v = compound.atom(i).getProperty(key).value<std::vector<double>>();
    MolAtom& a = mol.atoms[i];
    a.x = v.size() > 0 ? v[0] : 0.0;
    a.y = v.size() > 1 ? v[1] : 0.0;
    a.z = width == 3 && v.size() > 2 ? v[2] : 0.0;
  }
  mol.dimension = width;
}

}  // namespace Dravin::Cli
