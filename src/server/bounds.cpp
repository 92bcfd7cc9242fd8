/*
 * Checks a request member's size by its name: keys get the key limit and a check for the
 * replacement character, other texts get the text limit, and lists get an item limit.
 */
#include "server/bounds.h"

#include "server/registry.h"

namespace server {
namespace {

// Only the text side is folded to lower case, so each tail must be written in lower case. For
// example, "UserAddr" ends with "addr".
bool endsWithFolded(std::string_view text, std::string_view tail) {
  if (text.size() < tail.size()) return false;
  const std::string_view end = text.substr(text.size() - tail.size());
  for (std::size_t i = 0; i < tail.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(end[i])) != tail[i]) return false;
  return true;
}

// The UTF-8 bytes of U+FFFD, which the key check refuses.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

bool IsKeyMember(std::string_view member) {
  // "addrs" is listed on its own because it does not end with "addr".
  for (const std::string_view tail : {"addr", "addrs", "key", "mid", "path"})
    if (endsWithFolded(member, tail)) return true;
  return false;
}

void RequireBoundedText(std::string_view member, std::string_view text) {
  // A member that is not a key only has its size bounded, whatever its bytes.
  if (!IsKeyMember(member)) return RequireBoundedSize(member, text.size());
  Require(text.size() <= kMaxKeyBytes, std::string(member) + " is longer than " + std::to_string(kMaxKeyBytes) +
                                           " bytes: " + Quoted(text));
  Require(text.find(kReplacement) == std::string_view::npos,
          std::string(member) + " is not UTF-8 (or holds U+FFFD): " + Quoted(text));
}

void RequireBoundedSize(std::string_view member, std::size_t size) {
  Require(size <= kMaxTextBytes, std::string(member) + " is longer than " + std::to_string(kMaxTextBytes) + " bytes");
}

void RequireBoundedList(std::string_view member, std::size_t items) {
  Require(items <= kMaxListItems,
          std::string(member) + " lists more than " + std::to_string(kMaxListItems) + " items");
}

}  // namespace server
