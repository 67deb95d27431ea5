// Builder of new compounds from a plain atom and bond list.
#pragma once

#include <memory>
#include <vector>

#include "vorel/compound.h"
#include "vorel/element.h"
#include "vorel/export.h"

namespace Vorel {

/// Collects atoms (element, formal charge) and bonds (0-based atom indexes in
/// the order the atoms were added, bond order), completes the electron
/// bookkeeping (rectifyStructure) and builds a Compound from it
/// (createRealCompound). Afterwards the atom and bond entries carry the final
/// charges and free-electron counts and point at the new atoms and bonds; the
/// compound's atom and bond indexes equal the entry indexes.
///
/// rectifyStructure, for every atom with valence electrons V, bond-order sum S
/// and charge q, sets the free (non-bonding) electrons F = V - S - q. An atom
/// of the second period with at most four bonds keeps its octet: where
/// S + V - q > 8 (more than 8 electrons around it) its charge becomes
/// S + V - 8 (four bonds to N, three to O: +1, an onium centre); where F would
/// be negative its charge becomes V - S (four bonds to B: -1). Every other
/// atom keeps its charge, and a negative F counts as 0 (expanded valence of
/// P, S, ...). Nothing else changes: no hydrogens are added and bond orders
/// stay as given.
class VOREL_API ConnectionTable {
 public:
  struct AtomEntry {
    Element element;
    int charge = 0;
    unsigned freeElectrons = 0;
    Atom* atom = nullptr;  ///< set by createRealCompound
  };
  struct BondEntry {
    unsigned first = 0;
    unsigned second = 0;
    unsigned order = 1;
    SigmaSys* bond = nullptr;  ///< set by createRealCompound
  };

  /// Reserves room for the expected numbers of atoms and bonds.
  ConnectionTable(std::size_t atomCapacity, std::size_t bondCapacity);
  ~ConnectionTable();
  ConnectionTable(const ConnectionTable&) = delete;
  ConnectionTable& operator=(const ConnectionTable&) = delete;

  /// Adds an atom; returns its index.
  unsigned addAtom(Element element, int charge);
  unsigned addAtom(int atomicNumber, int charge) { return addAtom(Element(atomicNumber), charge); }
  /// Adds a bond; returns its index. GalyxBase::OutOfBoundException for an
  /// index past the atoms or an order outside 1..4,
  /// GalyxBase::OperationFailedException for a bond of an atom to itself or a
  /// second bond between the same atoms.
  unsigned addBond(unsigned first, unsigned second, unsigned order);

  /// Completes charges and free electrons (see the class comment).
  void rectifyStructure();
  /// Builds the compound (rectifying first when that has not been done).
  /// GalyxBase::OperationFailedException when called twice.
  void createRealCompound();
  /// Hands the built compound over to the caller, who owns it from then on;
  /// GalyxBase::OperationFailedException before createRealCompound or when it
  /// was handed over already.
  Compound* getRealCompound();

  const std::vector<AtomEntry>& atomEntries() const { return atoms_; }
  const std::vector<BondEntry>& bondEntries() const { return bonds_; }
  std::size_t nAtom() const { return atoms_.size(); }
  std::size_t nBond() const { return bonds_.size(); }

 private:
  void checkOpen() const;
  std::vector<AtomEntry> atoms_;
  std::vector<BondEntry> bonds_;
  std::vector<std::vector<unsigned>> partners_;  ///< bonded atom indexes per atom
  std::unique_ptr<Compound> compound_;
  bool rectified_ = false;
  bool created_ = false;
};

}  // namespace Vorel
