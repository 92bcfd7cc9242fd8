// The database: a file outlives the server, in WAL mode; files the server
// cannot use are refused at start; rows read into records only when their
// columns match; a transaction without Commit leaves nothing.
#include <sqlite3.h>

#include "server/database.h"
#include "server/server_fixture.h"
#include "helpers/process.h"

namespace {

using namespace testsupport;

// A user, contact, device and blacklist entry written by one server must read back through a
// second server on the same file. The counters continue from the file: A's second write answers
// version 2, and a second device answers 2.
TEST(ServerStorage, AFileKeepsEverythingAcrossARestart) {
  TempDir dir;
  const std::string db = dir.File("im.db");
  {
    ServerFixture f(db);
    f.Run({
        {"WriteUser", R"({"addr":"A","nickname":"Ann"})", 200, "1"},
        {"WriteUser", R"({"addr":"B"})", 200, "1"},
        {"WriteContact", R"({"user_addr":"A","contact_addr":"B"})", 200, "1"},
        {"WriteDevice", R"({"user_addr":"A","mid":"m"})", 200, "1"},
        {"AddBlacklist", R"({"addr":"X"})", 200, "1"},
    });
  }
  ServerFixture f(db);
  f.Run({
      {"ReadUser", R"({"addr":"A"})", 200, Json(models::Users{.Id = 1, .Addr = "A", .Nickname = "Ann", .Version = 1})},
      {"WriteUser", R"({"addr":"A"})", 200, "2"},
      {"ReadContacts", R"({"user_addr":"A","version":0,"count":0})", 200,
       Json(std::vector{models::Contacts{.Id = 1, .UserAddr = "A", .ContactAddr = "B", .Version = 1}})},
      {"WriteDevice", R"({"user_addr":"A","mid":"m2"})", 200, "2"},
      {"ReadBlacklist", R"({"addr":"X"})", 200, Json(models::Blacklist{.Id = 1, .Addr = "X"})},
  });
}

TEST(ServerStorage, AFileIsInWalMode) {
  TempDir dir;
  const std::string db = dir.File("im.db");
  { const server::Database opened(db); }
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(raw, "PRAGMA journal_mode", -1, &stmt, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "wal");
  sqlite3_finalize(stmt);
  sqlite3_close(raw);
}

TEST(ServerStorage, FilesItCannotUseAreRefusedAtStart) {
  TempDir dir;
  // 4096 bytes of text do not form a SQLite file, so opening it must throw StorageError.
  dir.Write("text.db", std::string(4096, 'x'));
  EXPECT_THROW(server::Server({"127.0.0.1", 0}, dir.File("text.db")), server::StorageError);
  // The directory does not exist, so the file cannot be created.
  EXPECT_THROW(server::Server({"127.0.0.1", 0}, dir.File("no/such/dir.db")), server::StorageError);
  {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(dir.File("newer.db").c_str(), &raw), SQLITE_OK);
    // The file holds no tables, only a user_version of 99. The refusal's message must name that
    // version.
    sqlite3_exec(raw, "PRAGMA user_version = 99", nullptr, nullptr, nullptr);
    sqlite3_close(raw);
  }
  try {
    server::Database db(dir.File("newer.db"));
    // This is reached only if the constructor did not throw.
    ADD_FAILURE() << "opened a database of schema version 99";
  } catch (const server::StorageError& e) {
    EXPECT_NE(std::string(e.what()).find("schema version 99"), std::string::npos) << e.what();
  }
}

TEST(ServerStorage, AnAddressInUseIsRefusedAtStart) {
  ServerFixture f;
  // The port is already bound by f's server, so binding a second server to it must throw.
  EXPECT_THROW(server::Server({"127.0.0.1", f.server.Port()}, ":memory:"), std::runtime_error);
}

// Row<Pair> maps columns onto these two fields. The throws below show that the columns must match
// them in count and order.
struct Pair {
  std::int64_t Id = 0;
  std::string Addr;
};
constexpr auto jsonFields(std::type_identity<Pair>) {
  return std::tuple{json::field("Id", &Pair::Id), json::field("Addr", &Pair::Addr)};
}

TEST(ServerStorage, RowsReadIntoRecordsOnlyWhenTheColumnsMatch) {
  server::Database db(":memory:");
  server::Transaction tx(db);
  // ?1 takes "X". The fresh in-memory database gives this first row id 1.
  tx.Exec("INSERT INTO blacklist (addr, ctime, utime) VALUES (?1, 1, 2)", "X");
  const auto row = tx.Row<Pair>("SELECT id, addr FROM blacklist");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->Id, 1);
  EXPECT_EQ(row->Addr, "X");
  EXPECT_THROW(tx.Row<Pair>("SELECT addr, id FROM blacklist"), std::logic_error);
  EXPECT_THROW(tx.Row<Pair>("SELECT id FROM blacklist"), std::logic_error);
  EXPECT_THROW(tx.Row<Pair>("SELECT id, addr, ctime FROM blacklist"), std::logic_error);
  // Two placeholders with one value must throw rather than run with ?2 unset.
  EXPECT_THROW(tx.Exec("SELECT ?1, ?2", 1), std::logic_error) << "a parameter without a value";
  // Fields(Pair{}) offers only the keys Id and Addr, so :name has no value.
  EXPECT_THROW(tx.Exec("SELECT :name", server::Fields(Pair{})), std::logic_error) << "Pair has no key name";
  // Named values from Fields and Param can be mixed. SQLite's || joins "a", 4 and 5 into "a45".
  EXPECT_EQ(tx.Row<std::string>("SELECT :Addr || :Id || :now", server::Fields(Pair{.Id = 4, .Addr = "a"}),
                                server::Param("now", 5)),
            "a45");
}

// The outer query stays open while the same SQL runs again inside it. Both must see X then Y by
// id, giving XX, XY, YX, YY.
TEST(ServerStorage, TheSameStatementRunsInsideItself) {
  server::Database db(":memory:");
  server::Transaction tx(db);
  for (const char* addr : {"X", "Y"}) tx.Exec("INSERT INTO blacklist (addr, ctime, utime) VALUES (?1, 0, 0)", addr);
  constexpr server::Sql kAll = "SELECT addr FROM blacklist ORDER BY id";
  std::vector<std::string> pairs;
  auto outer = tx.Query(kAll);
  while (outer.Next())
    for (const auto& inner : tx.Rows<std::string>(kAll)) pairs.push_back(outer.Text(0) + inner);
  EXPECT_EQ(pairs, (std::vector<std::string>{"XX", "XY", "YX", "YY"}));
}

// count opens a transaction of its own for each call.
TEST(ServerStorage, OnlyACommittedTransactionStays) {
  server::Database db(":memory:");
  const auto count = [&] {
    server::Transaction tx(db);
    return tx.Row<std::int64_t>("SELECT COUNT(*) FROM blacklist").value();
  };
  {
    // The transaction is destroyed without Commit, so its insert must be gone.
    server::Transaction tx(db);
    tx.Exec("INSERT INTO blacklist (addr, ctime, utime) VALUES ('X', 0, 0)");
  }
  EXPECT_EQ(count(), 0);
  {
    server::Transaction tx(db);
    tx.Exec("INSERT INTO blacklist (addr, ctime, utime) VALUES ('X', 0, 0)");
    tx.Commit();
  }
  EXPECT_EQ(count(), 1);
}

}  // namespace

namespace {

// The second 'X' breaks the unique addr column. The message must be SQLite's own text, without the
// statement.
TEST(ServerStorage, AFailedStatementSaysWhatSqliteSaysNotItsSql) {
  server::Database db(":memory:");
  server::Transaction tx(db);
  tx.Exec("INSERT INTO blacklist (addr, ctime, utime) VALUES ('X', 0, 0)");
  try {
    tx.Exec("INSERT INTO blacklist (addr, ctime, utime) VALUES ('X', 0, 0)");
    ADD_FAILURE() << "a second X was taken";
  } catch (const server::StorageError& e) {
    EXPECT_TRUE(e.Constraint());
    EXPECT_EQ(std::string(e.what()), "UNIQUE constraint failed: blacklist.addr");
  }
}

// A file's reads run on connections of their own, each seeing the last commit.
TEST(ServerStorage, AReadSeesTheLastCommitAndCannotWrite) {
  testsupport::TempDir dir;
  // A file is used because, per the comment above, only a file's reads run on connections of their
  // own.
  server::Database db(dir.File("reads.db"));
  server::Transaction write(db);
  write.Exec("INSERT INTO blacklist (addr, ctime, utime) VALUES ('X', 0, 0)");
  {
    server::Transaction read(db, server::Access::Read);
    // The write is still uncommitted, so this read must count 0. Its scope ends it before the
    // commit.
    EXPECT_EQ(read.Row<std::int64_t>("SELECT COUNT(*) FROM blacklist"), 0) << "a write under way is seen";
  }
  write.Commit();
  server::Transaction read(db, server::Access::Read);
  EXPECT_EQ(read.Row<std::int64_t>("SELECT COUNT(*) FROM blacklist"), 1);
  // A Read transaction must refuse an insert with StorageError.
  EXPECT_THROW(read.Exec("INSERT INTO blacklist (addr, ctime, utime) VALUES ('Y', 0, 0)"), server::StorageError);
}

}  // namespace
