// Builder of new compounds.
#include "vorel/connection_table.h"

#include <algorithm>
#include <string>

#include "galyxbase/exceptions.h"

namespace Vorel {

// Only reserves capacity; the tables start empty and grow through addAtom and addBond, so the
// capacities are hints and either may be exceeded.
ConnectionTable::ConnectionTable(std::size_t atomCapacity, std::size_t bondCapacity) {
  atoms_.reserve(atomCapacity);
  bonds_.reserve(bondCapacity);
}

ConnectionTable::~ConnectionTable() = default;

// Every call that adds to or builds from the tables goes through this guard, so once
// createRealCompound has succeeded the entries stay frozen and match the built compound;
// getRealCompound does not use it.
void ConnectionTable::checkOpen() const {
  if (created_) {
    throw GalyxBase::OperationFailedException("The compound of this connection table is built");
  }
}

unsigned ConnectionTable::addAtom(Element element, int charge) {
  checkOpen();
  atoms_.push_back(AtomEntry{element, charge, 0, nullptr});
  // partners_ must stay parallel to atoms_, one list per atom, because addBond indexes it by atom
  // index. Adding anything clears rectified_, so createRealCompound rectifies again.
  partners_.emplace_back();
  rectified_ = false;
  return static_cast<unsigned>(atoms_.size() - 1);
}

unsigned ConnectionTable::addBond(unsigned first, unsigned second, unsigned order) {
  checkOpen();
  if (first >= atoms_.size() || second >= atoms_.size()) {
    throw GalyxBase::OutOfBoundException("Bond " + std::to_string(first) + "-" +
                                         std::to_string(second) + " refers to an atom past " +
                                         std::to_string(atoms_.size()));
  }
  if (order < 1 || order > kMaxBondOrder) {
    throw GalyxBase::OutOfBoundException("Bond order " + std::to_string(order) + " outside 1.." +
                                         std::to_string(kMaxBondOrder));
  }
  if (first == second) {
    throw GalyxBase::OperationFailedException("Cannot bond atom " + std::to_string(first) +
                                              " to itself");
  }
  // Only the bonds of the first atom are searched, so building stays linear.
  const std::vector<unsigned>& known = partners_[first];
  // Both directions are recorded below, so a bond 3-1 after 1-3 is still found in atom 3's list.
  if (std::find(known.begin(), known.end(), second) != known.end()) {
    throw GalyxBase::OperationFailedException("Atoms " + std::to_string(first) + " and " +
                                              std::to_string(second) + " are already bonded");
  }
  partners_[first].push_back(second);
  partners_[second].push_back(first);
  bonds_.push_back(BondEntry{first, second, order, nullptr});
  rectified_ = false;
  return static_cast<unsigned>(bonds_.size() - 1);
}

void ConnectionTable::rectifyStructure() {
  checkOpen();
  // Each bond adds its order to both of its atoms: a double bond 0=1 gives orderSum 2 at atoms 0
  // and 1.
  std::vector<int> orderSum(atoms_.size(), 0);
  for (const BondEntry& b : bonds_) {
    orderSum[b.first] += static_cast<int>(b.order);
    orderSum[b.second] += static_cast<int>(b.order);
  }
  for (std::size_t i = 0; i < atoms_.size(); ++i) {
    AtomEntry& atom = atoms_[i];
    const int valence = atom.element.nValenceElectrons();
    const int bonds = orderSum[i];
    // Second-period atoms cannot expand their octet (2 per bond plus the free
    // electrons, i.e. bonds + valence - charge, at most 8): too many bonds for
    // the given charge mean an onium centre, too few electrons a borate-like
    // anion.
    if (atom.element.period() == 2 && bonds <= 4) {
      if (bonds + valence - atom.charge > 8) {
        atom.charge = bonds + valence - 8;
      } else if (valence - bonds - atom.charge < 0) {
        atom.charge = valence - bonds;
      }
    }
    const int free = valence - bonds - atom.charge;
    atom.freeElectrons = free > 0 ? static_cast<unsigned>(free) : 0u;
  }
  rectified_ = true;
}

void ConnectionTable::createRealCompound() {
  checkOpen();
  if (!rectified_) rectifyStructure();
  auto compound = std::make_unique<Compound>();
  // Atoms are added first and in entry order, so entry.atom is set before any bond looks it up by
  // index.
  for (AtomEntry& entry : atoms_) {
    entry.atom = &compound->addAtom(entry.element, entry.charge);
  }
  for (BondEntry& entry : bonds_) {
    entry.bond =
        &compound->addBond(*atoms_[entry.first].atom, *atoms_[entry.second].atom, entry.order);
  }
  // Free electrons are copied only after every bond exists, so each atom ends up with the count
  // rectifyStructure computed.
  for (AtomEntry& entry : atoms_) compound->setFreeElectrons(*entry.atom, entry.freeElectrons);
  compound_ = std::move(compound);
  created_ = true;
}

Compound* ConnectionTable::getRealCompound() {
  if (!created_) {
    throw GalyxBase::OperationFailedException("createRealCompound has not run");
  }
  if (!compound_) {
    throw GalyxBase::OperationFailedException("The compound was handed over already");
  }
  // release hands ownership to the caller and leaves compound_ null, which makes a second call
  // throw above.
  return compound_.release();
}

}  // namespace Vorel
