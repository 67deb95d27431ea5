// Small helpers for writing JSON text: quoted strings and numbers.
#pragma once

#include <string>

namespace Dravin::Cli {

/// `text` as a JSON string literal with its quotes; control characters and
/// bytes that are not valid UTF-8 are escaped (the latter as U+FFFD).
std::string jsonString(const std::string& text);

/// A finite double in the shortest form that reads back exactly; null for
/// NaN and infinities, which JSON cannot hold.
std::string jsonNumber(double value);

}  // namespace Dravin::Cli
