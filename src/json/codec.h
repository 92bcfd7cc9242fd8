#pragma once
// The record codec: one generic JSON encoder and decoder for every record.
//
// A record describes itself once, with a field table found by argument-
// dependent lookup next to the record:
//
//   constexpr auto jsonFields(std::type_identity<Rule>) {
//     return std::tuple{json::field("超时时间", &Rule::Timeout),
//                       json::omitEmpty("名称", &Rule::Name),
//                       json::embed(&Rule::Base)};   // or json::embedBase<B>()
//   }
//
// Writing: compact, fields in table order, an "omitEmpty" field left out when
// it is 0, false, empty or absent; optionals and shared pointers are null when
// absent, lists are arrays ([] when empty), byte strings are Base64 texts.
// Reading: exact key first, then ASCII case-insensitive; unknown keys are
// ignored; null leaves the zero value (and empties a list or an optional);
// a value of the wrong JSON type, a fraction or an out-of-range number for an
// integer fails the whole document, and so does nesting deeper than
// kMaxDepth; invalid UTF-8 in a text reads as U+FFFD.
//
// Other value types plug in by specialising json::Codec<T>.
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "json/reader.h"
#include "json/writer.h"
#include "support/failure.h"

namespace json {

// Byte strings travel as Base64 texts.
using Bytes = std::vector<std::uint8_t>;

// A JSON text written through as it stands (already encoded by the codec).
struct RawText {
  std::string text;
};

template <class Owner, class T>
struct Field {
  std::string_view key;
  T Owner::*member;
  bool omitEmpty;
};

template <class Owner, class Base>
struct Embedded {
  Base Owner::*member;
};

// The fields of a base class stand in the same JSON object as the derived ones.
template <class Base>
struct EmbeddedBase {
  using base_type = Base;
};

template <class Owner, class T>
constexpr Field<Owner, T> field(std::string_view key, T Owner::*member) {
  return {key, member, false};
}
template <class Owner, class T>
constexpr Field<Owner, T> omitEmpty(std::string_view key, T Owner::*member) {
  return {key, member, true};
}
// The fields of `Base` stand in the same JSON object as those of `Owner`.
template <class Owner, class Base>
constexpr Embedded<Owner, Base> embed(Base Owner::*member) {
  return {member};
}

template <class Base>
constexpr EmbeddedBase<Base> embedBase() {
  return {};
}

template <class T>
concept Record = requires {
  jsonFields(std::type_identity<T>{});
};

template <class T, class Enable = void>
struct Codec;

[[noreturn]] inline void typeError(const Document& j, std::string_view expected, std::string_view where) {
  std::string msg = "json: cannot unmarshal ";
  msg += j.is_number() ? "number" : j.type_name();
  if (j.is_number()) msg += " " + excerpt(j);
  msg += " into ";
  msg += where.empty() ? std::string_view("value") : where;
  msg += " of type ";
  msg += expected;
  throw DecodeError(msg);
}

inline std::string joinPath(std::string_view where, std::string_view key) {
  std::string path(where);
  if (!path.empty()) path += '.';
  path += key;
  return path;
}

// Visits every field of a record (embedded records flattened) as
// (key, member reference, omitEmpty).
template <class R, class F>
void forEachField(R& record, F&& visit) {
  using Plain = std::remove_const_t<R>;
  std::apply(
      [&](const auto&... entry) {
        (
            [&](const auto& e) {
              using E = std::remove_cvref_t<decltype(e)>;
              if constexpr (requires { e.key; }) {
                visit(e.key, record.*(e.member), e.omitEmpty);
              } else if constexpr (requires { typename E::base_type; }) {
                using B = std::conditional_t<std::is_const_v<R>, const typename E::base_type, typename E::base_type>;
                forEachField(static_cast<B&>(record), visit);
              } else {
                static_assert(std::is_same_v<E, Embedded<Plain, std::remove_cvref_t<decltype(record.*(e.member))>>>);
                forEachField(record.*(e.member), visit);
              }
            }(entry),
            ...);
      },
      jsonFields(std::type_identity<Plain>{}));
}

// ---- scalar codecs ---------------------------------------------------------

template <class T>
struct Codec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static std::string name() {
    return std::string(std::is_signed_v<T> ? "int" : "uint") + std::to_string(8 * sizeof(T));
  }
  static bool empty(T v) { return v == 0; }
  template <class Out>
  static void write(Out& out, T v) {
    if constexpr (std::is_signed_v<T>) {
      appendInt(out, v);
    } else {
      appendUint(out, v);
    }
  }
  static void read(const Document& j, T& out, std::string_view where) {
    if (j.is_null()) return;
    if (j.is_number_unsigned()) {
      const auto v = j.get<std::uint64_t>();
      if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) typeError(j, name(), where);
      out = static_cast<T>(v);
    } else if (j.is_number_integer()) {
      const auto v = j.get<std::int64_t>();
      if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
          (v > 0 && static_cast<std::uint64_t>(v) > static_cast<std::uint64_t>(std::numeric_limits<T>::max())))
        typeError(j, name(), where);
      out = static_cast<T>(v);
    } else {
      typeError(j, name(), where);
    }
  }
};

template <class T>
struct Codec<T, std::enable_if_t<std::is_floating_point_v<T>>> {
  static std::string name() { return sizeof(T) == 4 ? "float32" : "float64"; }
  static bool empty(T v) { return v == 0; }
  static void write(std::string& out, T v) { appendFloat(out, v, sizeof(T) == 4 ? 32 : 64); }
  static void read(const Document& j, T& out, std::string_view where) {
    if (j.is_null()) return;
    if (!j.is_number()) typeError(j, name(), where);
    const double v = j.get<double>();
    // A float32 holds what rounds to a finite value: up to halfway between
    // its largest value and 2^128, so that the text written for that largest
    // value (3.4028235e+38) reads back.
    constexpr double kFloat32Bound = 0x1.ffffffp127;
    if (sizeof(T) == 4 && !(std::fabs(v) < kFloat32Bound)) typeError(j, name(), where);
    out = static_cast<T>(v);
  }
};

template <>
struct Codec<bool> {
  static std::string name() { return "bool"; }
  static bool empty(bool v) { return !v; }
  template <class Out>
  static void write(Out& out, bool v) { out += v ? "true" : "false"; }
  static void read(const Document& j, bool& out, std::string_view where) {
    if (j.is_null()) return;
    if (!j.is_boolean()) typeError(j, name(), where);
    out = j.get<bool>();
  }
};

template <>
struct Codec<std::string> {
  static std::string name() { return "string"; }
  static bool empty(const std::string& v) { return v.empty(); }
  template <class Out>
  static void write(Out& out, std::string_view v) {
    appendString(out, v);
  }
  static void read(const Document& j, std::string& out, std::string_view where) {
    if (j.is_null()) return;
    if (!j.is_string()) typeError(j, name(), where);
    out = j.get_ref<const std::string&>();
  }
};

// Texts given as literals or views are written like std::string.
template <>
struct Codec<std::string_view> {
  template <class Out>
  static void write(Out& out, std::string_view v) {
    appendString(out, v);
  }
};
template <>
struct Codec<const char*> {
  template <class Out>
  static void write(Out& out, const char* v) {
    appendString(out, v);
  }
};
template <std::size_t N>
struct Codec<char[N]> {
  template <class Out>
  static void write(Out& out, const char* v) {
    appendString(out, v);
  }
};

template <>
struct Codec<RawText> {
  static bool empty(const RawText& v) { return v.text.empty(); }
  static void write(std::string& out, const RawText& v) { out += v.text.empty() ? "null" : v.text; }
};

template <>
struct Codec<Document> {
  static bool empty(const Document& v) { return v.is_null(); }
  static void write(std::string& out, const Document& v) { out += v.dump(); }
  static void read(const Document& j, Document& out, std::string_view) { out = j; }
};

template <>
struct Codec<Bytes> {
  static std::string name() { return "[]byte"; }
  static bool empty(const Bytes& v) { return v.empty(); }
  static void write(std::string& out, const Bytes& v) { appendString(out, base64Encode(v.data(), v.size())); }
  static void read(const Document& j, Bytes& out, std::string_view where) {
    if (j.is_null()) {
      out.clear();
      return;
    }
    if (!j.is_string()) typeError(j, name(), where);
    std::string decoded;
    if (!base64Decode(j.get_ref<const std::string&>(), decoded))
      throw DecodeError("json: illegal base64 data in " + std::string(where.empty() ? "value" : where));
    out.assign(decoded.begin(), decoded.end());
  }
};

// ---- composite codecs ------------------------------------------------------

template <class T>
struct Codec<std::vector<T>, std::enable_if_t<!std::is_same_v<T, std::uint8_t>>> {
  static std::string name() { return "[]" + Codec<T>::name(); }
  static bool empty(const std::vector<T>& v) { return v.empty(); }
  template <class Out>
  static void write(Out& out, const std::vector<T>& v) {
    out += '[';
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i) out += ',';
      Codec<T>::write(out, v[i]);
    }
    out += ']';
  }
  static void read(const Document& j, std::vector<T>& out, std::string_view where) {
    out.clear();
    if (j.is_null()) return;
    if (!j.is_array()) typeError(j, name(), where);
    out.resize(j.size());
    for (std::size_t i = 0; i < j.size(); ++i) Codec<T>::read(j[i], out[i], where);
  }
};

template <class T>
struct Codec<std::optional<T>> {
  static std::string name() { return "*" + Codec<T>::name(); }
  static bool empty(const std::optional<T>& v) { return !v.has_value(); }
  template <class Out>
  static void write(Out& out, const std::optional<T>& v) {
    if (v) {
      Codec<T>::write(out, *v);
    } else {
      out += "null";
    }
  }
  static void read(const Document& j, std::optional<T>& out, std::string_view where) {
    if (j.is_null()) {
      out.reset();
      return;
    }
    if (!out) out.emplace();
    Codec<T>::read(j, *out, where);
  }
};

template <class T>
struct Codec<std::shared_ptr<T>> {
  static std::string name() { return "*" + Codec<std::remove_const_t<T>>::name(); }
  static bool empty(const std::shared_ptr<T>& v) { return !v; }
  template <class Out>
  static void write(Out& out, const std::shared_ptr<T>& v) {
    if (v) {
      Codec<std::remove_const_t<T>>::write(out, *v);
    } else {
      out += "null";
    }
  }
  static void read(const Document& j, std::shared_ptr<T>& out, std::string_view where) {
    if (j.is_null()) {
      out.reset();
      return;
    }
    auto fresh = std::make_shared<std::remove_const_t<T>>();
    Codec<std::remove_const_t<T>>::read(j, *fresh, where);
    out = std::move(fresh);
  }
};

template <Record R>
struct Codec<R> {
  static std::string name() { return "object"; }
  static bool empty(const R&) { return false; }
  template <class Out>
  static void write(Out& out, const R& record) {
    out += '{';
    bool first = true;
    forEachField(record, [&](std::string_view key, const auto& member, bool omit) {
      using M = std::remove_cvref_t<decltype(member)>;
      if (omit && Codec<M>::empty(member)) return;
      if (!first) out += ',';
      first = false;
      appendString(out, key);
      out += ':';
      Codec<M>::write(out, member);
    });
    out += '}';
  }
  static void read(const Document& j, R& record, std::string_view where) {
    if (j.is_null()) return;
    if (!j.is_object()) typeError(j, name(), where);
    for (const auto& [key, value] : j.items()) {
      if (!readKey(value, record, key, where, false)) readKey(value, record, key, where, true);
    }
  }

 private:
  static bool readKey(const Document& value, R& record, std::string_view key, std::string_view where, bool fold) {
    bool found = false;
    forEachField(record, [&](std::string_view fieldKey, auto& member, bool) {
      if (found || !(fold ? equalFoldAscii(fieldKey, key) : fieldKey == key)) return;
      found = true;
      using M = std::remove_cvref_t<decltype(member)>;
      Codec<M>::read(value, member, joinPath(where, fieldKey));
    });
    return found;
  }
};

// ---- entry points ----------------------------------------------------------

// Writes to std::string or to any text that takes what the pieces of
// writer.h append.
template <class Out, class T>
void write(Out& out, const T& value) {
  Codec<std::remove_cvref_t<T>>::write(out, value);
}

// The compact JSON text of a value.
template <class T>
std::string encode(const T& value) {
  std::string out;
  write(out, value);
  return out;
}

// A JSON array of the given values, in order: ["message", 3, {...}].
template <class... A>
std::string encodeList(const A&... values) {
  std::string out = "[";
  bool first = true;
  ((out += first ? "" : ",", first = false, write(out, values)), ...);
  out += ']';
  return out;
}

// Decodes `text` into `out` (a freshly made value).
template <class T>
support::Failure decode(std::string_view text, T& out) {
  try {
    const Document doc = parseDocument(text);
    Codec<T>::read(doc, out, "");
    return {};
  } catch (const DecodeError& e) {
    return support::Failure(e.what());
  } catch (const nlohmann::json::exception& e) {
    // The parser quotes the token it stopped in, which may be a huge text.
    return support::Failure(shortened(e.what(), kMaxErrorBytes));
  }
}

}  // namespace json
