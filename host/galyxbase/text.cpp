// Decimal rounding and text helpers.
#include "galyxbase/text.h"

#include <cmath>

namespace GalyxBase {

namespace {

constexpr int kMaxDecimals = 22;  // 10^22 is the largest power of ten a double holds exactly

double powerOfTen(int n) {
  double p = 1.0;
  for (int i = 0; i < n; ++i) p *= 10.0;  // exact for n <= 22
  return p;
}

// Rounds a non-negative finite value to a whole number of steps 10^-digits.
double roundMagnitude(double a, int digits) {
  if (digits >= 0) {
    const double scale = powerOfTen(digits);
    const double y = a * scale;
    if (y >= 4503599627370496.0) return a;  // 2^52: no fraction left at this scale
    // y is the rounded product; err is what rounding lost, exactly (fma).
    const double err = std::fma(a, scale, -y);
    const double whole = std::floor(y);
    // d = y - whole - 0.5 is exact; when it is non-zero its size is at least
    // one unit in the last place of y, which is more than |err|, so its sign
    // decides. Only a product that is a half in floating point consults err.
    const double d = (y - whole) - 0.5;
    bool up;
    if (d != 0.0) {
      up = d > 0.0;
    } else {
      up = err >= 0.0;  // an exact half goes away from zero
    }
    return (up ? whole + 1.0 : whole) / scale;
  }
  // Steps of 10^k: fmod is exact, and so are step/2 and a - r.
  const int k = -digits;
  if (k > 308) return 0.0;
  const double step = std::pow(10.0, k);
  if (!std::isfinite(step)) return 0.0;
  const double r = std::fmod(a, step);
  const double base = a - r;
  return r >= step / 2 ? base + step : base;
}

}  // namespace

double round(double value, int digits) {
  if (!std::isfinite(value)) return value;
  if (digits > kMaxDecimals) digits = kMaxDecimals;
  const double magnitude = roundMagnitude(std::fabs(value), digits);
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
