// Favorites and favorite types.
#include "im/tasks/post.h"
#include "im/tasks/register.h"
#include "im/tasks/validate.h"

namespace im::tasks {
namespace {

// Builds one request holding a favorite for each message number in "编码集". Every favorite gets the
// same contact address ("扩展名称"), path ("名称"), content and state. Content and state are left out
// when empty or zero.
logic::Awaitable<bool> RunWriteFavorite(Task_cl& task, const TaskParam_st& param) {
  const UserPtr user = task.GetUserInfo(param.UserIndex);
  if (!user) co_return false;
  data::Favorites request;
  request.UserAddr = user->UserAddr;
  // The registration requires a non-empty "编码集", so the request carries at least one favorite.
  for (const std::int64_t msgId : param.ArrayId) {
    data::Favorite favorite;
    favorite.ContactAddr = param.NameEx;
    favorite.MsgId = msgId;
    favorite.Path = param.Name;
    favorite.Content = NonEmpty(param.Content);
    favorite.State = NonZero(param.State);
    request.Favorite.push_back(std::move(favorite));
  }
  // Logged before the post, so a failure line follows this one.
  task.Log(LOG_INFO, "写入收藏夹" + Brackets(param.UserIndex));
  co_return (co_await PostOr(task, wire::kWriteFavorite, request, "写入收藏夹失败")).has_value();
}

logic::Awaitable<bool> RunReadFavorite(Task_cl& task, const TaskParam_st& param) {
  const UserPtr user = task.GetUserInfo(param.UserIndex);
  if (!user) co_return false;
  // A non-zero "编码" reads one favorite by contact address and message number. Otherwise the
  // favorites under the path in "名称" are read.
  if (param.Id != 0) {
    const data::QueryFavorite query{.UserAddr = user->UserAddr, .ContactAddr = param.Name, .MsgId = param.Id};
    // One favorite: "名称" names the contact here, not the path.
    const auto favorite = co_await PostOr(task, wire::kReadFavorite, query, "查询收藏夹失败");
    if (!favorite) co_return false;
    // The favorite's own number is remembered, not the message number in "编码". The registration
    // describes "修改收藏夹的分类" taking it as its "编码集".
    task.RememberId(param.TaskType, favorite->Id);
    task.Log(LOG_INFO, logic::List("查询收藏夹", param.UserIndex, *favorite));
    co_return true;
  }
  // Offset and Count are sent as 0. Per the registration, an empty path reads every favorite.
  const data::QueryFavorites query{.UserAddr = user->UserAddr, .Path = param.Name, .Offset = 0, .Count = 0};
  const auto favorites = co_await PostOr(task, wire::kReadFavorites, query, "读取收藏夹失败");
  if (!favorites) co_return false;
  for (const auto& favorite : *favorites)
    task.Log(LOG_INFO, "读取收藏夹" + Brackets(param.UserIndex) + json::encode(favorite));
  co_return true;
}

logic::Awaitable<bool> RunReadFavoriteType(Task_cl& task, const TaskParam_st& param) {
  const UserPtr user = task.GetUserInfo(param.UserIndex);
  if (!user) co_return false;
  // A non-empty "名称" reads one type by its path. Otherwise all types are read, with "扩展名称" sent
  // only in that list query, as the default type's path.
  if (!param.Name.empty()) {
    const data::QueryFavoriteType query{user->UserAddr, param.Name};
    const auto type = co_await PostOr(task, wire::kReadFavoriteType, query, "查询收藏夹分类失败");
    if (!type) co_return false;
    task.Log(LOG_INFO, logic::List("查询收藏夹分类", param.UserIndex, *type));
    co_return true;
  }
  const data::QueryFavoriteTypes query{
      .UserAddr = user->UserAddr, .Offset = 0, .Count = 0, .DefaultTypePath = param.NameEx};
  const auto types = co_await PostOr(task, wire::kReadFavoriteTypes, query, "读取收藏夹分类失败");
  if (!types) co_return false;
  for (const auto& type : *types) task.Log(LOG_INFO, "读取收藏夹分类" + Brackets(param.UserIndex) + json::encode(type));
  co_return true;
}

logic::Awaitable<bool> RunAddFavoriteType(Task_cl& task, const TaskParam_st& param) {
  const UserPtr user = task.GetUserInfo(param.UserIndex);
  if (!user) co_return false;
  // IsDefault takes "默认" as it stands.
  const data::RequestAddFavoriteType request{
      .UserAddr = user->UserAddr, .Path = param.Name, .IsDefault = param.Default};
  const auto id = co_await PostOr(task, wire::kAddFavoriteType, request, "写入收藏夹分类失败");
  if (!id) co_return false;
  // The new type's number is remembered under this task type, before the log line. The
  // registration describes the remove and move entries taking it in place of "编码".
  task.RememberId(param.TaskType, *id);
  task.Log(LOG_INFO, "写入收藏夹分类" + Brackets(param.UserIndex));
  co_return true;
}

logic::Awaitable<bool> RunRemoveFavoriteType(Task_cl& task, const TaskParam_st& param) {
  constexpr std::string_view failure = "移除收藏夹分类失败";
  // With a path, the type is removed for the user, so the user lookup is needed. With only a
  // number, no user is looked up, and a bad "用户索引" does not matter. Validation checks the user
  // only when "名称" is set.
  if (!param.Name.empty()) {
    const UserPtr user = task.GetUserInfo(param.UserIndex);
    if (!user) co_return false;
    const data::RequestRemoveFavoriteType request{.UserAddr = user->UserAddr, .Path = param.Name};
    if (!co_await PostOr(task, wire::kRemoveFavoriteType, request, failure)) co_return false;
  } else {
    const data::RequestRemoveFavoriteTypeById request{.FavoriteTypeId = param.Id};
    if (!co_await PostOr(task, wire::kRemoveFavoriteTypeById, request, failure)) co_return false;
  }
  // Logs whichever key was used; for example, an empty name and Id 7 log "移除收藏夹分类 - 7".
  task.Log(LOG_INFO, "移除收藏夹分类 - " + (param.Name.empty() ? std::to_string(param.Id) : param.Name));
  co_return true;
}

// The failure lines of the last two carry the task's name alone.
logic::Awaitable<bool> RunModifyFavoritePath(Task_cl& task, const TaskParam_st& param) {
  const UserPtr user = task.GetUserInfo(param.UserIndex);
  if (!user) co_return false;
  // The old path comes from "名称" and the new path from "扩展名称"; the registration requires both.
  const data::RequestModifyFavoritePath request{
      .UserAddr = user->UserAddr, .OldPath = param.Name, .NewPath = param.NameEx};
  if (!co_await PostOr(task, wire::kModifyFavoritePath, request, "修改收藏夹分类路径")) co_return false;
  task.Log(LOG_INFO, "修改收藏夹分类路径" + Brackets(param.UserIndex));
  co_return true;
}

logic::Awaitable<bool> RunModifyFavoriteType(Task_cl& task, const TaskParam_st& param) {
  // No user is involved. Both the type number and the favorite numbers come straight from the
  // entry.
  const data::RequestModifyFavoriteType request{.FavoriteTypeId = param.Id, .FavoriteIds = param.ArrayId};
  if (!co_await PostOr(task, wire::kModifyFavoriteType, request, "修改收藏夹的分类")) co_return false;
  task.Log(LOG_INFO, logic::List("修改收藏夹的分类", param.Id, param.ArrayId));
  co_return true;
}

}  // namespace

void RegisterFavoriteTasks(Test_cl& test) {
  // The removal entry passes validation when either "名称" or a non-zero "编码" is set. The user is
  // checked only when the name is used.
  RegisterAll(
      test, "favorites",
      {
          {"写入收藏夹",
           "writes the messages as favorites of the user",
           {Actor(),
            Need("编码集", "the message numbers", HasArrayId, "没有编码集无法把消息编码写入收藏夹", Say::Alone),
            Need("名称", "the favorites' path", HasName, "没有名称无法写入收藏夹的路径", Say::Alone),
            Need("扩展名称", "the contact's address", HasNameEx, "没有扩展名称无法写入收藏夹的联系人地址", Say::Alone),
            Key("内容", "content"), Key("状态", "the favorites' state")},
           RunWriteFavorite},
          {"读取收藏夹",
           "reads one favorite of the user (with \"编码\"; the thread remembers its number), or those of a path",
           {Actor(), Key("编码", "the message number of one favorite"),
            Key("名称", "with \"编码\": the contact's address; else the path (empty: every favorite)")},
           RunReadFavorite},
          {"读取收藏夹分类",
           "reads one favorite type of the user (with \"名称\"), or all",
           {Actor(), Key("名称", "the type's path"), Key("扩展名称", "without \"名称\": the default type's path")},
           RunReadFavoriteType},
          {"增加收藏夹分类",
           "adds a favorite type to the user; the thread remembers its number",
           {Actor(), Need("名称", "the type's path", HasName, "需要为路径填写名称"),
            Key("默认", "non-zero: the user's default type")},
           RunAddFavoriteType},
          {"移除收藏夹分类",
           "removes the user's favorite type of a path, or the type of a number",
           {User("用户索引", "the user, when \"名称\" names the path",
                 [](const TaskParam_st& p) { return !p.Name.empty(); }),
            Need(
                "名称", "the type's path", [](const TaskParam_st& p) { return !p.Name.empty() || HasId(p); },
                "删除收藏夹分类要么填写名称作路径，要么填写编码作收藏夹分类编码"),
            Key("编码", "without \"名称\": the type's number"),
            IdFrom("instead of \"编码\": the type the thread's last \"增加收藏夹分类\" added")},
           RunRemoveFavoriteType},
          {"修改收藏夹分类路径",
           "moves the user's favorite type to another path",
           {Actor(), Need("名称", "the old path", HasName, "需要为旧路径填写名称"),
            Need("扩展名称", "the new path", HasNameEx, "需要为新路径填写名称")},
           RunModifyFavoritePath},
          {"修改收藏夹的分类",
           "moves favorites into a favorite type",
           {Need("编码", "the type's number", HasId, "需要为收藏夹分类编码填写编码"),
            Need("编码集", "the favorites' numbers", HasArrayId, "需要为收藏夹编码填写编码集"),
            IdFrom("instead of \"编码\": the type the thread's last \"增加收藏夹分类\" added"),
            ArrayIdFrom("instead of \"编码集\": the favorite the thread's last \"读取收藏夹\" read")},
           RunModifyFavoriteType},
      });
}

}  // namespace im::tasks
