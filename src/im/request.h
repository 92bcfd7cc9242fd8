#pragma once
// The typed exchange with the test endpoint: the envelope {"type","data"}
// with the payload as JSON text, the reply {"code","message","timestamp",
// "data"} decoded for the operation's result type, success on code 200.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "im/test.h"
#include "json/codec.h"
#include "logic/post.h"
#include "stats/record_book.h"
#include "wire/envelope.h"

namespace im {

using wire::HttpRequest_TestModel_st;
using wire::HttpRespond_st;

// Posts the envelope to `target`; the decoded result data on success. Every
// failure is logged; those through the thread stop it.
template <class T>
logic::Awaitable<std::optional<T>> PostRequest(Task_cl& thread, const logic::PostTarget& target,
                                               HttpRequest_TestModel_st envelope) {
  if (thread.test.WouldLog(logic::LOG_DEBUG)) thread.Log(logic::LOG_DEBUG, logic::List("Http请求", envelope));
  const std::string body = json::encode(envelope);
  // Timed under the operation's name up to the decoded reply; the decode
  // classes are this program's.
  std::optional<std::string> reply;
  HttpRespond_st<T> respond;
  support::Failure err;
  const logic::ReadReply read = [&](std::string& text) {
    err = json::decode(text, respond);
    reply = std::move(text);
    return err ? stats::Outcome::Undecodable : respond.Code == 200 ? stats::Outcome::Success : stats::Outcome::Code;
  };
  const stats::Outcome outcome = co_await logic::TimedPost(thread.test, thread.clients, target, envelope.Type, body,
                                                           read, thread.PassLatenessNs());
  if (!reply) co_return std::nullopt;
  if (thread.test.WouldLog(logic::LOG_DEBUG)) thread.Log(logic::LOG_DEBUG, logic::List("Http应答", *reply));
  if (err) {
    thread.Log(logic::LOG_ERROR, "请求失败，解析应答失败[" + target.path + "][" + *err + "]");
    co_return std::nullopt;
  }
  if (outcome == stats::Outcome::Success) co_return std::move(respond.Data);
  thread.Log(logic::LOG_ERROR, "请求失败，失败应答[" + target.path + "][" + respond.Msg + "] - {" + envelope.Type +
                                   " " + envelope.Data + "}");
  co_return std::nullopt;
}

// Posts the operation `name` with `payload` to the test endpoint.
template <class T, class Payload>
logic::Awaitable<std::optional<T>> PostRequestTest(Task_cl& thread, std::string_view name, const Payload& payload) {
  return PostRequest<T>(thread, thread.test.testModel,
                        HttpRequest_TestModel_st{std::string(name), json::encode(payload)});
}

}  // namespace im
