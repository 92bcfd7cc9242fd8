#pragma once
// POST /test_model: the request envelope {"type","data"} in, the reply
// envelope {"code","message","timestamp","data"} out. A body that is no
// envelope gets HTTP 400; everything after that is HTTP 200 with the code of
// the outcome, and code 200 only once the request's changes are committed.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "server/database.h"
#include "server/registry.h"

namespace server {

// The largest request body taken; a larger one gets HTTP 413.
inline constexpr std::size_t kMaxBodyBytes = std::size_t{1} << 20;
// The request line and header fields: larger or more get HTTP 431.
inline constexpr std::size_t kMaxHeaderBytes = std::size_t{16} << 10;
inline constexpr std::size_t kMaxHeaderFields = 100;

struct HttpAnswer {
  int status = 200;
  std::string body;
  // Above zero: the database was locked by another process; no answer yet,
  // Handle the request again after this pause.
  std::chrono::milliseconds again{0};
};

// A reply envelope without data.
std::string FailureEnvelope(std::int64_t code, std::string_view message);

class Endpoint {
 public:
  // Every area's operations, on this database.
  explicit Endpoint(Database& db);

  // `arrived`: when the request came; a request that finds the database
  // locked asks to be handled again (HttpAnswer::again) until 5 s after it,
  // then gets 503.
  HttpAnswer Handle(std::string_view body,
                    std::chrono::steady_clock::time_point arrived = std::chrono::steady_clock::now()) const;

 private:
  Database& db_;
  Registry registry_;
};

}  // namespace server
