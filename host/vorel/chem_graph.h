// A compound seen as a plain graph for atom typing: hydrogens the compound
// leaves implicit become atoms of their own, and the graph knows its rings,
// aromatic atoms and bonds, conjugated bonds and hybridisations.
#pragma once

#include <cstddef>
#include <vector>

#include "vorel/export.h"

namespace Vorel {

class Atom;
class Compound;

/// Hydrogens a compound atom implies but does not carry as atoms. The host
/// keeps no radical notation: free electrons beyond the lone pairs of a
/// closed shell stand for bonds to hydrogen. With S the bond-order sum and F
/// the free electrons, an atom of the main groups (B, C, N, O, the halogens
/// and the heavier elements of groups 13 to 17) has min(F, max(0, 8 - 2S - F))
/// implicit hydrogens; hydrogen, metals, noble gases and the dummy have none.
/// So CH3 with three free electrons is methane, NH with four free electrons
/// NH3, O- with six none.
VOREL_API int implicitHydrogens(const Atom& atom);

/// Hybridisation of a graph atom, counted from its neighbours and lone pairs.
enum class Hybridisation { s, sp, sp2, sp3, sp3d, sp3d2, unspecified };

/// The typing graph of a compound. Atoms 0 .. nCompoundAtoms()-1 are the
/// compound's atoms in index order; every implicit hydrogen follows as an atom
/// bonded to its parent. Ring, aromaticity, conjugation and hybridisation are
/// perceived on construction:
/// - rings: the relevant cycles (cycles that are no sum of shorter ones);
/// - aromaticity: a ring, or a fused set of up to six rings, whose atoms can
///   each give 0, 1 or 2 pi electrons, is aromatic when the electrons can
///   number 4n+2 (n >= 1; 2 in a three-membered ring). A ring carbon with an
///   exocyclic double bond to a more electronegative atom gives none, so
///   lactams such as 2-pyridone and uracil rings are aromatic;
/// - conjugation: aromatic bonds, and both bonds of an atom with two or three
///   neighbours that joins a multiple bond to a neighbour that has a pi
///   system or lone pair of its own;
/// - hybridisation: neighbours plus lone pairs (2 sp, 3 sp2, 4 sp3; 4 drops
///   to sp2 for an atom of at most three neighbours with a conjugated bond).
class VOREL_API ChemGraph {
 public:
  struct AtomData {
    int z = 0;          ///< atomic number
    int charge = 0;     ///< formal charge
    int parent = -1;    ///< implicit hydrogen: the atom it belongs to; else -1
    int valence = 0;    ///< sum of the (Kekule) orders of the atom's bonds
    int hydrogens = 0;  ///< hydrogen neighbours, implicit ones included
    bool aromatic = false;
    bool inRing = false;
    Hybridisation hybridisation = Hybridisation::unspecified;
    std::vector<int> bonds;  ///< indexes into bonds()
  };
  struct BondData {
    int first = 0;
    int second = 0;
    int order = 1;  ///< 1 to 4, as the compound stores it (Kekule)
    bool aromatic = false;
    bool inRing = false;
    bool conjugated = false;
    int other(int atom) const { return atom == first ? second : first; }
  };

  explicit ChemGraph(const Compound& compound);

  std::size_t nAtoms() const { return atoms_.size(); }
  std::size_t nCompoundAtoms() const { return nCompoundAtoms_; }
  const AtomData& atom(std::size_t i) const { return atoms_[i]; }
  const BondData& bond(std::size_t i) const { return bonds_[i]; }
  std::size_t nBonds() const { return bonds_.size(); }
  /// Number of bonded atoms (hydrogens included).
  int degree(std::size_t i) const { return static_cast<int>(atoms_[i].bonds.size()); }
  /// The rings found, each as its atoms in ring order.
  const std::vector<std::vector<int>>& rings() const { return rings_; }

 private:
  void addBond(int a, int b, int order);
  void perceiveRings();
  void perceiveAromaticity();
  void perceiveConjugation();
  void perceiveHybridisation();

  std::size_t nCompoundAtoms_ = 0;
  std::vector<AtomData> atoms_;
  std::vector<BondData> bonds_;
  std::vector<std::vector<int>> rings_;
  std::vector<std::vector<int>> ringBonds_;
};

/// The usual valence of an element as the typing rules use it (4 for carbon,
/// 3 for nitrogen and phosphorus, 2 for oxygen and sulfur, 1 for hydrogen and
/// the halogens); -1 where none applies (metals of the d and f blocks).
VOREL_API int defaultValence(int atomicNumber);
/// Electrons of the outer shell: the main-group valence electrons.
VOREL_API int outerElectrons(int atomicNumber);

}  // namespace Vorel
