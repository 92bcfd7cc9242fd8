/*
 * Runs each favorite and favorite-type task type through CheckRun and CheckValidation, checking
 * requests sent, lines logged and results. 名称 stands for a path or a contact address, depending on
 * the type. 扩展名称 stands for a contact address or a new path. 编码 is a message or favorite-type
 * number, and 编码集 a list of numbers. Types that name a favorite type by number need no user, as
 * the empty-team cases confirm.
 */
#include <gtest/gtest.h>

#include "im/task_cases.h"

namespace {

using namespace testsupport;

TEST(FavoriteTasks, RunsSendAndLogWhatTheyShould) {
  // 写入收藏夹 expands 编码集 into one favorite per id, each with 扩展名称 as contact and 名称 as path, so [7,8]
  // gives two. 读取收藏夹 with 编码 reads one favorite, using 名称 as the contact address. Without 编码 it
  // lists favorites, using 名称 as the path with offset and count 0; with no answer scripted it logs
  // nothing. 移除收藏夹分类 goes by number only when 名称 is empty; given both, it uses the path. 修改收藏夹的分类
  // accepts 用户索引 99 because it sends no user.
  const RunCase cases[] = {
      {R"({"操作":"写入收藏夹","用户索引":1,"编码集":[7,8],"名称":"work","扩展名称":"C9"})",
       {{"WriteFavorite", R"({"user_addr":"U1","favorites":[{"contact_addr":"C9","msg_id":7,"path":"work"},)"
                          R"({"contact_addr":"C9","msg_id":8,"path":"work"}]})"}},
       {"|0|写入收藏夹[1]"}},
      {R"({"操作":"写入收藏夹","用户索引":1,"编码集":[7],"名称":"w","扩展名称":"C","内容":"t","状态":1})",
       {{"WriteFavorite",
         R"({"user_addr":"U1","favorites":[{"contact_addr":"C","msg_id":7,"path":"w","content":"t","state":1}]})"}},
       {"|0|写入收藏夹[1]"}},
      {R"({"操作":"写入收藏夹","用户索引":1,"编码集":[7],"名称":"w","扩展名称":"C"})",
       {{"WriteFavorite", R"({"user_addr":"U1","favorites":[{"contact_addr":"C","msg_id":7,"path":"w"}]})"}},
       {"|0|写入收藏夹[1]",
        "▲|0|请求失败，失败应答[test_model][no] - {WriteFavorite "
        R"({"user_addr":"U1","favorites":[{"contact_addr":"C","msg_id":7,"path":"w"}]}})",
        "▲|0|写入收藏夹失败"},
       false,
       {{"WriteFavorite", Refused()}}},
      {R"({"操作":"读取收藏夹","用户索引":1,"编码":7,"名称":"C9"})",
       {{"ReadFavorite", R"({"user_addr":"U1","contact_addr":"C9","msg_id":7})"}},
       {R"(|0|["查询收藏夹",1,{"Id":2,"UserAddr":"","Path":"","ContactAddr":"","MsgId":7,"ContactNickname":"",)"
        R"("Content":"","State":0,"Version":0,"CTime":0,"UTime":0}])"},
       true,
       {{"ReadFavorite", Data(R"({"Id":2,"MsgId":7})")}}},
      {R"({"操作":"读取收藏夹","用户索引":1,"编码":7,"名称":"C9"})",
       {{"ReadFavorite", R"({"user_addr":"U1","contact_addr":"C9","msg_id":7})"}},
       {"▲|0|请求失败，失败应答[test_model][no] - {ReadFavorite "
        R"({"user_addr":"U1","contact_addr":"C9","msg_id":7}})",
        "▲|0|查询收藏夹失败"},
       false,
       {{"ReadFavorite", Refused()}}},
      {R"({"操作":"读取收藏夹","用户索引":1,"名称":"C9"})",
       {{"ReadFavorites", R"({"user_addr":"U1","path":"C9","offset":0,"count":0})"}},
       {}},
      {R"({"操作":"读取收藏夹分类","用户索引":1,"名称":"p"})",
       {{"ReadFavoriteType", R"({"user_addr":"U1","path":"p"})"}},
       {R"(|0|["查询收藏夹分类",1,{"Id":0,"UserAddr":"","Path":"p","IsDefault":0,"State":0,"Version":0,)"
        R"("CTime":0,"UTime":0}])"},
       true,
       {{"ReadFavoriteType", Data(R"({"path":"p"})")}}},
      {R"({"操作":"读取收藏夹分类","用户索引":1,"名称":"p"})",
       {{"ReadFavoriteType", R"({"user_addr":"U1","path":"p"})"}},
       {"▲|0|请求失败，失败应答[test_model][no] - {ReadFavoriteType "
        R"({"user_addr":"U1","path":"p"}})",
        "▲|0|查询收藏夹分类失败"},
       false,
       {{"ReadFavoriteType", Refused()}}},
      {R"({"操作":"读取收藏夹分类","用户索引":1})",
       {{"ReadFavoriteTypes", R"({"user_addr":"U1","offset":0,"count":0,"default_type_path":""})"}},
       {R"(|0|读取收藏夹分类[1]{"Id":1,"UserAddr":"","Path":"","IsDefault":0,"State":0,"Version":0,"CTime":0,"UTime":0})"},
       true,
       {{"ReadFavoriteTypes", Data(R"([{"Id":1}])")}}},
      {R"({"操作":"增加收藏夹分类","用户索引":1,"名称":"p"})",
       {{"AddFavoriteType", R"({"user_addr":"U1","path":"p","is_default":0})"}},
       {"|0|写入收藏夹分类[1]"}},
      {R"({"操作":"增加收藏夹分类","用户索引":1,"名称":"p"})",
       {{"AddFavoriteType", R"({"user_addr":"U1","path":"p","is_default":0})"}},
       {"▲|0|请求失败，失败应答[test_model][no] - {AddFavoriteType "
        R"({"user_addr":"U1","path":"p","is_default":0}})",
        "▲|0|写入收藏夹分类失败"},
       false,
       {{"AddFavoriteType", Refused()}}},
      {R"({"操作":"移除收藏夹分类","用户索引":1,"编码":12})",
       {{"RemoveFavoriteTypeById", R"({"favorite_type_id":12})"}},
       {"|0|移除收藏夹分类 - 12"}},
      {R"({"操作":"移除收藏夹分类","用户索引":1,"编码":12,"名称":"p"})",
       {{"RemoveFavoriteType", R"({"user_addr":"U1","path":"p"})"}},
       {"|0|移除收藏夹分类 - p"}},
      {R"({"操作":"移除收藏夹分类","用户索引":1,"名称":"p"})",
       {{"RemoveFavoriteType", R"({"user_addr":"U1","path":"p"})"}},
       {"▲|0|请求失败，失败应答[test_model][no] - {RemoveFavoriteType "
        R"({"user_addr":"U1","path":"p"}})",
        "▲|0|移除收藏夹分类失败"},
       false,
       {{"RemoveFavoriteType", Refused()}}},
      {R"({"操作":"修改收藏夹分类路径","用户索引":1,"名称":"a","扩展名称":"b"})",
       {{"ModifyFavoritePath", R"({"user_addr":"U1","old_path":"a","new_path":"b"})"}},
       {"|0|修改收藏夹分类路径[1]"}},
      {R"({"操作":"修改收藏夹分类路径","用户索引":1,"名称":"a","扩展名称":"b"})",
       {{"ModifyFavoritePath", R"({"user_addr":"U1","old_path":"a","new_path":"b"})"}},
       {"▲|0|请求失败，失败应答[test_model][no] - {ModifyFavoritePath "
        R"({"user_addr":"U1","old_path":"a","new_path":"b"}})",
        "▲|0|修改收藏夹分类路径"},
       false,
       {{"ModifyFavoritePath", Refused()}}},
      {R"({"操作":"修改收藏夹的分类","用户索引":99,"编码":3,"编码集":[1,2]})",
       {{"ModifyFavoriteType", R"({"favorite_type_id":3,"favoriteIds":[1,2]})"}},
       {R"(|0|["修改收藏夹的分类",3,[1,2]])"}},
      {R"({"操作":"修改收藏夹的分类","编码":3,"编码集":[1,2]})",
       {{"ModifyFavoriteType", R"({"favorite_type_id":3,"favoriteIds":[1,2]})"}},
       {"▲|0|请求失败，失败应答[test_model][no] - {ModifyFavoriteType "
        R"({"favorite_type_id":3,"favoriteIds":[1,2]}})",
        "▲|0|修改收藏夹的分类"},
       false,
       {{"ModifyFavoriteType", Refused()}}},
  };
  // The lowercase "path" in the ReadFavoriteType answer still fills Path in the logged record.
  // Failed reads are logged under the 查询 label rather than the entry's type name.
  for (const auto& c : cases) CheckRun(c);
}

// Favorite types named by number are reached without a user: on a team with no
// users a lookup would fail the entry with "没有获取用户".
TEST(FavoriteTasks, TypesWithoutAUserRunOnAnEmptyTeam) {
  const RunCase cases[] = {
      {R"({"操作":"移除收藏夹分类","用户索引":1,"编码":12})",
       {{"RemoveFavoriteTypeById", R"({"favorite_type_id":12})"}},
       {"|0|移除收藏夹分类 - 12"}},
      {R"({"操作":"修改收藏夹的分类","用户索引":1,"编码":3,"编码集":[4]})",
       {{"ModifyFavoriteType", R"({"favorite_type_id":3,"favoriteIds":[4]})"}},
       {R"(|0|["修改收藏夹的分类",3,[4]])"}},
  };
  // With no users on the team, both number-based types still send and succeed, despite 用户索引 1 in
  // their entries.
  for (const auto& c : cases) CheckRun(c, 0);
}

TEST(FavoriteTasks, ValidationChecksInOrder) {
  // These are the entry defaults echoed after "操作" and "名称" in the messages that carry the entry.
  const std::string e = R"("数量":0,"时间":0,"动态":[],"并发":0)";
  // 写入收藏夹 checks 编码集, then 名称, then 扩展名称, and its messages omit the entry; the other types echo
  // it. 移除收藏夹分类 fails only when neither a path nor a number is given. 修改收藏夹分类路径 needs the old path
  // before the new one. 修改收藏夹的分类 needs 编码 before 编码集, and 用户索引 99 passes because the type takes no
  // user.
  const ValidationCase cases[] = {
      {R"({"操作":"写入收藏夹","名称":"w","扩展名称":"c"})", {"▲任务[1][编码集]没有编码集无法把消息编码写入收藏夹"}},
      {R"({"操作":"写入收藏夹","编码集":[1],"扩展名称":"c"})", {"▲任务[1][名称]没有名称无法写入收藏夹的路径"}},
      {R"({"操作":"写入收藏夹","编码集":[1],"名称":"w"})", {"▲任务[1][扩展名称]没有扩展名称无法写入收藏夹的联系人地址"}},
      {R"({"操作":"增加收藏夹分类"})", {R"(▲任务[1][名称]["需要为路径填写名称",{"操作":"增加收藏夹分类","名称":"",)" + e + "}]"}},
      {R"({"操作":"移除收藏夹分类"})",
       {R"(▲任务[1][名称]["删除收藏夹分类要么填写名称作路径，要么填写编码作收藏夹分类编码",{"操作":"移除收藏夹分类","名称":"",)" +
        e + "}]"}},
      {R"({"操作":"修改收藏夹分类路径","扩展名称":"b"})",
       {R"(▲任务[1][名称]["需要为旧路径填写名称",{"操作":"修改收藏夹分类路径","名称":"",)" + e + R"(,"扩展名称":"b"}])"}},
      {R"({"操作":"修改收藏夹分类路径","名称":"a"})",
       {R"(▲任务[1][扩展名称]["需要为新路径填写名称",{"操作":"修改收藏夹分类路径","名称":"a",)" + e + "}]"}},
      {R"({"操作":"修改收藏夹的分类","编码集":[1]})",
       {R"(▲任务[1][编码]["需要为收藏夹分类编码填写编码",{"操作":"修改收藏夹的分类","名称":"",)" + e + R"(,"编码集":[1]}])"}},
      {R"({"操作":"修改收藏夹的分类","编码":1})",
       {R"(▲任务[1][编码集]["需要为收藏夹编码填写编码集",{"操作":"修改收藏夹的分类","名称":"",)" + e + R"(,"编码":1}])"}},
      {R"({"操作":"修改收藏夹的分类","用户索引":99,"编码":1,"编码集":[2]})", {}},
  };
  for (const auto& c : cases) CheckValidation(c);
}

}  // namespace
