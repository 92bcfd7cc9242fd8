#pragma once
// What a request may hold, checked on the decoded record before its handler
// runs and before any lock is taken, so that no request makes the work done
// under the database's lock long: addresses and keys of at most 256 bytes
// (they are looked up, split and compared), other texts of at most 64 KiB,
// lists of at most 10 000 items. Keys may not hold U+FFFD, which bytes that
// are not UTF-8 read as: two different addresses would become one.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "json/codec.h"

namespace server {

inline constexpr std::size_t kMaxKeyBytes = 256;
inline constexpr std::size_t kMaxTextBytes = std::size_t{64} << 10;
inline constexpr std::size_t kMaxListItems = 10000;

// Whether a request member names something the server looks up by its text:
// an address ("…addr", "…addrs"), a conversation or push key ("…key"), a
// device ("…mid") or a favorite category ("…path").
bool IsKeyMember(std::string_view member);

// Refuse with 400 (Refused) what is out of bounds.
void RequireBoundedText(std::string_view member, std::string_view text);
void RequireBoundedSize(std::string_view member, std::size_t size);
void RequireBoundedList(std::string_view member, std::size_t items);

template <class T>
void RequireBounded(std::string_view member, const T& value) {
  if constexpr (std::is_same_v<T, std::string>) {
    RequireBoundedText(member, value);
  } else if constexpr (std::is_same_v<T, json::Bytes>) {
    RequireBoundedSize(member, value.size());
  } else if constexpr (requires { typename T::value_type; value.has_value(); }) {
    if (value) RequireBounded(member, *value);
  } else if constexpr (requires { value.begin(); value.size(); }) {
    RequireBoundedList(member, value.size());
    for (const auto& item : value) RequireBounded(member, item);
  } else if constexpr (json::Record<T>) {
    json::forEachField(value, [](std::string_view key, const auto& field, bool) { RequireBounded(key, field); });
  }
}

}  // namespace server
