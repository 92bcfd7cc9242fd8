// imtest-server under careless and hostile clients: every request bounded
// however it is framed, nobody starved by connections that trickle or idle,
// no request that keeps the others waiting, a locked database answered in
// its own time to each writer, and a stop that waits for no trickler.
//
// Nothing here measures time: a client that would have been starved waits
// for several seconds before the test calls it a failure.
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <thread>

#include "helpers/process.h"
#include "helpers/raw_connection.h"
#include "server/server_fixture.h"

namespace {

using namespace testsupport;

// This body is 27 bytes, the Content-Length that the gzip and 100-continue cases give.
const std::string kPing = R"({"type":"Ping","data":"{}"})";

// The request line and headers end with the blank line, so anything appended is the body. Each
// field passed in must end in \r\n.
std::string Head(const std::string& fields) { return "POST /test_model HTTP/1.1\r\nHost: x\r\n" + fields + "\r\n"; }

// A client whose every wait is generous: it fails only when it is starved.
std::unique_ptr<httplib::Client> PatientClient(int port) {
  // httplib takes these waits in seconds, far beyond any answer the server should take.
  auto client = std::make_unique<httplib::Client>("127.0.0.1", port);
  client->set_connection_timeout(10);
  client->set_read_timeout(30);
  client->set_write_timeout(10);
  return client;
}

// How many sockets this test may open beside the server's, within the
// process's descriptor limit (the server keeps room for its own).
std::size_t SocketsWithin(std::size_t wanted) {
  // A quarter of the soft descriptor limit: with 1024 open files, a wish of 1000 becomes 256.
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  return std::min<std::size_t>(wanted, static_cast<std::size_t>(files.rlim_cur / 4));
}

TEST(ServerHostile, EveryBodyAndHeaderIsBoundedHoweverItIsFramed) {
  struct Case {
    const char* name;
    std::string sent;
    // When set, the test shuts its sending side so the server sees the body end with the
    // connection.
    bool endSending;  // the body runs to the end of the connection
    int status;
    const char* message;  // a part of it
  } cases[] = {
      {"chunked", Head("Transfer-Encoding: chunked\r\n") + "800000\r\n" + std::string(65536, 'x'), false, 411,
       "Content-Length"},
      {"chunked and sized", Head("Transfer-Encoding: chunked\r\nContent-Length: 5\r\n") + "0\r\n\r\n", false, 400,
       "not an HTTP/1.1 request"},
      {"unsized, to the end", Head("") + kPing, true, 411, "Content-Length"},
      {"200 MiB announced", Head("Content-Length: 209715200\r\n") + std::string(65536, ' '), false, 413,
       "larger than 1048576 bytes"},
      {"over the limit after 100-continue", Head("Content-Length: 2000000\r\nExpect: 100-continue\r\n"), false, 413,
       "larger than 1048576 bytes"},
      {"gzip", Head("Content-Encoding: gzip\r\nContent-Length: 27\r\n") + kPing, false, 415, "Content-Encoding"},
      {"many header fields", Head([] {
         std::string fields;
         for (int i = 0; i < 200; ++i) fields += "X-F" + std::to_string(i) + ": v\r\n";
         return fields;
       }()),
       false, 431, "more than 100 fields"},
      {"one huge header field", Head("X-Big: " + std::string(20000, 'b') + "\r\n"), false, 431,
       "larger than 16384 bytes"},
      {"a header flood", Head(std::string(8 << 20, 'h')), false, 431, "larger than 16384 bytes"},
      {"no HTTP", "HELLO\r\n\r\n", false, 400, "not an HTTP/1.1 request"},
  };
  ServerFixture f;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawConnection raw(f.server.Port());
    ASSERT_TRUE(raw.Connected());
    raw.Send(c.sent);  // the server may refuse before it has all
    if (c.endSending) raw.EndSending();
    bool closed = false;
    // closed tells whether the server closed the connection, rather than the read giving up.
    const std::string reply = raw.ReadToClose(&closed);
    EXPECT_TRUE(closed) << "the connection stays open after a refusal";
    ASSERT_EQ(StatusOf(reply), c.status) << reply.substr(0, 200);
    // A refusal answered before any 100 Continue means the server never asked for the body it
    // refuses.
    EXPECT_EQ(reply.find("100 Continue"), std::string::npos) << "went on to read a body it refuses";
    // The envelope in the body carries the same code as the HTTP status, plus a message.
    const Reply envelope = ServerFixture::Envelope(c.status, BodyOf(reply));
    EXPECT_EQ(envelope.code, c.status);
    EXPECT_NE(envelope.message.find(c.message), std::string::npos) << envelope.message;
  }
  // After all the refusals, an ordinary request on a new connection is still answered.
  EXPECT_EQ(f.Post("Ping", "{}").code, 200) << "still serving";
}

TEST(ServerHostile, ABodyWithinTheLimitIsTakenAfter100Continue) {
  ServerFixture f;
  RawConnection raw(f.server.Port());
  ASSERT_TRUE(raw.Send(Head("Content-Length: 27\r\nExpect: 100-continue\r\nConnection: close\r\n")));
  ASSERT_TRUE(raw.Send(kPing));
  const std::string reply = raw.ReadToClose();
  // rfind with position 0 only matches at the start, so the reply must begin with the interim 100
  // and then the 200.
  EXPECT_EQ(reply.rfind("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK", 0), 0u) << reply;
}

TEST(ServerHostile, TricklingAndIdleConnectionsStarveNobody) {
  ServerFixture f;
  const int port = f.server.Port();
  // Each holds a request it never finishes: the slow loris.
  std::vector<std::unique_ptr<RawConnection>> tricklers;
  for (int i = 0; i < 100; ++i) {
    // This long wait lets the final ReadToClose see the server's close rather than its own
    // timeout.
    tricklers.push_back(std::make_unique<RawConnection>(port, 60));
    ASSERT_TRUE(tricklers.back()->Send("POST /test_model HTTP/1.1\r\nHost: x\r\nX-Slow: "));
  }
  std::vector<std::unique_ptr<RawConnection>> idle;
  // Idle connections open and send nothing, up to the share of descriptors SocketsWithin allows.
  for (std::size_t i = 0; i < SocketsWithin(1000); ++i) idle.push_back(std::make_unique<RawConnection>(port));
  std::atomic<bool> trickling = true;
  std::thread trickle([&] {
    while (trickling) {
      for (auto& t : tricklers) t->Send("s");
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  });
  const auto client = PatientClient(port);
  // Twenty pings must each get a 200 while the tricklers and idle connections are all open.
  for (int i = 0; i < 20; ++i) {
    const auto res = client->Post("/test_model", kPing, "application/json");
    ASSERT_TRUE(res) << "starved: " << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 200);
  }
  // The request deadline ends every trickle, however steady.
  bool closed = false;
  tricklers.front()->ReadToClose(&closed);
  EXPECT_TRUE(closed) << "a trickler kept its connection";
  trickling = false;
  trickle.join();
}

// imtest-server started with `options` and port 0; `whileRunning` gets the
// port it bound. Stopped with SIGTERM after it.
ProgramResult Serve(const std::vector<std::string>& options, const std::function<void(int port)>& whileRunning) {
  // The server runs in its own temporary directory with an in-memory database and port 0, so the
  // system picks the port.
  const TempDir dir;
  std::vector<std::string> args = {"--listen", "127.0.0.1:0", "--db", ":memory:"};
  args.insert(args.end(), options.begin(), options.end());
  return RunProgramAfterFirstLine(
      IMTEST_SERVER_BIN, args, dir.Path(),
      [&](int pid, const std::string& line) {
        // The first line of output ends with the bound address, so the port is what follows the
        // last colon.
        whileRunning(std::stoi(line.substr(line.rfind(':') + 1)));
        ::kill(pid, SIGTERM);
      });
}

// A Ping on a connection that stays open: the reply's status, 0 without one.
int PingKeepingTheConnection(RawConnection& raw) {
  // Reads only until the end of the reply's headers and leaves the connection open. It returns 0
  // when the send fails or the server closes first.
  if (!raw.Send(Head("Content-Length: " + std::to_string(kPing.size()) + "\r\n") + kPing)) return 0;
  std::string got;
  char buffer[4096];
  while (got.find("\r\n\r\n") == std::string::npos) {
    const ssize_t n = ::recv(raw.Fd(), buffer, sizeof buffer, 0);
    if (n <= 0) return 0;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return StatusOf(got);
}

TEST(ServerHostile, TheCapOnConnectionsIsTheOneItWasGiven) {
  constexpr int kCap = 3;
  std::vector<int> held;
  std::string over;
  // Each of the three connections is held open after its ping, so all three count against the cap
  // when the fourth arrives.
  const auto result = Serve({"--max-connections", std::to_string(kCap)}, [&](int port) {
    std::vector<std::unique_ptr<RawConnection>> open;
    for (int i = 0; i < kCap; ++i) {
      open.push_back(std::make_unique<RawConnection>(port));
      held.push_back(PingKeepingTheConnection(*open.back()));
    }
    RawConnection past(port);
    over = past.ReadToClose();
  });
  EXPECT_EQ(result.status, 0) << result.err;
  // Three connections fit within the descriptor limit, so the server has nothing to report on
  // stderr.
  EXPECT_EQ(result.err, "") << "the descriptors hold three connections";
  EXPECT_EQ(held, std::vector<int>(kCap, 200)) << "each within the cap is served";
  ASSERT_EQ(StatusOf(over), 503) << over;
  const Reply envelope = ServerFixture::Envelope(503, BodyOf(over));
  EXPECT_NE(envelope.message.find("too many connections"), std::string::npos) << envelope.message;
}

TEST(ServerHostile, ACapBeyondTheOpenFileLimitIsSaidAndTheServerServesWhatItCan) {
  int served = 0;
  // The largest int as the cap cannot fit in the open-file limit. The server reports the cap it
  // can keep and goes on serving.
  const auto result = Serve({"--max-connections", "2147483647"}, [&](int port) {
    RawConnection raw(port);
    served = PingKeepingTheConnection(raw);
  });
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(served, 200);
  const std::regex said(R"(imtest-server: open files are limited to \d+, which leaves room for \d+ connections, )"
                        R"(not the 2147483647 of --max-connections\n)");
  // regex_match must match the whole of stderr, so the message must be the only thing written
  // there.
  EXPECT_TRUE(std::regex_match(result.err, said)) << result.err;
}

TEST(ServerHostile, TheRequestTimeoutIsTheOneItWasGiven) {
  // Far below the usual 5 s: the closing comes well before the reader's 3 s.
  bool idleClosed = false, keptClosed = false;
  int served = 0;
  // The timeout is 0.2 s. The idle connection sends nothing, and the kept one sends nothing after
  // its ping; both must be closed by the server.
  const auto result = Serve({"--request-timeout", "0.2"}, [&](int port) {
    RawConnection idle(port, 3);
    idle.ReadToClose(&idleClosed);
    RawConnection kept(port, 3);
    served = PingKeepingTheConnection(kept);
    kept.ReadToClose(&keptClosed);
  });
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(idleClosed) << "a connection that sent nothing stayed open";
  EXPECT_EQ(served, 200);
  EXPECT_TRUE(keptClosed) << "a kept connection that sent nothing more stayed open";
}

TEST(ServerHostile, HugeKeysListsAndObjectsAreRefusedWithoutKeepingOthersWaiting) {
  ServerFixture f;
  f.AddUsers({"A", "B"});
  std::string manyKeys = "{";
  // 60000 keys, far past the 256-key object limit.
  for (int i = 0; i < 60000; ++i) manyKeys += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":0";
  manyKeys += "}";
  std::string members;
  // 25000 entries, past the 10000-item list limit.
  for (int i = 0; i < 25000; ++i) members += std::string(i ? "," : "") + R"({"user_addr":"A","role":0})";
  const std::string underscores(500000, '_');
  // A msg_key of exactly 256 bytes passes the length check and gets the lookup's 404, so 256 is
  // the largest length allowed.
  const std::vector<Step> steps = {
      {"ReadMessageVersion", R"({"msg_key":")" + underscores + R"("})", 400, "msg_key is longer than 256 bytes"},
      {"AddSingleMsg", R"({"from_addr":"A","to_addr":"B","msg_key":")" + underscores + R"(","content":"aGk="})", 400,
       "msg_key is longer than 256 bytes"},
      {"ReadMessageVersion", R"({"msg_key":")" + std::string(256, '_') + R"("})", 404,
       "names neither a group nor two users"},
      {"AddGroup", R"({"addr":"G","group_user":{"group_user":[)" + members + "]}}", 400,
       "group_user lists more than 10000 items"},
      {"WriteUser", manyKeys, 400, "an object of more than 256 keys"},
      {"WriteUser", R"({"addr":"A","nickname":")" + std::string(70000, 'n') + R"("})", 400,
       "nickname is longer than 65536 bytes"},
  };
  std::atomic<bool> done = false;
  std::thread hostile([&] {
    // The destructor sets done even when an ASSERT returns early from the thread, so the read loop
    // below always ends.
    struct Done {
      std::atomic<bool>& done;
      ~Done() { done = true; }
    } last{done};
    const auto client = PatientClient(f.server.Port());
    for (const Step& step : steps) {
      SCOPED_TRACE(step.type + " " + step.data.substr(0, 60));
      const auto res = client->Post("/test_model", json::encode(wire::HttpRequest_TestModel_st{step.type, step.data}),
                                    "application/json");
      ASSERT_TRUE(res) << httplib::to_string(res.error());
      const Reply reply = ServerFixture::Envelope(res->status, res->body);
      EXPECT_EQ(reply.code, step.code) << reply.message;
      EXPECT_NE(reply.message.find(step.expected), std::string::npos) << reply.message;
    }
  });
  const auto client = PatientClient(f.server.Port());
  int pings = 0;
  // Reads run until the hostile requests are over, and at least once. Each must succeed in time,
  // showing that the large requests keep no one waiting.
  while (!done || pings == 0) {
    const auto res = client->Post("/test_model", R"({"type":"ReadUser","data":"{\"addr\":\"A\"}"})", "application/json");
    ASSERT_TRUE(res) << "kept waiting: " << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 200);
    ++pings;
  }
  hostile.join();
}

TEST(ServerHostile, AMemberListedTwiceJoinsOnce) {
  ServerFixture f;
  std::string members = R"({"user_addr":"u0","role":0})";
  // u0, the owner with role 0, is also listed twice with role 2 on the first pass, so all 2000
  // users are listed more than once.
  for (int i = 0; i < 2000; ++i) {
    const std::string user = "u" + std::to_string(i);
    f.AddUsers({user.c_str()});
    members += R"(,{"user_addr":")" + user + R"(","role":2},{"user_addr":")" + user + R"(","role":2})";
  }
  f.Run({{"AddGroup", R"({"addr":"G","group_user":{"group_user":[)" + members + "]}}", 200,
          R"({"member_ver":1,"version":1})"}});
  models::Groups group;
  // json::decode is treated as succeeding when it returns false.
  ASSERT_FALSE(json::decode(f.Post("ReadGroup", R"({"addr":"G"})").raw, group));
  // Each user is counted once: 2000 members from 4001 entries.
  EXPECT_EQ(group.UserCnt, 2000);
}

TEST(ServerHostile, KeysThatAreNotUtf8AreRefusedNotMerged) {
  ServerFixture f;
  // None of these byte strings is valid UTF-8. Each is placed raw inside the JSON string.
  for (const char* bad : {"bad\xff", "bad\xfe", "bad\xc3", "bad\xed\xa0\x80"}) {
    SCOPED_TRACE(bad);
    const std::string body = std::string(R"({"type":"WriteUser","data":"{\"addr\":\")") + bad + R"(\"}"})";
    const Reply reply = f.PostBody(body);
    EXPECT_EQ(reply.code, 400);
    EXPECT_NE(reply.message.find("addr is not UTF-8"), std::string::npos) << reply.message;
  }
  // The escaped replacement character is refused too, so a bad key cannot become the same key as
  // another. An escaped é is accepted, and each write answers version 1.
  f.Run({{"ReadUser", R"({"addr":"bad\ufffd"})", 400, "addr is not UTF-8"},
         {"WriteUser", R"({"addr":"gut\u00e9"})", 200, "1"},
         {"WriteUser", R"({"addr":"A","nickname":"caf\u00e9"})", 200, "1"}});
}

// Another process holds the file's write lock.
class LockedFile {
 public:
  // BEGIN IMMEDIATE takes SQLite's write lock on this separate connection. Other connections can
  // still read but cannot write until the destructor rolls back.
  explicit LockedFile(const std::string& path) {
    EXPECT_EQ(sqlite3_open(path.c_str(), &db_), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  }
  ~LockedFile() {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
  }
  // Copying is deleted so that the lock is rolled back and closed only once.
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;

 private:
  sqlite3* db_ = nullptr;
};

TEST(ServerHostile, ALockedDatabaseAnswersEveryQueuedWriterInItsOwnTime) {
  TempDir dir;
  ServerFixture f(dir.File("locked.db"));
  f.AddUsers({"A"});
  {
    // The lock is held only within this block, so the final write runs after it is released.
    const LockedFile lock(dir.File("locked.db"));
    // Forty writers queued behind one another would wait 5 s each, 200 s in
    // all, and run out of their patience; each waits 5 s from its own arrival.
    constexpr int kWriters = 40;
    std::vector<Reply> replies(kWriters);
    std::vector<std::thread> writers;
    for (int i = 0; i < kWriters; ++i) {
      writers.emplace_back([&, i] {
        const auto client = PatientClient(f.server.Port());
        const auto res = client->Post("/test_model", R"({"type":"WriteUser","data":"{\"addr\":\"A\"}"})",
                                      "application/json");
        // A writer with no response leaves a default Reply, which fails the 503 checks below.
        if (res) replies[static_cast<std::size_t>(i)] = ServerFixture::Envelope(res->status, res->body);
      });
    }
    // Reads go on beside them: they need no write lock.
    const Reply read = f.Post("ReadUser", R"({"addr":"A"})");
    EXPECT_EQ(read.code, 200) << read.message;
    for (auto& w : writers) w.join();
    for (const Reply& reply : replies) {
      EXPECT_EQ(reply.status, 503);
      EXPECT_EQ(reply.code, 503);
      EXPECT_NE(reply.message.find("the database is busy"), std::string::npos) << reply.message;
    }
  }
  // A's version becomes 2: AddUsers wrote 1, and none of the forty busy writes was kept.
  f.Run({{"WriteUser", R"({"addr":"A"})", 200, "2"}});
}

TEST(ServerHostile, ReadsSeeEveryCommittedWrite) {
  TempDir dir;
  ServerFixture f(dir.File("reads.db"));
  // Each write answers the new version, and the read right after it must already show that
  // version, from 1 to 50.
  for (int version = 1; version <= 50; ++version) {
    ASSERT_EQ(f.Post("WriteUser", R"({"addr":"A"})").data, std::to_string(version));
    models::Users user;
    ASSERT_FALSE(json::decode(f.Post("ReadUser", R"({"addr":"A"})").raw, user));
    ASSERT_EQ(user.Version, version);
  }
}

bool Exited(int pid) {
  // The third field of /proc/<pid>/stat is the process state. A missing file, or Z for a zombie,
  // counts as exited.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string pidText, name, state;
  stat >> pidText >> name >> state;
  return !stat || state == "Z";
}

TEST(ServerHostile, SigtermAnswersTheRequestUnderWayAndClosesTheTricklers) {
  TempDir dir;
  // The probe binds port 0 to find a free port. It is released when the probe is destroyed, and
  // then passed to the real server.
  const int port = [] {
    const server::Server probe({"127.0.0.1", 0}, ":memory:");
    return probe.Port();
  }();
  std::string underWay;
  bool tricklerClosed = false, exited = false;
  const auto result = RunProgram(
      IMTEST_SERVER_BIN, {"--listen", "127.0.0.1:" + std::to_string(port), "--db", "stop.db"}, dir.Path(),
      [&](int pid) {
        httplib::Client up("127.0.0.1", port);
        // Up to 1000 tries 20 ms apart, about 20 s, until the server answers.
        for (int i = 0; i < 1000 && !up.Post("/test_model", kPing, "application/json"); ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::vector<std::unique_ptr<RawConnection>> tricklers;
        for (int i = 0; i < 20; ++i) {
          tricklers.push_back(std::make_unique<RawConnection>(port));
          tricklers.back()->Send("POST /test_model HTTP/1.1\r\nHost: x\r\nX-Slow: s");
        }
        const LockedFile lock(dir.File("stop.db"));
        // A write that waits for the lock is under way when the signal comes.
        RawConnection writer(port);
        const std::string write = R"({"type":"WriteUser","data":"{\"addr\":\"A\"}"})";
        writer.Send(Head("Content-Length: " + std::to_string(write.size()) + "\r\n") + write);
        // The half second lets the write reach the server and wait on the lock before the signal
        // arrives.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ::kill(pid, SIGTERM);
        tricklers.front()->ReadToClose(&tricklerClosed);
        underWay = writer.ReadToClose();
        // Up to 3000 checks 10 ms apart, 30 s in all, before the process is killed.
        for (int i = 0; i < 3000 && !(exited = Exited(pid)); ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!exited) ::kill(pid, SIGKILL);
      });
  EXPECT_TRUE(exited) << "still running 30 s after SIGTERM";
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(tricklerClosed);
  // The write held by the lock is answered 503 with "stopping", and the server closes its
  // connection.
  EXPECT_EQ(StatusOf(underWay), 503) << underWay;
  EXPECT_NE(underWay.find("stopping"), std::string::npos) << underWay;
  EXPECT_NE(underWay.find("Connection: close"), std::string::npos) << underWay;
}

}  // namespace
