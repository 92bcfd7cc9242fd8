// Favorites and favorite types.
#include "im/tasks/register.h"
#include "im/tasks/post.h"
#include "im/tasks/validate.h"

namespace im::tasks {
namespace {

bool ReadWriteFavorite(Test_cl& test, const TaskParam_st& param) {
  return ReadUserIndex(test, param) &&
         RequireWithoutEntry(test, !param.ArrayId.empty(), "没有编码集无法把消息编码写入收藏夹") &&
         RequireWithoutEntry(test, !param.Name.empty(), "没有名称无法写入收藏夹的路径") &&
         RequireWithoutEntry(test, !param.NameEx.empty(), "没有扩展名称无法写入收藏夹的联系人地址");
}

bool ReadAddFavoriteType(Test_cl& test, const TaskParam_st& param) {
  return ReadUserIndex(test, param) && RequireWithEntry(test, !param.Name.empty(), "需要为路径填写名称", param);
}

bool ReadRemoveFavoriteType(Test_cl& test, const TaskParam_st& param) {
  return ReadUserIndex(test, param) &&
         RequireWithEntry(test, !param.Name.empty() || param.Id != 0,
                          "删除收藏夹分类要么填写名称作路径，要么填写编码作收藏夹分类编码", param);
}

bool ReadModifyFavoritePath(Test_cl& test, const TaskParam_st& param) {
  return ReadUserIndex(test, param) && RequireWithEntry(test, !param.Name.empty(), "需要为旧路径填写名称", param) &&
         RequireWithEntry(test, !param.NameEx.empty(), "需要为新路径填写名称", param);
}

// Moves favorites between types; no user is involved.
bool ReadModifyFavoriteType(Test_cl& test, const TaskParam_st& param) {
  return RequireWithEntry(test, param.Id != 0, "需要为收藏夹分类编码填写编码", param) &&
         RequireWithEntry(test, !param.ArrayId.empty(), "需要为收藏夹编码填写编码集", param);
}

bool RunWriteFavorite(Task_cl& task, const TaskParam_st& param) {
  const UserPtr user = task.GetUserInfo(param.UserIndex);
  if (!user) return false;
  data::Favorites request;
  request.UserAddr = user->UserAddr;
  for (const std::int64_t msgId : param.ArrayId) {
    data::Favorite favorite;
    favorite.ContactAddr = param.NameEx;
    favorite.MsgId = msgId;
    favorite.Path = param.Name;
    favorite.Content = NonEmpty(param.Content);
    favorite.State = NonZero(param.State);
    request.Favorite.push_back(std::move(favorite));
  }
  task.Log(LOG_INFO, "写入收藏夹" + Brackets(param.UserIndex));
  return PostOr(task, wire::kWriteFavorite, request, "写入收藏夹失败").has_value();
}

bool RunReadFavorite(Task_cl& task, const TaskParam_st& param) {
  const UserPtr user = task.GetUserInfo(param.UserIndex);
  if (!user) return false;
  if (param.Id != 0) {
    // One favorite: "名称" names the contact here, not the path.
    const auto favorite =
        PostOr(task, wire::kReadFavorite,
               data::QueryFavorite{.UserAddr = user->UserAddr, .ContactAddr = param.Name, .MsgId = param.Id},
               "查询收藏夹失败");
    if (!favorite) return false;
    task.Log(LOG_INFO, logic::List("查询收藏夹", param.UserIndex, *favorite));
    return true;
  }
  const auto favorites = PostOr(
      task, wire::kReadFavorites,
      data::QueryFavorites{.UserAddr = user->UserAddr, .Path = param.Name, .Offset = 0, .Count = 0}, "读取收藏夹失败");
  if (!favorites) return false;
  for (const auto& favorite : *favorites)
    task.Log(LOG_INFO, "读取收藏夹" + Brackets(param.UserIndex) + json::encode(favorite));
  return true;
}

bool RunReadFavoriteType(Task_cl& task, const TaskParam_st& param) {
  const UserPtr user = task.GetUserInfo(param.UserIndex);
  if (!user) return false;
  if (!param.Name.empty()) {
    const auto type = PostOr(task, wire::kReadFavoriteType, data::QueryFavoriteType{user->UserAddr, param.Name},
                             "查询收藏夹分类失败");
    if (!type) return false;
    task.Log(LOG_INFO, logic::List("查询收藏夹分类", param.UserIndex, *type));
    return true;
  }
  const auto types = PostOr(
      task, wire::kReadFavoriteTypes,
      data::QueryFavoriteTypes{.UserAddr = user->UserAddr, .Offset = 0, .Count = 0, .DefaultTypePath = param.NameEx},
      "读取收藏夹分类失败");
  if (!types) return false;
  for (const auto& type : *types) task.Log(LOG_INFO, "读取收藏夹分类" + Brackets(param.UserIndex) + json::encode(type));
  return true;
}

bool RunAddFavoriteType(Task_cl& task, const TaskParam_st& param) {
  const UserPtr user = task.GetUserInfo(param.UserIndex);
  if (!user) return false;
  const data::RequestAddFavoriteType request{
      .UserAddr = user->UserAddr, .Path = param.Name, .IsDefault = param.Default};
  if (!PostOr(task, wire::kAddFavoriteType, request, "写入收藏夹分类失败")) return false;
  task.Log(LOG_INFO, "写入收藏夹分类" + Brackets(param.UserIndex));
  return true;
}

bool RunRemoveFavoriteType(Task_cl& task, const TaskParam_st& param) {
  constexpr std::string_view failure = "移除收藏夹分类失败";
  if (!param.Name.empty()) {
    const UserPtr user = task.GetUserInfo(param.UserIndex);
    if (!user) return false;
    const data::RequestRemoveFavoriteType request{.UserAddr = user->UserAddr, .Path = param.Name};
    if (!PostOr(task, wire::kRemoveFavoriteType, request, failure)) return false;
  } else {
    const data::RequestRemoveFavoriteTypeById request{.FavoriteTypeId = param.Id};
    if (!PostOr(task, wire::kRemoveFavoriteTypeById, request, failure)) return false;
  }
  task.Log(LOG_INFO, "移除收藏夹分类 - " + (param.Name.empty() ? std::to_string(param.Id) : param.Name));
  return true;
}

// The failure lines of the last two carry the task's name alone.
bool RunModifyFavoritePath(Task_cl& task, const TaskParam_st& param) {
  const UserPtr user = task.GetUserInfo(param.UserIndex);
  if (!user) return false;
  const data::RequestModifyFavoritePath request{
      .UserAddr = user->UserAddr, .OldPath = param.Name, .NewPath = param.NameEx};
  if (!PostOr(task, wire::kModifyFavoritePath, request, "修改收藏夹分类路径")) return false;
  task.Log(LOG_INFO, "修改收藏夹分类路径" + Brackets(param.UserIndex));
  return true;
}

bool RunModifyFavoriteType(Task_cl& task, const TaskParam_st& param) {
  const data::RequestModifyFavoriteType request{.FavoriteTypeId = param.Id, .FavoriteIds = param.ArrayId};
  if (!PostOr(task, wire::kModifyFavoriteType, request, "修改收藏夹的分类")) return false;
  task.Log(LOG_INFO, logic::List("修改收藏夹的分类", param.Id, param.ArrayId));
  return true;
}

}  // namespace

void RegisterFavoriteTasks(Test_cl& test) {
  RegisterAll(test, {
                        {"写入收藏夹", {ReadWriteFavorite, RunWriteFavorite}},
                        {"读取收藏夹", {ReadUserIndex, RunReadFavorite}},
                        {"读取收藏夹分类", {ReadUserIndex, RunReadFavoriteType}},
                        {"增加收藏夹分类", {ReadAddFavoriteType, RunAddFavoriteType}},
                        {"移除收藏夹分类", {ReadRemoveFavoriteType, RunRemoveFavoriteType}},
                        {"修改收藏夹分类路径", {ReadModifyFavoritePath, RunModifyFavoritePath}},
                        {"修改收藏夹的分类", {ReadModifyFavoriteType, RunModifyFavoriteType}},
                    });
}

}  // namespace im::tasks
