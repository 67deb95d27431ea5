// Text and number helpers of the base library: decimal rounding, trimming,
// splitting at a separator and backslash escaping.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "galyxbase/export.h"

namespace GalyxBase {

/// Characters that trim, lTrim and rTrim remove unless told otherwise.
inline constexpr std::string_view kWhitespace = " \t\r\n\f\v";

/// Rounds `value` to `digits` decimals, halves away from zero, on the value's
/// shortest decimal form (the digits it prints as): round(2.5, 0) = 3,
/// round(-2.5, 0) = -3, round(0.015, 2) = 0.02 and round(1.005, 2) = 1.01,
/// although the nearest doubles of 0.015 and 1.005 lie a little below the
/// half. The result is the double nearest to the rounded decimal. Negative
/// `digits` round to tens, hundreds, ...; a value that has no digit below the
/// requested place, NaN, infinities and zero are returned unchanged.
GALYXBASE_API double round(double value, int digits);

/// `text` without leading and trailing characters from `chars`.
GALYXBASE_API std::string trim(std::string_view text, std::string_view chars = kWhitespace);
/// `text` without leading characters from `chars`.
GALYXBASE_API std::string lTrim(std::string_view text, std::string_view chars = kWhitespace);
/// `text` without trailing characters from `chars`.
GALYXBASE_API std::string rTrim(std::string_view text, std::string_view chars = kWhitespace);

/// Splits `text` at every `separator` that is not escaped by a backslash.
/// Escape sequences are kept in the pieces (unescape them afterwards). Empty
/// pieces are kept, so n separators always give n + 1 pieces and "" gives one
/// empty piece: joining escaped fields with the separator and splitting again
/// returns the fields.
GALYXBASE_API std::vector<std::string> splitBySeparator(std::string_view text, char separator);

/// Escapes a text with backslashes so that it can be embedded in a list:
/// backslash -> "\\", newline -> "\n", carriage return -> "\r", tab -> "\t",
/// and every character of `specials` (typically the separators in use) gets a
/// backslash in front. unescape(escape(t, s)) == t for every t and s.
GALYXBASE_API std::string escape(std::string_view text, std::string_view specials = "");
/// Reverses escape: "\n", "\r", "\t" become control characters, a backslash
/// before any other character yields that character, and a lone backslash at
/// the very end is kept.
GALYXBASE_API std::string unescape(std::string_view text);

}  // namespace GalyxBase
