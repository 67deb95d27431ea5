// The molecule as the SMILES writer sees it: heavy atoms (and the hydrogens
// that cannot be folded) with hydrogen counts, aromatic marks of the writer's
// own perception and configurations normalised to the graph's numbering.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "dravin/ct/ct.h"

namespace Dravin::Implementation::smiles_out {

/// Up to kMaxNeighbours items kept in place: an atom of the graph has at
/// most that many neighbours (the CT's limit), so its neighbour lists,
/// branches and ring bonds fit without an allocation per atom.
template <class T>
class AtomList {
 public:
  void push_back(const T& item) { items_[count_++] = item; }
  template <class... Args>
  void emplace_back(Args&&... args) {
    items_[count_++] = T(std::forward<Args>(args)...);
  }
  T* begin() { return items_.data(); }
  T* end() { return items_.data() + count_; }
  const T* begin() const { return items_.data(); }
  const T* end() const { return items_.data() + count_; }
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  const T& operator[](std::size_t i) const { return items_[i]; }

 private:
  std::array<T, kMaxNeighbours> items_{};
  std::size_t count_ = 0;
};

/// One atom of the writer's graph.
struct GAtom {
  int element = 0;
  int charge = 0;
  int mass = 0;
  int h = 0;  ///< hydrogens: implicit ones plus folded hydrogen atoms
  int radical = 0;
  bool aromatic = false;
  /// Tetrahedral sense (-1, +1, 0 none) for the neighbours in ascending graph
  /// index with a hydrogen, if any, last: -1 when, seen from the first, the
  /// others run anticlockwise.
  int parity = 0;
  int ct = 0;  ///< atom number in the CT
};

/// One bond of the writer's graph.
struct GBond {
  int a = 0;
  int b = 0;
  int order = 1;
  bool aromatic = false;
  /// +1 when the lowest-indexed substituents of a and b lie on one side
  /// (cis), -1 opposite, 0 none or not a stereo double bond.
  int cistrans = 0;
};

/// The writer's graph; adj[i] lists (neighbour, bond) in ascending neighbour.
struct Graph {
  std::vector<GAtom> atoms;
  std::vector<GBond> bonds;
  std::vector<AtomList<std::pair<int, int>>> adj;
};

/// The graph of `ct`. Hydrogen atoms with one non-hydrogen neighbour, no
/// charge and (unless `fold_isotopes`) no mass number are folded into their
/// parent. Cis/trans marks on double bonds in rings of fewer than eight
/// members, and parities of atoms with more than one hydrogen, are dropped.
Graph graphOf(const _CT* ct, bool fold_isotopes);

/// Marks aromatic rings (see writeSmiles).
void perceiveAromaticity(Graph& g);

/// SMILES text of `g` written in the order given by `ranks` (one distinct
/// value per atom; each fragment starts at its smallest, neighbours follow in
/// ascending rank); `stereo` false leaves out every configuration.
std::string writeGraph(const Graph& g, const std::vector<int>& ranks, bool stereo);

/// Odd number of inversions in `values`.
bool oddPermutation(const std::vector<long long>& values);

}  // namespace Dravin::Implementation::smiles_out
