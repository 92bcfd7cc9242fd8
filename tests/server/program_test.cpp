// imtest-server as a program: one line with its address, service until
// SIGTERM or SIGINT, exit status 0, and the database file kept between runs.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "server/server_fixture.h"
#include "helpers/process.h"

namespace {

using namespace testsupport;

// Binds a loopback socket to port 0 so the system picks an unused port, then reads it back with
// getsockname and closes the socket so the server can bind that port.
int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof addr;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), size);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size);
  ::close(fd);
  // The port is stored in network byte order.
  return ntohs(addr.sin_port);
}

// Posts WriteUser for A once the server answers; its reply code.
std::int64_t WriteUserWhenUp(int port) {
  httplib::Client client("127.0.0.1", port);
  // The server may not be listening yet, so a failed post, which gives an empty result, is retried
  // every 20 ms for up to 20 seconds.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (const auto res = client.Post("/test_model", R"({"type":"WriteUser","data":"{\"addr\":\"A\"}"})",
                                     "application/json")) {
      const Reply reply = ServerFixture::Envelope(res->status, res->body);
      // On 200 the data is A's version. Any other code comes back negated, so it can never equal
      // an expected version; a timeout gives 0.
      return reply.code == 200 ? std::stoll(reply.data) : -reply.code;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return 0;
}

TEST(ServerProgram, ServesUntilASignalAndKeepsItsFile) {
  TempDir dir;
  struct Run {
    int signal;
    std::vector<std::string> dbArgs;
    std::int64_t version;  // of A after this run's write
  } runs[] = {
      {SIGTERM, {}, 1},
      {SIGINT, {"--db", "imtest-server.db"}, 2},
  };
  for (const auto& r : runs) {
    SCOPED_TRACE(r.signal);
    const int port = FreePort();
    std::vector<std::string> args = {"--listen", "127.0.0.1:" + std::to_string(port)};
    args.insert(args.end(), r.dbArgs.begin(), r.dbArgs.end());
    std::int64_t written = 0;
    // The callback gets the child's pid, writes A once the server is up and then sends this run's
    // signal; the result holds the exit status and the captured output and error text.
    const auto result = RunProgram(IMTEST_SERVER_BIN, args, dir.Path(), [&](int pid) {
      written = WriteUserWhenUp(port);
      ::kill(pid, r.signal);
    });
    EXPECT_EQ(written, r.version);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "imtest-server listening on 127.0.0.1:" + std::to_string(port) + "\n");
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(dir.Exists("imtest-server.db"));
  }
}

// A bad value exits with 2, a database file that cannot be opened exits with 1 and an unknown
// option exits with 109. Each case has to leave standard output empty, and its error text has to
// contain the given part.
TEST(ServerProgram, BadStartsEndWithAMessage) {
  TempDir dir;
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* err;  // a part of it
  } cases[] = {
      {{"--listen", "nowhere"}, 2, "--listen takes HOST:PORT, not nowhere"},
      {{"--listen", "127.0.0.1:70000"}, 2, "--listen takes HOST:PORT"},
      {{"--listen", "127.0.0.1:0", "--db", "no/such/dir.db"}, 1, "imtest-server: cannot open no/such/dir.db"},
      {{"--bogus"}, 109, "--bogus"},
      {{"--max-connections", "0"}, 2, "--max-connections takes a whole number from 1 to 2147483647, not 0"},
      {{"--max-connections", "-5"}, 2, "--max-connections takes a whole number from 1 to 2147483647, not -5"},
      {{"--max-connections", "2147483648"}, 2, "not 2147483648"},
      {{"--max-connections", "99999999999999999999999"}, 2, "not 99999999999999999999999"},
      {{"--max-connections", "1e4"}, 2, "not 1e4"},
      {{"--max-connections", " 64"}, 2, "not  64"},
      {{"--max-connections", "many"}, 2, "not many"},
      {{"--max-connections", ""}, 2, "--max-connections takes a whole number"},
      {{"--request-timeout", "0"}, 2, "--request-timeout takes seconds above 0 and up to 3600, not 0"},
      {{"--request-timeout", "-1"}, 2, "not -1"},
      {{"--request-timeout", "0.0001"}, 2, "not 0.0001"},
      {{"--request-timeout", "3600.5"}, 2, "not 3600.5"},
      {{"--request-timeout", "inf"}, 2, "not inf"},
      {{"--request-timeout", "nan"}, 2, "not nan"},
      {{"--request-timeout", "5s"}, 2, "not 5s"},
      {{"--request-timeout", ""}, 2, "--request-timeout takes seconds"},
  };
  for (const auto& c : cases) {
    // The last argument names the failing case in any failure message.
    SCOPED_TRACE(c.args.back());
    const auto result = RunProgram(IMTEST_SERVER_BIN, c.args, dir.Path());
    EXPECT_EQ(result.status, c.status);
    EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
  }
}

}  // namespace
