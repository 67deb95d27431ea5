// The surface calculator: autocorrelation coefficients of a property (ESP,
// HYP or HBP) sampled on the molecular surface of a compound's 3D structure.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "dravin/plugin/plugin.h"
#include "vorel/calculator.h"
#include "vorel/compound.h"

namespace Dravin {

/// CalcSurface: computes M_AC_SURFACE, a vector of NumberIntervals doubles:
/// the autocorrelation (AutocorrModel) of the electrostatic potential from
/// the atoms' A_QTOT, the hydrophobicity potential (HydrophobicityModel) from
/// their A_XLOGP, or the hydrogen-bonding potential (SurfaceProperty) on the
/// points of the molecular surface (SurfaceModel, Density) over the
/// distances from MinDist to MaxDist. The coordinates are the atoms' A_XYZ
/// as the compound holds them (an atom without A_XYZ sits at the origin).
class CalcSurface : public Vorel::CompoundCalculator {
 public:
  /// Runs the base constructor, takes the keys of M_AC_SURFACE, A_QTOT and
  /// A_XLOGP (calculable, computed by the host's first calculator of each)
  /// and the integer value of "MinNumberOfPoints".
  CalcSurface(const Vorel::CalculatorInfo& info, Vorel::ControlParameterList* parameters,
              const std::map<std::string, Vorel::PropertyKey>& keys,
              Vorel::CalculatorCreationPolicy policy);
  ~CalcSurface() override;

  /// The calculator's metadata: name "CalcSurface", version "1.1", the
  /// property M_AC_SURFACE, the ten control parameters and the factory.
  static Vorel::CalculatorInfo* init();

  /// Sets M_AC_SURFACE on `compound`. Throws
  /// Vorel::ControlParameterWrongException for a Density that is not above 0
  /// ("smaller than 0"), a NumberIntervals below 1, a MaxDist not above
  /// MinDist or a DielectricConstant not above 0;
  /// GalyxBase::InitializationFailedException for an unknown text of
  /// SurfaceProperty, SurfaceModel, HydrophobicityModel or AutocorrModel;
  /// Vorel::CalculationFailedException when the valence check, the spheres,
  /// the electrostatic potential or the point bound fails. The core's CT,
  /// surface data and settings are released or restored on every path.
  void calcForCompound(Vorel::Compound& compound) override;

 private:
  Vorel::PropertyKey surfaceKey;  ///< own key of M_AC_SURFACE
  Vorel::PropertyKey chargeKey;   ///< calculable key of A_QTOT
  Vorel::PropertyKey logpKey;     ///< calculable key of A_XLOGP
  int surfaceProperty = 0;        ///< 0 ESP, 1 HYP, 2 HBP (set at each run)
  int autocorrModel = 0;          ///< 0 Moreau, 1 Moran, 2 Geary (set at each run)
  int minNumberOfPoints;          ///< from "MinNumberOfPoints"
};

/// What dravinSurfacePoints returns.
struct SurfacePointsResult {
  bool ok = false;
  std::vector<double> vector;  ///< M_AC_SURFACE
  /// x, y, z (Angstrom) and property value of every surface point, sphere by
  /// sphere in generation order.
  std::vector<std::array<double, 4>> points;
  std::string reason;  ///< what() of the calculator's exception on failure
};

/// Signature of the exported entry, for front ends that look it up by name
/// ("dravinSurfacePoints") in the library the host has loaded.
using SurfacePointsEntry = void (*)(Vorel::Compound& compound, const std::string& options,
                                    SurfacePointsResult& result);

}  // namespace Dravin

/// dravinSurfacePoints: computes M_AC_SURFACE of `compound` with CalcSurface
/// and the control-parameter text `options` ("Name=value;..."), as a
/// calculable key would, and returns the vector together with the surface
/// points and their values. A value already on the compound is recomputed.
/// Never throws: an exception becomes a failed result with its what().
extern "C" DRAVIN_EXPORT void dravinSurfacePoints(Vorel::Compound& compound,
                                                  const std::string& options,
                                                  Dravin::SurfacePointsResult& result);
