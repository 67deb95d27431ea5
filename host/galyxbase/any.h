// Typed values of the host: properties and control parameters are held as
// `Any` objects that know their type text ("DoubleAny", "GroupContainerAny")
// and convert themselves to text and, for scalars, to the other scalar types.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "galyxbase/exceptions.h"
#include "galyxbase/export.h"

namespace GalyxBase {

/// Per-type description of what an Any may hold: the type text (ending in
/// "Any") and the text form of a value. Other libraries add specialisations
/// for their own value types before instantiating AnyDataHolder with them.
template <class T>
struct AnyTraits;

template <>
struct GALYXBASE_API AnyTraits<double> {
  static constexpr const char* typeText = "DoubleAny";
  /// Shortest text that reads back to the same double.
  static std::string toString(double value);
};
template <>
struct GALYXBASE_API AnyTraits<int> {
  static constexpr const char* typeText = "IntAny";
  static std::string toString(int value);
};
template <>
struct GALYXBASE_API AnyTraits<unsigned> {
  static constexpr const char* typeText = "UnsignedAny";
  static std::string toString(unsigned value);
};
template <>
struct GALYXBASE_API AnyTraits<long> {
  static constexpr const char* typeText = "LongAny";
  static std::string toString(long value);
};
template <>
struct GALYXBASE_API AnyTraits<unsigned long> {
  static constexpr const char* typeText = "UInt64Any";
  static std::string toString(unsigned long value);
};
template <>
struct GALYXBASE_API AnyTraits<bool> {
  static constexpr const char* typeText = "BoolAny";
  /// "true" or "false".
  static std::string toString(bool value);
};
template <>
struct GALYXBASE_API AnyTraits<std::string> {
  static constexpr const char* typeText = "StringAny";
  static std::string toString(const std::string& value) { return value; }
};
template <>
struct GALYXBASE_API AnyTraits<std::vector<double>> {
  static constexpr const char* typeText = "DoubleVectorAny";
  /// "(x0, x1, ...)" with every element in its shortest exact form; "()" when empty.
  static std::string toString(const std::vector<double>& value);
};

static_assert(sizeof(unsigned long) == 8, "the 64-bit unsigned Any is built on unsigned long");

template <class T>
class AnyDataHolder;

/// Removes one trailing "Any" from a type text: "DoubleAny" -> "Double".
GALYXBASE_API std::string typeNameFromText(const std::string& typeText);

/// A typed value. Scalars (ScalarAny) convert to each other where the value
/// fits; every Any converts itself to text. Conversions that cannot represent
/// the value throw: WrongTypeException when the kind does not fit (text that is
/// no number, a fractional double asked for as an integer, a vector asked for
/// as a number), OutOfBoundException when the number lies outside the target
/// type's range.
class GALYXBASE_API Any {
 public:
  virtual ~Any();
  /// The type text, e.g. "IntAny", "DoubleVectorAny", "PropertyKeyAny".
  virtual std::string typeText() const = 0;
  /// The type text without its trailing "Any", as exceptions name types.
  std::string typeName() const { return typeNameFromText(typeText()); }
  virtual std::unique_ptr<Any> clone() const = 0;
  virtual std::string toString() const = 0;
  /// Same held type and equal value.
  virtual bool equals(const Any& other) const = 0;

  virtual double toDouble() const;
  virtual int toInt() const;
  virtual unsigned toUnsigned() const;
  virtual long toLong() const;
  virtual std::uint64_t toUInt64() const;
  virtual bool toBool() const;

  /// True when the value is held as exactly a T.
  template <class T>
  bool holds() const {
    return dynamic_cast<const AnyDataHolder<T>*>(this) != nullptr;
  }
  /// The held T; WrongTypeException naming both types when it holds another type.
  template <class T>
  const T& value() const;

 protected:
  Any() = default;
  Any(const Any&) = default;
  Any& operator=(const Any&) = default;
};

/// Holds one value of any type that has AnyTraits (vectors, keys, groups).
template <class T>
class GALYXBASE_API AnyDataHolder : public Any {
 public:
  explicit AnyDataHolder(T value) : data_(std::move(value)) {}
  const T& data() const { return data_; }
  T& data() { return data_; }
  std::string typeText() const override { return AnyTraits<T>::typeText; }
  std::unique_ptr<Any> clone() const override { return std::make_unique<AnyDataHolder>(*this); }
  std::string toString() const override { return AnyTraits<T>::toString(data_); }
  bool equals(const Any& other) const override {
    const auto* same = dynamic_cast<const AnyDataHolder<T>*>(&other);
    return same != nullptr && same->data_ == data_;
  }

 private:
  T data_;
};

/// Holds one scalar: double, int, unsigned, long, 64-bit unsigned, bool or
/// text, with conversions among them (text is parsed in full; "true"/"false"
/// and "1"/"0" read as bool).
template <class T>
class GALYXBASE_API ScalarAny : public AnyDataHolder<T> {
 public:
  explicit ScalarAny(T value) : AnyDataHolder<T>(std::move(value)) {}
  std::unique_ptr<Any> clone() const override { return std::make_unique<ScalarAny>(*this); }
  double toDouble() const override;
  int toInt() const override;
  unsigned toUnsigned() const override;
  long toLong() const override;
  std::uint64_t toUInt64() const override;
  bool toBool() const override;
};

ScalarAny(const char*)->ScalarAny<std::string>;

template <class T>
const T& Any::value() const {
  if (const auto* holder = dynamic_cast<const AnyDataHolder<T>*>(this)) return holder->data();
  throw WrongTypeException(typeName(), typeNameFromText(AnyTraits<T>::typeText));
}

extern template class ScalarAny<double>;
extern template class ScalarAny<int>;
extern template class ScalarAny<unsigned>;
extern template class ScalarAny<long>;
extern template class ScalarAny<unsigned long>;
extern template class ScalarAny<bool>;
extern template class ScalarAny<std::string>;
extern template class AnyDataHolder<std::vector<double>>;

using DoubleVectorAny = AnyDataHolder<std::vector<double>>;

}  // namespace GalyxBase
