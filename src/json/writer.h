#pragma once
// Low-level pieces of JSON output: escaped strings and numbers in the exact
// forms our peers expect (compact, HTML-safe, shortest round-trip floats).
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "json/utf8.h"
#include "support/hex.h"

namespace json {

// The pieces write to any text `Out` with `+=` of a character or text and
// `append` of a text: std::string, or a secret text that must not be copied
// into a plain one.

// Appends `text` as a JSON string: quotes, the usual escapes, < > & as
// \u003c \u003e \u0026, U+2028/U+2029 escaped, invalid UTF-8 as \ufffd.
template <class Out>
void appendString(Out& out, std::string_view text) {
  if constexpr (requires { out.reserve(out.size()); }) out.reserve(out.size() + text.size() + 2);
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (c == '"') {
        out += "\\\"";
      } else if (c == '\\') {
        out += "\\\\";
      } else if (c == '\n') {
        out += "\\n";
      } else if (c == '\r') {
        out += "\\r";
      } else if (c == '\t') {
        out += "\\t";
      } else if (c < 0x20 || c == '<' || c == '>' || c == '&') {
        out += "\\u00";
        out += support::kHexDigits[c >> 4];
        out += support::kHexDigits[c & 0xF];
      } else {
        out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    char32_t rune = 0;
    const std::size_t len = utf8SequenceLength(text, i, rune);
    if (len == 0) {
      out += "\\ufffd";
      ++i;
    } else if (rune == 0x2028 || rune == 0x2029) {
      out += rune == 0x2028 ? "\\u2028" : "\\u2029";
      i += len;
    } else {
      out.append(text.substr(i, len));
      i += len;
    }
  }
  out += '"';
}

template <class Out, class I>
void appendInteger(Out& out, I value) {
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  out.append(std::string_view(buf, static_cast<std::size_t>(res.ptr - buf)));
}
template <class Out>
void appendInt(Out& out, std::int64_t value) {
  appendInteger(out, value);
}
template <class Out>
void appendUint(Out& out, std::uint64_t value) {
  appendInteger(out, value);
}

// Shortest text that reads back to the same value at the given width:
// plain decimals, exponent form below 1e-6 and from 1e21 on (e-7, e+21).
// NaN and infinities have no JSON form and are written as null.
void appendFloat(std::string& out, double value, int bits);

// Standard Base64 (RFC 4648, "+/" with "=" fill); decode is strict.
std::string base64Encode(const std::uint8_t* data, std::size_t size);
bool base64Decode(std::string_view text, std::string& out);

// ASCII letters compared without regard to case; other bytes exactly.
bool equalFoldAscii(std::string_view a, std::string_view b);

}  // namespace json
