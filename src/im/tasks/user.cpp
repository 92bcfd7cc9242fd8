// "应答测试", "获取用户", "修改用户", "读取用户版本" and the shared user operations.
#include "im/tasks/user.h"

#include "im/identity.h"
#include "im/tasks/post.h"
#include "im/tasks/register.h"
#include "im/tasks/validate.h"

namespace im::tasks {

// The server is asked about user.UserAddr; userIndex serves only the log line. On success, the
// nickname, the avatar fields and the version are copied in. On failure, user is left as it was.
logic::Awaitable<bool> Func_GetUser(Task_cl& task, std::int64_t userIndex, UserInfo_st& user) {
  const data::QueryUser query{user.UserAddr};
  const auto reply = co_await Post(task, wire::kReadUser, query);
  if (!reply) co_return false;
  user.Nickname = reply->Nickname;
  user.AvatarId = reply->AvatarId;
  user.AvatarUrl = reply->AvatarUrl;
  user.Version = reply->Version;
  task.Log(LOG_DETAIL, "获取用户" + Brackets(userIndex, user.UserAddr) + "[版本:" + std::to_string(user.Version) + "]");
  co_return true;
}

// The target is looked up only after the user is found; a user slot that gives nothing returns
// none at once.
std::optional<std::pair<UserPtr, UserPtr>> GetUserAndTarget(Task_cl& task, const TaskParam_st& param) {
  UserPtr user = task.GetUserInfo(param.UserIndex);
  if (!user) return std::nullopt;
  UserPtr target = task.GetUserInfo(param.TargetUser);
  if (!target) return std::nullopt;
  return std::pair{std::move(user), std::move(target)};
}

// The request carries the address, nickname and both public keys, stamped with the current time in
// milliseconds. The "修改用户" line is logged before the post, so it appears even when the post fails.
// The server's reply becomes user.Version.
logic::Awaitable<bool> Func_ModifyUser(Task_cl& task, std::int64_t userIndex, UserInfo_st& user) {
  data::User request;
  request.Addr = user.UserAddr;
  request.Nickname = user.Nickname;
  request.EdPuk = user.EDPuk;
  request.CurPuk = user.CurPuk;
  request.Time = NowMillis();
  task.Log(LOG_INFO, "修改用户" + Brackets(userIndex, user.UserAddr));
  const auto version = co_await PostOr(task, wire::kWriteUser, request, "修改用户失败");
  if (!version) co_return false;
  user.Version = *version;
  co_return true;
}

namespace {

// A stored user is refreshed from the server; an empty slot gets a new
// identity, written to the server before it is stored.
logic::Awaitable<bool> RunGetUser(Task_cl& task, const TaskParam_st& param) {
  // A refresh works on a copy. The stored record is replaced only when the read succeeds, so a
  // failed read leaves the slot as it was.
  if (const UserPtr stored = task.FindUserInfo(param.UserIndex)) {
    auto refreshed = std::make_shared<UserInfo_st>(*stored);
    if (!co_await Func_GetUser(task, param.UserIndex, *refreshed)) co_return false;
    task.SetUserInfo(param.UserIndex, std::move(refreshed));
    co_return true;
  }
  // The slow hash of a new identity runs beside the loops, not on them.
  auto created = co_await task.test.OffLoop([&task, &param] {
    return Func_CreateKeyStore(task, task.test.identity, param.UserIndex, task.GetUserStoreIndex(param.UserIndex));
  });
  if (!created) co_return false;
  auto user = std::make_shared<UserInfo_st>(std::move(*created));
  // A new identity is stored only after the server accepts it, so a failed write leaves the slot
  // empty.
  if (!co_await Func_ModifyUser(task, param.UserIndex, *user)) co_return false;
  task.SetUserInfo(param.UserIndex, std::move(user));
  co_return true;
}

logic::Awaitable<bool> RunPing(Task_cl& task, const TaskParam_st&) {
  const data::Empty query{};
  co_return (co_await PostOr(task, wire::kPing, query, "应答失败")).has_value();
}

// The nickname of "修改用户": "名称", else the "动态" text, else Test and the
// store slot with at least four digits.
std::string chooseNickname(Task_cl& task, const TaskParam_st& param) {
  // "名称" wins over "动态"; the store-slot name is used only when both are empty.
  if (!param.Name.empty()) return param.Name;
  if (!param.Dynamic.empty()) return task.GetDynamic(param.Dynamic);
  return TestNickname(task.GetUserStoreIndex(param.UserIndex));
}

logic::Awaitable<bool> RunModifyUser(Task_cl& task, const TaskParam_st& param) {
  const UserPtr stored = task.GetUserInfo(param.UserIndex);
  if (!stored) co_return false;
  // Records are replaced whole, never changed in place, so other runs never
  // see one half-written. The new nickname stays even when the write fails.
  auto named = std::make_shared<UserInfo_st>(*stored);
  named->Nickname = chooseNickname(task, param);
  // The renamed copy is stored before the write, which is why the new nickname survives a failed
  // write.
  task.SetUserInfo(param.UserIndex, named);
  auto written = std::make_shared<UserInfo_st>(*named);
  if (!co_await Func_ModifyUser(task, param.UserIndex, *written)) co_return false;
  // Func_ModifyUser has set Version to the server's reply, and this step adds one: a reply of 5
  // leaves 6 in the slot.
  ++written->Version;
  task.SetUserInfo(param.UserIndex, written);
  co_return true;
}

logic::Awaitable<bool> RunReadUserVersion(Task_cl& task, const TaskParam_st& param) {
  const UserPtr user = task.GetUserInfo(param.UserIndex);
  if (!user) co_return false;
  const data::QueryUserVersion query{user->UserAddr};
  const auto reply = co_await PostOr(task, wire::kReadUserVersion, query, "读取用户版本失败");
  if (!reply) co_return false;
  // The whole reply is logged as JSON after the user index, for example "读取用户版本[3]{...}".
  task.Log(LOG_INFO, "读取用户版本[" + std::to_string(param.UserIndex) + "]" + json::encode(*reply));
  co_return true;
}

}  // namespace

void RegisterUserTasks(Test_cl& test) {
  // "获取用户" alone uses KeyRole::FetchedUser; the other user tasks name their user with Actor().
  RegisterAll(test, "users",
              {
                  {"应答测试", "posts \"Ping\"", {}, RunPing},
                  {"获取用户",
                   "fetches the user: a stored one is refreshed from the server (\"ReadUser\"), an empty slot gets a "
                   "new identity written to the server (\"WriteUser\"); other entries read a user only after this",
                   {{"用户索引", "the user to fetch or create", KeyRole::FetchedUser}},
                   RunGetUser},
                  {"修改用户",
                   "renames the user (\"WriteUser\")",
                   {Actor(), Key("名称", "the new nickname"),
                    Key("动态",
                        "the new nickname built at run time, when \"名称\" is empty; without both: Test and "
                        "the store slot")},
                   RunModifyUser},
                  {"读取用户版本", "reads the user's version record", {Actor()}, RunReadUserVersion},
              });
}

}  // namespace im::tasks
