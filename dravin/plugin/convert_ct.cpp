// convertCT, cleanupCT and convertSmiles: a CT becomes a new host compound,
// a CT is released with the core's per-molecule working state, and SMILES
// texts reach the host as compounds.
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/plugin/convert.h"
#include "dravin/plugin/release.h"
#include "dravin/prep/prepstate.h"
#include "dravin/rwbuff/rsmiles.h"
#include "galyxbase/any.h"
#include "galyxbase/text.h"
#include "galyxbase/trace.h"
#include "vorel/connection_table.h"
#include "vorel/exceptions.h"
#include "vorel/modifier.h"
#include "vorel/property_manager.h"
#include "vorel/stereo.h"

namespace Dravin {

using Implementation::_CT;
using Implementation::CTAtom;

namespace {

// Starts one warning line in the Dravin trace area; the caller writes the text and ends it with
// std::endl.
std::ostream& warn_line() {
  return GalyxBase::TraceStream::instance().setNextTraceConditions(GalyxBase::Trace::warn,
                                                                   GalyxBase::TraceArea::Dravin);
}

}  // namespace

Vorel::Compound* convertCT(Implementation::_CT* ct) {
  using namespace Implementation;
  Vorel::PropertyManager& manager = Vorel::PropertyManager::instance();
  const Vorel::PropertyKey bond_order_key = manager.getReadPropertyKey("B_BOORD");
  const Vorel::PropertyKey charge_key = manager.getReadPropertyKey("A_FORMALCHARGE");
  const Vorel::PropertyKey free_electrons_key = manager.getReadPropertyKey("A_FREEEL");

  // Atoms are added fragment by fragment, each fragment from fragmentFirst to fragmentLast.
  // Because these ranges are contiguous and ascending, the table receives the atoms in CT number
  // order.
  Vorel::ConnectionTable table(static_cast<std::size_t>(ct->nAtoms),
                               static_cast<std::size_t>(ct->nAtoms));
  for (int f = 0; f < ct->nFragments; ++f) {
    for (int n = ct->fragmentFirst[f]; n <= ct->fragmentLast[f]; ++n) {
      const CTAtom& rec = atomOf(ct, n);
      table.addAtom(rec.element, rec.charge);
    }
  }
  // Each bond once, from its lower-numbered atom.
  for (int i = 0; i < ct->nAtoms; ++i) {
    const CTAtom& rec = ct->atoms[i];
    // A neighbour list ends at its first zero entry or after kMaxNeighbours places. CT numbers are
    // 1-based, so other is the neighbour's 0-based table index. For atom 1 with neighbour 3, bond
    // (0, 2) is added. When atom 3 later lists atom 1, other is 0, which is not above 2, so it is
    // skipped.
    for (int k = 0; k < kMaxNeighbours && rec.nbr[k] != 0; ++k) {
      const int other = rec.nbr[k] - 1;
      if (other > i) {
        table.addBond(static_cast<unsigned>(i), static_cast<unsigned>(other),
                      static_cast<unsigned>(rec.bondOrder[k]));
      }
    }
  }
  // The property loops below read entry.atom and entry.bond, so they run only after
  // createRealCompound.
  table.rectifyStructure();
  table.createRealCompound();

  // Fragments are contiguous ascending ranges, so table entry i is CT atom i + 1.
  const auto& atom_entries = table.atomEntries();
  for (std::size_t i = 0; i < atom_entries.size(); ++i) {
    const auto& entry = atom_entries[i];
    // Charge and free electrons come from the table's entry, not from the CT record.
    entry.atom->setProperty(charge_key, GalyxBase::ScalarAny<int>(entry.charge));
    entry.atom->setProperty(free_electrons_key,
                            GalyxBase::ScalarAny<unsigned>(entry.freeElectrons));
    const int parity = ct->atoms[i].stereoParity;
    if (parity == 0) continue;
    try {
      // Parity -1 maps to anticlockwise; it is what tetrahedral_parity gives for an even
      // permutation of ascending ligand numbers. Any other non-zero value maps to clockwise. An
      // atom the host refuses as a centre only gets a warning, and the conversion goes on.
      Vorel::Stereo::set(*entry.atom, parity == -1 ? Vorel::Stereo::Parity::anticlockwise
                                                   : Vorel::Stereo::Parity::clockwise);
    } catch (const Vorel::Stereo::NotAStereoCenterException&) {
      warn_line() << entry.atom->ident() << " cannot be a stereo center (ignored)." << std::endl;
    }
  }

  for (const auto& entry : table.bondEntries()) {
    entry.bond->setProperty(bond_order_key, GalyxBase::ScalarAny<unsigned>(entry.order));
    // Only order-2 bonds can carry cis/trans. A bond with neither flag stays without a descriptor,
    // and when both bits are set cis is chosen.
    if (entry.order != 2) continue;
    const std::uint32_t flags =
        bondFlagsOf(ct, static_cast<int>(entry.first), static_cast<int>(entry.second));
    if ((flags & (kBondCis | kBondTrans)) == 0) continue;
    try {
      Vorel::Stereo::set(*entry.bond, (flags & kBondCis) != 0 ? Vorel::Stereo::Parity::cis
                                                              : Vorel::Stereo::Parity::trans);
    } catch (const Vorel::Stereo::NotAStereoBondException&) {
      warn_line() << entry.bond->ident() << " cannot be a stereo bond (ignored)." << std::endl;
    }
  }

  return table.getRealCompound();
}

void cleanupCT(Implementation::_CT* ct) {
  using namespace Implementation;
  // The Kekule assignment keeps no work arrays between molecules; everything
  // else per molecule is listed in release_molecule_state.
  if (ct != currentCT) {
    // release_molecule_state takes no CT, so a CT other than the current one is made current for
    // the call, and the previous current CT is restored afterwards.
    _CT* const saved = currentCT;
    currentCT = ct;
    release_molecule_state();
    currentCT = saved;
  } else {
    release_molecule_state();
  }
}

std::string smilesErrorMessage() {
  using namespace Implementation;
  std::string message = "SMILES not readable";
  // Without a recorded reason only the generic text is returned. Otherwise, reason x, text C(C and
  // column 3 give "SMILES not readable: x", a line break, then the text in quotes and " (col 3).".
  if (smilesErrorReason.empty()) return message + "(exact reason unknown).";
  message += ": " + smilesErrorReason + "\nin \"" + smilesErrorText + "\"";
  if (smilesErrorColumn >= 0) message += " (col " + std::to_string(smilesErrorColumn) + ")";
  return message + ".";
}

Vorel::Compound* convertSmiles(const std::string& smiles, bool explicitHydrogens) {
  using namespace Implementation;
  // Only leading spaces are trimmed. A text that is empty after that is traced as a failure and
  // yields the compound a fresh Modifier releases, not an exception.
  const std::string text = GalyxBase::lTrim(smiles, " ");
  if (text.empty()) {
    GalyxBase::TraceStream::instance().setNextTraceConditions(GalyxBase::Trace::fail,
                                                              GalyxBase::TraceArea::All)
        << "Empty SMILES " << std::endl;
    return Vorel::Modifier().releaseCompound(true);
  }

  // The reader replaces currentCT; a CT that was current before stays with
  // its owner and is current again afterwards.
  _CT* const saved = currentCT;
  currentCT = nullptr;
  // smilesct receives a writable, NUL-terminated copy. The error fields are reset so that
  // smilesErrorMessage reports only this read; column -1 adds no column to the message.
  std::vector<char> copy(text.begin(), text.end());
  copy.push_back('\0');
  smilesErrorText.clear();
  smilesErrorReason.clear();
  smilesErrorColumn = -1;

  Vorel::Compound* compound = nullptr;
  bool read = false;
  try {
    // Any return other than 2 counts as unreadable. Its exception is thrown only after the
    // reader's CT is cleaned up and the saved CT is current again.
    read = smilesct(copy.data()) == 2;
    if (read) {
      if (explicitHydrogens) makeHydrogensExplicit();
      compound = convertCT(currentCT);
    }
  } catch (...) {
    // On any exception the same cleanup and restore run before the exception is rethrown.
    cleanupCT(currentCT);
    discardPendingLabels(0);
    currentCT = saved;
    throw;
  }
  cleanupCT(currentCT);
  discardPendingLabels(0);
  currentCT = saved;

  if (!read) {
    const std::string message = smilesErrorMessage();
    throw Vorel::ConverterException(message, message);
  }
  return compound;
}

}  // namespace Dravin
