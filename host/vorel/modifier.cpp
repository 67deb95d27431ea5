// Editing sessions on compounds.
#include "vorel/modifier.h"

#include "galyxbase/exceptions.h"

namespace Vorel {

// owned_ is declared before compound_, so it is already built when its pointer is taken here.
Modifier::Modifier() : owned_(std::make_unique<Compound>()), compound_(owned_.get()) {}

Modifier::Modifier(Compound& compound) : compound_(&compound) {}

// Only an edited compound that the modifier does not own is notified. An owned compound dies with
// owned_, and after a release compound_ is null, so nothing happens.
Modifier::~Modifier() {
  if (compound_ != nullptr && !owned_ && changed_) compound_->notifyStructuralChange();
}

Compound& Modifier::target() {
  if (compound_ == nullptr) {
    throw GalyxBase::OperationFailedException("The modifier has released its compound");
  }
  return *compound_;
}

Atom& Modifier::addAtom(Element element, int charge) {
  Atom& atom = target().addAtom(element, charge);
  changed_ = true;
  return atom;
}

SigmaSys& Modifier::addBond(Atom& first, Atom& second, unsigned order) {
  SigmaSys& bond = target().addBond(first, second, order);
  changed_ = true;
  return bond;
}

void Modifier::setBondOrder(SigmaSys& bond, unsigned order) {
  target().setBondOrder(bond, order);
  changed_ = true;
}

void Modifier::removeBond(SigmaSys& bond) {
  target().removeBond(bond);
  changed_ = true;
}

void Modifier::setFormalCharge(Atom& atom, int charge) {
  target().setFormalCharge(atom, charge);
  changed_ = true;
}

Compound* Modifier::releaseCompound(bool notify) {
  Compound* compound = &target();
  if (notify && changed_) compound->notifyStructuralChange();
  (void)owned_.release();  // ownership passes to the caller
  // With compound_ null, target() throws on later edits. The destructor neither notifies nor
  // deletes, since owned_ has given up its pointer.
  compound_ = nullptr;
  changed_ = false;
  return compound;
}

}  // namespace Vorel
