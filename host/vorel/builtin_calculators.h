// Calculators that the framework itself provides: fragments of a compound and
// neighbours of its atoms (partial charges and atomic logP are in
// vorel/charge_logp_calculators.h).
#pragma once

#include "vorel/calculator.h"
#include "vorel/compound.h"

namespace Vorel {

class PropertyManager;

/// M_G_FRAGMENTS: the connected components of a compound as groups, ordered
/// by their lowest atom index, each listing its atoms in ascending index.
class VOREL_API CalcFragments : public CompoundCalculator {
 public:
  using CompoundCalculator::CompoundCalculator;
  ~CalcFragments() override;
  static CalculatorInfo* init();
  void calcForCompound(Compound& compound) override;
};

/// A_G_NEIGHBORS: for every atom one group of its bonded atoms, in the order
/// the bonds were made.
class VOREL_API CalcNeighbors : public CompoundCalculator {
 public:
  using CompoundCalculator::CompoundCalculator;
  ~CalcNeighbors() override;
  static CalculatorInfo* init();
  void calcForCompound(Compound& compound) override;
};

/// Registers the framework's own property infos and calculators: CalcFragments,
/// CalcNeighbors, CalcPartialCharges, CalcAtomicLogP in this order.
void registerFrameworkProperties(PropertyManager& manager);

}  // namespace Vorel
