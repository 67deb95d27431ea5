// Size limits of the structure preparation.
#pragma once

namespace Dravin::Implementation {

/// The most atoms a preparation takes: its topological distance matrix holds
/// one byte per atom pair (256 MB at this count), and the Hückel treatment
/// of a conjugated system takes two double matrices of the system's size.
/// Callers refuse larger molecules before they prepare them.
inline constexpr int kMaxPreparedAtoms = 16000;

}  // namespace Dravin::Implementation
