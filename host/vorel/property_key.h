// Handles for properties. Keys are small values handed out by the
// PropertyManager; equal keys name the same property the same way.
#pragma once

#include <string>

#include "galyxbase/any.h"
#include "vorel/export.h"

namespace Vorel {

class PropertyManager;

/// Names a property for reading and writing. A read key (getReadPropertyKey)
/// reads what is stored; a calculable key (getCalculablePropertyKey) also
/// names the calculator and its options, and reading through it computes the
/// property when it is absent. The default key is the null key, which names no
/// property.
class VOREL_API PropertyKey {
 public:
  PropertyKey() = default;
  bool isNull() const { return id_ == 0; }
  /// Identity of the key within the process (0 for the null key).
  int id() const { return id_; }
  bool operator==(const PropertyKey&) const = default;

 private:
  friend class PropertyManager;
  explicit PropertyKey(int id) : id_(id) {}
  int id_ = 0;
};

/// Names a property for searching: it finds a stored value whatever key wrote
/// it and never starts a calculation (getPropertySearchKey).
class VOREL_API PropertySearchKey {
 public:
  PropertySearchKey() = default;
  bool isNull() const { return nameId_ == 0; }
  int id() const { return nameId_; }
  bool operator==(const PropertySearchKey&) const = default;

 private:
  friend class PropertyManager;
  explicit PropertySearchKey(int nameId) : nameId_(nameId) {}
  int nameId_ = 0;
};

}  // namespace Vorel

namespace GalyxBase {
template <>
struct VOREL_API AnyTraits<Vorel::PropertyKey> {
  static constexpr const char* typeText = "PropertyKeyAny";
  /// The key's text form (PropertyManager::convertPropertyKey2String).
  static std::string toString(const Vorel::PropertyKey& key);
};
extern template class AnyDataHolder<Vorel::PropertyKey>;
}  // namespace GalyxBase

namespace Vorel {
using PropertyKeyAny = GalyxBase::AnyDataHolder<PropertyKey>;
}  // namespace Vorel
