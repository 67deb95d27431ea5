// Molecules of the framework: a Compound owns its atoms and electron systems.
// Every bond is one SigmaSys plus one PiSys per further bond order unit, so
// the bond order is 1 + the number of pi systems between the two atoms.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "vorel/chemobj.h"
#include "vorel/element.h"
#include "vorel/export.h"
#include "vorel/iterators.h"

namespace Vorel {

class Compound;
class SigmaSys;

/// An atom of a compound: element, formal charge and the number of
/// non-bonding (free) electrons, with its bonds in the order they were made.
class VOREL_API Atom : public ChemObj {
 public:
  ~Atom() override;
  /// 0-based position in the compound's atom list.
  unsigned index() const { return index_; }
  /// Element symbol followed by index + 1, e.g. "C1", "Cl12".
  std::string ident() const override;
  Element element() const { return element_; }
  int formalCharge() const { return charge_; }
  unsigned freeElectrons() const { return freeElectrons_; }
  /// The sigma bond between this atom and `other`, or null when they are not bonded.
  SigmaSys* getBondWith(const Atom& other) const;
  /// Number of bonded atoms.
  std::size_t nNeighbors() const { return bonds_.size(); }
  /// The i-th bonded atom, in the order the bonds were made.
  Atom& neighbor(std::size_t i) const;
  /// The i-th sigma bond, in the order the bonds were made.
  SigmaSys& bond(std::size_t i) const;
  /// Sum of the orders of this atom's bonds.
  unsigned bondOrderSum() const;
  Compound& compound() const override { return *compound_; }

 private:
  friend class Compound;
  Atom(Compound& compound, unsigned index, Element element, int charge);
  Compound* compound_;
  unsigned index_;
  Element element_;
  int charge_;
  unsigned freeElectrons_ = 0;
  std::vector<SigmaSys*> bonds_;
};

/// A two-centre electron system of a compound.
class VOREL_API ElecSys : public ChemObj {
 public:
  ~ElecSys() override;
  Atom& firstAtom() const { return *first_; }
  Atom& secondAtom() const { return *second_; }
  Compound& compound() const override;

 protected:
  ElecSys(Atom& first, Atom& second) : first_(&first), second_(&second) {}

 private:
  Atom* first_;
  Atom* second_;
};

class PiSys;

/// The sigma bond between two atoms; it stands for the whole bond.
class VOREL_API SigmaSys : public ElecSys {
 public:
  ~SigmaSys() override;
  /// 0-based position among the compound's sigma bonds.
  unsigned index() const { return index_; }
  /// 1 + the number of pi systems on this bond.
  unsigned order() const { return 1 + static_cast<unsigned>(pi_.size()); }
  /// The partner of `atom` on this bond (`atom` must be one of its atoms).
  Atom& otherAtom(const Atom& atom) const;
  /// "C1-C2", "C1=O2" or "C1#N2" (a quadruple bond uses "$").
  std::string ident() const override;

 private:
  friend class Compound;
  SigmaSys(Atom& first, Atom& second, unsigned index) : ElecSys(first, second), index_(index) {}
  unsigned index_;
  std::vector<PiSys*> pi_;
};

/// One pi system of a multiple bond.
class VOREL_API PiSys : public ElecSys {
 public:
  ~PiSys() override;
  SigmaSys& sigma() const { return *sigma_; }
  /// "pi(C1=O2)".
  std::string ident() const override;

 private:
  friend class Compound;
  PiSys(SigmaSys& sigma) : ElecSys(sigma.firstAtom(), sigma.secondAtom()), sigma_(&sigma) {}
  SigmaSys* sigma_;
};

/// A plain view of a compound's connection table (Compound::getCT).
struct VOREL_API CT {
  /// Which optional columns to fill: coordinates from A_XYZ or A_XY.
  enum prop { plain = 0, coordinates3D = 1, coordinates2D = 2 };
  struct AtomEntry {
    Element element;
    int charge = 0;                   ///< formal charge
    unsigned freeElectrons = 0;       ///< non-bonding electrons
    unsigned nHydrogens = 0;          ///< hydrogen neighbours, when asked for
    std::vector<double> coordinates;  ///< when asked for and present
    Atom* atom = nullptr;
  };
  struct BondEntry {
    unsigned first = 0;   ///< Atom::index of the first atom
    unsigned second = 0;  ///< Atom::index of the second atom
    unsigned order = 0;
    SigmaSys* bond = nullptr;
  };
  std::vector<AtomEntry> atoms;  ///< indexed by Atom::index
  std::vector<BondEntry> bonds;  ///< indexed by SigmaSys::index
};

/// A molecule (possibly of several fragments). Compounds are built by a
/// ConnectionTable or edited through a Modifier; they cannot be copied.
class VOREL_API Compound : public ChemObj {
 public:
  using AtomIterator = PointerIterator<Atom, std::vector<std::unique_ptr<Atom>>::const_iterator>;
  using ElecSysIterator =
      PointerIterator<ElecSys, std::vector<std::unique_ptr<ElecSys>>::const_iterator>;

  Compound();
  ~Compound() override;

  std::size_t nAtom() const { return atoms_.size(); }
  /// Atom by index; GalyxBase::OutOfBoundException past the end.
  Atom& atom(std::size_t index) const;
  AtomIterator beginAtom() const { return AtomIterator(atoms_.begin(), atoms_.end()); }
  AtomIterator endAtom() const { return AtomIterator(atoms_.end(), atoms_.end()); }

  std::size_t nSigmaSys() const { return sigma_.size(); }
  /// Sigma bond by index; GalyxBase::OutOfBoundException past the end.
  SigmaSys& sigmaSys(std::size_t index) const;
  /// All electron systems: each sigma bond followed by its pi systems.
  ElecSysIterator beginElecSys() const { return ElecSysIterator(elecSys_.begin(), elecSys_.end()); }
  ElecSysIterator endElecSys() const { return ElecSysIterator(elecSys_.end(), elecSys_.end()); }

  /// The connection-table view: per atom its element, formal charge and free
  /// electrons (and, on request, its hydrogen-neighbour count and the
  /// coordinates that `selector` names, read without computing them); with
  /// `withBonds` per sigma bond its atoms and order.
  CT getCT(CT::prop selector, bool countHydrogens, bool withBonds) const;

  /// Tells the compound that its constitution changed: every property of the
  /// compound, its atoms and bonds registered with
  /// Invalidation::onStructuralChange is dropped.
  void notifyStructuralChange();

  Compound& compound() const override { return const_cast<Compound&>(*this); }
  /// "compound" followed by the atom count, e.g. "compound(5 atoms)".
  std::string ident() const override;

 private:
  friend class Modifier;
  friend class ConnectionTable;
  Atom& addAtom(Element element, int charge);
  SigmaSys& addBond(Atom& first, Atom& second, unsigned order);
  void setBondOrder(SigmaSys& bond, unsigned order);
  void removeBond(SigmaSys& bond);
  void setFormalCharge(Atom& atom, int charge);
  void setFreeElectrons(Atom& atom, unsigned count) { atom.freeElectrons_ = count; }
  /// Free electrons = valence electrons - bond orders - charge, not below 0.
  void updateFreeElectrons(Atom& atom);
  void checkOwnAtom(const Atom& atom) const;

  std::vector<std::unique_ptr<Atom>> atoms_;
  std::vector<std::unique_ptr<ElecSys>> elecSys_;
  std::vector<SigmaSys*> sigma_;
};

/// Highest bond order the framework represents.
inline constexpr unsigned kMaxBondOrder = 4;

}  // namespace Vorel
