// Chemical elements of the framework: atomic number, symbol and number of
// valence electrons.
#pragma once

#include <string_view>

#include "vorel/export.h"

namespace Vorel {

/// Highest atomic number the framework knows.
inline constexpr int kMaxAtomicNumber = 118;

/// An element, identified by its atomic number; 0 stands for a dummy atom
/// (symbol "*", no valence electrons).
class VOREL_API Element {
 public:
  constexpr Element() = default;
  /// Throws GalyxBase::OutOfBoundException for numbers outside 0..118.
  explicit Element(int atomicNumber);
  constexpr int atomicNumber() const { return z_; }
  /// Electrons outside the closed noble-gas shell that take part in bonding:
  /// the group number for groups 1 and 2, the group number minus 10 for groups
  /// 13 to 18 (helium 2), the group number for the transition metals (3 to
  /// 12) and 3 for the lanthanides and actinides.
  int nValenceElectrons() const;
  /// Row of the periodic table (1 for H and He); 0 for the dummy.
  int period() const;
  /// Element symbol, e.g. "C", "Cl".
  std::string_view symbol() const;
  /// The element of a symbol (exact case); throws GalyxBase::OutOfBoundException
  /// for unknown symbols.
  static Element fromSymbol(std::string_view symbol);

  constexpr bool operator==(const Element&) const = default;

 private:
  int z_ = 0;
};

inline const Element HYDROGEN{1};
inline const Element CARBON{6};
inline const Element NITROGEN{7};
inline const Element OXYGEN{8};

}  // namespace Vorel
