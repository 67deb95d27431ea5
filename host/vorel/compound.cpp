// Compounds, atoms and electron systems.
#include "vorel/compound.h"

#include <algorithm>

#include "galyxbase/exceptions.h"
#include "vorel/calculator.h"
#include "vorel/property_manager.h"

namespace Vorel {

Atom::Atom(Compound& compound, unsigned index, Element element, int charge)
    : compound_(&compound), index_(index), element_(element), charge_(charge) {}

Atom::~Atom() = default;

// Idents are 1-based: a carbon at index 2 reads "C3".
std::string Atom::ident() const {
  return std::string(element_.symbol()) + std::to_string(index_ + 1);
}

// Linear scan of this atom's bonds; null when the atoms are not bonded, which addBond uses to
// refuse a second bond between the same pair.
SigmaSys* Atom::getBondWith(const Atom& other) const {
  for (SigmaSys* bond : bonds_) {
    if (&bond->otherAtom(*this) == &other) return bond;
  }
  return nullptr;
}

// Neighbour i is the partner across bond i, so neighbours follow the order of bonds_ and an
// out-of-range i throws in bond().
Atom& Atom::neighbor(std::size_t i) const {
  return bond(i).otherAtom(*this);
}

SigmaSys& Atom::bond(std::size_t i) const {
  if (i >= bonds_.size()) {
    throw GalyxBase::OutOfBoundException("Atom " + ident() + " has no bond " + std::to_string(i));
  }
  return *bonds_[i];
}

// Counts each bond by its order, so a carbon with one double and two single bonds sums to 4.
unsigned Atom::bondOrderSum() const {
  unsigned sum = 0;
  for (const SigmaSys* bond : bonds_) sum += bond->order();
  return sum;
}

ElecSys::~ElecSys() = default;
Compound& ElecSys::compound() const {
  return first_->compound();
}

SigmaSys::~SigmaSys() = default;

Atom& SigmaSys::otherAtom(const Atom& atom) const {
  return &atom == &firstAtom() ? secondAtom() : firstAtom();
}

std::string SigmaSys::ident() const {
  // Indexed by the bond order, clamped at kMaxBondOrder; order 2 gives '=', so a C1–O2 double bond
  // reads "C1=O2".
  static constexpr char kBondSymbol[] = {'-', '-', '=', '#', '$'};
  return firstAtom().ident() + kBondSymbol[std::min<unsigned>(order(), kMaxBondOrder)] +
         secondAtom().ident();
}

PiSys::~PiSys() = default;
std::string PiSys::ident() const {
  return "pi(" + sigma_->ident() + ")";
}

Compound::Compound() = default;

Compound::~Compound() {
  // Electron systems refer to atoms: release them first.
  sigma_.clear();
  elecSys_.clear();
  atoms_.clear();
}

Atom& Compound::atom(std::size_t index) const {
  if (index >= atoms_.size()) {
    throw GalyxBase::OutOfBoundException("Atom index " + std::to_string(index) + " of " +
                                         std::to_string(atoms_.size()) + " atoms");
  }
  return *atoms_[index];
}

SigmaSys& Compound::sigmaSys(std::size_t index) const {
  if (index >= sigma_.size()) {
    throw GalyxBase::OutOfBoundException("Bond index " + std::to_string(index) + " of " +
                                         std::to_string(sigma_.size()) + " bonds");
  }
  return *sigma_[index];
}

std::string Compound::ident() const {
  return "compound(" + std::to_string(atoms_.size()) + " atoms)";
}

CT Compound::getCT(CT::prop selector, bool countHydrogens, bool withBonds) const {
  CT ct;
  PropertyManager& manager = PropertyManager::instance();
  PropertyKey coordinates;
  // Any other selector leaves the key null, so no coordinates are copied.
  if (selector == CT::coordinates3D) coordinates = manager.getReadPropertyKey("A_XYZ");
  if (selector == CT::coordinates2D) coordinates = manager.getReadPropertyKey("A_XY");
  ct.atoms.reserve(atoms_.size());
  for (const auto& atom : atoms_) {
    CT::AtomEntry entry;
    entry.element = atom->element();
    entry.charge = atom->formalCharge();
    entry.freeElectrons = atom->freeElectrons();
    entry.atom = atom.get();
    if (countHydrogens) {
      for (std::size_t k = 0; k < atom->nNeighbors(); ++k) {
        // Only hydrogens present as atoms are counted; implicit hydrogens carried as free
        // electrons are not.
        if (atom->neighbor(k).element() == HYDROGEN) ++entry.nHydrogens;
      }
    }
    if (!coordinates.isNull()) {
      if (const GalyxBase::Any* value = atom->searchProperty(coordinates)) {
        // A coordinate property of any other type is silently skipped, leaving the entry without
        // coordinates.
        if (value->holds<std::vector<double>>()) {
          entry.coordinates = value->value<std::vector<double>>();
        }
      }
    }
    ct.atoms.push_back(std::move(entry));
  }
  if (withBonds) {
    ct.bonds.reserve(sigma_.size());
    for (SigmaSys* bond : sigma_) {
      // Bond entries carry atom indexes and the bond pointer, both valid only while the compound
      // is not edited.
      ct.bonds.push_back(CT::BondEntry{bond->firstAtom().index(), bond->secondAtom().index(),
                                       bond->order(), bond});
    }
  }
  return ct;
}

// addBond, setBondOrder, removeBond and setFormalCharge do not call this themselves, so cached
// structural properties stay until it is called.
void Compound::notifyStructuralChange() {
  dropProperties(Invalidation::onStructuralChange);
  for (const auto& atom : atoms_) atom->dropProperties(Invalidation::onStructuralChange);
  for (const auto& system : elecSys_) system->dropProperties(Invalidation::onStructuralChange);
}

void Compound::checkOwnAtom(const Atom& atom) const {
  if (&atom.compound() != this) {
    throw GalyxBase::OperationFailedException("Atom " + atom.ident() +
                                              " belongs to another compound");
  }
}

Atom& Compound::addAtom(Element element, int charge) {
  // The new atom's index is the current count, so indexes run 0..n-1 in the order atoms are added.
  atoms_.push_back(std::unique_ptr<Atom>(
      new Atom(*this, static_cast<unsigned>(atoms_.size()), element, charge)));
  Atom& atom = *atoms_.back();
  // With no bonds yet, free electrons are the valence electrons less the charge: a neutral carbon
  // starts with 4.
  updateFreeElectrons(atom);
  return atom;
}

SigmaSys& Compound::addBond(Atom& first, Atom& second, unsigned order) {
  checkOwnAtom(first);
  checkOwnAtom(second);
  // All checks run before any state changes, so a throw leaves the compound untouched.
  if (&first == &second) {
    throw GalyxBase::OperationFailedException("Cannot bond atom " + first.ident() + " to itself");
  }
  if (first.getBondWith(second) != nullptr) {
    throw GalyxBase::OperationFailedException("Atoms " + first.ident() + " and " + second.ident() +
                                              " are already bonded");
  }
  if (order < 1 || order > kMaxBondOrder) {
    throw GalyxBase::OutOfBoundException("Bond order " + std::to_string(order) + " outside 1.." +
                                         std::to_string(kMaxBondOrder));
  }
  // elecSys_ owns the bond; sigma_ and both atoms' bonds_ only hold raw pointers to it.
  auto* sigma = new SigmaSys(first, second, static_cast<unsigned>(sigma_.size()));
  elecSys_.push_back(std::unique_ptr<ElecSys>(sigma));
  sigma_.push_back(sigma);
  first.bonds_.push_back(sigma);
  second.bonds_.push_back(sigma);
  // Creates the pi systems for an order above one and updates both atoms' free electrons.
  setBondOrder(*sigma, order);
  return *sigma;
}

void Compound::setBondOrder(SigmaSys& bond, unsigned order) {
  checkOwnAtom(bond.firstAtom());
  if (order < 1 || order > kMaxBondOrder) {
    throw GalyxBase::OutOfBoundException("Bond order " + std::to_string(order) + " outside 1.." +
                                         std::to_string(kMaxBondOrder));
  }
  while (bond.order() > order) {
    // Pi systems are removed from the back; erasing one from elecSys_ destroys it.
    PiSys* pi = bond.pi_.back();
    bond.pi_.pop_back();
    elecSys_.erase(std::find_if(elecSys_.begin(), elecSys_.end(),
                                [pi](const auto& system) { return system.get() == pi; }));
  }
  while (bond.order() < order) {
    // Keep each pi system right behind its sigma bond and earlier pi systems.
    auto place = std::find_if(elecSys_.begin(), elecSys_.end(),
                              [&bond](const auto& system) { return system.get() == &bond; });
    // Steps past the sigma bond and its existing pi systems: raising a double bond to triple, with
    // the sigma at position p and one pi at p+1, inserts the new pi at p+2.
    place += static_cast<std::ptrdiff_t>(bond.pi_.size()) + 1;
    auto* pi = new PiSys(bond);
    elecSys_.insert(place, std::unique_ptr<ElecSys>(pi));
    bond.pi_.push_back(pi);
  }
  // Both atoms change bond-order sum, so both need their free electrons recomputed.
  updateFreeElectrons(bond.firstAtom());
  updateFreeElectrons(bond.secondAtom());
}

void Compound::removeBond(SigmaSys& bond) {
  checkOwnAtom(bond.firstAtom());
  // Both atoms are saved now because the erase below destroys the bond, after which `bond` must
  // not be touched.
  Atom& first = bond.firstAtom();
  Atom& second = bond.secondAtom();
  first.bonds_.erase(std::find(first.bonds_.begin(), first.bonds_.end(), &bond));
  second.bonds_.erase(std::find(second.bonds_.begin(), second.bonds_.end(), &bond));
  sigma_.erase(sigma_.begin() + bond.index());
  // Later bonds shift down so each index again equals its position: removing bond 1 of 4 turns
  // bonds 2 and 3 into 1 and 2.
  for (std::size_t i = bond.index(); i < sigma_.size(); ++i) {
    sigma_[i]->index_ = static_cast<unsigned>(i);
  }
  const SigmaSys* gone = &bond;
  // One pass removes the sigma bond and every pi system built on it, freeing all of them.
  elecSys_.erase(std::remove_if(elecSys_.begin(), elecSys_.end(),
                                [gone](const auto& system) {
                                  const auto* pi = dynamic_cast<const PiSys*>(system.get());
                                  return system.get() == gone || (pi && &pi->sigma() == gone);
                                }),
                 elecSys_.end());
  updateFreeElectrons(first);
  updateFreeElectrons(second);
}

void Compound::setFormalCharge(Atom& atom, int charge) {
  checkOwnAtom(atom);
  atom.charge_ = charge;
  updateFreeElectrons(atom);
}

void Compound::updateFreeElectrons(Atom& atom) {
  // Valence electrons minus bond-order sum minus charge: neutral oxygen with two single bonds
  // gives 6-2-0=4, O- with one bond 6-1+1=6, and C+ with four bonds gives -1, clamped to 0.
  const int free = atom.element().nValenceElectrons() - static_cast<int>(atom.bondOrderSum()) -
                   atom.formalCharge();
  atom.freeElectrons_ = free > 0 ? static_cast<unsigned>(free) : 0u;
}

}  // namespace Vorel
