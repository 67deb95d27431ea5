// Conversions of scalar Any values. Every scalar is first read into a tagged
// number (signed, unsigned or floating) and then checked against the target:
// no conversion silently truncates, wraps or drops a fraction.
#include "galyxbase/any.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <utility>

namespace GalyxBase {

namespace {

// Holds one scalar tagged by kind. Only the member that kind names is meaningful; the others stay
// 0. to_integer and to_floating switch on kind to pick which member to read.
struct Number {
  enum Kind { kSigned, kUnsigned, kFloating } kind;
  long long s = 0;
  unsigned long long u = 0;
  double d = 0.0;
};

Number number_of(double v) {
  return Number{Number::kFloating, 0, 0, v};
}
// Signed sources widen to long long and unsigned sources to unsigned long long, so no value
// changes before the range checks in to_integer.
Number number_of(int v) {
  return Number{Number::kSigned, v, 0, 0.0};
}
Number number_of(long v) {
  return Number{Number::kSigned, v, 0, 0.0};
}
Number number_of(unsigned v) {
  return Number{Number::kUnsigned, 0, v, 0.0};
}
Number number_of(unsigned long v) {
  return Number{Number::kUnsigned, 0, v, 0.0};
}
// A bool reads as signed 1 or 0, so true converts to any integer target as 1 and to double as 1.0.
Number number_of(bool v) {
  return Number{Number::kSigned, v ? 1 : 0, 0, 0.0};
}

template <class T>
bool parse_whole(const std::string& text, T& out) {
  // Succeeds only when from_chars consumes the whole text and reads at least one character.
  // Surrounding spaces leave text unconsumed and fail, and a lone "+" ends with first == last.
  const char* first = text.data();
  const char* last = first + text.size();
  if (first != last && *first == '+') ++first;  // from_chars rejects a leading plus
  auto [ptr, ec] = std::from_chars(first, last, out);
  return ec == std::errc() && ptr == last && first != last;
}

// Text reads as the narrowest fitting kind; a number too large for every
// integer type is still read as floating. Anything else is no number.
Number number_of(const std::string& text, const std::string& target) {
  // The order of the three parses decides the kind. "-5" reads as signed. "18446744073709551615"
  // overflows long long and then reads as unsigned. "1e3" stops the integer parses at 'e' and
  // reads as floating 1000.
  long long s = 0;
  if (parse_whole(text, s)) return Number{Number::kSigned, s, 0, 0.0};
  unsigned long long u = 0;
  if (parse_whole(text, u)) return Number{Number::kUnsigned, 0, u, 0.0};
  double d = 0.0;
  if (parse_whole(text, d)) return Number{Number::kFloating, 0, 0, d};
  // Empty text or text like "abc" throws, naming String and the target name the caller passed.
  throw WrongTypeException("String", target);
}

template <class Target>
Target to_integer(const Number& n, const std::string& source, const std::string& target) {
  switch (n.kind) {
    case Number::kSigned:
      // std::in_range compares across signedness without wrapping. A signed -1 asked for as
      // unsigned therefore throws OutOfBoundException instead of becoming a large number.
      if (!std::in_range<Target>(n.s))
        throw OutOfBoundException(target + " cannot hold " + std::to_string(n.s));
      return static_cast<Target>(n.s);
    case Number::kUnsigned:
      if (!std::in_range<Target>(n.u))
        throw OutOfBoundException(target + " cannot hold " + std::to_string(n.u));
      return static_cast<Target>(n.u);
    case Number::kFloating:
      break;
  }
  // A double converts only when it is a whole number: a fraction means the
  // caller asked for the wrong type rather than for rounding.
  if (!std::isfinite(n.d) || std::trunc(n.d) != n.d) throw WrongTypeException(source, target);
  // The bounds are checked before the cast, because converting an out-of-range double to an
  // integer type is undefined behaviour.
  const long double v = n.d;
  if (v < static_cast<long double>(std::numeric_limits<Target>::min()) ||
      v > static_cast<long double>(std::numeric_limits<Target>::max())) {
    throw OutOfBoundException(target + " cannot hold " + AnyTraits<double>::toString(n.d));
  }
  return static_cast<Target>(n.d);
}

// Never throws. Integers above 2^53 round to the nearest double, so an unsigned 2^53 + 1 becomes
// 2^53.
double to_floating(const Number& n) {
  switch (n.kind) {
    case Number::kSigned:
      return static_cast<double>(n.s);
    case Number::kUnsigned:
      return static_cast<double>(n.u);
    case Number::kFloating:
      break;
  }
  return n.d;
}

template <class T>
std::string integer_text(T value) {
  // A 64-bit integer needs at most 20 digits plus a sign, so 32 characters always suffice and the
  // to_chars error code is ignored.
  char buffer[32];
  auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)ec;
  return std::string(buffer, ptr);
}

template <class T>
Number scalar_number(const T& value, const std::string& target) {
  // Chosen at compile time: text goes to the parser, which needs the target name for its
  // exception, and every other type goes to the plain overloads.
  if constexpr (std::is_same_v<T, std::string>) {
    return number_of(value, target);
  } else {
    return number_of(value);
  }
}

}  // namespace

std::string typeNameFromText(const std::string& typeText) {
  constexpr std::string_view kSuffix = "Any";
  // Text shorter than the suffix, or not ending in it, comes back unchanged. "Any" alone gives an
  // empty string.
  if (typeText.size() >= kSuffix.size() &&
      typeText.compare(typeText.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0) {
    return typeText.substr(0, typeText.size() - kSuffix.size());
  }
  return typeText;
}

std::string AnyTraits<double>::toString(double value) {
  char buffer[64];
  auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)ec;
  return std::string(buffer, ptr);
}
std::string AnyTraits<int>::toString(int value) {
  return integer_text(value);
}
std::string AnyTraits<unsigned>::toString(unsigned value) {
  return integer_text(value);
}
std::string AnyTraits<long>::toString(long value) {
  return integer_text(value);
}
std::string AnyTraits<unsigned long>::toString(unsigned long value) {
  return integer_text(value);
}
std::string AnyTraits<bool>::toString(bool value) {
  return value ? "true" : "false";
}
std::string AnyTraits<std::vector<double>>::toString(const std::vector<double>& value) {
  std::string text = "(";
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (i > 0) text += ", ";
    text += AnyTraits<double>::toString(value[i]);
  }
  return text + ")";
}

// The base conversions always throw, naming the held type and the target. Only ScalarAny overrides
// them, so vectors and other holders never convert to numbers.
Any::~Any() = default;

double Any::toDouble() const {
  throw WrongTypeException(typeName(), "Double");
}
int Any::toInt() const {
  throw WrongTypeException(typeName(), "Int");
}
unsigned Any::toUnsigned() const {
  throw WrongTypeException(typeName(), "Unsigned");
}
long Any::toLong() const {
  throw WrongTypeException(typeName(), "Long");
}
std::uint64_t Any::toUInt64() const {
  throw WrongTypeException(typeName(), "UInt64");
}
bool Any::toBool() const {
  throw WrongTypeException(typeName(), "Bool");
}

// Every ScalarAny conversion reads the value into a Number and then checks it against the target.
// For example, the string "3.0" asked for as Int parses as floating 3.0, which is whole, so it
// returns 3. The string "3.5" throws WrongTypeException.
template <class T>
double ScalarAny<T>::toDouble() const {
  return to_floating(scalar_number(this->data(), "Double"));
}
template <class T>
int ScalarAny<T>::toInt() const {
  return to_integer<int>(scalar_number(this->data(), "Int"), this->typeName(), "Int");
}
template <class T>
unsigned ScalarAny<T>::toUnsigned() const {
  return to_integer<unsigned>(scalar_number(this->data(), "Unsigned"), this->typeName(),
                              "Unsigned");
}
template <class T>
long ScalarAny<T>::toLong() const {
  return to_integer<long>(scalar_number(this->data(), "Long"), this->typeName(), "Long");
}
template <class T>
std::uint64_t ScalarAny<T>::toUInt64() const {
  return to_integer<std::uint64_t>(scalar_number(this->data(), "UInt64"), this->typeName(),
                                   "UInt64");
}
template <class T>
bool ScalarAny<T>::toBool() const {
  if constexpr (std::is_same_v<T, std::string>) {
    const std::string& text = this->data();
    // Exactly four spellings are accepted, matched case by case, so "True" or " 1" throw.
    if (text == "true" || text == "1") return true;
    if (text == "false" || text == "0") return false;
    throw WrongTypeException("String", "Bool");
  } else if constexpr (std::is_same_v<T, double>) {
    // NaN has no truth value. Every other double is true unless it compares equal to 0.0, so -0.0
    // is false and infinity is true.
    if (std::isnan(this->data())) throw WrongTypeException("Double", "Bool");
    return this->data() != 0.0;
  } else {
    return this->data() != 0;
  }
}

// These explicit instantiations match the extern declarations in the header, so the member
// functions are compiled here once.
template class ScalarAny<double>;
template class ScalarAny<int>;
template class ScalarAny<unsigned>;
template class ScalarAny<long>;
template class ScalarAny<unsigned long>;
template class ScalarAny<bool>;
template class ScalarAny<std::string>;
template class AnyDataHolder<std::vector<double>>;

}  // namespace GalyxBase
