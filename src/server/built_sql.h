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
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "json/codec.h"
#include "server/database.h"

namespace server {

template <class T>
inline constexpr bool kIsOptional = false;
template <class T>
inline constexpr bool kIsOptional<std::optional<T>> = true;

// Text put together at compile time. Not std::string: clang cannot run
// libstdc++ 12's at compile time (it fills its short-text buffer, a union
// member, element by element), a vector it can.
class SqlText {
 public:
  constexpr SqlText& append(std::string_view text) {
    chars_.insert(chars_.end(), text.begin(), text.end());
    return *this;
  }
  constexpr std::size_t size() const { return chars_.size(); }
  constexpr auto begin() const { return chars_.begin(); }
  constexpr auto end() const { return chars_.end(); }

  friend constexpr SqlText operator+(std::string_view head, const SqlText& tail) {
    SqlText out;
    out.append(head).chars_.insert(out.chars_.end(), tail.begin(), tail.end());
    return out;
  }
  friend constexpr SqlText operator+(SqlText head, std::string_view tail) { return std::move(head.append(tail)); }

 private:
  std::vector<char> chars_;
};

// "key = COALESCE(:key, key), " for each optional field of R, in table order,
// except the keys in `skip`: a field the request leaves out keeps the stored
// value.
template <json::Record R>
constexpr SqlText SetWhenGiven(std::initializer_list<std::string_view> skip = {}) {
  SqlText out;
  std::apply(
      [&](const auto&... field) {
        (
            [&]<class Owner, class T>(const json::Field<Owner, T>& f) {
              if (!kIsOptional<T> || std::find(skip.begin(), skip.end(), f.key) != skip.end()) return;
              out.append(f.key).append(" = COALESCE(:").append(f.key).append(", ").append(f.key).append("), ");
            }(field),
            ...);
      },
      jsonFields(std::type_identity<R>{}));
  return out;
}

// The text that `make` (a lambda without captures returning SqlText)
// builds, fixed at compile time.
template <auto make>
inline constexpr auto kBuiltText = [] {
  // The size comes from a call of its own: clang keeps the temporary of a
  // template argument alive past the constant evaluation.
  constexpr std::size_t size = [] { return make().size(); }();
  std::array<char, size + 1> text{};
  const SqlText built = make();
  std::copy(built.begin(), built.end(), text.begin());
  return text;
}();

template <auto make>
consteval Sql Built() {
  return Sql(kBuiltText<make>.data());
}

}  // namespace server
