// dravinInspect: a SMILES text or an atom and bond table read into the core,
// checked, prepared and returned as the plain values of inspect.h.
#include "dravin/plugin/inspect.h"

#include "dravin/plugin/release.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "dravin/ct/ct.h"
#include "dravin/ct/rings.h"
#include "dravin/data/elements.h"
#include "dravin/misc/misc.h"
#include "dravin/plugin/plugin.h"
#include "dravin/plugin/table_ct.h"
#include "dravin/prep/limits.h"
#include "dravin/prep/prepare.h"
#include "dravin/prep/prepstate.h"
#include "dravin/prep/sybyl.h"
#include "dravin/prep/valence.h"
#include "dravin/rwbuff/rsmiles.h"

namespace Dravin {

using namespace Implementation;

namespace {

// Set and cleared by MessageCapture; while it is null, capture_sink formats nothing and drops the
// message.
std::string* capture_target = nullptr;

/// Message sink that appends every formatted message to capture_target.
int capture_sink(const char* format, std::va_list args) {
  if (capture_target == nullptr) return 0;
  std::va_list copy;
  // The first vsnprintf consumes `args`, so a copy is taken first and kept for the second
  // formatting of a message too long for the stack buffer.
  va_copy(copy, args);
  char small[1024];
  const int n = std::vsnprintf(small, sizeof small, format, args);
  // vsnprintf returns the length the whole message needs. A 1500-character message gives n = 1500,
  // which does not fit 1024 bytes, so it is formatted again into a 1501-byte vector. A negative n,
  // a formatting error, appends nothing.
  if (n >= 0 && static_cast<std::size_t>(n) < sizeof small) {
    *capture_target += small;
  } else if (n > 0) {
    std::vector<char> big(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), format, copy);
    *capture_target += big.data();
  }
  // Ends the copy on every path, including when nothing was appended.
  va_end(copy);
  return 0;
}

/// Routes the core's messages into `text` while alive.
class MessageCapture {
 public:
  explicit MessageCapture(std::string& text) {
    capture_target = &text;
    // The sink in force before is kept so that the destructor can restore it.
    previous_ = setMessageSink(capture_sink);
  }
  ~MessageCapture() {
    setMessageSink(previous_);
    capture_target = nullptr;
  }
  MessageCapture(const MessageCapture&) = delete;
  MessageCapture& operator=(const MessageCapture&) = delete;

 private:
  MessageSink previous_;
};

/// Reads the SMILES of `input` as the current CT; false with `error`.
bool install_smiles_ct(const InspectInput& input, std::string& error) {
  // Any return other than 2 counts as a failed read. The reader's column is zero-based and shown
  // one-based (column 4 reads "column 5"); a negative column adds no position.
  if (smilesct(input.smiles.c_str()) != 2) {
    error = "cannot read SMILES: " +
            (smilesErrorReason.empty() ? std::string("reason unknown") : smilesErrorReason);
    if (smilesErrorColumn >= 0) error += " (column " + std::to_string(smilesErrorColumn + 1) + ")";
    // On failure the pending labels, the reader's state and the half-built CT are all dropped
    // here, so the caller sees no current CT.
    discardPendingLabels(0);
    resetSmilesState();
    releaseCurrentCT();
    return false;
  }
  // The reader's state is reset after a successful read as well, before hydrogens are added.
  resetSmilesState();
  if (input.add_hydrogens) makeHydrogensExplicit();
  return true;
}

/// The prepared current CT into `result`.
void describe_prepared_ct(InspectResult& result) {
  _CT* ct = currentCT;
  const int n_atoms = ct->nAtoms;
  // Atom arrays are indexed by 1-based atom number, so slot 0 stays unused. The bond array keeps
  // at least one element even for a molecule without bonds.
  std::vector<int> atom_types(static_cast<std::size_t>(n_atoms) + 1, 0);
  std::vector<int> bond_types(static_cast<std::size_t>(std::max(nBonds, 1)), 0);
  sybylbt(atom_types.data(), bond_types.data());

  std::vector<std::vector<int>> ring_sizes(static_cast<std::size_t>(n_atoms) + 1);
  for (int r = 1; r <= nRings; ++r) {
    const int size = ringSize(r);
    const int* members = ringMembers(r);
    std::vector<int> list(members, members + size);
    // Every member atom records the size of each ring through it; an atom shared by a 5- and a
    // 6-ring gets {5, 6}.
    for (int m : list) ring_sizes[static_cast<std::size_t>(m)].push_back(size);
    result.rings.push_back(std::move(list));
  }

  for (int n = 1; n <= n_atoms; ++n) {
    const CTAtom& a = atomOf(ct, n);
    const std::size_t i = static_cast<std::size_t>(n);
    InspectAtom out;
    out.element = a.element >= 1 ? elementSymbol(a.element) : "*";
    out.z = a.element;
    out.charge = a.charge;
    out.implicit_h = a.nHydrogens;
    out.free_electrons = a.freeElectrons;
    out.radical = a.radical;
    out.mass = a.mass;
    // Each optional per-atom array of the core gives 0 when it is not allocated.
    out.geometry = geometryType ? geometryType[i] : 0;
    out.sybyl = sybylName(atom_types[i]);
    out.aromatic = (a.atomFlags & kAtomAromaticBit) != 0;
    out.antiaromatic = (a.atomFlags & kAtomAntiaromatic) != 0;
    out.ring_sizes = std::move(ring_sizes[i]);
    out.stereo = a.stereoParity;
    // Classes are unsigned invariants stored in an int word.
    const int symmetry_class = savedSymmetryClass ? savedSymmetryClass[i] : a.atomWord9;
    out.symmetry_class = static_cast<std::uint32_t>(symmetry_class);
    out.rank = a.atomWord8;
    out.pi_electrons = piElectrons ? piElectrons[i] : 0;
    out.pi_system = piSystem ? piSystem[i] : 0;
    result.atoms.push_back(std::move(out));
  }
  static const char* const kBondCodes[] = {"", "1", "2", "3", "am", "ar"};
  for (int k = 0; k < nBonds; ++k) {
    const int a = bondList[3 * k];
    const int b = bondList[3 * k + 1];
    // A negative place means b is not among a's neighbours; the flags are then 0 and the order
    // comes from the bond list's third entry.
    const int place = neighbourPlace(ct, a, b);
    const std::uint32_t flags = place >= 0 ? atomOf(ct, a).bondFlags[place] : 0u;
    const int code = bond_types[static_cast<std::size_t>(k)];
    InspectBond out;
    out.a = a;
    out.b = b;
    out.order = place >= 0 ? atomOf(ct, a).bondOrder[place] : bondList[3 * k + 2];
    out.bond_class = bondClass ? bondClass[k] : 0;
    out.hmo = hmoBondOrder ? hmoBondOrder[k] : 0.0;
    out.aromatic = (flags & kBondAromaticBit) != 0;
    out.ring = (flags & kBondRing) != 0;
    out.planar = (flags & kBondPlanar) != 0;
    out.cistrans = (flags & kBondCis) ? "cis" : (flags & kBondTrans) ? "trans" : "none";
    // A code outside 0..5 gives an empty type, as code 0 does.
    out.sybyl = code >= 0 && code <= 5 ? kBondCodes[code] : "";
    result.bonds.push_back(std::move(out));
  }
  for (int f = 0; f < ct->nFragments; ++f) {
    result.fragments.emplace_back(ct->fragmentFirst[f], ct->fragmentLast[f]);
  }
}

}  // namespace

}  // namespace Dravin

extern "C" void dravinInspect(const Dravin::InspectInput& input, Dravin::InspectResult& result) {
  using namespace Dravin;
  // Clears everything an earlier call left in `result`.
  result = InspectResult();
  setUpCoreOnce();  // before the capture: the tables' banner belongs to no molecule
  MessageCapture capture(result.messages);
  // Drops any molecule state left by an earlier call before reading.
  release_molecule_state();
  std::string error;
  bool read = false;
  if (!input.smiles.empty()) {
    read = install_smiles_ct(input, error);
  } else {
    read = installTableCT(input, error);
    // Only the table path releases here, because the SMILES path already released its own state on
    // failure.
    if (!read) release_molecule_state();
  }
  // The preparation needs memory growing with the square of the atom count:
  // a larger molecule is refused before it is prepared.
  if (read && currentCT->nAtoms > kMaxPreparedAtoms) {
    error = "the molecule has " + std::to_string(currentCT->nAtoms) + " atoms; at most " +
            std::to_string(kMaxPreparedAtoms) + " can be prepared";
    read = false;
  }
  if (read) {
    buildBondList();
    perceiveRings(1);
    // A zero from the valence check leaves ok false and read_error empty; its reason is only in
    // the captured messages.
    if (correct(1) == 0) {
      result.valence_failed = true;
    } else {
      prepareGeometry();
      describe_prepared_ct(result);
      result.ok = true;
    }
  }
  result.read_error = error;
  // Runs while the capture is still alive, so its messages also land in `result.messages`.
  release_molecule_state();
}
