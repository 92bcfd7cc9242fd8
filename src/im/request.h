#pragma once
// The typed exchange with the test endpoint: the envelope {"type","data"}
// with the payload as JSON text, the reply {"code","message","timestamp",
// "data"} decoded for the operation's result type, success on code 200.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "im/test.h"
#include "wire/envelope.h"
#include "json/codec.h"
#include "stats/record_book.h"

namespace im {

using wire::HttpRequest_TestModel_st;
using wire::HttpRespond_st;
using wire::kTestModelPath;

// Posts the envelope to `path`; the decoded result data on success. Every
// failure is logged; those through the thread stop it.
template <class T>
std::optional<T> PostRequest(Task_cl& thread, std::string_view path, const HttpRequest_TestModel_st& envelope) {
  if (thread.test.WouldLog(logic::LOG_DEBUG)) thread.Log(logic::LOG_DEBUG, logic::List("Http请求", envelope));
  const std::string body = json::encode(envelope);
  // Timed from before the POST to the decoded reply, under the operation's name.
  stats::Exchange exchange(thread.test.Records(), envelope.Type);
  stats::Outcome failure = stats::Outcome::SendFailure;
  auto reply = thread.test.PostRequest(thread.httpClient, thread.test.config.ServerAddress, path, "", "", body,
                                       &failure);
  if (!reply) {
    exchange.End(failure);
    return std::nullopt;
  }
  HttpRespond_st<T> respond;
  auto err = json::decode(*reply, respond);
  exchange.End(err ? stats::Outcome::Undecodable : respond.Code == 200 ? stats::Outcome::Success : stats::Outcome::Code);
  if (thread.test.WouldLog(logic::LOG_DEBUG)) thread.Log(logic::LOG_DEBUG, logic::List("Http应答", *reply));
  if (err) {
    thread.Log(logic::LOG_ERROR, "请求失败，解析应答失败[" + std::string(path) + "][" + *err + "]");
    return std::nullopt;
  }
  if (respond.Code == 200) return std::move(respond.Data);
  thread.Log(logic::LOG_ERROR, "请求失败，失败应答[" + std::string(path) + "][" + respond.Msg + "] - {" +
                                   envelope.Type + " " + envelope.Data + "}");
  return std::nullopt;
}

// Posts the operation `name` with `payload` to the test endpoint.
template <class T, class Payload>
std::optional<T> PostRequestTest(Task_cl& thread, std::string_view name, const Payload& payload) {
  return PostRequest<T>(thread, kTestModelPath, HttpRequest_TestModel_st{std::string(name), json::encode(payload)});
}

}  // namespace im
