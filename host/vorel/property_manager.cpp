// Registry of properties, keys and calculators.
#include "vorel/property_manager.h"

#include <algorithm>

#include "galyxbase/text.h"
#include "vorel/builtin_calculators.h"
#include "vorel/chemobj.h"
#include "vorel/exceptions.h"

namespace Vorel {

namespace {

// '|' splits the parts of a key text, ';' splits the options, and '=' splits a name from its
// value.
constexpr char kKeySeparator = '|';
constexpr char kOptionSeparator = ';';
constexpr char kValueSeparator = '=';

// Reads an option value in the type of the parameter's current value.
std::unique_ptr<GalyxBase::Any> parse_option(PropertyManager& manager, const std::string& name,
                                             const GalyxBase::Any& current,
                                             const std::string& text) {
  using GalyxBase::ScalarAny;
  // given wraps the text both for the conversions below and as the offending value in the
  // exception.
  const ScalarAny<std::string> given(text);
  const std::string type = current.typeText();
  // The target type is chosen by the type text of the parameter's current value. E.g. an IntAny
  // default with text "3" gives ScalarAny<int>(3), while "x" for an int fails to convert and
  // becomes ControlParameterWrongException.
  try {
    if (type == "StringAny") return std::make_unique<ScalarAny<std::string>>(text);
    if (type == "DoubleAny") return std::make_unique<ScalarAny<double>>(given.toDouble());
    if (type == "IntAny") return std::make_unique<ScalarAny<int>>(given.toInt());
    if (type == "UnsignedAny") return std::make_unique<ScalarAny<unsigned>>(given.toUnsigned());
    if (type == "LongAny") return std::make_unique<ScalarAny<long>>(given.toLong());
    if (type == "UInt64Any") return std::make_unique<ScalarAny<unsigned long>>(given.toUInt64());
    if (type == "BoolAny") return std::make_unique<ScalarAny<bool>>(given.toBool());
    if (type == "PropertyKeyAny") {
      return std::make_unique<PropertyKeyAny>(manager.convertString2PropertyKey(text));
    }
  } catch (const GalyxBase::RuntimeException&) {
    throw ControlParameterWrongException(name, given, "cannot be read as " + current.typeName());
  }
  // Reached for any value type without a case above.
  throw ControlParameterWrongException(name, given,
                                       "a " + current.typeName() + " cannot be set from text");
}

}  // namespace

PropertyManager& PropertyManager::instance() {
  // Created on first use; its constructor registers the framework's own properties before any
  // caller gets the instance.
  static PropertyManager manager;
  return manager;
}

PropertyManager::PropertyManager() {
  registerFrameworkProperties(*this);
}

PropertyManager::~PropertyManager() {
  // Calculator objects refer to their infos: release them first.
  shared_.clear();
}

void PropertyManager::registerCalculatorInfo(CalculatorInfo* raw) {
  // Wrapped first, so the info is deleted on every throw below as well as kept on success.
  std::unique_ptr<CalculatorInfo> info(raw);
  if (!info)
    throw GalyxBase::InitializationFailedException("Cannot register a null calculator info");
  if (info->name().empty()) {
    throw GalyxBase::InitializationFailedException("Cannot register a calculator without a name");
  }
  if (info->creator() == nullptr) {
    throw GalyxBase::InitializationFailedException("Calculator " + info->name() +
                                                   " has no factory");
  }
  if (calculatorInfo(info->name()) != nullptr) {
    throw GalyxBase::InitializationFailedException("Calculator " + info->name() +
                                                   " is already registered");
  }
  // All property names are checked before any is registered, so a rejected info leaves no names,
  // infos or calculator links behind.
  for (const PropertyInfo& property : info->propertyInfos()) {
    if (property.name().empty()) {
      throw GalyxBase::InitializationFailedException("Calculator " + info->name() +
                                                     " lists a property without a name");
    }
  }
  for (const PropertyInfo& property : info->propertyInfos()) {
    registerPropertyInfo(property);
    // Appended in registration order; calculate takes the front entry as the default calculator of
    // a property.
    calculatorsByProperty_[property.name()].push_back(info->name());
  }
  calculators_.push_back(std::move(info));
}

void PropertyManager::registerPropertyInfo(const PropertyInfo& info) {
  internName(info.name());
  // try_emplace leaves an existing entry untouched, so the first info of a name wins.
  propertyInfos_.try_emplace(info.name(), info);
}

int PropertyManager::findName(const std::string& name) const {
  const auto it = nameIds_.find(name);
  // 0 can mean "not found" because id 0 is the reserved empty name, which internName never adds to
  // nameIds_.
  return it == nameIds_.end() ? 0 : it->second;
}

int PropertyManager::internName(const std::string& name) {
  if (name.empty()) throw GalyxBase::OperationFailedException("Empty property name");
  if (const int id = findName(name)) return id;
  names_.push_back(name);
  // Ids are indices into names_, so the first real name gets 1.
  const int id = static_cast<int>(names_.size()) - 1;
  nameIds_.emplace(name, id);
  return id;
}

PropertyKey PropertyManager::internKey(const KeyRecord& record) {
  // Equal records map to one id, so requests for the same key return equal PropertyKey values;
  // e.g. getReadPropertyKey("A_XYZ") twice gives the same id. The null record at index 0 is not in
  // keyIds_, and no interned record can equal it because internName never returns 0.
  const auto signature =
      std::make_tuple(record.nameId, record.calculable, record.calculator, record.options);
  if (const auto it = keyIds_.find(signature); it != keyIds_.end()) return PropertyKey(it->second);
  keys_.push_back(record);
  const int id = static_cast<int>(keys_.size()) - 1;
  keyIds_.emplace(signature, id);
  return PropertyKey(id);
}

const PropertyManager::KeyRecord& PropertyManager::recordOf(const PropertyKey& key) const {
  // Only ids handed out by internKey are accepted, and id 0 yields the null record. The returned
  // reference points into keys_ and is invalidated when keys_ grows.
  if (key.id() < 0 || static_cast<std::size_t>(key.id()) >= keys_.size()) {
    throw GalyxBase::OutOfBoundException("Unknown property key " + std::to_string(key.id()));
  }
  return keys_[static_cast<std::size_t>(key.id())];
}

PropertyKey PropertyManager::getReadPropertyKey(const std::string& name) {
  return internKey(KeyRecord{internName(name), false, {}, {}});
}

PropertySearchKey PropertyManager::getPropertySearchKey(const std::string& name) {
  return PropertySearchKey(internName(name));
}

PropertyKey PropertyManager::getCalculablePropertyKey(const std::string& name,
                                                      const std::string& calculator,
                                                      const std::string& options) {
  return internKey(KeyRecord{internName(name), true, calculator, options});
}

std::string PropertyManager::toName(const PropertyKey& key) const {
  // The null key has name id 0, which gives names_[0], the empty name.
  return names_[static_cast<std::size_t>(recordOf(key).nameId)];
}

std::string PropertyManager::toName(const PropertySearchKey& key) const {
  return nameOf(key.id());
}

bool PropertyManager::isCalculable(const PropertyKey& key) const {
  return recordOf(key).calculable;
}
std::string PropertyManager::calculatorOf(const PropertyKey& key) const {
  return recordOf(key).calculator;
}
std::string PropertyManager::optionsOf(const PropertyKey& key) const {
  return recordOf(key).options;
}
PropertySearchKey PropertyManager::toSearchKey(const PropertyKey& key) const {
  return PropertySearchKey(recordOf(key).nameId);
}

int PropertyManager::nameIdOf(const PropertyKey& key) const {
  return recordOf(key).nameId;
}

const std::string& PropertyManager::nameOf(int nameId) const {
  if (nameId < 0 || static_cast<std::size_t>(nameId) >= names_.size()) {
    throw GalyxBase::OutOfBoundException("Unknown property name id " + std::to_string(nameId));
  }
  return names_[static_cast<std::size_t>(nameId)];
}

unsigned PropertyManager::invalidationOf(int nameId) const {
  const auto it = propertyInfos_.find(nameOf(nameId));
  // Unregistered names count as never; an unknown id still throws in nameOf.
  return it == propertyInfos_.end() ? Invalidation::never : it->second.invalidation();
}

std::string PropertyManager::convertPropertyKey2String(const PropertyKey& key) const {
  const KeyRecord record = recordOf(key);
  // The null key becomes the empty text, which convertString2PropertyKey reads back as the null
  // key.
  if (record.nameId == 0) return {};
  const std::string specials(1, kKeySeparator);
  std::string text = GalyxBase::escape(names_[static_cast<std::size_t>(record.nameId)], specials);
  // Calculator and option parts are added even when empty, e.g. "A_XYZ||" for the default
  // calculator without options.
  if (record.calculable) {
    text += kKeySeparator + GalyxBase::escape(record.calculator, specials) + kKeySeparator +
            GalyxBase::escape(record.options, specials);
  }
  return text;
}

PropertyKey PropertyManager::convertString2PropertyKey(const std::string& text) {
  if (text.empty()) return PropertyKey();
  const std::vector<std::string> parts = GalyxBase::splitBySeparator(text, kKeySeparator);
  // One part makes a read key, and three parts with a non-empty name make a calculable key. Any
  // other count, or an empty name among three parts, falls through to the exception.
  if (parts.size() == 1) return getReadPropertyKey(GalyxBase::unescape(parts[0]));
  if (parts.size() == 3 && !parts[0].empty()) {
    return getCalculablePropertyKey(GalyxBase::unescape(parts[0]), GalyxBase::unescape(parts[1]),
                                    GalyxBase::unescape(parts[2]));
  }
  throw GalyxBase::OperationFailedException("Malformed property key text '" + text + "'");
}

const PropertyInfo* PropertyManager::propertyInfo(const std::string& name) const {
  const auto it = propertyInfos_.find(name);
  return it == propertyInfos_.end() ? nullptr : &it->second;
}

std::vector<std::string> PropertyManager::calculatorNames() const {
  std::vector<std::string> names;
  for (const auto& info : calculators_) names.push_back(info->name());
  return names;
}

const CalculatorInfo* PropertyManager::calculatorInfo(const std::string& name) const {
  // Linear search in registration order; registerCalculatorInfo uses it to reject duplicate names.
  for (const auto& info : calculators_) {
    if (info->name() == name) return info.get();
  }
  return nullptr;
}

std::vector<std::string> PropertyManager::calculatorsFor(const std::string& property) const {
  const auto it = calculatorsByProperty_.find(property);
  // Returns a copy, so later registrations do not change a list the caller holds.
  return it == calculatorsByProperty_.end() ? std::vector<std::string>() : it->second;
}

std::unique_ptr<Calculator> PropertyManager::createCalculator(const std::string& calculator,
                                                              const std::string& options,
                                                              CalculatorCreationPolicy policy) {
  const CalculatorInfo* info = calculatorInfo(calculator);
  if (info == nullptr) {
    throw PropertyNotAvailableException("No calculator " + calculator + " registered");
  }
  // Each call starts from a newly created parameter list, so options given to one calculator
  // object do not reach another.
  std::unique_ptr<ControlParameterList> parameters = info->createControlParameters();
  // Options apply in text order, so a repeated name keeps its last value. Empty segments, e.g.
  // from a trailing ';', are skipped.
  for (const std::string& option : GalyxBase::splitBySeparator(options, kOptionSeparator)) {
    if (option.empty()) continue;
    const std::vector<std::string> pair = GalyxBase::splitBySeparator(option, kValueSeparator);
    // Rejects a segment without '=', such as "Precision", and one with two, such as "A=1=2".
    if (pair.size() != 2) {
      throw ControlParameterWrongException(GalyxBase::unescape(option),
                                           GalyxBase::ScalarAny<std::string>(option),
                                           "option is not of the form Name=value");
    }
    const std::string name = GalyxBase::unescape(pair[0]);
    const std::string value = GalyxBase::unescape(pair[1]);
    ControlParameter* parameter = parameters->find(name);
    if (parameter == nullptr) {
      throw ControlParameterWrongException(name, GalyxBase::ScalarAny<std::string>(value),
                                           "no such control parameter of " + calculator);
    }
    // The text is parsed in the type of the parameter's current value, so a bad text throws before
    // this parameter is changed.
    parameter->setValue(*parse_option(*this, name, parameter->value(), value));
  }
  // Every property the calculator lists is passed to the factory with its read key, interning the
  // name if needed.
  std::map<std::string, PropertyKey> keys;
  for (const PropertyInfo& property : info->propertyInfos()) {
    keys.emplace(property.name(), getReadPropertyKey(property.name()));
  }
  return std::unique_ptr<Calculator>(
      info->creator()->create(*info, parameters.release(), keys, policy));
}

Calculator& PropertyManager::sharedCalculator(const std::string& calculator,
                                              const std::string& options) {
  // Instances are cached per exact (calculator, option text) pair, so "A=1;B=2" and "B=2;A=1" give
  // two instances. operator[] inserts an empty slot first; if createCalculator throws, the slot
  // stays empty and the next request tries again.
  auto& slot = shared_[{calculator, options}];
  if (!slot) slot = createCalculator(calculator, options, CalculatorCreationPolicy::shared);
  return *slot;
}

std::string PropertyManager::calculate(const ChemObj& object, const PropertyKey& key) {
  const KeyRecord record = recordOf(key);  // a copy: the key table may grow below
  const std::string& property = names_[static_cast<std::size_t>(record.nameId)];
  if (!record.calculable) {
    throw PropertyNotAvailableException("Property " + property + " is not calculable");
  }
  // Candidates are read at call time, so a key with an empty calculator can be served by a
  // calculator registered after the key was made.
  const std::vector<std::string> candidates = calculatorsFor(property);
  std::string calculator = record.calculator;
  if (calculator.empty()) {
    if (candidates.empty()) {
      throw PropertyNotAvailableException("No calculator registered for property " + property);
    }
    calculator = candidates.front();
  } else if (std::find(candidates.begin(), candidates.end(), calculator) == candidates.end()) {
    // A named calculator must be registered for this very property, not merely exist.
    throw PropertyNotAvailableException("Calculator " + calculator + " does not compute " +
                                        property);
  }
  // The token uses the name id, not the key, so two different keys of the same property on the
  // same object count as one request.
  const auto token = std::make_pair(&object, record.nameId);
  // Insertion fails only while this object and property are already being computed further up the
  // call stack, e.g. when a calculator's _calculate reads its own property back through a
  // calculable key.
  if (!inProgress_.insert(token).second) {
    throw CalculationFailedException(
        calculator, "Cyclic request for property " + property + " of " + object.ident());
  }
  // The destructor erases the token on normal return and when an exception from the calculator
  // passes through, so a failed run does not make later requests look cyclic.
  struct Release {
    std::set<std::pair<const ChemObj*, int>>& set;
    std::pair<const ChemObj*, int> token;
    ~Release() { set.erase(token); }
  } release{inProgress_, token};
  Calculator& instance = sharedCalculator(calculator, record.options);
  // Reading is logically const (the value is cached on the object), and every
  // chemical object is created non-const by its compound.
  instance._calculate(const_cast<ChemObj&>(object), key);
  // This is the resolved name, e.g. the default chosen above when the key named none.
  return calculator;
}

}  // namespace Vorel
