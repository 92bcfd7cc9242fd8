#pragma once
// The rows of the task types' key tables: what each type reads from its
// entry and the conditions it puts on them. Validation before the run goes
// through these rows (logic::CheckEntryKeys), and so do the task reference,
// the schema and the unknown-key warnings.
#include <string_view>

#include "im/test.h"

namespace im::tasks {

using logic::KeyRole;
using logic::Say;

// A key read as it is.
inline TaskKey Key(std::string_view key, std::string_view meaning) { return {key, meaning}; }

// A key that must meet `ok`, else `problem` is logged (with the entry unless told).
inline TaskKey Need(std::string_view key, std::string_view meaning, bool (*ok)(const TaskParam_st&),
                    std::string_view problem, Say say = Say::WithEntry) {
  return {key, meaning, KeyRole::Value, ok, problem, say};
}

// A user index of the team ("用户索引", "目标用户"), checked against "组人数".
inline TaskKey User(std::string_view key, std::string_view meaning, bool (*readsUsers)(const TaskParam_st&) = nullptr) {
  return {key, meaning, KeyRole::User, nullptr, {}, Say::WithEntry, readsUsers};
}
inline TaskKey Actor(std::string_view meaning = "the acting user (index in the team)") {
  return User("用户索引", meaning);
}
inline TaskKey Target(std::string_view meaning = "the other user (index in the team)") {
  return User("目标用户", meaning);
}
// A list of user indexes ("用户集").
inline TaskKey Users(std::string_view meaning) { return {"用户集", meaning, KeyRole::Users}; }

// The task types whose runs remember the number the server answered, for
// the "编码来自" and "编码集来自" of later entries of the thread.
inline constexpr std::string_view kIdSources[] = {"写入好友申请", "增加收藏夹分类", "读取收藏夹"};
inline bool NamesIdSource(const std::string& from) {
  if (from.empty()) return true;
  for (const std::string_view source : kIdSources)
    if (source == from) return true;
  return false;
}
inline constexpr std::string_view kNoIdSource = "编码来自的任务类型不给编码";
// "编码来自" / "编码集来自": a task type of kIdSources.
inline TaskKey IdFrom(std::string_view meaning) {
  return Need(
      "编码来自", meaning, [](const TaskParam_st& p) { return NamesIdSource(p.IdFrom); }, kNoIdSource);
}
inline TaskKey ArrayIdFrom(std::string_view meaning) {
  return Need(
      "编码集来自", meaning, [](const TaskParam_st& p) { return NamesIdSource(p.ArrayIdFrom); }, kNoIdSource);
}

inline bool HasName(const TaskParam_st& p) { return !p.Name.empty(); }
inline bool HasNameEx(const TaskParam_st& p) { return !p.NameEx.empty(); }
inline bool HasContent(const TaskParam_st& p) { return !p.Content.empty(); }
inline bool HasId(const TaskParam_st& p) { return p.Id != 0 || !p.IdFrom.empty(); }
inline bool HasArrayId(const TaskParam_st& p) { return !p.ArrayId.empty() || !p.ArrayIdFrom.empty(); }

}  // namespace im::tasks
