// The 2D coordinate calculator: a host calculator that lays a compound out in
// 2D and stores the depiction coordinates (A_XY) on its atoms.
#pragma once

#include <map>
#include <string>

#include "dravin/plugin/plugin.h"
#include "vorel/calculator.h"
#include "vorel/compound.h"

namespace Dravin {

/// CalcDravin2d: computes A_XY, a vector of two doubles (x, y) per atom, from
/// the 2D layout of the compound's connection table. Control parameter
/// "Precision" (int, default 5): decimals kept in every stored coordinate.
class DRAVIN_EXPORT CalcDravin2d : public Vorel::CompoundCalculator {
 public:
  /// Runs the base constructor with the same arguments, takes the key of
  /// A_XY and the integer value of "Precision" (not range-checked).
  CalcDravin2d(const Vorel::CalculatorInfo& info, Vorel::ControlParameterList* parameters,
               const std::map<std::string, Vorel::PropertyKey>& keys,
               Vorel::CalculatorCreationPolicy policy);
  ~CalcDravin2d() override;

  /// The calculator's metadata: name "CalcDravin2d", version "3.2", author
  /// and description texts, the property A_XY (default (0, 0), invalidated by
  /// a structural change), the factory and the "Precision" parameter list
  /// creator. The caller owns the result (initDRAVIN registers it).
  static Vorel::CalculatorInfo* init();

  /// Converts `compound`, checks and completes its valences, lays it out and
  /// stores A_XY on every atom. Throws Vorel::CalculationFailedException
  /// "Could not generate 2D coordinates" when the check or the layout fails;
  /// exceptions of the conversion pass on. The connection table is released
  /// on every path after the conversion, and no atom receives coordinates
  /// unless all steps succeeded.
  void calcForCompound(Vorel::Compound& compound) override;

  /// Stores `xy` (two doubles per atom in CT order, i.e. fragment by fragment
  /// in the host's fragment and group order) as A_XY on the compound's atoms,
  /// each value rounded by GalyxBase::round to `precision` decimals.
  void setCoordinates2D(Vorel::Compound& compound, double* xy);

 private:
  Vorel::PropertyKey coordinatesKey;  ///< this calculator's key of A_XY
  int precision;                      ///< decimals kept, from "Precision"
};

}  // namespace Dravin
