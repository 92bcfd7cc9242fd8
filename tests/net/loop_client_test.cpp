// The client on the event loop against a raw loopback server: each form a
// reply can take, how each broken exchange is classed, and what happens to
// the kept connection.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <optional>

#include "helpers/raw_server.h"
#include "net/loop_client.h"

namespace {

using net::HttpResult;
using Failure = HttpResult::Failure;
using testsupport::RawScript;
using testsupport::RawServer;

class LoopClientTest : public ::testing::Test {
 protected:
  std::shared_ptr<const net::LoopTarget> target(const std::string& address) {
    auto resolved = net::ResolveTarget("http://" + address + "/test_model");
    EXPECT_TRUE(resolved.target) << resolved.failure.error;
    return resolved.target;
  }
  // One exchange, run on the loop until it ends.
  HttpResult post(net::LoopClient& client, const std::string& body = "REQ") {
    // Stays empty unless the coroutine reached its assignment; the check below turns that case
    // into a failure and a default HttpResult.
    std::optional<HttpResult> result;
    // The completion handler rethrows any exception that escapes the coroutine, so it comes out of
    // loop.run() on the test thread instead of being lost.
    boost::asio::co_spawn(
        loop, [&]() -> boost::asio::awaitable<void> { result = co_await client.Post(headers, body); },
        [](const std::exception_ptr& error) {
          if (error) std::rethrow_exception(error);
        });
    // A previous post() left the loop stopped once it ran out of work; without restart() this
    // run() would return at once and result would stay empty.
    loop.restart();
    loop.run();
    EXPECT_TRUE(result);
    return result.value_or(HttpResult{});
  }
  // Shared by every exchange in a test: clients take its executor, and post() drives it on the
  // test thread.
  boost::asio::io_context loop;
  // Read again by each post(), so a change between exchanges shows in the next request, as the
  // User header test checks.
  net::HttpHeaders headers = {{"Content-Type", "application/json"}, {"User-Agent", std::string(net::kUserAgent)}};
};

// One exchange with a fresh client: the reply's form, and the status, body
// or failure it must give (the failure's text contains `error`).
struct ReplyForm {
  const char* name;
  RawScript script;
  // With Failure::None the status and bodyOrError must match the reply exactly; otherwise status
  // goes unchecked and bodyOrError is only a fragment that the error text must contain.
  Failure failure;
  long status;
  const char* bodyOrError;
};

// Two chunks of 5 and 6 bytes make the 11-byte "hello world"; neither the chunk extension nor the
// X-Sum trailer may end up in the body.
constexpr const char* kChunked =
    "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTrailer: X-Sum\r\n\r\n"
    "5;name=value\r\nhello\r\n6\r\n world\r\n0\r\nX-Sum: 11\r\n\r\n";
// Promises 100 bytes and sends 11, so the body is left short, whether the server then closes or
// stalls.
constexpr const char* kShortBody = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nhello world";

// A break while the body is read is Failure::Read; anything before a complete status line and
// headers (a close, a lone interim reply, cut headers, garbage, silence) is Failure::Send.
const ReplyForm kReplyForms[] = {
    {"Content-Length", {"HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\nhello world"}, Failure::None, 200,
     "hello world"},
    {"chunked with an extension and a trailer", {kChunked}, Failure::None, 200, "hello world"},
    {"100 Continue first",
     {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\nhello world"}, Failure::None, 200,
     "hello world"},
    {"Connection: close", {"HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 2\r\n\r\nok"}, Failure::None,
     200, "ok"},
    {"HTTP/1.0 ended by close", {"HTTP/1.0 200 OK\r\n\r\nhello world"}, Failure::None, 200, "hello world"},
    {"byte by byte, chunked", {kChunked, false, 1, true}, Failure::None, 200, "hello world"},
    // The headers are read before the body arrives.
    {"byte by byte, Content-Length", {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false, 1, true},
     Failure::None, 200, "hello"},
    {"a status other than 200", {"HTTP/1.1 500 Oops\r\nContent-Length: 4\r\n\r\noops"}, Failure::None, 500, "oops"},
    {"truncated body", {kShortBody}, Failure::Read, 0, "Transferred a partial file"},
    {"stalled body", {kShortBody, true}, Failure::Read, 0, "timed out"},
    {"truncated chunk", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel"}, Failure::Read, 0,
     "partial"},
    {"headers cut short", {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n"}, Failure::Send, 0,
     "connection closed inside the reply's headers"},
    {"only an interim reply", {"HTTP/1.1 100 Continue\r\n\r\n"}, Failure::Send, 0, "Empty reply from server"},
    {"closed with no reply", {""}, Failure::Send, 0, "Empty reply from server"},
    {"garbage", {"garbage reply\r\n\r\n"}, Failure::Send, 0, "Weird server reply"},
    {"never answers", {"", true}, Failure::Send, 0, "Operation timed out after 300 milliseconds"},
};

TEST_F(LoopClientTest, ReadsEachReplyFormOrClassesWhereItBroke) {
  for (const auto& c : kReplyForms) {
    SCOPED_TRACE(c.name);
    RawServer server(c.script);
    // A fresh server and client per row; the 300 ms timeout is the figure the "never answers" row
    // expects in its error text.
    net::LoopClient client(loop.get_executor(), target(server.Address()), std::chrono::milliseconds(300));
    const HttpResult result = post(client);
    EXPECT_EQ(result.failure, c.failure) << result.error;
    if (c.failure == Failure::None) {
      EXPECT_EQ(result.response.status, c.status);
      EXPECT_EQ(result.response.body, c.bodyOrError);
    } else {
      // rfind with position 0 can only return 0 when the string starts with the prefix, so this
      // checks that every failure text begins "Post \"<url>\": ".
      EXPECT_EQ(result.error.rfind("Post \"http://" + server.Address() + "/test_model\": ", 0), 0u) << result.error;
      EXPECT_NE(result.error.find(c.bodyOrError), std::string::npos) << result.error;
    }
  }
}

// One short reply that leaves the connection open, used by the tests of the kept connection.
constexpr const char* kKeptReply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";

TEST_F(LoopClientTest, ReadsBodiesOfAnyLength) {
  // 9 << 20 is 9,437,184 bytes.
  const std::string body(9 << 20, 'x');  // past Beast's own default bound of 8 MB
  RawServer server(RawScript{"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body});
  // Five seconds rather than the table's 300 ms, so the large body is not cut off by the timeout.
  net::LoopClient client(loop.get_executor(), target(server.Address()), std::chrono::seconds(5));
  const HttpResult result = post(client);
  EXPECT_EQ(result.failure, Failure::None) << result.error;
  EXPECT_EQ(result.response.body.size(), body.size());
}

TEST_F(LoopClientTest, KeepsTheConnectionBetweenExchanges) {
  // The third script field is how many requests one connection answers, so all three exchanges may
  // share a single connection.
  RawServer server(RawScript{kKeptReply, false, 3});
  net::LoopClient client(loop.get_executor(), target(server.Address()), std::chrono::seconds(2));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(post(client).response.body, "ok");
  // One connection for three exchanges shows the client kept and reused it.
  EXPECT_EQ(server.Connections(), 1);
}

// Every exchange after the first finds the kept connection closed by the server; the client must
// send again on a new connection and report no failure, which gives three connections.
TEST_F(LoopClientTest, SendsOnceMoreWhenTheServerDroppedTheKeptConnection) {
  // Each connection answers once and is then closed by the server.
  RawServer server(RawScript{kKeptReply});
  net::LoopClient client(loop.get_executor(), target(server.Address()), std::chrono::seconds(2));
  for (int i = 0; i < 3; ++i) {
    const HttpResult result = post(client);
    EXPECT_EQ(result.failure, Failure::None) << result.error;
    EXPECT_EQ(result.response.body, "ok");
  }
  EXPECT_EQ(server.Connections(), 3);
}

TEST_F(LoopClientTest, ConnectsAgainAfterAReplyThatClosesOrAFailure) {
  // The server would answer a second request on the same connection: only a
  // client that left it connects twice.
  for (const char* reply : {"HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 2\r\n\r\nok", "garbage\r\n\r\n"}) {
    SCOPED_TRACE(reply);
    RawServer server(RawScript{reply, false, 2});
    net::LoopClient client(loop.get_executor(), target(server.Address()), std::chrono::seconds(2));
    const Failure first = post(client).failure;
    // The second exchange, on its new connection, must fail or succeed just as the first did.
    EXPECT_EQ(post(client).failure, first);
    EXPECT_EQ(server.Connections(), 2);
  }
}

TEST_F(LoopClientTest, SendsThePostWithItsHeadersAndBody) {
  RawServer server(RawScript{kKeptReply, false, 2});
  net::LoopClient client(loop.get_executor(), target(server.Address()), std::chrono::seconds(2));
  // "BODY" is 4 bytes, hence the Content-Length: 4 looked for below.
  EXPECT_EQ(post(client, "BODY").failure, Failure::None);
  // Changes the fixture's header list between the two exchanges.
  headers.emplace_back("User", "alice");
  EXPECT_EQ(post(client, "{}").failure, Failure::None);
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& request : requests) EXPECT_EQ(request.rfind("POST /test_model HTTP/1.1\r\n", 0), 0u) << request;
  // Each line is searched with CRLF on both sides, so only a whole header line matches and not
  // part of a longer one.
  for (const std::string& line : {"Host: " + server.Address(), std::string("Content-Type: application/json"),
                                  "User-Agent: " + std::string(net::kUserAgent), std::string("Content-Length: 4")})
    EXPECT_NE(requests[0].find("\r\n" + line + "\r\n"), std::string::npos) << line << "\n" << requests[0];
  EXPECT_TRUE(requests[0].ends_with("\r\n\r\nBODY")) << requests[0];
  // The header added before the second exchange must not appear in the first request.
  EXPECT_EQ(requests[0].find("User:"), std::string::npos) << requests[0];
  // Changed headers are sent as they are now, with the new body's length.
  EXPECT_NE(requests[1].find("\r\nUser: alice\r\n"), std::string::npos) << requests[1];
  // "{}" is 2 bytes.
  EXPECT_NE(requests[1].find("\r\nContent-Length: 2\r\n"), std::string::npos) << requests[1];
  EXPECT_TRUE(requests[1].ends_with("\r\n\r\n{}")) << requests[1];
}

// URLs refused before anything is sent, and how: (URL, failure, text).
struct Refused {
  const char* url;
  Failure failure;
  const char* error;
};

// Every row fails at resolve time, before any connection; error is the exact text after "Post
// \"<url>\": ".
const Refused kRefused[] = {
    {"http://bad host name/test_model", Failure::Build, "Bad hostname"},
    {"http://127.0.0.1:99999/test_model", Failure::Build, "Port number was not a decimal number between 0 and 65535"},
    {"http:///test_model", Failure::Build, "No host part in the URL"},
    {"http://:80/test_model", Failure::Build, "No host part in the URL"},
    {"http://[::1/test_model", Failure::Build, "Bad IPv6 address"},
    {"http://[::1]x/test_model", Failure::Build, "Bad IPv6 address"},
    {"http://host:port/test_model", Failure::Build, "Port number was not a decimal number between 0 and 65535"},
    {"ftp://127.0.0.1/x", Failure::Build, "Unsupported or missing URL scheme"},
};

TEST(ResolveTarget, RefusesWhatCannotNameAServer) {
  for (const auto& c : kRefused) {
    SCOPED_TRACE(c.url);
    const auto resolved = net::ResolveTarget(c.url);
    EXPECT_FALSE(resolved.target);
    EXPECT_EQ(resolved.failure.failure, c.failure);
    // The whole error text is compared, prefix included.
    EXPECT_EQ(resolved.failure.error, "Post \"" + std::string(c.url) + "\": " + c.error) << resolved.failure.error;
  }
}

TEST(ResolveTarget, KeepsTheHostHeaderAndPath) {
  const auto resolved = net::ResolveTarget("http://127.0.0.1:8080/test_model");
  ASSERT_TRUE(resolved.target);
  // host keeps the port as written in the URL; it is the value sent as the Host header.
  EXPECT_EQ(resolved.target->host, "127.0.0.1:8080");
  EXPECT_EQ(resolved.target->path, "/test_model");
  ASSERT_EQ(resolved.target->endpoints.size(), 1u);
  EXPECT_EQ(resolved.target->endpoints[0].port(), 8080);
  const auto v6 = net::ResolveTarget("http://[::1]:81");
  ASSERT_TRUE(v6.target) << v6.failure.error;
  // A URL with no path gets "/".
  EXPECT_EQ(v6.target->path, "/");
  // An IPv6 host keeps its brackets along with the port.
  EXPECT_EQ(v6.target->host, "[::1]:81");
  const auto noPort = net::ResolveTarget("http://127.0.0.1/x");
  ASSERT_TRUE(noPort.target) << noPort.failure.error;
  // With no port in the URL, the endpoint uses 80.
  EXPECT_EQ(noPort.target->endpoints[0].port(), 80);
}

TEST_F(LoopClientTest, RefusedConnectionIsASendFailure) {
  net::LoopClient client(loop.get_executor(), target("127.0.0.1:1"), std::chrono::seconds(2));
  const HttpResult result = post(client);
  // A failed connect is classed as Send, like the other failures that happen before any reply.
  EXPECT_EQ(result.failure, Failure::Send);
  EXPECT_NE(result.error.find("Failed to connect to 127.0.0.1:1: Connection refused"), std::string::npos)
      << result.error;
}

}  // namespace
