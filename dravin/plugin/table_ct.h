// An atom and bond table (the exported inspection input) as the core's
// current connection table.
#pragma once

#include <string>
#include <vector>

#include "dravin/plugin/inspect.h"

namespace Dravin {

/// Installs the table of `input` as the core's current CT (releasing the
/// previous one): atoms in fragment order (connected parts in the order of
/// their lowest atom, atoms ascending within each), neighbours and bond
/// orders, charges, isotopes, radicals and the given implicit hydrogens,
/// aromatic (order 4) bonds given a Kekulé structure, free electrons derived,
/// coordinates as coords2D or coords3D by the input's dimension, and wedge
/// marks on the narrow end of wedged bonds. With `add_hydrogens` every
/// implicit hydrogen becomes an atom behind the others. `ct_number`, when not
/// null, receives the CT number of each table atom (index = table atom - 1).
/// False with `error` for what the CT cannot hold (query atoms, more than 6
/// neighbours, a bond given twice, an aromatic system without a Kekulé
/// structure); the current CT may then be partly built.
[[nodiscard]] bool installTableCT(const InspectInput& input, std::string& error,
                                  std::vector<int>* ct_number = nullptr);

}  // namespace Dravin
