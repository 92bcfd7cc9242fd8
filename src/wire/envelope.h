#pragma once
// The envelope of the test endpoint, shared by the driver, which writes the
// request and reads the reply, and by the reference server, which does the
// opposite: {"type","data"} with the payload as JSON text inside, answered by
// {"code","message","timestamp","data"} with code 200 for success.
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "json/codec.h"

namespace wire {

inline constexpr std::string_view kTestModelPath = "test_model";

struct HttpRequest_TestModel_st {
  std::string Type;
  std::string Data;
};

constexpr auto jsonFields(std::type_identity<HttpRequest_TestModel_st>) {
  return std::tuple{json::field("type", &HttpRequest_TestModel_st::Type),
                    json::field("data", &HttpRequest_TestModel_st::Data)};
}

template <class T>
struct HttpRespond_st {
  std::int64_t Code = 0;
  std::string Msg;
  std::int64_t Timestamp = 0;
  T Data{};
};

template <class T>
constexpr auto jsonFields(std::type_identity<HttpRespond_st<T>>) {
  using R = HttpRespond_st<T>;
  return std::tuple{json::field("code", &R::Code), json::field("message", &R::Msg),
                    json::field("timestamp", &R::Timestamp), json::field("data", &R::Data)};
}

}  // namespace wire
