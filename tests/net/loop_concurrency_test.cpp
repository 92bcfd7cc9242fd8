// Clients on several loops at once, sharing one resolved target, as the
// engine's loop threads will: every exchange arrives once and nothing races.
#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/this_coro.hpp>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "helpers/raw_server.h"
#include "net/loop_client.h"

namespace {

// A team owns one client on the loop that runs it and sends its posts one after another; the body
// "<id>/<pass>" is unique across teams, e.g. team 5 on pass 3 sends "5/3".
boost::asio::awaitable<void> team(std::shared_ptr<const net::LoopTarget> target, int id, int passes,
                                  std::atomic<int>& ok) {
  net::LoopClient client(co_await boost::asio::this_coro::executor, std::move(target), std::chrono::seconds(5));
  const net::HttpHeaders headers = {{"Content-Type", "application/json"}};
  for (int pass = 0; pass < passes; ++pass) {
    const std::string body = std::to_string(id) + "/" + std::to_string(pass);
    const net::HttpResult result = co_await client.Post(headers, body);
    // Atomic because teams on different loops count from different threads.
    if (result.failure == net::HttpResult::Failure::None && result.response.status == 200) ++ok;
    else ADD_FAILURE() << result.error << " status " << result.response.status;
  }
}

TEST(LoopClients, ManyLoopsShareOneTarget) {
  // 4 × 4 × 10 = 160 exchanges from 16 clients.
  constexpr int kLoops = 4, kTeamsPerLoop = 4, kPasses = 10;
  // kPasses answers per connection lets each team's one kept connection serve all ten of its
  // posts.
  testsupport::RawServer server(testsupport::RawScript{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", false, kPasses});
  const auto target = net::ResolveTarget("http://" + server.Address() + "/test_model").target;
  ASSERT_TRUE(target);
  std::atomic<int> ok{0};
  std::vector<std::unique_ptr<boost::asio::io_context>> loops;
  for (int l = 0; l < kLoops; ++l) {
    // A concurrency hint of 1 to match the one thread that runs each loop.
    loops.push_back(std::make_unique<boost::asio::io_context>(1));
    for (int t = 0; t < kTeamsPerLoop; ++t)
      boost::asio::co_spawn(*loops.back(), team(target, l * kTeamsPerLoop + t, kPasses, ok), boost::asio::detached);
  }
  std::vector<std::thread> threads;
  // Four threads run at once, all sharing the one const target through shared_ptr.
  for (auto& loop : loops) threads.emplace_back([&loop] { loop->run(); });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(ok.load(), kLoops * kTeamsPerLoop * kPasses);
  std::set<std::string> bodies;
  // The body is what follows the blank line; a set drops repeats, so 160 distinct bodies means
  // every exchange arrived.
  for (const auto& request : server.Requests()) bodies.insert(request.substr(request.find("\r\n\r\n") + 4));
  EXPECT_EQ(bodies.size(), static_cast<std::size_t>(kLoops * kTeamsPerLoop * kPasses));
  EXPECT_EQ(server.Connections(), kLoops * kTeamsPerLoop);  // each team kept its own
}

}  // namespace
