// The calculator framework: metadata that describes a calculator (its
// properties, control parameters, literature and factory) and the base
// classes that calculators derive from.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "galyxbase/any.h"
#include "galyxbase/literature.h"
#include "vorel/export.h"
#include "vorel/property_key.h"

namespace Vorel {

class ChemObj;
class Compound;
class CalculatorInfo;

/// Events after which a stored property no longer holds (bit set).
namespace Invalidation {
inline constexpr unsigned never = 0;
/// Atoms, bonds, bond orders or charges changed.
inline constexpr unsigned onStructuralChange = 1;
}  // namespace Invalidation

/// Description of one property: its name, unit, description, default value
/// (also what a search key yields when the property is absent), the events
/// that invalidate it and whether it is listed to users.
class VOREL_API PropertyInfo {
 public:
  PropertyInfo(std::string name, std::string unit, std::string description,
               const GalyxBase::Any& defaultValue, unsigned invalidation, bool isPublic);
  PropertyInfo(const PropertyInfo& other);
  PropertyInfo& operator=(const PropertyInfo& other);
  PropertyInfo(PropertyInfo&&) noexcept = default;
  PropertyInfo& operator=(PropertyInfo&&) noexcept = default;
  ~PropertyInfo();

  const std::string& name() const { return name_; }
  const std::string& unit() const { return unit_; }
  const std::string& description() const { return description_; }
  const GalyxBase::Any& defaultValue() const { return *default_; }
  unsigned invalidation() const { return invalidation_; }
  bool isPublic() const { return public_; }

 private:
  std::string name_;
  std::string unit_;
  std::string description_;
  std::unique_ptr<GalyxBase::Any> default_;
  unsigned invalidation_;
  bool public_;
};

/// One control parameter of a calculator: name, description and value (the
/// value's type is the parameter's type).
class VOREL_API ControlParameter {
 public:
  ControlParameter(std::string name, std::string description, const GalyxBase::Any& value);
  ControlParameter(const ControlParameter& other);
  ControlParameter& operator=(const ControlParameter& other);
  ControlParameter(ControlParameter&&) noexcept = default;
  ControlParameter& operator=(ControlParameter&&) noexcept = default;
  ~ControlParameter();

  const std::string& name() const { return name_; }
  const std::string& description() const { return description_; }
  const GalyxBase::Any& value() const { return *value_; }
  void setValue(const GalyxBase::Any& value) { value_ = value.clone(); }

 private:
  std::string name_;
  std::string description_;
  std::unique_ptr<GalyxBase::Any> value_;
};

/// The control parameters of one calculator object, in list order.
class VOREL_API ControlParameterList {
 public:
  using const_iterator = std::vector<ControlParameter>::const_iterator;
  void push_back(ControlParameter parameter) { parameters_.push_back(std::move(parameter)); }
  std::size_t size() const { return parameters_.size(); }
  const_iterator begin() const { return parameters_.begin(); }
  const_iterator end() const { return parameters_.end(); }
  /// The parameter of that name, or null.
  const ControlParameter* find(const std::string& name) const;
  ControlParameter* find(const std::string& name);

 private:
  std::vector<ControlParameter> parameters_;
};

/// Makes the default control-parameter list of a calculator.
class VOREL_API CPListCreator {
 public:
  virtual ~CPListCreator();
  /// A new list; the caller owns it.
  virtual ControlParameterList* create() const = 0;
};

/// How the property manager keeps calculator objects: one shared object per
/// calculator and option text, or a new object for every calculation.
enum class CalculatorCreationPolicy { shared, perCalculation };

/// Base of all calculators. Built by a CalculatorCreator from the
/// calculator's registered CalculatorInfo, its control parameters (owned by
/// the calculator from then on), the keys of its own properties by name, and
/// the creation policy.
class VOREL_API Calculator {
 public:
  Calculator(const CalculatorInfo& info, ControlParameterList* parameters,
             const std::map<std::string, PropertyKey>& keys, CalculatorCreationPolicy policy);
  virtual ~Calculator();
  Calculator(const Calculator&) = delete;
  Calculator& operator=(const Calculator&) = delete;

  /// Computes the property `key` names for `object` (and whatever else the
  /// calculator computes along with it), storing the results on the objects.
  virtual void _calculate(ChemObj& object, const PropertyKey& key) = 0;

  const CalculatorInfo& info() const { return *info_; }
  const std::string& name() const;
  CalculatorCreationPolicy creationPolicy() const { return policy_; }
  const ControlParameterList& controlParameters() const { return *parameters_; }

  /// The key of one of this calculator's own properties;
  /// GalyxBase::InitializationFailedException when it has no such property.
  const PropertyKey& getMyPropertyKey(const std::string& name) const;
  /// The value of one of this calculator's control parameters;
  /// GalyxBase::InitializationFailedException when it has no such parameter.
  const GalyxBase::Any& getMyControlParameter(const std::string& name) const;

 private:
  const CalculatorInfo* info_;
  std::unique_ptr<ControlParameterList> parameters_;
  std::map<std::string, PropertyKey> keys_;
  CalculatorCreationPolicy policy_;
};

/// Base of calculators that work on a whole compound: a request for any
/// object (atom, bond or compound) runs calcForCompound on its compound.
class VOREL_API CompoundCalculator : public Calculator {
 public:
  using Calculator::Calculator;
  ~CompoundCalculator() override;
  void _calculate(ChemObj& object, const PropertyKey& key) override;
  virtual void calcForCompound(Compound& compound) = 0;
};

/// Factory of calculator objects, stored in the calculator's CalculatorInfo.
class VOREL_API CalculatorCreator {
 public:
  virtual ~CalculatorCreator();
  /// A new calculator; the caller owns it. Takes ownership of `parameters`.
  virtual Calculator* create(const CalculatorInfo& info, ControlParameterList* parameters,
                             const std::map<std::string, PropertyKey>& keys,
                             CalculatorCreationPolicy policy) const = 0;
};

/// The factory of calculator class T (T has the Calculator constructor).
template <class T>
class CalculatorCreatorImpl : public CalculatorCreator {
 public:
  Calculator* create(const CalculatorInfo& info, ControlParameterList* parameters,
                     const std::map<std::string, PropertyKey>& keys,
                     CalculatorCreationPolicy policy) const override {
    return new T(info, parameters, keys, policy);
  }
};

/// Everything the framework knows of a calculator before any object of it
/// exists: name, version, author, description, computed properties,
/// literature, factory and control-parameter list creator. Owned by the
/// property manager once registered.
class VOREL_API CalculatorInfo {
 public:
  /// Takes ownership of both creators; `parameters` may be null (no control
  /// parameters). A null `creator` is rejected at registration.
  CalculatorInfo(std::string name, std::string version, CalculatorCreator* creator,
                 CPListCreator* parameters);
  ~CalculatorInfo();
  CalculatorInfo(const CalculatorInfo&) = delete;
  CalculatorInfo& operator=(const CalculatorInfo&) = delete;

  const std::string& name() const { return name_; }
  const std::string& version() const { return version_; }
  const std::string& author() const { return author_; }
  void setAuthor(std::string author) { author_ = std::move(author); }
  const std::string& description() const { return description_; }
  void setDescription(std::string description) { description_ = std::move(description); }

  void addPropertyInfo(const PropertyInfo& info) { properties_.push_back(info); }
  const std::vector<PropertyInfo>& propertyInfos() const { return properties_; }
  void addLiterature(const GalyxBase::Literature& reference) { literature_.push_back(reference); }
  const std::vector<GalyxBase::Literature>& literature() const { return literature_; }

  const CalculatorCreator* creator() const { return creator_.get(); }
  /// A new default control-parameter list (empty without a list creator).
  std::unique_ptr<ControlParameterList> createControlParameters() const;

 private:
  std::string name_;
  std::string version_;
  std::string author_;
  std::string description_;
  std::vector<PropertyInfo> properties_;
  std::vector<GalyxBase::Literature> literature_;
  std::unique_ptr<CalculatorCreator> creator_;
  std::unique_ptr<CPListCreator> parameters_;
};

}  // namespace Vorel
