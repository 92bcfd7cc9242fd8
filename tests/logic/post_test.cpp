// The plain POST against the fake endpoint: what it sends and how each
// failure is reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <thread>

#include "logic/post.h"
#include "logic/test.h"
#include "helpers/fake_server.h"
#include "helpers/process.h"
#include "helpers/raw_server.h"

namespace {

using testsupport::FakeServer;
using testsupport::RawServer;

class Post : public ::testing::Test {
 protected:
  // Messages of the test object go to the console before a rule is read.
  std::optional<std::string> post(logic::ClientPool& clients, const std::string& address, const std::string& body,
                                  std::string account = "", std::string password = "") {
    testing::internal::CaptureStdout();
    const logic::PostTarget target(address, "test_model");
    auto reply = test.EventLoops().Run(logic::PostRequest(test, clients, target, account, password, body)).reply;
    console = testing::internal::GetCapturedStdout();
    return reply;
  }
  // Each exchange is bounded by the rule's "超时时间".
  void timeout(float seconds) {
    logic::TestRule_st rule;
    rule.Timeout = seconds;
    test.SetRule(rule);
  }
  Post() { timeout(5); }

  logic::Test_cl test;
  std::string console;
};

TEST_F(Post, SendsTheBodyWithJsonHeadersAndReturnsTheReply) {
  FakeServer server;
  server.SetDefault({200, "pong", {}});
  logic::ClientPool client;
  const auto reply = post(client, server.Address(), R"({"type":"Ping","data":"{}"})");
  ASSERT_TRUE(reply);
  EXPECT_EQ(*reply, "pong");
  EXPECT_EQ(console, "");
  ASSERT_EQ(server.Bodies().size(), 1u);
  EXPECT_EQ(server.Bodies()[0], R"({"type":"Ping","data":"{}"})");
  EXPECT_EQ(server.Paths()[0], "/test_model");
  const auto headers = server.Headers()[0];
  EXPECT_EQ(headers.at("Content-Type"), "application/json");
  EXPECT_EQ(headers.at("User-Agent"), std::string(net::kUserAgent));
  EXPECT_EQ(headers.count("User"), 0u);
  EXPECT_EQ(headers.count("Password"), 0u);
}

TEST_F(Post, SendsCredentialsOnlyWhenAnAccountIsGiven) {
  FakeServer server;
  logic::ClientPool client;
  ASSERT_TRUE(post(client, server.Address(), "{}", "alice", "secret"));
  EXPECT_EQ(server.Headers()[0].at("User"), "alice");
  EXPECT_EQ(server.Headers()[0].at("Password"), "secret");
  EXPECT_FALSE(post(client, server.Address(), "{}", "alice\r\nX-Evil: 1", "p"));
  EXPECT_NE(console.find("请求失败，创建失败[test_model]"), std::string::npos) << console;
  EXPECT_EQ(server.Bodies().size(), 1u);
}

TEST_F(Post, ReportsEachFailureWithItsMessage) {
  FakeServer server;
  server.SetDefault({500, "oops", {}});
  logic::ClientPool client;
  EXPECT_FALSE(post(client, server.Address(), "REQ"));
  EXPECT_EQ(console, "\"请求失败，异常应答[test_model][oops] - REQ\"\n");

  EXPECT_FALSE(post(client, "127.0.0.1:1", "REQ"));
  EXPECT_EQ(console.rfind("\"请求失败，发送失败[test_model][", 0), 0u) << console;

  EXPECT_FALSE(post(client, "bad host name", "REQ"));
  EXPECT_EQ(console.rfind("\"请求失败，创建失败[test_model][", 0), 0u) << console;

  // The run's failure table counts each line, without the request that would
  // make every text unique.
  EXPECT_FALSE(post(client, server.Address(), "OTHER REQ"));
  const auto errors = test.Records().Summarize().errors;
  ASSERT_EQ(errors.size(), 3u);
  const auto reply = std::find_if(errors.begin(), errors.end(),
                                  [](const auto& e) { return e.text == "请求失败，异常应答[test_model][oops]"; });
  ASSERT_NE(reply, errors.end());
  EXPECT_EQ(reply->count, 2u);
}

// An exchange that breaks at some stage: nullptr as address means a raw
// server that writes `reply`; `logged` is the start of the only console line.
struct BrokenExchange {
  const char* name;
  const char* address;
  const char* reply;
  bool hold;
  const char* logged;
};

constexpr const char* kSendFailed = "\"请求失败，发送失败[test_model][";
constexpr const char* kCreateFailed = "\"请求失败，创建失败[test_model][";
constexpr const char* kReadFailed = "\"请求失败，读取应答失败[test_model][";
constexpr const char* kShortBody = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nhello world";

const BrokenExchange kBrokenExchanges[] = {
    {"truncated body", nullptr, kShortBody, false, kReadFailed},
    {"stalled body", nullptr, kShortBody, true, kReadFailed},
    {"headers cut short", nullptr, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n", false, kSendFailed},
    // Without a length, the close comes before the headers were complete.
    {"headers cut short, no length", nullptr, "HTTP/1.1 200 OK\r\nContent-Typ", false, kSendFailed},
    {"only an interim reply", nullptr, "HTTP/1.1 100 Continue\r\n\r\n", false, kSendFailed},
    {"HTTP/0.9 garbage", nullptr, "garbage reply", false, kSendFailed},
    {"refused connection", "127.0.0.1:1", "", false, kSendFailed},
    {"port out of range", "127.0.0.1:99999", "", false, kCreateFailed},
    {"empty host", "", "", false, kCreateFailed},
};

TEST_F(Post, ClassifiesBrokenExchangesByTheStageTheyReached) {
  FakeServer good;
  logic::ClientPool client;
  timeout(0.3f);
  for (const auto& c : kBrokenExchanges) {
    SCOPED_TRACE(c.name);
    std::optional<RawServer> raw;
    if (!c.address) raw.emplace(c.reply, c.hold);
    EXPECT_FALSE(post(client, raw ? raw->Address() : c.address, "REQ"));
    EXPECT_EQ(console.rfind(c.logged, 0), 0u) << console;
    EXPECT_EQ(std::count(console.begin(), console.end(), '\n'), 1) << console;
    // The handle that saw the failure serves the next request.
    EXPECT_TRUE(post(client, good.Address(), "{}")) << console;
  }
}

TEST_F(Post, TimeOutBoundsTheWholeExchange) {
  FakeServer server;
  server.SetDefault({200, "late", std::chrono::milliseconds(1000)});
  logic::ClientPool client;
  timeout(0.2f);
  EXPECT_FALSE(post(client, server.Address(), "REQ"));
  EXPECT_EQ(console.rfind("\"请求失败，发送失败[test_model][", 0), 0u) << console;
  EXPECT_NE(console.find("timed out"), std::string::npos) << console;
}

TEST_F(Post, OneClientServesConcurrentRequests) {
  FakeServer server;
  server.SetDefault({200, "ok", std::chrono::milliseconds(20)});
  logic::ClientPool client;
  // One loop: its clients are the connections, one per request in flight
  // (the fake endpoint serves eight connections at a time).
  test.SetLoopCount(1);
  const logic::PostTarget target(server.Address(), "test_model");
  std::atomic<int> ok{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&] {
      for (int k = 0; k < 5; ++k)
        if (test.EventLoops().Run(logic::PostRequest(test, client, target, "", "", "{}")).reply) ++ok;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok.load(), 40);
  EXPECT_EQ(server.Bodies().size(), 40u);
}

}  // namespace
