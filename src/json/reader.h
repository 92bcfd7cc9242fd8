#pragma once
// Reading JSON text into a document, guarded against what a broken peer or a
// damaged file can hold.
#include <cstddef>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

namespace json {

// Keeps the order of keys as they stand in the text, so that a key given twice
// resolves the same way whatever its letter case.
using Document = nlohmann::ordered_json;

struct DecodeError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Arrays and objects nested deeper than this fail to parse. Real documents
// stay below ten levels; building and copying a document recurse once per
// level, so tens of thousands of levels would overflow a thread's stack.
inline constexpr std::size_t kMaxDepth = 512;

// Keys of one object beyond this fail to parse: the ordered document finds
// each new key by a linear search, so an object of n keys costs n² / 2
// comparisons (80 000 keys: over a minute). Every record has a few dozen.
inline constexpr std::size_t kMaxObjectKeys = 256;

// Parses `text`; invalid UTF-8 in it reads as U+FFFD. Throws DecodeError when
// it nests deeper than kMaxDepth or has an object of more than
// kMaxObjectKeys keys, nlohmann::json::exception when it is not JSON.
Document parseDocument(std::string_view text);

// A value as it is quoted in an error text: its JSON, cut after about
// kExcerptBytes bytes so that a huge value cannot swamp the message.
inline constexpr std::size_t kExcerptBytes = 64;
// The longest error text of a failed parse.
inline constexpr std::size_t kMaxErrorBytes = 256;
std::string excerpt(const Document& value);

}  // namespace json
