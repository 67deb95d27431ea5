// Editing session on a compound.
#pragma once

#include <memory>

#include "vorel/compound.h"
#include "vorel/export.h"

namespace Vorel {

/// Edits a compound: atoms, bonds, bond orders and charges. Free electrons of
/// the touched atoms follow each edit (valence electrons - bond orders -
/// charge, not below 0). Edits are batched: the compound learns of the
/// structural change (dropping properties that depend on the structure) when
/// the session ends with releaseCompound(true), or when the modifier of a
/// changed compound is destroyed without a release.
class VOREL_API Modifier {
 public:
  /// Starts on a new, empty compound that the modifier owns until released.
  Modifier();
  /// Starts on an existing compound; its ownership does not change.
  explicit Modifier(Compound& compound);
  ~Modifier();
  Modifier(const Modifier&) = delete;
  Modifier& operator=(const Modifier&) = delete;

  Atom& addAtom(Element element, int charge = 0);
  SigmaSys& addBond(Atom& first, Atom& second, unsigned order = 1);
  void setBondOrder(SigmaSys& bond, unsigned order);
  /// Removes a bond with its pi systems and its properties; later bonds move
  /// down one index.
  void removeBond(SigmaSys& bond);
  void setFormalCharge(Atom& atom, int charge);

  /// Ends the session and returns the compound (the caller owns a compound
  /// the modifier created). With `notify`, the compound is told of a
  /// structural change when it was edited. Further edits or releases throw
  /// GalyxBase::OperationFailedException.
  Compound* releaseCompound(bool notify);

 private:
  Compound& target();
  std::unique_ptr<Compound> owned_;
  Compound* compound_;
  bool changed_ = false;
};

}  // namespace Vorel
