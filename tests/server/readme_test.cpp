// The tables of src/server/README.md against the server, row by row: every
// row of what can go wrong is provoked and answered with the statuses it
// names, and the operations it lists are those the server registers.
#include <sqlite3.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "helpers/process.h"
#include "server/areas.h"
#include "helpers/raw_connection.h"
#include "server/server_fixture.h"

namespace {

using namespace testsupport;

// The cells of the rows of the table whose head row starts with `head`.
std::vector<std::vector<std::string>> TableRows(const std::string& head) {
  // The README is found under IMTEST_SOURCE_DIR. If it cannot be opened, the first getline fails
  // and no rows come back, and the test's row count check then fails.
  std::ifstream file(std::string(IMTEST_SOURCE_DIR) + "/src/server/README.md");
  std::vector<std::vector<std::string>> rows;
  bool inTable = false;
  for (std::string line; std::getline(file, line);) {
    // This is a prefix test, so the head row only has to begin with `head`. The head row itself is
    // not collected; only the lines after it are.
    if (line.rfind(head, 0) == 0) {
      inTable = true;
      continue;
    }
    if (!inTable) continue;
    // The first line that does not start with "|" ends the table. A later table with the same head
    // row is never read.
    if (line.rfind("|", 0) != 0) break;
    // The separator row under the head row holds no cells and is skipped.
    if (line.rfind("|---", 0) == 0) continue;
    std::vector<std::string> cells;
    // Dropping the leading pipe lets getline split on each '|'. For "| a | b | c |" this gives " a
    // ", " b " and " c ". The last pipe leaves nothing behind it, so no empty fourth cell is
    // added.
    std::stringstream cut(line.substr(1));
    for (std::string cell; std::getline(cut, cell, '|');) {
      // A cell of only spaces ends up empty: the first erase clears it, and npos + 1 makes the
      // second erase start at 0 on an empty string.
      cell.erase(0, cell.find_first_not_of(' '));
      cell.erase(cell.find_last_not_of(' ') + 1);
      cells.push_back(cell);
    }
    rows.push_back(cells);
  }
  return rows;
}

// `fields` must be whole header lines, each ending in \r\n. Content-Length counts the body's
// bytes. Connection: close makes the server end the connection after its reply, which is what
// ReadToClose waits for.
std::string Post(const std::string& body, const std::string& fields = "") {
  return "POST /test_model HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" + fields +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// `data` is carried as a JSON text inside the string member of the request record, not as a nested
// object.
std::string Envelope(const std::string& type, const std::string& data) {
  return json::encode(wire::HttpRequest_TestModel_st{type, data});
}

// Each key of `requests` must equal a README cell exactly after trimming. A reworded row finds no
// request and fails.
TEST(ServerReadme, EveryRowOfWhatCanGoWrongIsAnsweredAsItSays) {
  TempDir dir;
  const std::string db = dir.File("readme.db");
  // Each row's request; an empty one for a row no request of a test can
  // provoke (a fault, thousands of connections).
  const std::map<std::string, std::string> requests = {
      {"nothing: the change is committed", Post(Envelope("WriteUser", R"({"addr":"D"})"))},
      {"the body is not a JSON object with a string `type` and a string `data`, or either is empty",
       Post(R"({"type":"Ping"})")},
      {"the request is not HTTP/1.1 (a broken request line or header; Transfer-Encoding beside Content-Length)",
       "POST /test_model HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nContent-Length: 1\r\n\r\n"},
      {"a body without Content-Length, or with Transfer-Encoding (chunked)",
       "POST /test_model HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"},
      {"the body is larger than 1 MiB (1 048 576 bytes), by its Content-Length: refused before any of it is read",
       "POST /test_model HTTP/1.1\r\nHost: x\r\nContent-Length: 1048577\r\n\r\n"},
      {"the body has a Content-Encoding (compressed)", Post(Envelope("Ping", "{}"), "Content-Encoding: br\r\n")},
      {"the header is larger than 16 KiB (16 384 bytes) or has more than 100 fields",
       Post(Envelope("Ping", "{}"), "X-Big: " + std::string(16384, 'b') + "\r\n")},
      {"another path or method than `POST /test_model`", "GET /test_model HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"},
      {"`type` is no operation of the catalogue", Post(Envelope("Pong", "{}"))},
      {"`data` is not the operation's request record (not JSON, a member of the wrong JSON type, a fraction or "
       "out-of-range number for an integer)",
       Post(Envelope("ReadUser", R"({"addr":1.5})"))},
      {"`data` is out of bounds: an object of more than 256 keys, an address or key longer than 256 bytes or not "
       "UTF-8, another text longer than 64 KiB, a list of more than 10 000 items",
       Post(Envelope("ReadUser", R"({"addr":")" + std::string(257, 'a') + R"("})"))},
      {"a member is missing or empty where one is needed, or holds a value outside its named set",
       Post(Envelope("ReadUser", "{}"))},
      {"the request names a user, device, request or entry that does not exist",
       Post(Envelope("ReadUser", R"({"addr":"nobody"})"))},
      {"the request names a record with the wrong user (a friend request of two other users)",
       Post(Envelope("WriteContactRequest", R"({"id":1,"user_addr":"C"})"))},
      {"the request contradicts what is stored, or a rule of the schema refused the change",
       Post(Envelope("AddGroup", R"({"addr":"G","group_user":{"group_user":[{"user_addr":"A","role":0}]}})"))},
      {"the database file stayed locked by another process until 5 s after the request arrived",
       Post(Envelope("WriteUser", R"({"addr":"A"})"))},
      {"more connections are open than the server takes (`--max-connections`, 4 096 unless told; fewer when the "
       "process may open fewer files), or the server is stopping",
       ""},
      {"a fault of the server itself", ""},
  };
  // A file database is needed so that a second sqlite connection can lock the same file for the
  // locked row.
  ServerFixture f(db);
  // Users A, B and C exist, and the two steps store friend request 1 from A to B and group G. This
  // lets the "wrong user" row name request 1 with C, and lets the "contradicts" row add G a second
  // time. The "nothing" row writes D, which is new.
  f.AddUsers({"A", "B", "C"});
  f.Run({{"WriteContactRequest", R"({"from_addr":"A","user_addr":"B"})", 200, "1"},
         {"AddGroup", R"({"addr":"G","group_user":{"group_user":[{"user_addr":"A","role":0}]}})", 200,
          R"({"member_ver":1,"version":1})"}});
  const auto rows = TableRows("| what is wrong |");
  // Only the counts are compared here; each row must also find its own request below.
  ASSERT_EQ(rows.size(), requests.size()) << "a row without a request here, or a request without its row";
  for (const auto& row : rows) {
    SCOPED_TRACE(row[0]);
    // The three cells are the row's text, the expected HTTP status and the envelope code.
    ASSERT_EQ(row.size(), 3u);
    const auto found = requests.find(row[0]);
    ASSERT_NE(found, requests.end()) << "no request for this row";
    // Rows with an empty request are only checked for presence.
    if (found->second.empty()) continue;
    // A null pointer never calls sqlite3_close. When one is set, it is closed at the end of this
    // iteration, so the lock never reaches the next row.
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> locker(nullptr, sqlite3_close);
    if (row[0].find("locked by another process") != std::string::npos) {
      sqlite3* raw = nullptr;
      ASSERT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
      locker.reset(raw);
      // BEGIN IMMEDIATE takes the file's write lock and holds it for the whole request, so the
      // server's WriteUser cannot commit.
      ASSERT_EQ(sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    // Each row gets a fresh connection, because malformed requests and Connection: close both end
    // it.
    RawConnection raw(f.server.Port());
    raw.Send(found->second);
    const std::string reply = raw.ReadToClose();
    // std::stoi throws if the status cell is not a number.
    EXPECT_EQ(StatusOf(reply), std::stoi(row[1])) << reply.substr(0, 300);
    // Error replies must also pass the four-key envelope check of Envelope.
    EXPECT_EQ(ServerFixture::Envelope(StatusOf(reply), BodyOf(reply)).code, std::stoi(row[2]));
  }
}

// An operation that stores nothing runs as a read, on a read-only connection.
TEST(ServerReadme, TheOperationsTableListsEveryOperationOnceAndWhatItStores) {
  // The six areas together are what the table's names are compared against.
  server::Registry registry;
  server::AddUserArea(registry);
  server::AddContactArea(registry);
  server::AddDeviceArea(registry);
  server::AddGroupArea(registry);
  server::AddMessageArea(registry);
  server::AddFavoriteArea(registry);
  std::multiset<std::string> listed;
  for (const auto& row : TableRows("| operation | stores |")) {
    // Rows starting with "**" are neither checked nor counted as listed.
    if (row[0].rfind("**", 0) == 0) continue;
    listed.insert(row[0]);
    const auto* operation = registry.Find(row[0]);
    // A listed name that the registry lacks is only skipped here. The final comparison still fails
    // on it.
    if (!operation) continue;
    // Only "—" or "nothing" means storing nothing, and that must coincide with Access::Read.
    const bool storesNothing = row[1] == "—" || row[1] == "nothing";
    EXPECT_EQ(operation->access == server::Access::Read, storesNothing) << row[0] << " stores: " << row[1];
  }
  const auto names = registry.Names();
  // Being multisets, each name must occur as often in the table as in Names(), so a name listed
  // twice fails.
  EXPECT_EQ(listed, std::multiset<std::string>(names.begin(), names.end()));
}

}  // namespace
