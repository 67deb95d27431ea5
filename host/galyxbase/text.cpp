// Decimal rounding and text helpers.
#include "galyxbase/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace GalyxBase {

namespace {

// Rounds a positive finite value on its shortest decimal form. Works on
// fixed buffers: coordinates are rounded by the thousand per molecule.
double round_magnitude(double a, int digits) {
  char text[64];
  const auto written = std::to_chars(text, text + sizeof text, a, std::chars_format::scientific);
  // text is "d.ddde[+-]xx": a = 0.D0 D1 D2 ... * 10^(exponent + 1).
  char mantissa[64];
  long size = 0;
  const char* p = text;
  for (; p != written.ptr && *p != 'e'; ++p) {
    if (*p != '.') mantissa[size++] = *p;
  }
  int exponent = 0;
  std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), written.ptr, exponent);
  // Digits whose place value is at least 10^-digits.
  const long keep = static_cast<long>(exponent) + digits + 1;
  if (keep >= size) return a;  // nothing below that place
  if (keep < 0) return 0.0;    // below half a step
  // The kept digits, one place in front for a carry out of the first digit.
  char decimal[64 + 32];
  char* kept = decimal + 1;
  long length = keep;
  std::copy(mantissa, mantissa + keep, kept);
  if (mantissa[keep] >= '5') {  // a half or more: away from zero
    long i = length;
    while (i > 0 && kept[i - 1] == '9') kept[--i] = '0';
    if (i == 0) {
      *--kept = '1';
      ++length;
    } else {
      ++kept[i - 1];
    }
  }
  if (length == 0) return 0.0;
  // The kept digits count whole steps of 10^-digits.
  char* end = kept + length;
  *end++ = 'e';
  end = std::to_chars(end, decimal + sizeof decimal, -static_cast<long>(digits)).ptr;
  double result = 0.0;
  const auto parsed = std::from_chars(kept, end, result);
  if (parsed.ec == std::errc::result_out_of_range) return HUGE_VAL;
  return result;
}

}  // namespace

double round(double value, int digits) {
  if (!std::isfinite(value) || value == 0.0) return value;
  const double magnitude = round_magnitude(std::fabs(value), digits);
  return std::signbit(value) ? -magnitude : magnitude;
}

std::string lTrim(std::string_view text, std::string_view chars) {
  const std::size_t first = text.find_first_not_of(chars);
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first));
}

std::string rTrim(std::string_view text, std::string_view chars) {
  const std::size_t last = text.find_last_not_of(chars);
  if (last == std::string_view::npos) return {};
  return std::string(text.substr(0, last + 1));
}

std::string trim(std::string_view text, std::string_view chars) {
  return rTrim(lTrim(text, chars), chars);
}

std::vector<std::string> splitBySeparator(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  std::string current;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\' && i + 1 < text.size()) {
      current += c;
      current += text[++i];
    } else if (c == separator) {
      pieces.push_back(std::move(current));
      current.clear();
    } else {
      current += c;
    }
  }
  pieces.push_back(std::move(current));
  return pieces;
}

std::string escape(std::string_view text, std::string_view specials) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (specials.find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
  }
  return out;
}

std::string unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\\' || i + 1 == text.size()) {
      out += c;
      continue;
    }
    const char next = text[++i];
    switch (next) {
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      default:
        out += next;
    }
  }
  return out;
}

}  // namespace GalyxBase
