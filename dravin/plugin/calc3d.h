// The 3D coordinate calculator: a host calculator that builds one 3D
// conformation of a compound and stores its coordinates (A_XYZ) on the
// atoms, and the exported entry that builds several conformations.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "dravin/plugin/plugin.h"
#include "vorel/calculator.h"
#include "vorel/compound.h"

namespace Dravin {

/// CalcDravin3d: computes A_XYZ, a vector of three doubles (x, y, z) per atom,
/// one low-energy conformation with the configurations the compound's stereo
/// descriptors demand. Control parameter "Precision" (int, default 5):
/// decimals kept in every stored coordinate.
class DRAVIN_EXPORT CalcDravin3d : public Vorel::CompoundCalculator {
 public:
  /// Runs the base constructor with the same arguments, takes the key of
  /// A_XYZ and the integer value of "Precision" (not range-checked).
  CalcDravin3d(const Vorel::CalculatorInfo& info, Vorel::ControlParameterList* parameters,
               const std::map<std::string, Vorel::PropertyKey>& keys,
               Vorel::CalculatorCreationPolicy policy);
  ~CalcDravin3d() override;

  /// The calculator's metadata: name "CalcDravin3d", version "3.2", author,
  /// description and two literature references, the property A_XYZ (default
  /// (0, 0, 0), invalidated by a structural change), the factory and the
  /// "Precision" parameter list creator. The caller owns the result.
  static Vorel::CalculatorInfo* init();

  /// Converts `compound`, checks and completes its valences, builds 3D
  /// coordinates and stores A_XYZ on every atom. Throws
  /// Vorel::CalculationFailedException "Could not generate 3D coordinates"
  /// when the check or the builder fails; exceptions of the conversion pass
  /// on. The connection table is released on every path after the
  /// conversion, and no atom receives coordinates unless all steps succeeded.
  void calcForCompound(Vorel::Compound& compound) override;

  /// Stores `xyz` (three doubles per atom in CT order, i.e. fragment by
  /// fragment in the host's fragment and group order) as A_XYZ on the
  /// compound's atoms, each value rounded by GalyxBase::round to `precision`
  /// decimals.
  void setCoordinates3D(Vorel::Compound& compound, double* xyz);

 private:
  Vorel::PropertyKey coordinatesKey;  ///< this calculator's key of A_XYZ
  int precision;                      ///< decimals kept, from "Precision"
};

/// What buildConformations is asked for.
struct ConformerRequest {
  /// Most conformations returned. 1 builds the one conformation the
  /// calculator builds; more switches the multiple-conformation path on
  /// (duplicates dropped). A compound of several fragments gets one.
  int maxConformations = 1;
  /// Decimals kept in every coordinate (GalyxBase::round), as "Precision".
  int precision = 5;
  /// Whether `messages` receives every core message line; without it only
  /// the error lines are formatted (the reason needs no more), which saves
  /// the formatting of the preparation listings.
  bool collectMessages = false;
};

/// One conformation: coordinates in the compound's atom order.
struct Conformation {
  std::vector<double> xyz;      ///< three doubles per atom, Atom::index order
  double relativeEnergy = 0.0;  ///< summed ring energy above the cheapest; the first is 0
};

/// What buildConformations returns.
struct ConformerResult {
  bool ok = false;                          ///< at least one conformation built
  std::vector<Conformation> conformations;  ///< in ascending energy
  /// The core's message lines as written (only "ERROR " lines unless the
  /// request collects every message).
  std::string messages;
  /// The core's reason of a failure: its last "ERROR " line without the
  /// severity word and line end, else "Could not generate 3D coordinates".
  std::string reason;
};

/// buildConformations: 3D conformations of `compound` by the road of
/// CalcDravin3d (conversion, valence check and correction, the 3D driver),
/// with the multiple-conformation settings of `request`; the compound is not
/// changed. The core's generator settings are restored and its CT released
/// on every path; exceptions of the conversion pass on.
DRAVIN_EXPORT ConformerResult buildConformations(const Vorel::Compound& compound,
                                                 const ConformerRequest& request);

/// Signature of the exported entry, for front ends that look it up by name
/// ("dravinBuildConformations") in the library the host has loaded.
using ConformerEntry = void (*)(const Vorel::Compound& compound, const ConformerRequest& request,
                                ConformerResult& result);

}  // namespace Dravin

/// dravinBuildConformations: buildConformations with the result in `result`;
/// never throws: an exception of the conversion becomes a failed result
/// whose reason is the exception's text.
extern "C" DRAVIN_EXPORT void dravinBuildConformations(const Vorel::Compound& compound,
                                                       const Dravin::ConformerRequest& request,
                                                       Dravin::ConformerResult& result);
