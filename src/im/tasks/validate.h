#pragma once
// Validation of task entries before the run: user indexes within the team
// and the conditions a task type puts on its fields. Every failure is logged
// at level 4 through the test object, so it reports and stops nothing.
#include <cstdint>
#include <string_view>
#include <vector>

#include "im/test.h"

namespace im::tasks {

using logic::LOG_ERROR;

// The entry as a log value, written as JSON.
inline logic::LogValue Entry(const TaskParam_st& param) { return logic::LogValue::FromJson(param.ToJson()); }

// A user index of the entry, named by the key it came from ("用户索引", "目标用户").
inline bool CheckUser(Test_cl& test, std::int64_t index, std::string_view key, const TaskParam_st& param) {
  return test.CheckUserIndex(index, key, Entry(param));
}

// Every index of a list ("用户集"), in order; the first bad one is logged.
inline bool CheckUsers(Test_cl& test, const std::vector<std::int64_t>& indexes, std::string_view key,
                       const TaskParam_st& param) {
  for (const std::int64_t index : indexes) {
    if (!CheckUser(test, index, key, param)) return false;
  }
  return true;
}

// Validations shared by many task types.
inline bool ReadAlways(Test_cl&, const TaskParam_st&) { return true; }
inline bool ReadUserIndex(Test_cl& test, const TaskParam_st& param) {
  return CheckUser(test, param.UserIndex, "用户索引", param);
}
inline bool ReadUserAndTarget(Test_cl& test, const TaskParam_st& param) {
  return ReadUserIndex(test, param) && CheckUser(test, param.TargetUser, "目标用户", param);
}

// A condition whose failure logs the list [message, entry].
inline bool RequireWithEntry(Test_cl& test, bool ok, std::string_view message, const TaskParam_st& param) {
  if (!ok) test.Log(LOG_ERROR, logic::List(message, json::RawText{param.ToJson()}));
  return ok;
}

// A condition whose failure logs the message text alone.
inline bool RequireWithoutEntry(Test_cl& test, bool ok, std::string_view message) {
  if (!ok) test.Log(LOG_ERROR, message);
  return ok;
}

}  // namespace im::tasks
