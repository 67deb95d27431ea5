// Property store of chemical objects, groups and their Any forms.
#include "vorel/chemobj.h"

#include <algorithm>

#include "vorel/compound.h"
#include "vorel/exceptions.h"
#include "vorel/property_manager.h"

namespace Vorel {

// Default-constructed; any key the property manager maps to name id 0 is refused by getProperty
// and setProperty, so no entry is ever stored under id 0.
const PropertyKey ChemObj::nullKey{};

// Counts only filled places, so places {C1, null, O2} give size() 3 but nAtom() 2.
std::size_t Group::nAtom() const {
  return static_cast<std::size_t>(
      std::count_if(places_.begin(), places_.end(), [](const Atom* a) { return a != nullptr; }));
}

// Throws on an empty container instead of reading past the end; getGroup relies on this to report
// an empty group property as OutOfBoundException.
const Group& GroupContainer::front() const {
  if (groups_.empty()) throw GalyxBase::OutOfBoundException("The group container is empty");
  return groups_.front();
}

const Group& GroupContainer::at(std::size_t i) const {
  if (i >= groups_.size()) {
    throw GalyxBase::OutOfBoundException("Group " + std::to_string(i) + " of " +
                                         std::to_string(groups_.size()) + " requested");
  }
  return groups_[i];
}

ChemObj::~ChemObj() = default;

const GalyxBase::Any& ChemObj::getProperty(const PropertyKey& key) const {
  PropertyManager& manager = PropertyManager::instance();
  const int nameId = manager.nameIdOf(key);
  if (nameId == 0) throw PropertyNotAvailableException("The null key names no property");
  // The second lookup after calculate is needed because a calculator does not return the value; it
  // stores it on this object through the mutable store, which may also rehash nothing else but
  // insert this entry.
  if (const auto it = properties_.find(nameId); it != properties_.end()) return *it->second;
  if (!manager.isCalculable(key)) {
    throw PropertyNotAvailableException("Property " + manager.nameOf(nameId) + " is not set on " +
                                        ident());
  }
  // The returned calculator name goes into the CalculationFailedException when the calculator ran
  // but stored no value under nameId.
  const std::string calculator = manager.calculate(*this, key);
  if (const auto it = properties_.find(nameId); it != properties_.end()) return *it->second;
  throw CalculationFailedException(
      calculator, "Property " + manager.nameOf(nameId) + " was not set on " + ident());
}

// Never calculates; when nothing is stored it falls back on the default value of the manager's
// PropertyInfo, a reference not owned by this object's store.
const GalyxBase::Any& ChemObj::getProperty(const PropertySearchKey& key) const {
  if (const GalyxBase::Any* value = searchProperty(key)) return *value;
  PropertyManager& manager = PropertyManager::instance();
  const std::string& name = manager.nameOf(key.id());
  if (const PropertyInfo* info = manager.propertyInfo(name)) return info->defaultValue();
  throw PropertyNotAvailableException("Property " + name + " is not set on " + ident());
}

const GalyxBase::Any* ChemObj::searchProperty(const PropertyKey& key) const {
  // A key mapping to id 0 finds nothing here, because setProperty refuses to store under id 0.
  const auto it = properties_.find(PropertyManager::instance().nameIdOf(key));
  return it == properties_.end() ? nullptr : it->second.get();
}

const GalyxBase::Any* ChemObj::searchProperty(const PropertySearchKey& key) const {
  const auto it = properties_.find(key.id());
  return it == properties_.end() ? nullptr : it->second.get();
}

void ChemObj::setProperty(const PropertyKey& key, const GalyxBase::Any& value) {
  // Clones and delegates, so the null-key and null-value checks live only in the owning overload.
  setProperty(key, value.clone());
}

void ChemObj::setProperty(const PropertyKey& key, std::unique_ptr<GalyxBase::Any> value) {
  const int nameId = PropertyManager::instance().nameIdOf(key);
  if (nameId == 0)
    throw GalyxBase::OperationFailedException("Cannot set a property by the null key");
  if (!value) throw GalyxBase::OperationFailedException("Cannot set a property to no value");
  // Assignment destroys any earlier value, so references handed out by getProperty for this
  // property no longer hold.
  properties_[nameId] = std::move(value);
}

bool ChemObj::removeProperty(const PropertyKey& key) {
  // erase returns the count removed, so removing an absent property just returns false.
  return properties_.erase(PropertyManager::instance().nameIdOf(key)) > 0;
}

std::vector<std::string> ChemObj::propertyNames() const {
  const PropertyManager& manager = PropertyManager::instance();
  std::vector<std::string> names;
  for (const auto& entry : properties_) names.push_back(manager.nameOf(entry.first));
  // The map is ordered by name id, not by name, hence the explicit sort.
  std::sort(names.begin(), names.end());
  return names;
}

const GroupContainer& ChemObj::getGroups(const PropertyKey& key) const {
  return getProperty(key).value<GroupContainer>();
}

const Group& ChemObj::getGroup(const PropertyKey& key) const {
  return getGroups(key).front();
}

// Bitwise test: a property registered with invalidation bits 0b01 is dropped for events 0b11, one
// with 0b100 is kept.
void ChemObj::dropProperties(unsigned events) {
  const PropertyManager& manager = PropertyManager::instance();
  for (auto it = properties_.begin(); it != properties_.end();) {
    if ((manager.invalidationOf(it->first) & events) != 0) {
      // erase returns the next iterator; advancing only in the else branch keeps the loop from
      // skipping an entry.
      it = properties_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace Vorel

namespace GalyxBase {

// Groups {(C1, O2), (N3, empty)} print as "[(C1, O2), (N3, -)]".
std::string AnyTraits<Vorel::GroupContainer>::toString(const Vorel::GroupContainer& groups) {
  std::string text = "[";
  bool firstGroup = true;
  for (const Vorel::Group& group : groups) {
    if (!firstGroup) text += ", ";
    firstGroup = false;
    text += "(";
    for (std::size_t i = 0; i < group.size(); ++i) {
      if (i > 0) text += ", ";
      const Vorel::Atom* atom = group.atom(i);
      text += atom != nullptr ? atom->ident() : "-";
    }
    text += ")";
  }
  return text + "]";
}

std::string AnyTraits<Vorel::PropertyKey>::toString(const Vorel::PropertyKey& key) {
  return Vorel::PropertyManager::instance().convertPropertyKey2String(key);
}

// Explicit instantiations matching the extern template declaration in the header.
template class AnyDataHolder<Vorel::GroupContainer>;
template class AnyDataHolder<Vorel::PropertyKey>;

}  // namespace GalyxBase
