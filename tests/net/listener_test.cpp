// The listener's own rules, with limits small enough to reach: the cap on
// open connections, a handler that asks to run again, a handler that throws.
#include "net/http_listener.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <memory>
#include <vector>

#include "helpers/raw_connection.h"

namespace {

using testsupport::BodyOf;
using testsupport::RawConnection;
using testsupport::StatusOf;

// Builds the listener's reply for a refused or failed request, with the status in the body so a
// test can tell which case produced it.
net::HttpReply refusal(int status) { return {status, "text/plain", "refused " + std::to_string(status)}; }

TEST(NetListener, PastTheCapANewConnectionIsRefusedWith503) {
  net::ListenerLimits limits;
  // A cap of three open connections keeps the limit small enough to fill here.
  limits.maxConnections = 3;
  net::HttpListener listener({"127.0.0.1", 0}, [](const net::HttpRequest&) { return net::HttpReply{200, "", "ok"}; },
                             refusal, limits);
  std::vector<std::unique_ptr<RawConnection>> held;
  for (int i = 0; i < 3; ++i) {
    held.push_back(std::make_unique<RawConnection>(listener.Port()));
    // Answered: the connection is in before the next one comes.
    ASSERT_TRUE(held.back()->Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n"));
    char reply[64];
    // A reply proves the listener accepted this connection and counts it before the next one
    // opens.
    ASSERT_GT(::recv(held.back()->Fd(), reply, sizeof reply, 0), 0);
  }
  RawConnection over(listener.Port());
  // The fourth connection gets a 503 and is then closed, so reading to close yields the whole
  // reply.
  const std::string reply = over.ReadToClose();
  EXPECT_EQ(StatusOf(reply), 503) << reply;
  EXPECT_EQ(BodyOf(reply), "refused 503");
  // Closing one held connection frees a slot. The listener may take a moment to notice, hence up
  // to 100 tries 20 ms apart.
  held.pop_back();
  // The slot a closed connection frees is taken again.
  for (int tries = 0; tries < 100; ++tries) {
    httplib::Client client("127.0.0.1", listener.Port());
    const auto res = client.Get("/");
    ASSERT_TRUE(res);
    if (res->status == 200) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ADD_FAILURE() << "the freed slot was never taken";
}

TEST(NetListener, AHandlerRunsAgainWhenItAsksAndAThrowIs500) {
  std::atomic<int> runs = 0;
  net::HttpListener listener(
      {"127.0.0.1", 0},
      [&](const net::HttpRequest& request) {
        if (request.target == "/throw") throw std::runtime_error("no");
        net::HttpReply reply{200, "text/plain", request.body + " after " + std::to_string(runs) + " runs"};
        // The first two runs ask to run again after 5 ms. The third sees runs at 2 and asks for
        // nothing more, and its reply is the one the client gets.
        if (++runs < 3) reply.again = std::chrono::milliseconds(5);
        return reply;
      },
      refusal);
  httplib::Client client("127.0.0.1", listener.Port());
  const auto again = client.Post("/", "body", "text/plain");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 200);
  EXPECT_EQ(again->body, "body after 2 runs");
  const auto thrown = client.Post("/throw", "x", "text/plain");
  ASSERT_TRUE(thrown);
  // The handler's exception becomes the refusal reply for status 500.
  EXPECT_EQ(thrown->status, 500);
  EXPECT_EQ(thrown->body, "refused 500");
}

TEST(NetListener, AnAddressInUseIsRefusedANameResolved) {
  const net::HttpListener first({"127.0.0.1", 0}, [](const net::HttpRequest&) { return net::HttpReply{}; }, refusal);
  // Binding the port that first already holds throws instead of sharing it.
  EXPECT_THROW(net::HttpListener({"127.0.0.1", first.Port()}, [](const net::HttpRequest&) { return net::HttpReply{}; },
                                 refusal),
               std::runtime_error);
  // A name binds as it resolves.
  const net::HttpListener named({"localhost", 0}, [](const net::HttpRequest&) { return net::HttpReply{}; }, refusal);
  EXPECT_GT(named.Port(), 0);
}

}  // namespace
