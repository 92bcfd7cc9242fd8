#pragma once
// The operations of the endpoint by name. An area registers each handler
// with the operation's catalogue constant, which fixes the request record the
// handler receives and the reply value it returns:
//
//   registry.Add(wire::kReadUser, [](Transaction& tx, const data::QueryUser& q) -> models::Users { ... },
//                Access::Read);
//
// An operation that only reads says so, and runs on a read-only connection.
// The request is decoded and its bounds (bounds.h) checked before the
// handler runs. A handler refuses a request by throwing Refused; its
// transaction is then rolled back and the reply carries the code and the
// message.
#include <any>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

#include "wire/catalogue.h"
#include "json/codec.h"
#include "server/bounds.h"
#include "server/database.h"

namespace server {

// Reply codes. HTTP status and code are both 200 only for success.
inline constexpr std::int64_t kOk = 200;
// Not the operation's request record, or a member missing or out of range.
inline constexpr std::int64_t kBadRequest = 400;
// Names a record that belongs to someone else.
inline constexpr std::int64_t kForbidden = 403;
// Names something that does not exist, or an unknown operation.
inline constexpr std::int64_t kNotFound = 404;
// Contradicts what is stored.
inline constexpr std::int64_t kConflict = 409;
inline constexpr std::int64_t kTooLarge = 413;
inline constexpr std::int64_t kInternal = 500;
// The database stayed locked by another process.
inline constexpr std::int64_t kUnavailable = 503;

class Refused : public std::runtime_error {
 public:
  Refused(std::int64_t code, const std::string& message) : std::runtime_error(message), code(code) {}
  std::int64_t code;
};

// A missing or empty member refuses with 400: Require(!q.Addr.empty(), "addr is required").
inline void Require(bool ok, const std::string& message) {
  if (!ok) throw Refused(kBadRequest, message);
}

// A member with named values refuses any other with 400.
inline void RequireIn(std::int64_t value, std::initializer_list<std::int64_t> allowed, std::string_view member) {
  for (const std::int64_t a : allowed)
    if (a == value) return;
  std::string list;
  for (const std::int64_t a : allowed) list += (list.empty() ? "" : ", ") + std::to_string(a);
  throw Refused(kBadRequest, std::string(member) + " " + std::to_string(value) + " is not one of " + list);
}
inline void RequireIn(const std::optional<std::int64_t>& value, std::initializer_list<std::int64_t> allowed,
                      std::string_view member) {
  if (value) RequireIn(*value, allowed, member);
}

// A value from a request, quoted for a message and cut short when long.
inline std::string Quoted(std::string_view value) {
  constexpr std::size_t kLongest = 64;
  std::string out = "\"";
  out += value.substr(0, kLongest);
  if (value.size() > kLongest) out += "...";
  return out + "\"";
}

class Registry {
 public:
  struct Operation {
    // Decodes the request text and checks it; throws Refused.
    std::function<std::any(std::string_view request)> decode;
    // Runs the handler on the decoded request, encodes its reply value.
    std::function<std::string(Transaction&, const std::any& request)> run;
    Access access = Access::Write;
  };

  template <class Req, class Rep>
  void Add(const wire::Rpc<Req, Rep>& rpc, std::type_identity_t<Rep (*)(Transaction&, const Req&)> handler,
           Access access = Access::Write) {
    put(rpc.name, {decoder<Req>(rpc.name),
                   [handler](Transaction& tx, const std::any& request) {
                     return json::encode(handler(tx, std::any_cast<const Req&>(request)));
                   },
                   access});
  }

  // One operation with two reply shapes, as "ReadBlacklist": the handler
  // chooses between the constants' reply types.
  template <class Req, class One, class Other>
  void AddEither(const wire::Rpc<Req, One>& one, const wire::Rpc<Req, Other>& other,
                 std::type_identity_t<std::variant<One, Other> (*)(Transaction&, const Req&)> handler,
                 Access access = Access::Write) {
    if (one.name != other.name) throw std::logic_error("AddEither of two operations");
    put(one.name, {decoder<Req>(one.name),
                   [handler](Transaction& tx, const std::any& request) {
                     return std::visit([](const auto& reply) { return json::encode(reply); },
                                       handler(tx, std::any_cast<const Req&>(request)));
                   },
                   access});
  }

  const Operation* Find(std::string_view name) const {
    const auto found = operations_.find(name);
    return found == operations_.end() ? nullptr : &found->second;
  }

  // Every operation's name.
  std::vector<std::string_view> Names() const {
    std::vector<std::string_view> names;
    for (const auto& [name, operation] : operations_) names.push_back(name);
    return names;
  }

 private:
  template <class Req>
  static std::function<std::any(std::string_view)> decoder(std::string_view name) {
    return [name](std::string_view text) -> std::any {
      Req request{};
      if (const auto err = json::decode(text, request))
        throw Refused(kBadRequest, "data of " + std::string(name) + " is not its request: " + *err);
      RequireBounded("data", request);
      return request;
    };
  }

  void put(std::string_view name, Operation operation) {
    if (!operations_.emplace(name, std::move(operation)).second)
      throw std::logic_error("operation registered twice: " + std::string(name));
  }

  std::unordered_map<std::string_view, Operation> operations_;
};

}  // namespace server
