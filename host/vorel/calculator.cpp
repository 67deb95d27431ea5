// Calculator metadata and base classes.
#include "vorel/calculator.h"

#include <utility>

#include "vorel/compound.h"

namespace Vorel {

// The default is cloned, so the info owns its own copy even when the caller passes a temporary, as
// the init functions do with a ScalarAny built inside the call.
PropertyInfo::PropertyInfo(std::string name, std::string unit, std::string description,
                           const GalyxBase::Any& defaultValue, unsigned invalidation, bool isPublic)
    : name_(std::move(name)),
      unit_(std::move(unit)),
      description_(std::move(description)),
      default_(defaultValue.clone()),
      invalidation_(invalidation),
      public_(isPublic) {}

// This is a deep copy. default_ is a unique_ptr, so the new object clones the other's value rather
// than sharing it.
PropertyInfo::PropertyInfo(const PropertyInfo& other)
    : name_(other.name_),
      unit_(other.unit_),
      description_(other.description_),
      default_(other.default_->clone()),
      invalidation_(other.invalidation_),
      public_(other.public_) {}

PropertyInfo& PropertyInfo::operator=(const PropertyInfo& other) {
  // The full copy is built before anything is assigned and is then move-assigned. If cloning
  // throws, *this keeps its old contents.
  if (this != &other) *this = PropertyInfo(other);
  return *this;
}

PropertyInfo::~PropertyInfo() = default;

ControlParameter::ControlParameter(std::string name, std::string description,
                                   const GalyxBase::Any& value)
    : name_(std::move(name)), description_(std::move(description)), value_(value.clone()) {}

ControlParameter::ControlParameter(const ControlParameter& other)
    : name_(other.name_), description_(other.description_), value_(other.value_->clone()) {}

// This uses the same copy-then-move pattern as PropertyInfo, so a clone that throws leaves this
// parameter unchanged.
ControlParameter& ControlParameter::operator=(const ControlParameter& other) {
  if (this != &other) *this = ControlParameter(other);
  return *this;
}

ControlParameter::~ControlParameter() = default;

// This is a linear search in list order, so with duplicate names the first parameter wins.
const ControlParameter* ControlParameterList::find(const std::string& name) const {
  for (const ControlParameter& p : parameters_) {
    if (p.name() == name) return &p;
  }
  return nullptr;
}

ControlParameter* ControlParameterList::find(const std::string& name) {
  for (ControlParameter& p : parameters_) {
    if (p.name() == name) return &p;
  }
  return nullptr;
}

CPListCreator::~CPListCreator() = default;
CalculatorCreator::~CalculatorCreator() = default;

// A null parameters pointer is replaced by an empty list, so getMyControlParameter can always
// dereference parameters_. A list that is passed in is owned by the calculator from here on and
// freed with it.
Calculator::Calculator(const CalculatorInfo& info, ControlParameterList* parameters,
                       const std::map<std::string, PropertyKey>& keys,
                       CalculatorCreationPolicy policy)
    : info_(&info),
      parameters_(parameters != nullptr ? parameters : new ControlParameterList()),
      keys_(keys),
      policy_(policy) {}

Calculator::~Calculator() = default;

const std::string& Calculator::name() const {
  return info_->name();
}

// keys_ is the map given at creation. An unknown name throws InitializationFailedException rather
// than yielding a default key.
const PropertyKey& Calculator::getMyPropertyKey(const std::string& name) const {
  const auto it = keys_.find(name);
  if (it == keys_.end()) {
    throw GalyxBase::InitializationFailedException("Calculator " + info_->name() +
                                                   " has no property " + name);
  }
  return it->second;
}

const GalyxBase::Any& Calculator::getMyControlParameter(const std::string& name) const {
  const ControlParameter* parameter = parameters_->find(name);
  if (parameter == nullptr) {
    throw GalyxBase::InitializationFailedException("Calculator " + info_->name() +
                                                   " has no control parameter " + name);
  }
  return parameter->value();
}

CompoundCalculator::~CompoundCalculator() = default;

// The requested key is ignored. calcForCompound receives the object's whole compound, so one
// request for any atom, bond or the compound runs the complete calculation.
void CompoundCalculator::_calculate(ChemObj& object, const PropertyKey&) {
  calcForCompound(object.compound());
}

CalculatorInfo::CalculatorInfo(std::string name, std::string version, CalculatorCreator* creator,
                               CPListCreator* parameters)
    : name_(std::move(name)),
      version_(std::move(version)),
      creator_(creator),
      parameters_(parameters) {}

CalculatorInfo::~CalculatorInfo() = default;

// Both a missing list creator and a creator that returns null give an empty list, so callers never
// receive null.
std::unique_ptr<ControlParameterList> CalculatorInfo::createControlParameters() const {
  if (!parameters_) return std::make_unique<ControlParameterList>();
  std::unique_ptr<ControlParameterList> list(parameters_->create());
  return list ? std::move(list) : std::make_unique<ControlParameterList>();
}

}  // namespace Vorel
