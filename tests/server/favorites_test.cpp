// Favorites, their categories (favorite types) and paths.
#include <utility>

#include "server/driver_fixture.h"

namespace {

using namespace testsupport;

// A favorite of a message of contact "C", with the fields most steps set.
models::Favorites Favorite(std::int64_t id, const std::string& user, const std::string& path, std::int64_t msg,
                           std::int64_t version, std::int64_t state = 0) {
  // Builds the expected record of a favorite of contact C. Fields not given, such as Content and
  // the nicknames, stay at their defaults, so tests set them on a copy when a step writes them.
  return {
      .Id = id, .UserAddr = user, .Path = path, .ContactAddr = "C", .MsgId = msg, .State = state, .Version = version};
}

// The expected favorite type: State stays at its default, and isDefault is 0 unless given.
models::FavoriteTypes Type(std::int64_t id, const std::string& user, const std::string& path, std::int64_t version,
                           std::int64_t isDefault = 0) {
  return {.Id = id, .UserAddr = user, .Path = path, .IsDefault = isDefault, .Version = version};
}

// The user's favorite and favorite type versions, as ReadUserVersion answers them.
std::string Versions(std::int64_t id, const std::string& user, std::int64_t favorites, std::int64_t types) {
  // All other version fields keep their defaults, so this expectation holds only while the user
  // has changed nothing but favorites and favorite types.
  return Json(models::UserVersions{.Id = id, .UserAddr = user, .FavoriteVer = favorites, .FavoriteTypeVer = types});
}

// Each user has one favorite version and one favorite-type version. Every change takes the next
// number and stamps it on the records it touches. For A, the type versions run 1 for /work, 2 for
// /saved (made by the first write), 3 for the rename, 4 for removing /office and 5 for adding it
// again. The favorite versions run from 1 to 6, and ReadUserVersion reports both at the end.
TEST(ServerFavorites, FavoritesAreFiledReadRemovedAndMovedWithTheirCategory) {
  ServerFixture f;
  f.AddUsers({"A", "B"});
  // kept and cee are the two favorites of the first write, both at version 1; later expectations
  // are copies of kept with just the fields their step changes.
  auto kept = Favorite(1, "A", "/saved", 1, 1);
  kept.Content = "kept";
  auto cee = Favorite(2, "A", "/saved", 2, 1);
  cee.ContactNickname = "Cee";
  // Removal sets state 1 and takes the next favorite version, 2, leaving content and path as they
  // were.
  auto removed = kept;
  removed.State = 1;
  removed.Version = 2;
  // Version 5 comes from 3 for the rewrite, 4 for filing the favorite into category 1, and 5 for
  // the rename that moves its path.
  auto moved = kept;
  moved.Path = "/office";
  moved.Version = 5;
  // Removing /office marks the favorite state 1 at favorite version 6.
  auto gone = moved;
  gone.State = 1;
  gone.Version = 6;
  // With count 0 a listing is unlimited, and an empty path lists every category; offset skips
  // records, so offset 1 with count 1 gives only cee. A removed favorite stays readable by contact
  // and message but leaves the listings. A step that changes nothing, such as filing a favorite
  // into the category it is already in, answers the current version without taking a new one.
  f.Run({
      // AddFavoriteType answers the category's id, WriteFavorite the
      // favorite version; the path of a favorite gets a category of its own.
      {"AddFavoriteType", R"({"user_addr":"A","path":"/work","is_default":0,"time":1})", 200, "1"},
      {"WriteFavorite",
       R"({"user_addr":"A","favorites":[{"contact_addr":"C","msg_id":1,"path":"/saved","content":"kept"},)"
       R"({"contact_addr":"C","msg_id":2,"path":"/saved","contact_nickname":"Cee"}],"time":1})",
       200, "1"},
      {"ReadFavorite", R"({"user_addr":"A","contact_addr":"C","msg_id":2})", 200, Json(cee)},
      {"ReadFavorites", R"({"user_addr":"A","path":"","offset":0,"count":0})", 200, Json(std::vector{kept, cee})},
      {"ReadFavorites", R"({"user_addr":"A","path":"/saved","offset":1,"count":1})", 200, Json(std::vector{cee})},
      {"ReadFavorites", R"({"user_addr":"A","path":"/work","offset":0,"count":0})", 200, "[]"},
      {"ReadFavorites", R"({"user_addr":"B","path":"","offset":0,"count":0})", 200, "[]"},
      {"ReadFavoriteTypes", R"({"user_addr":"A","offset":0,"count":0,"default_type_path":""})", 200,
       Json(std::vector{Type(1, "A", "/work", 1), Type(2, "A", "/saved", 2)})},
      {"ReadFavoriteTypes", R"({"user_addr":"A","offset":1,"count":5,"default_type_path":""})", 200,
       Json(std::vector{Type(2, "A", "/saved", 2)})},
      {"ReadUserVersion", R"({"user_addr":"A"})", 200, Versions(1, "A", 1, 2)},
      // Removed, it keeps its content and path and leaves the listing;
      // written again without a state it is back.
      {"WriteFavorite", R"({"user_addr":"A","favorites":[{"contact_addr":"C","msg_id":1,"state":1}]})", 200, "2"},
      {"ReadFavorite", R"({"user_addr":"A","contact_addr":"C","msg_id":1})", 200, Json(removed)},
      {"ReadFavorites", R"({"user_addr":"A","path":"/saved","offset":0,"count":0})", 200, Json(std::vector{cee})},
      {"WriteFavorite", R"({"user_addr":"A","favorites":[{"contact_addr":"C","msg_id":1}]})", 200, "3"},
      // Into category 1; moving it there again changes nothing.
      {"ModifyFavoriteType", R"({"favorite_type_id":1,"favoriteIds":[1]})", 200, "4"},
      {"ModifyFavoriteType", R"({"favorite_type_id":1,"favoriteIds":[1,1]})", 200, "4"},
      // The rename answers the type version and takes the favorite along.
      {"ModifyFavoritePath", R"({"user_addr":"A","old_path":"/work","new_path":"/office"})", 200, "3"},
      {"ReadFavorite", R"({"user_addr":"A","contact_addr":"C","msg_id":1})", 200, Json(moved)},
      {"ReadFavoriteType", R"({"user_addr":"A","path":"/office"})", 200, Json(Type(1, "A", "/office", 3))},
      {"ReadFavoriteType", R"({"user_addr":"A","path":"/work"})", 404, R"(no favorite type "/work" of user "A")"},
      // Removing the category removes what is in it.
      {"RemoveFavoriteType", R"({"user_addr":"A","path":"/office"})", 200, "4"},
      {"ReadFavoriteType", R"({"user_addr":"A","path":"/office"})", 404, R"(no favorite type "/office" of user "A")"},
      {"ReadFavorite", R"({"user_addr":"A","contact_addr":"C","msg_id":1})", 200, Json(gone)},
      {"AddFavoriteType", R"({"user_addr":"A","path":"/office","is_default":0})", 200, "3"},
      {"ReadFavorites", R"({"user_addr":"A","path":"/office","offset":0,"count":0})", 200, "[]"},
      {"ReadFavorites", R"({"user_addr":"A","path":"","offset":0,"count":0})", 200, Json(std::vector{cee})},
      {"ReadUserVersion", R"({"user_addr":"A"})", 200, Versions(1, "A", 6, 5)},
      {"ReadUserVersion", R"({"user_addr":"B"})", 200, "null"},
  });
}

// Only one category of a user is the default at a time: adding /b as default takes the default
// from /a, which is stamped with the same type version, 2. A favorite written without a path goes
// into the default category. Once that category is removed, such writes are refused again.
TEST(ServerFavorites, OneDefaultCategoryTakesTheFavoritesWrittenWithoutAPath) {
  ServerFixture f;
  f.AddUsers({"A", "B"});
  // The first pathless write lands in /b, the default at that point, at favorite version 1.
  // rewritten is the same favorite after the second write gives it content x at version 2, still
  // in /b.
  auto first = Favorite(1, "A", "/b", 1, 1);
  auto rewritten = first;
  rewritten.Content = "x";
  rewritten.Version = 2;
  // After the write that carries /a as the default with state 5, /a is at type version 3, is the
  // default and has state 5, while /b loses its default at that same version.
  auto a = Type(1, "A", "/a", 3, 1);
  a.State = 5;
  // B has no categories, so its first ReadFavoriteTypes makes /fav its default with id 3; the
  // second call finds that default and ignores /other. Removing type 1 by id takes type version 4
  // and marks favorite 2, which was in it, removed at favorite version 3.
  f.Run({
      {"WriteFavorite", R"({"user_addr":"A","favorites":[{"contact_addr":"C","msg_id":1}]})", 400,
       R"(path is required: user "A" has no default favorite type)"},
      {"AddFavoriteType", R"({"user_addr":"A","path":"/a","is_default":1})", 200, "1"},
      {"AddFavoriteType", R"({"user_addr":"A","path":"/b","is_default":1})", 200, "2"},
      // Adding it again finds it; is_default 0 does not take the default away.
      {"AddFavoriteType", R"({"user_addr":"A","path":"/b","is_default":0})", 200, "2"},
      {"ReadFavoriteTypes", R"({"user_addr":"A","offset":0,"count":0,"default_type_path":""})", 200,
       Json(std::vector{Type(1, "A", "/a", 2), Type(2, "A", "/b", 2, 1)})},
      {"WriteFavorite", R"({"user_addr":"A","favorites":[{"contact_addr":"C","msg_id":1}]})", 200, "1"},
      {"ReadFavorite", R"({"user_addr":"A","contact_addr":"C","msg_id":1})", 200, Json(first)},
      // The category a write carries comes first: /a is the default for the
      // new favorite, while the stored one stays where it is.
      {"WriteFavorite",
       R"({"user_addr":"A","favorite_type":{"user_addr":"A","path":"/a","is_default":1,"state":5},)"
       R"("favorites":[{"contact_addr":"C","msg_id":1,"content":"x"},{"contact_addr":"C","msg_id":2}]})",
       200, "2"},
      {"ReadFavorites", R"({"user_addr":"A","path":"/b","offset":0,"count":0})", 200, Json(std::vector{rewritten})},
      {"ReadFavorites", R"({"user_addr":"A","path":"/a","offset":0,"count":0})", 200,
       Json(std::vector{Favorite(2, "A", "/a", 2, 2)})},
      // A user with a default keeps it; one without gets the path named.
      {"ReadFavoriteTypes", R"({"user_addr":"A","offset":0,"count":0,"default_type_path":"/z"})", 200,
       Json(std::vector{a, Type(2, "A", "/b", 3)})},
      {"ReadFavoriteTypes", R"({"user_addr":"B","offset":0,"count":0,"default_type_path":"/fav"})", 200,
       Json(std::vector{Type(3, "B", "/fav", 1, 1)})},
      {"ReadFavoriteTypes", R"({"user_addr":"B","offset":0,"count":0,"default_type_path":"/other"})", 200,
       Json(std::vector{Type(3, "B", "/fav", 1, 1)})},
      // Without its default category the user has none.
      {"RemoveFavoriteTypeById", R"({"favorite_type_id":1})", 200, "4"},
      {"ReadFavorite", R"({"user_addr":"A","contact_addr":"C","msg_id":2})", 200,
       Json(Favorite(2, "A", "/a", 2, 3, 1))},
      {"WriteFavorite", R"({"user_addr":"A","favorites":[{"contact_addr":"C","msg_id":3}]})", 400,
       "has no default favorite type"},
      {"ReadUserVersion", R"({"user_addr":"A"})", 200, Versions(1, "A", 3, 4)},
  });
}

// The first write makes /x and /y from the favorites' paths. Renaming /x through a category-only
// write moves both of its favorites, including the removed one, and answers favorite version 2. A
// later category-only write on /y moves nothing and answers 2 again. The refused rename to /y is
// undone as a whole, so /new, made within the same request, is gone afterwards.
TEST(ServerFavorites, ARenameMovesEveryFavoriteOfThePathAndARefusedOneLeavesNothing) {
  ServerFixture f;
  f.AddUsers({"A"});
  // An empty user_addr inside the written category is accepted here, while one naming another user
  // is refused in the next test.
  f.Run({
      {"WriteFavorite",
       R"({"user_addr":"A","favorites":[{"contact_addr":"C","msg_id":1,"path":"/x"},)"
       R"({"contact_addr":"C","msg_id":2,"path":"/x","state":1},{"contact_addr":"D","msg_id":1,"path":"/y"}]})",
       200, "1"},
      // A write of the category alone: the moved favorites count as changed.
      {"WriteFavorite", R"({"user_addr":"A","favorite_type":{"user_addr":"A","path":"/x","new_path":"/z"}})", 200, "2"},
      {"ReadFavorite", R"({"user_addr":"A","contact_addr":"C","msg_id":2})", 200,
       Json(Favorite(2, "A", "/z", 2, 2, 1))},
      {"ReadFavorites", R"({"user_addr":"A","path":"/z","offset":0,"count":0})", 200,
       Json(std::vector{Favorite(1, "A", "/z", 1, 2)})},
      {"WriteFavorite", R"({"user_addr":"A","favorite_type":{"user_addr":"","path":"/y","state":3}})", 200, "2"},
      // /new is made before the rename is refused, and goes back with it.
      {"WriteFavorite", R"({"user_addr":"A","favorite_type":{"user_addr":"A","path":"/new","new_path":"/y"}})", 409,
       R"(user "A" has a favorite type "/y" already)"},
      {"ReadFavoriteType", R"({"user_addr":"A","path":"/new"})", 404, R"(no favorite type "/new")"},
      {"ModifyFavoritePath", R"({"user_addr":"A","old_path":"/z","new_path":"/y"})", 409, "already"},
      {"ModifyFavoritePath", R"({"user_addr":"A","old_path":"/z","new_path":"/z"})", 400, "new_path is the path"},
      {"ReadFavoriteTypes", R"({"user_addr":"A","offset":0,"count":0,"default_type_path":""})", 200,
       Json(std::vector{Type(1, "A", "/z", 2),
                        models::FavoriteTypes{.Id = 2, .UserAddr = "A", .Path = "/y", .State = 3, .Version = 3}})},
      {"ReadUserVersion", R"({"user_addr":"A"})", 200, Versions(1, "A", 2, 3)},
  });
}

// A's category 1 "/a" holds favorite 1, A's category 2 "/a2" is empty; B's
// category 3 "/b" holds favorite 2. Each step is refused.
TEST(ServerFavorites, BadRequestsAndOtherUsersRecordsAreRefused) {
  ServerFixture f;
  f.AddUsers({"A", "B"});
  // Favorite versions are kept per user, so B's first write also answers 1.
  f.Run({
      {"WriteFavorite", R"({"user_addr":"A","favorites":[{"contact_addr":"C","msg_id":1,"path":"/a"}]})", 200, "1"},
      {"AddFavoriteType", R"({"user_addr":"A","path":"/a2","is_default":0})", 200, "2"},
      {"WriteFavorite", R"({"user_addr":"B","favorites":[{"contact_addr":"C","msg_id":1,"path":"/b"}]})", 200, "1"},
  });
  // `one` is an unclosed favorite with path /a; each use appends the rest, so only the member
  // under test differs from a valid write.
  const std::string one = R"({"user_addr":"A","favorites":[{"contact_addr":"C","msg_id":1,"path":"/a")";
  // Every step here is refused. The reads at the end find both favorites and A's versions as the
  // setup left them, so no refused step wrote anything or took a version. A msg_id given as a
  // string fails decoding and is reported as data that is not the request, still with 400.
  f.Run({
      {"WriteFavorite", R"({"favorites":[{"contact_addr":"C","msg_id":1,"path":"/a"}]})", 400, "user_addr is required"},
      {"WriteFavorite", R"({"user_addr":"Z","favorites":[{"contact_addr":"C","msg_id":1,"path":"/a"}]})", 404,
       R"(no user "Z")"},
      {"WriteFavorite", R"({"user_addr":"A","favorites":[]})", 400, "favorites is required"},
      {"WriteFavorite", R"({"user_addr":"A","favorites":[{"contact_addr":"","msg_id":1}]})", 400,
       "contact_addr is required"},
      {"WriteFavorite", R"({"user_addr":"A","favorites":[{"contact_addr":"C","msg_id":0}]})", 400,
       "msg_id must be positive"},
      {"WriteFavorite", R"({"user_addr":"A","favorites":[{"contact_addr":"C","msg_id":1,"path":""}]})", 400,
       "path must not be empty"},
      {"WriteFavorite", one + R"(,"state":2}]})", 400, "state 2 is not one of 0, 1"},
      {"WriteFavorite", one + R"(}],"favorite_type":{"user_addr":"B","path":"/b"}})", 403,
       R"(favorite_type of user "B" written by "A")"},
      {"WriteFavorite", one + R"(}],"favorite_type":{"user_addr":"A","path":""}})", 400,
       "favorite_type.path is required"},
      {"WriteFavorite", one + R"(}],"favorite_type":{"user_addr":"A","path":"/a","is_default":2}})", 400,
       "favorite_type.is_default 2 is not one of 0, 1"},
      {"WriteFavorite", R"({"user_addr":"A","favorites":[{"contact_addr":"C","msg_id":"1"}]})", 400,
       "data of WriteFavorite is not its request"},
      {"ReadFavorite", R"({"user_addr":"A","contact_addr":"C","msg_id":2})", 404,
       R"(user "A" has no favorite of message 2 of "C")"},
      {"ReadFavorite", R"({"user_addr":"A","contact_addr":"","msg_id":1})", 400, "contact_addr is required"},
      {"ReadFavorite", R"({"user_addr":"Z","contact_addr":"C","msg_id":1})", 404, R"(no user "Z")"},
      {"ReadFavorites", R"({"user_addr":"A","path":"/b","offset":0,"count":0})", 404,
       R"(no favorite type "/b" of user "A")"},
      {"ReadFavorites", R"({"user_addr":"A","path":"","offset":-1,"count":0})", 400, "offset must not be negative"},
      {"ReadFavorites", R"({"user_addr":"A","path":"","offset":0,"count":-1})", 400, "count must not be negative"},
      {"ReadFavoriteType", R"({"user_addr":"A","path":""})", 400, "path is required"},
      {"ReadFavoriteType", R"({"user_addr":"A","path":"/b"})", 404, R"(no favorite type "/b" of user "A")"},
      {"ReadFavoriteTypes", R"({"user_addr":"Z","offset":0,"count":0,"default_type_path":""})", 404, R"(no user "Z")"},
      {"ReadFavoriteTypes", R"({"user_addr":"A","offset":0,"count":-2,"default_type_path":""})", 400,
       "count must not be negative"},
      {"AddFavoriteType", R"({"user_addr":"A","path":"","is_default":0})", 400, "path is required"},
      {"AddFavoriteType", R"({"user_addr":"A","path":"/c","is_default":2})", 400, "is_default 2 is not one of 0, 1"},
      {"AddFavoriteType", R"({"user_addr":"","path":"/c","is_default":0})", 400, "user_addr is required"},
      {"RemoveFavoriteType", R"({"user_addr":"A","path":"/b"})", 404, R"(no favorite type "/b" of user "A")"},
      {"RemoveFavoriteType", R"({"user_addr":"A","path":""})", 400, "path is required"},
      {"RemoveFavoriteTypeById", R"({"favorite_type_id":0})", 400, "favorite_type_id is required"},
      {"RemoveFavoriteTypeById", R"({"favorite_type_id":99})", 404, "no favorite type 99"},
      {"ModifyFavoritePath", R"({"user_addr":"A","old_path":"","new_path":"/x"})", 400, "old_path is required"},
      {"ModifyFavoritePath", R"({"user_addr":"A","old_path":"/a","new_path":""})", 400, "new_path is required"},
      {"ModifyFavoritePath", R"({"user_addr":"A","old_path":"/b","new_path":"/x"})", 404,
       R"(no favorite type "/b" of user "A")"},
      {"ModifyFavoriteType", R"({"favorite_type_id":0,"favoriteIds":[1]})", 400, "favorite_type_id is required"},
      {"ModifyFavoriteType", R"({"favorite_type_id":99,"favoriteIds":[1]})", 404, "no favorite type 99"},
      {"ModifyFavoriteType", R"({"favorite_type_id":2,"favoriteIds":[]})", 400, "favoriteIds is required"},
      {"ModifyFavoriteType", R"({"favorite_type_id":2,"favoriteIds":[1,99]})", 404, "no favorite 99"},
      // A's own favorite 1 first, then B's: neither moves.
      {"ModifyFavoriteType", R"({"favorite_type_id":2,"favoriteIds":[1,2]})", 403,
       R"(favorite 2 is not of user "A", whose favorite type 2 is)"},
      {"ModifyFavoriteType", R"({"favorite_type_id":3,"favoriteIds":[1]})", 403,
       R"(favorite 1 is not of user "B", whose favorite type 3 is)"},
      {"ReadFavorite", R"({"user_addr":"A","contact_addr":"C","msg_id":1})", 200, Json(Favorite(1, "A", "/a", 1, 1))},
      {"ReadFavorite", R"({"user_addr":"B","contact_addr":"C","msg_id":1})", 200, Json(Favorite(2, "B", "/b", 1, 1))},
      {"ReadUserVersion", R"({"user_addr":"A"})", 200, Versions(1, "A", 1, 2)},
  });
}

// The driver's favorite tasks, as the demo runs them, by the harness's team
// of users U0, U1, U2 against the server: every entry in order, then the
// lines they logged (levels 1 and up).
using DriverFavoriteTasks = DriverAgainstServer;

// Runs the driver's favorite tasks for U0 and checks the whole log at the end. The first write
// stores messages 1 and 2 of a-contact at /saved, which becomes type 1, and /work becomes type 2.
// Filing message 1 into type 2, renaming /work to /office, then removing /office leaves that
// favorite removed at /office. Removing type 1 by id then takes /saved away, so the last entry, a
// read of /saved, fails.
TEST_F(DriverFavoriteTasks, WriteReadRefileRenameAndRemove) {
  const std::pair<const char*, bool> entries[] = {
      {R"({"操作":"修改用户","用户索引":0})", true},
      {R"({"操作":"写入收藏夹","用户索引":0,"编码集":[1,2],"名称":"/saved","扩展名称":"a-contact","内容":"kept"})",
       true},
      {R"({"操作":"增加收藏夹分类","用户索引":0,"名称":"/work"})", true},
      {R"({"操作":"读取收藏夹分类","用户索引":0})", true},
      {R"({"操作":"读取收藏夹分类","用户索引":0,"名称":"/work"})", true},
      {R"({"操作":"修改收藏夹的分类","编码":2,"编码集":[1]})", true},
      {R"({"操作":"读取收藏夹","用户索引":0})", true},
      {R"({"操作":"读取收藏夹","用户索引":0,"名称":"/saved"})", true},
      {R"({"操作":"读取收藏夹","用户索引":0,"编码":2,"名称":"a-contact"})", true},
      {R"({"操作":"修改收藏夹分类路径","用户索引":0,"名称":"/work","扩展名称":"/office"})", true},
      {R"({"操作":"移除收藏夹分类","用户索引":0,"名称":"/office"})", true},
      {R"({"操作":"移除收藏夹分类","编码":1})", true},
      {R"({"操作":"读取收藏夹","用户索引":0,"编码":1,"名称":"a-contact"})", true},
      {R"({"操作":"读取收藏夹","用户索引":0})", true},
      {R"({"操作":"读取收藏夹分类","用户索引":0,"名称":"/saved"})", false},
  };
  // Unlike Check, every entry runs before any line is compared, so the comparison covers the log
  // from its start.
  for (const auto& [entry, ok] : entries) EXPECT_EQ(h.Run(entry), ok) << entry;

  // Favorite 2 as read while /saved still exists: nothing has changed it, so it stays at version
  // 1.
  const models::Favorites saved{.Id = 2,
                                .UserAddr = "U0",
                                .Path = "/saved",
                                .ContactAddr = "a-contact",
                                .MsgId = 2,
                                .Content = "kept",
                                .Version = 1};
  // Favorite 1 after 修改收藏夹的分类 files it into type 2, /work, at favorite version 2.
  models::Favorites refiled = saved;
  refiled.Id = 1;
  refiled.MsgId = 1;
  refiled.Path = "/work";
  refiled.Version = 2;
  // The rename to /office then takes version 3, and removing /office marks it state 1 at version
  // 4.
  models::Favorites removed = refiled;
  removed.Path = "/office";
  removed.State = 1;
  removed.Version = 4;
  // /work as read is type 2 at type version 2, because /saved took version 1 when the first write
  // made it.
  const auto work = Json(Type(2, "U0", "/work", 2));
  // Row times are hidden so the lines can be compared as fixed text.
  auto lines = h.Lines();
  for (auto& line : lines) line = HideRowTimes(line);
  // A category read by name logs a second query line with the record. The failed read of /saved
  // logs the server's message with the request it answered, then the task's own failure line.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "|0|修改用户[0][U0]",
                       "|0|写入收藏夹[0]",
                       "|0|写入收藏夹分类[0]",
                       "|0|读取收藏夹分类[0]" + Json(Type(1, "U0", "/saved", 1)),
                       "|0|读取收藏夹分类[0]" + work,
                       R"(|0|["查询收藏夹分类",0,)" + work + "]",
                       R"(|0|["修改收藏夹的分类",2,[1]])",
                       "|0|读取收藏夹[0]" + Json(refiled),
                       "|0|读取收藏夹[0]" + Json(saved),
                       "|0|读取收藏夹[0]" + Json(saved),
                       R"(|0|["查询收藏夹",0,)" + Json(saved) + "]",
                       "|0|修改收藏夹分类路径[0]",
                       "|0|移除收藏夹分类 - /office",
                       "|0|移除收藏夹分类 - 1",
                       R"(|0|["查询收藏夹",0,)" + Json(removed) + "]",
                       R"(▲|0|请求失败，失败应答[test_model][no favorite type "/saved" of user "U0"] - )"
                       R"({ReadFavoriteType {"user_addr":"U0","path":"/saved"}})",
                       "▲|0|查询收藏夹分类失败",
                   }));
}

}  // namespace
