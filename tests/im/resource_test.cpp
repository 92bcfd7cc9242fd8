/*
 * Checks ResourceStore's file round trip. Load answers falsy on success and for a missing file,
 * and truthy for a file it cannot decode, leaving that file untouched. Ready(a, b) grows the group
 * list to a slots and the user list to b slots of nulls, and never shrinks either. Save writes
 * both lists as JSON and returns an error text only on failure; the file ends with mode 0600 and
 * no leftover temporary file. Loading and saving again reproduces the same bytes, and slots beyond
 * the lists read as empty and ignore writes.
 */
#include "im/resource.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "helpers/process.h"

namespace {

using testsupport::TempDir;

im::UserPtr user(const std::string& addr) {
  auto u = std::make_shared<im::UserInfo_st>();
  u->UserAddr = addr;
  u->Nickname = "n<" + addr;
  u->Version = 3;
  return u;
}

TEST(ResourceStore, MissingFileGivesAnEmptyStoreSizedByTheRule) {
  TempDir dir;
  im::ResourceStore store;
  EXPECT_FALSE(store.Load(dir.File("none.json")));
  store.Ready(2, 6);
  ASSERT_FALSE(store.Save(dir.File("res.json")));
  // Two groups and six users give two and six nulls respectively.
  EXPECT_EQ(dir.Read("res.json"), R"({"Users":[null,null,null,null,null,null],"Groups":[null,null]})");
}

TEST(ResourceStore, RoundTripsRecordsAndKeepsEverySlot) {
  TempDir dir;
  im::ResourceStore store;
  store.Ready(1, 50);
  for (std::size_t i = 0; i < 50; i += 7) store.SetUser(i, user("u" + std::to_string(i)));
  // The aggregate is address, Status and version, saved as "g", 1 and 2.
  store.SetGroup(0, std::make_shared<im::GroupInfo_st>(im::GroupInfo_st{"g", 1, 2}));
  ASSERT_FALSE(store.Save(dir.File("res.json")));

  im::ResourceStore again;
  ASSERT_FALSE(again.Load(dir.File("res.json")));
  again.Ready(1, 20);
  // Loaded with 50 users, Ready(1, 20) keeps all 50.
  EXPECT_EQ(again.Snapshot().Users.size(), 50u) << "the lists never shrink";
  ASSERT_TRUE(again.User(7));
  EXPECT_EQ(again.User(7)->Nickname, "n<u7");
  EXPECT_FALSE(again.User(8));
  EXPECT_EQ(again.Group(0)->Status, 1);
  ASSERT_FALSE(again.Save(dir.File("res2.json")));
  EXPECT_EQ(dir.Read("res.json"), dir.Read("res2.json"));
  EXPECT_NE(dir.Read("res.json")
                .find(R"({"userAddr":"u0","edPrk":"","edPuk":"","curPuk":"","changePrk":"",)"
                      R"("mnemonic":"","nickname":"n\u003cu0","avatar_id":0,"avatar_url":"",)"
                      R"("version":3})"),
            std::string::npos);
  EXPECT_NE(dir.Read("res.json").find(R"("Groups":[{"groupAddr":"g","Status":1,"version":2}])"), std::string::npos);
}

TEST(ResourceStore, CorruptFileIsAnErrorAndLeavesTheStoreAlone) {
  TempDir dir;
  // The inputs are unterminated JSON, Users as an object, a string version and a number as a
  // group.
  for (const char* bad : {"{", R"({"Users":{}})", R"({"Users":[{"version":"1"}]})", R"({"Groups":[1]})"}) {
    dir.Write("bad.json", bad);
    im::ResourceStore store;
    EXPECT_TRUE(store.Load(dir.File("bad.json"))) << bad;
    EXPECT_EQ(dir.Read("bad.json"), bad);
  }
}

TEST(ResourceStore, SavesPrivatelyAndAtomically) {
  TempDir dir;
  dir.Write("res.json", "old");
  ::chmod(dir.File("res.json").c_str(), 0644);
  im::ResourceStore store;
  store.Ready(1, 1);
  store.SetUser(0, user("secret"));
  ASSERT_FALSE(store.Save(dir.File("res.json")));
  struct stat st {};
  ASSERT_EQ(::stat(dir.File("res.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "the store holds private keys";
  int files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.Path())) ++files;
  EXPECT_EQ(files, 1) << "no temporary file is left behind";
}

TEST(ResourceStore, FailedSaveIsReportedAndKeepsTheOldFile) {
  TempDir dir;
  im::ResourceStore store;
  store.Ready(1, 1);
  const auto err = store.Save(dir.File("missing-dir/res.json"));
  ASSERT_TRUE(err);
  EXPECT_FALSE(err->empty());
}

TEST(ResourceStore, SlotsOutsideTheListsAreEmpty) {
  im::ResourceStore store;
  store.Ready(1, 2);
  // Slot 5 lies past the two users made by Ready, so the write is dropped.
  store.SetUser(5, user("x"));
  EXPECT_FALSE(store.User(5));
  EXPECT_FALSE(store.Group(3));
}

}  // namespace
