#pragma once
// Posting a task's operation through the catalogue, and the small pieces of
// its request records and log lines.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "im/request.h"
#include "im/test.h"
#include "logic/helpers.h"
#include "wire/catalogue.h"

namespace im::tasks {

using logic::LOG_DETAIL;
using logic::LOG_ERROR;
using logic::LOG_INFO;

// Posts `request` as the operation `rpc`; the reply value on success.
// The request is encoded at once. In a coroutine, name a request before the
// co_await: GCC 12 mishandles a braced temporary inside a co_await
// expression (it frees the frame's copy twice).
template <class Req, class Rep>
logic::Awaitable<std::optional<Rep>> Post(Task_cl& task, const wire::Rpc<Req, Rep>& rpc, const Req& request) {
  return PostRequestTest<Rep>(task, rpc.name, request);
}

// As Post, and a failed post also logs `failure` at level 4 (which stops the
// thread).
template <class Req, class Rep>
logic::Awaitable<std::optional<Rep>> PostOr(Task_cl& task, const wire::Rpc<Req, Rep>& rpc, const Req& request,
                                            std::string_view failure) {
  auto reply = co_await Post(task, rpc, request);
  if (!reply) task.Log(LOG_ERROR, failure);
  co_return reply;
}

inline std::optional<std::string> NonEmpty(const std::string& text) {
  return text.empty() ? std::nullopt : std::optional<std::string>(text);
}
inline std::optional<std::int64_t> NonZero(std::int64_t value) {
  return value == 0 ? std::nullopt : std::optional<std::int64_t>(value);
}

// "[a]" for each value, joined: Brackets(1, "x") gives "[1][x]".
template <class... A>
std::string Brackets(const A&... values) {
  return ((std::string("[") + logic::ToString(values) + "]") + ...);
}

// Milliseconds since 1970 for the "time" fields.
inline std::int64_t NowMillis() { return logic::UnixMilli(logic::Now()); }

}  // namespace im::tasks
