// dravinMolecularHash and dravinStereoisomers: a SMILES text or an atom and
// bond table read into the core and checked, then hashed or enumerated.
#include "dravin/plugin/isomers_hash.h"

#include <cstdarg>
#include <utility>

#include "dravin/ct/ct.h"
#include "dravin/ct/rings.h"
#include "dravin/isomers/isomers.h"
#include "dravin/misc/misc.h"
#include "dravin/plugin/plugin.h"
#include "dravin/plugin/release.h"
#include "dravin/plugin/table_ct.h"
#include "dravin/prep/prepare.h"
#include "dravin/prep/prepstate.h"
#include "dravin/prep/valence.h"
#include "dravin/rwbuff/rsmiles.h"
#include "dravin/rwbuff/wsmiles.h"

namespace Dravin {

using namespace Implementation;

namespace {

int silent_sink(const char*, std::va_list) {
  return 0;
}

/// Keeps the core's messages away from every sink while alive.
class Silence {
 public:
  Silence() : previous_(setMessageSink(silent_sink)) {}
  ~Silence() { setMessageSink(previous_); }
  Silence(const Silence&) = delete;
  Silence& operator=(const Silence&) = delete;

 private:
  MessageSink previous_;
};

/// Reads `input` as the current CT and checks it; a table's configurations
/// come from its coordinates. False with `error`; the molecule state is then
/// released.
bool install_checked(const InspectInput& input, std::string& error) {
  release_molecule_state();
  bool read = false;
  if (!input.smiles.empty()) {
    read = smilesct(input.smiles.c_str()) == 2;
    if (!read) {
      error = "cannot read SMILES: " +
              (smilesErrorReason.empty() ? std::string("reason unknown") : smilesErrorReason);
      if (smilesErrorColumn >= 0) {
        error += " (column " + std::to_string(smilesErrorColumn + 1) + ")";
      }
      discardPendingLabels(0);
    }
    resetSmilesState();
  } else {
    read = installTableCT(input, error);
  }
  if (!read) {
    release_molecule_state();
    return false;
  }
  // smilesct ends with the bond list and the rings of its final numbering:
  // after its first ring perception it changes bond orders, charges,
  // hydrogens and aromatic bits but never an atom's neighbours, and its later
  // makeFragments finds the fragments already in order and keeps every atom's
  // number. A table is perceived here.
  if (input.smiles.empty()) {
    buildBondList();
    perceiveRings(1);
  }
  if (correct(1) == 0) {
    error = "valence check failed";
    release_molecule_state();
    return false;
  }
  if (input.smiles.empty() && (coords2D != nullptr || coords3D != nullptr)) {
    // Parities and cis/trans marks from the drawing or the 3D structure.
    prepare_geometry_until(PrepStage::kStereo);
    releasePrepArrays();
    std::free(coords2D);
    std::free(coords3D);
    coords2D = nullptr;
    coords3D = nullptr;
    buildBondList();
    perceiveRings(1);
  }
  return true;
}

void fill_layer(HashLayerCode& out, std::string text) {
  out.smiles = std::move(text);
  out.code = hashOfText(out.smiles);
  out.hex = hashHex(out.code);
}

}  // namespace

}  // namespace Dravin

extern "C" void dravinMolecularHash(const Dravin::InspectInput& input, Dravin::HashResult& result) {
  using namespace Dravin;
  result = HashResult();
  setUpCoreOnce();
  Silence quiet;
  if (install_checked(input, result.error)) {
    CanonicalLayers texts = canonicalLayers(currentCT);
    fill_layer(result.full, std::move(texts.full));
    fill_layer(result.skeleton, std::move(texts.skeleton));
    fill_layer(result.parent, std::move(texts.parent));
    result.ok = true;
  }
  release_molecule_state();
}

extern "C" void dravinStereoisomers(const Dravin::InspectInput& input,
                                    const Dravin::StereoisomerRequest& request,
                                    Dravin::StereoisomerReply& reply) {
  using namespace Dravin;
  reply = StereoisomerReply();
  setUpCoreOnce();
  Silence quiet;
  if (install_checked(input, reply.error)) {
    StereoisomerOptions options;
    options.maxIsomers = request.maxIsomers;
    options.check3d = request.check3d;
    StereoisomerResult result;
    if (enumerateStereoisomers(options, result) == 0) {
      reply.error = "the preparation renumbered the atoms";
    } else {
      reply.ok = true;
      reply.smiles = std::move(result.smiles);
      reply.openCentres = result.openCentres;
      reply.openBonds = result.openBonds;
      reply.capped = result.capped;
      reply.trials = result.trials;
      reply.duplicates = result.duplicates;
      reply.impossible = result.impossible;
      reply.failed3d = result.failed3d;
    }
  }
  release_molecule_state();
}
