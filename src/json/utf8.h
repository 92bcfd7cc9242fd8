#pragma once
// UTF-8 as the codec reads and writes it: invalid sequences (stray bytes,
// overlong forms, surrogates, values past U+10FFFF) become U+FFFD.
#include <cstddef>
#include <string>
#include <string_view>

namespace json {

// Length of the valid UTF-8 sequence at text[i] with its code point in
// `rune`, or 0 when the bytes there are not valid UTF-8.
std::size_t utf8SequenceLength(std::string_view text, std::size_t i, char32_t& rune);

// The text with invalid UTF-8 sequences replaced by U+FFFD.
std::string toValidUtf8(std::string_view text);

// The text cut to at most `maxBytes` bytes, never inside a character, with
// "…" appended when something was cut.
std::string shortened(std::string text, std::size_t maxBytes);

// Whether the text is valid UTF-8 throughout.
bool isValidUtf8(std::string_view text);

}  // namespace json
