// Compact builder of host compounds, shared by the host tests and the plug-in
// tests. Uses the host alone (no library code), so the host tests can use it.
#pragma once

#include <memory>
#include <vector>

#include "vorel/compound.h"
#include "vorel/connection_table.h"

namespace host_compound {

/// One atom: element number and formal charge.
struct AtomSpec {
  int element;
  int charge = 0;
};
/// One bond between 0-based atom indexes, with its order.
struct BondSpec {
  unsigned first;
  unsigned second;
  unsigned order = 1;
};

/// A compound from atoms (in index order) and bonds, built by a ConnectionTable.
inline std::unique_ptr<Vorel::Compound> buildCompound(const std::vector<AtomSpec>& atoms,
                                                      const std::vector<BondSpec>& bonds) {
  Vorel::ConnectionTable table(atoms.size(), bonds.size());
  for (const AtomSpec& a : atoms) table.addAtom(a.element, a.charge);
  for (const BondSpec& b : bonds) table.addBond(b.first, b.second, b.order);
  table.rectifyStructure();
  table.createRealCompound();
  return std::unique_ptr<Vorel::Compound>(table.getRealCompound());
}

}  // namespace host_compound
