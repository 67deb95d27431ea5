// The property manager: the process-wide registry of properties, keys and
// calculators. It hands out keys, computes properties through calculable keys
// and creates calculator objects through the registered factories.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "vorel/calculator.h"
#include "vorel/export.h"
#include "vorel/property_key.h"

namespace Vorel {

class ChemObj;

/// Process-wide registry. Not thread-safe: the host runs one calculation at a
/// time.
///
/// Key text form (convertPropertyKey2String): a read key is the property name
/// ("A_XYZ"); a calculable key is "name|calculator|options" with each part
/// escaped for '|' (GalyxBase::escape), e.g. "A_XYZ||" or
/// "A_XYZ|CalcDravin3d|Precision=3"; the null key is "". Options are
/// "Name=value" pairs separated by ';' (names and values escaped for ';' and
/// '='); they override the calculator's default control parameters, each
/// value read in the type of the parameter's default.
class VOREL_API PropertyManager {
 public:
  static PropertyManager& instance();

  /// Registers a calculator and the infos of the properties it computes (a
  /// property registered before keeps its first info). Takes ownership of
  /// `info`, also when it throws: GalyxBase::InitializationFailedException
  /// for a null info, an info without a factory, an empty name or a name that
  /// is already registered.
  void registerCalculatorInfo(CalculatorInfo* info);
  /// Registers the description of a property without a calculator (first
  /// registration wins).
  void registerPropertyInfo(const PropertyInfo& info);

  /// The read key of a property; GalyxBase::OperationFailedException for an
  /// empty name.
  PropertyKey getReadPropertyKey(const std::string& name);
  /// The search key of a property.
  PropertySearchKey getPropertySearchKey(const std::string& name);
  /// A key that computes the property when it is absent, with `calculator`
  /// (empty: the first calculator registered for the property at the time of
  /// the calculation) and its option text. Options are checked when the
  /// calculation runs.
  PropertyKey getCalculablePropertyKey(const std::string& name, const std::string& calculator,
                                       const std::string& options);

  /// The property name a key refers to ("" for the null key).
  std::string toName(const PropertyKey& key) const;
  std::string toName(const PropertySearchKey& key) const;
  bool isCalculable(const PropertyKey& key) const;
  /// Calculator and option texts of a calculable key (empty for a read key).
  std::string calculatorOf(const PropertyKey& key) const;
  std::string optionsOf(const PropertyKey& key) const;
  /// The search key of the same property.
  PropertySearchKey toSearchKey(const PropertyKey& key) const;

  /// Text form of a key (see the class comment) and back; the round trip
  /// gives an equal key. Malformed text: GalyxBase::OperationFailedException.
  std::string convertPropertyKey2String(const PropertyKey& key) const;
  PropertyKey convertString2PropertyKey(const std::string& text);

  /// The registered info of a property, or null.
  const PropertyInfo* propertyInfo(const std::string& name) const;
  /// Registered calculator names in registration order.
  std::vector<std::string> calculatorNames() const;
  /// The info of a registered calculator, or null.
  const CalculatorInfo* calculatorInfo(const std::string& name) const;
  /// Names of the calculators registered for a property, in registration order.
  std::vector<std::string> calculatorsFor(const std::string& property) const;

  /// A new calculator object with the option text applied to its default
  /// control parameters; the caller owns it. PropertyNotAvailableException for
  /// an unknown calculator, ControlParameterWrongException for a bad option.
  std::unique_ptr<Calculator> createCalculator(const std::string& calculator,
                                               const std::string& options,
                                               CalculatorCreationPolicy policy);

  /// Runs the calculator that calculable `key` names for `object` (used by
  /// ChemObj when a calculable read finds nothing). A request for a property
  /// that is already being computed for the same object (a calculator that
  /// needs its own result) throws CalculationFailedException instead of
  /// recursing.
  /// Returns the name of the calculator that ran.
  std::string calculate(const ChemObj& object, const PropertyKey& key);

  /// Invalidation bits of a property (by name id); never for unregistered names.
  unsigned invalidationOf(int nameId) const;
  /// Name id of a key; 0 for the null key.
  int nameIdOf(const PropertyKey& key) const;
  /// Name text of a name id.
  const std::string& nameOf(int nameId) const;

  PropertyManager(const PropertyManager&) = delete;
  PropertyManager& operator=(const PropertyManager&) = delete;
  ~PropertyManager();

 private:
  PropertyManager();

  struct KeyRecord {
    int nameId;
    bool calculable;
    std::string calculator;
    std::string options;
  };

  int internName(const std::string& name);
  int findName(const std::string& name) const;
  PropertyKey internKey(const KeyRecord& record);
  const KeyRecord& recordOf(const PropertyKey& key) const;
  Calculator& sharedCalculator(const std::string& calculator, const std::string& options);

  std::vector<std::string> names_{""};  // id 0: no property
  std::map<std::string, int> nameIds_;
  std::vector<KeyRecord> keys_{KeyRecord{0, false, {}, {}}};  // id 0: the null key
  std::map<std::tuple<int, bool, std::string, std::string>, int> keyIds_;
  std::map<std::string, PropertyInfo> propertyInfos_;
  std::vector<std::unique_ptr<CalculatorInfo>> calculators_;
  std::map<std::string, std::vector<std::string>> calculatorsByProperty_;
  std::map<std::pair<std::string, std::string>, std::unique_ptr<Calculator>> shared_;
  std::set<std::pair<const ChemObj*, int>> inProgress_;
};

}  // namespace Vorel
