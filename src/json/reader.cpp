#include "json/reader.h"

#include <string>
#include <vector>

#include "json/utf8.h"

namespace json {
namespace {

struct Scan {
  bool tooDeep = false;
  bool tooManyKeys = false;
  bool invalidUtf8 = false;
};

// One pass over the text before the parser sees it: brackets outside
// strings give the nesting depth, colons the keys of the innermost object,
// and every non-ASCII sequence is checked.
Scan scan(std::string_view text) {
  Scan result;
  std::size_t depth = 0;
  // Keys so far of each open object; arrays stand in it too, without keys.
  std::vector<std::size_t> keys;
  bool inString = false;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      char32_t rune = 0;
      const std::size_t len = utf8SequenceLength(text, i, rune);
      result.invalidUtf8 = result.invalidUtf8 || len == 0;
      i += len == 0 ? 1 : len;
      continue;
    }
    if (inString) {
      if (c == '\\') ++i;  // the escaped character cannot end the string
      if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) {
        result.tooDeep = true;
        return result;
      }
      keys.push_back(0);
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
      keys.pop_back();
    } else if (c == ':' && !keys.empty() && ++keys.back() > kMaxObjectKeys) {
      result.tooManyKeys = true;
      return result;
    }
    ++i;
  }
  return result;
}

}  // namespace

Document parseDocument(std::string_view text) {
  const Scan found = scan(text);
  if (found.tooDeep) {
    throw DecodeError("json: nesting deeper than " + std::to_string(kMaxDepth) + " levels");
  }
  if (found.tooManyKeys) throw DecodeError("json: an object of more than " + std::to_string(kMaxObjectKeys) + " keys");
  if (found.invalidUtf8) return Document::parse(toValidUtf8(text));
  return Document::parse(text);
}

std::string excerpt(const Document& value) {
  return shortened(value.dump(-1, ' ', false, Document::error_handler_t::replace), kExcerptBytes);
}

}  // namespace json
