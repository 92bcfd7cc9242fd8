#pragma once
// SQL texts put together at compile time from a request record's field
// table, so that the columns a write may change are named once, by the
// record. The request keys are the column names.
//
//   constexpr Sql kUpdate = Built<[] {
//     return "UPDATE users SET " + SetWhenGiven<data::User>() + "utime = :now WHERE addr = :addr";
//   }>();
#include <algorithm>
#include <array>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "json/codec.h"
#include "server/database.h"

namespace server {

template <class T>
inline constexpr bool kIsOptional = false;
template <class T>
inline constexpr bool kIsOptional<std::optional<T>> = true;

// "key = COALESCE(:key, key), " for each optional field of R, in table order,
// except the keys in `skip`: a field the request leaves out keeps the stored
// value.
template <json::Record R>
constexpr std::string SetWhenGiven(std::initializer_list<std::string_view> skip = {}) {
  std::string out;
  std::apply(
      [&](const auto&... field) {
        (
            [&]<class Owner, class T>(const json::Field<Owner, T>& f) {
              if (!kIsOptional<T> || std::find(skip.begin(), skip.end(), f.key) != skip.end()) return;
              const std::string key(f.key);
              out += key + " = COALESCE(:" + key + ", " + key + "), ";
            }(field),
            ...);
      },
      jsonFields(std::type_identity<R>{}));
  return out;
}

// The text that `make` (a lambda without captures returning std::string)
// builds, fixed at compile time.
template <auto make>
inline constexpr auto kBuiltText = [] {
  std::array<char, make().size() + 1> text{};
  const std::string built = make();
  std::copy(built.begin(), built.end(), text.begin());
  return text;
}();

template <auto make>
consteval Sql Built() {
  return Sql(kBuiltText<make>.data());
}

}  // namespace server
