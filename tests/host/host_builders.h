// Compact builders of host compounds for the host tests.
#pragma once

#include <initializer_list>
#include <memory>

#include "vorel/compound.h"
#include "vorel/connection_table.h"

namespace host_test {

struct AtomSpec {
  int element;
  int charge = 0;
};
struct BondSpec {
  unsigned first;
  unsigned second;
  unsigned order = 1;
};

/// A compound from atoms (in index order) and bonds, built by a ConnectionTable.
inline std::unique_ptr<Vorel::Compound> buildCompound(std::initializer_list<AtomSpec> atoms,
                                                      std::initializer_list<BondSpec> bonds) {
  Vorel::ConnectionTable table(atoms.size(), bonds.size());
  for (const AtomSpec& a : atoms) table.addAtom(a.element, a.charge);
  for (const BondSpec& b : bonds) table.addBond(b.first, b.second, b.order);
  table.rectifyStructure();
  table.createRealCompound();
  return std::unique_ptr<Vorel::Compound>(table.getRealCompound());
}

}  // namespace host_test
