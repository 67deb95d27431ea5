// Test helper: a SMILES literal becomes currentCT through the core's own
// reader, electron bookkeeping and list builders.
#pragma once

namespace dravin_test {

/// Reads `smiles` with the core's SMILES reader (optionally with every
/// hydrogen made an atom), runs correct(1) and installs the result as
/// currentCT with its bond list and its ring list (ring marks set). Returns
/// false, with the CT released, when the reader refuses the text or the
/// valence check fails. Messages of the steps are swallowed. The caller
/// releases the molecule (Dravin::release_molecule_state()).
bool installSmiles(const char* smiles, bool explicit_h = false);

}  // namespace dravin_test
