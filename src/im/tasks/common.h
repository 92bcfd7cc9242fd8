#pragma once
// What every catalogue task type shares: typed posts through the catalogue,
// the "post, fail with a message" pattern, user lookup within the thread's
// team, and the validation messages about an entry.
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "im/request.h"
#include "im/test.h"
#include "im/wire/catalogue.h"
#include "logic/text.h"

namespace im::tasks {

using logic::LOG_DETAIL;
using logic::LOG_ERROR;
using logic::LOG_INFO;

// Posts `request` as the operation `rpc`; the reply value on success.
template <class Req, class Rep>
std::optional<Rep> Post(Task_cl& task, const wire::Rpc<Req, Rep>& rpc, const Req& request) {
  return PostRequestTest<Rep>(task, rpc.name, request);
}

// As Post, and a failed post also logs `failure` at level 4 (which stops the
// thread).
template <class Req, class Rep>
std::optional<Rep> PostOr(Task_cl& task, const wire::Rpc<Req, Rep>& rpc, const Req& request, std::string_view failure) {
  auto reply = Post(task, rpc, request);
  if (!reply) task.Log(LOG_ERROR, failure);
  return reply;
}

// The entry as a log value, written as JSON.
inline logic::LogValue Entry(const TaskParam_st& param) { return logic::LogValue::FromJson(param.ToJson()); }

// The entry's user index fields by their scenario keys.
enum class UserField { UserIndex, TargetUser };

inline std::int64_t IndexOf(const TaskParam_st& param, UserField field) {
  return field == UserField::UserIndex ? param.UserIndex : param.TargetUser;
}

// Validation of the named user indexes, in order; the first bad one is logged.
inline bool CheckUsers(Test_cl& test, const TaskParam_st& param, std::initializer_list<UserField> fields) {
  for (const UserField field : fields) {
    const char* title = field == UserField::UserIndex ? "用户索引" : "目标用户";
    if (!test.CheckUserIndex(IndexOf(param, field), title, Entry(param))) return false;
  }
  return true;
}

// Validations shared by many task types.
inline bool ReadAlways(Test_cl&, const TaskParam_st&) { return true; }
inline bool ReadUserIndex(Test_cl& test, const TaskParam_st& param) {
  return CheckUsers(test, param, {UserField::UserIndex});
}
inline bool ReadUserAndTarget(Test_cl& test, const TaskParam_st& param) {
  return CheckUsers(test, param, {UserField::UserIndex, UserField::TargetUser});
}

// A validation condition; when it fails, logs [message, entry] at level 4.
inline bool Require(Test_cl& test, bool ok, std::string_view message, const TaskParam_st& param) {
  if (!ok) test.Log(LOG_ERROR, logic::List(message, json::RawText{param.ToJson()}));
  return ok;
}

// A validation condition whose failure is logged as the message alone.
inline bool RequireText(Test_cl& test, bool ok, std::string_view message) {
  if (!ok) test.Log(LOG_ERROR, message);
  return ok;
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

// A task type registered under its name; validation and run.
struct TaskEntry {
  const char* name;
  TaskFunc_st func;
};

inline void RegisterAll(Test_cl& test, std::initializer_list<TaskEntry> entries) {
  for (const auto& e : entries) test.Register(e.name, e.func);
}

}  // namespace im::tasks
