// JSON text helpers.
#include "cli/formats/json.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace Dravin::Cli {

namespace {

/// Length of the valid UTF-8 sequence starting at s[i], 0 when invalid.
std::size_t utf8_length(const std::string& s, std::size_t i) {
  // Bytes are read as unsigned so the range tests below work for bytes above 0x7F even where char
  // is signed.
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = byte(i);
  std::size_t n = 0;
  unsigned cp = 0;
  // Lead bytes 0xC0 and 0xC1 are rejected because they can only start overlong two-byte forms, and
  // 0xF5 and above because they would exceed U+10FFFF; the lead's payload bits seed the code
  // point.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    cp = c & 0x1Fu;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    cp = c & 0x0Fu;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    cp = c & 0x07u;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the string counts as invalid.
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    // Each continuation byte must be 10xxxxxx and adds six bits: E2 82 AC gives 0x2, then 0x82,
    // then 0x20AC, a valid three-byte form.
    if ((byte(i + k) & 0xC0u) != 0x80u) return 0;
    cp = (cp << 6) | (byte(i + k) & 0x3Fu);
  }
  // Overlong forms, surrogates and code points beyond U+10FFFF are invalid.
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF)) {
    return 0;
  }
  return n;
}

}  // namespace

std::string jsonString(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const std::size_t n = utf8_length(text, i);
      // An invalid byte is replaced and only that one byte is consumed, so the bytes after it are
      // examined again on their own.
      if (n == 0) {
        out += "\\ufffd";
        ++i;
      } else {
        out.append(text, i, n);
        i += n;
      }
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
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
        if (c < 0x20 || c == 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  out += '"';
  return out;
}

std::string jsonNumber(double value) {
  if (!std::isfinite(value)) return "null";
  char buf[32];
  // Without a format argument to_chars writes the shortest text that reads back to the same
  // double; 32 bytes fit any double.
  const auto result = std::to_chars(buf, buf + sizeof buf, value);
  std::string s(buf, result.ptr);
  // JSON has no "1e+20" problem, but bare integers are fine; keep "-0" as 0.
  if (s == "-0") s = "0";
  return s;
}

}  // namespace Dravin::Cli
