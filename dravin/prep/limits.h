// Size limits of the structure preparation.
#pragma once

namespace Dravin::Implementation {

/// The most atoms a preparation takes: its topological distance matrix holds
/// one int per atom pair (about 1 GB at this count; beyond 32767 atoms it
/// would exceed the largest single allocation). Callers refuse larger
/// molecules before they prepare them.
inline constexpr int kMaxPreparedAtoms = 16000;

}  // namespace Dravin::Implementation
