// Extent calculators: the bounding box of a compound's 3D coordinates
// (CalcExtentXYZ) or of its 2D depiction, related to the depiction's average
// bond length (CalcExtentXY).
#pragma once

#include <map>
#include <string>

#include "dravin/plugin/plugin.h"
#include "vorel/calculator.h"
#include "vorel/compound.h"

namespace Dravin {

/// CalcExtentXYZ: M_XYZ_MIN, M_XYZ_MAX, M_XYZ_CENTER (vectors of three
/// doubles), M_XYZ_HEIGHT (y), M_XYZ_WIDTH (x), M_XYZ_DEPTH (z) of the
/// coordinates read through the control parameter "A_XYZ" (a PropertyKey,
/// by default the calculable key of A_XYZ, so the host may compute them
/// first). An empty compound gets the unit box centred on the origin.
class DRAVIN_EXPORT CalcExtentXYZ : public Vorel::CompoundCalculator {
 public:
  /// GalyxBase::WrongTypeException when the "A_XYZ" parameter holds no
  /// PropertyKey.
  CalcExtentXYZ(const Vorel::CalculatorInfo& info, Vorel::ControlParameterList* parameters,
                const std::map<std::string, Vorel::PropertyKey>& keys,
                Vorel::CalculatorCreationPolicy policy);
  ~CalcExtentXYZ() override;

  /// The calculator's metadata: name "CalcExtentXYZ", version "1.0", the six
  /// result properties, the "A_XYZ" parameter and the factory.
  static Vorel::CalculatorInfo* init();

  /// Sets the six result properties on `compound`. A failure while reading
  /// the coordinates writes a trace line and throws
  /// Vorel::CalculationFailedException with an empty message.
  void calcForCompound(Vorel::Compound& compound) override;

 private:
  Vorel::PropertyKey minKey;
  Vorel::PropertyKey maxKey;
  Vorel::PropertyKey centerKey;
  Vorel::PropertyKey heightKey;
  Vorel::PropertyKey widthKey;
  Vorel::PropertyKey depthKey;
  Vorel::PropertyKey coordinatesKey;  ///< where the coordinates are read
};

/// CalcExtentXY: M_XY_MIN, M_XY_MAX, M_XY_CENTER (vectors of two doubles),
/// M_XY_HEIGHT, M_XY_WIDTH, their values divided by the bond length
/// (M_XY_NORMED_WIDTH, M_XY_NORMED_HEIGHT) and that bond length
/// (M_XY_BONDLENGTH): the mean 2D length of bonds between non-hydrogen atoms,
/// else of all bonds, else 1.0. Coordinates are read through the control
/// parameter "A_XY". An empty compound gets the unit box centred on the
/// origin.
class CalcExtentXY : public Vorel::CompoundCalculator {
 public:
  /// GalyxBase::WrongTypeException when the "A_XY" parameter holds no
  /// PropertyKey.
  CalcExtentXY(const Vorel::CalculatorInfo& info, Vorel::ControlParameterList* parameters,
               const std::map<std::string, Vorel::PropertyKey>& keys,
               Vorel::CalculatorCreationPolicy policy);
  ~CalcExtentXY() override;

  /// The calculator's metadata: name "CalcExtentXY", version "1.0", the eight
  /// result properties, the "A_XY" parameter and the factory.
  static Vorel::CalculatorInfo* init();

  /// Sets the eight result properties on `compound`; fails like
  /// CalcExtentXYZ::calcForCompound.
  void calcForCompound(Vorel::Compound& compound) override;

 private:
  Vorel::PropertyKey minKey;
  Vorel::PropertyKey maxKey;
  Vorel::PropertyKey centerKey;
  Vorel::PropertyKey heightKey;
  Vorel::PropertyKey widthKey;
  Vorel::PropertyKey normedWidthKey;
  Vorel::PropertyKey normedHeightKey;
  Vorel::PropertyKey bondLengthKey;
  Vorel::PropertyKey coordinatesKey;  ///< where the coordinates are read
};

}  // namespace Dravin
