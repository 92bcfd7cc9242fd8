#pragma once
// Low-level pieces of JSON output: escaped strings and numbers in the exact
// forms our peers expect (compact, HTML-safe, shortest round-trip floats).
#include <cstdint>
#include <string>
#include <string_view>

#include "json/utf8.h"

namespace json {

// Appends `text` as a JSON string: quotes, the usual escapes, < > & as
// \u003c \u003e \u0026, U+2028/U+2029 escaped, invalid UTF-8 as \ufffd.
void appendString(std::string& out, std::string_view text);

void appendInt(std::string& out, std::int64_t value);
void appendUint(std::string& out, std::uint64_t value);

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
