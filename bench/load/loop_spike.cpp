// loop_spike MODEL HOST:PORT CONNECTIONS SECONDS LOOPS
// loop_spike MODEL-teams HOST:PORT TEAMS PASSES LOOPS
// The two ways a team could run on an event loop, each POSTing with
// Boost.Beast over its own kept-alive connection: MODEL "stackful"
// (boost::asio::spawn, code written as if it blocked) or "stackless" (C++20
// coroutines, asio::awaitable); or "client", the stackless model through
// imtest's own net::LoopClient, deadline and all. The first form prints the
// requests per second over SECONDS and the CPU time per request in
// microseconds; the "-teams" form runs TEAMS teams of PASSES requests each
// and prints the peak resident memory in MB and the requests done. The loops
// are LOOPS threads, each with its own io_context.
#include <sys/resource.h>

#include <utility>  // before Asio: its coroutine header needs std::exchange
#include <algorithm>
#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/spawn.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "net/loop_client.h"

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

struct Shared {
  tcp::endpoint server;
  std::string host;
  std::atomic<bool> stop{false};
  std::atomic<long> done{0};
  int passes = 0;  // 0: until stop
};

http::request<http::string_body> makeRequest(const Shared& shared) {
  http::request<http::string_body> request(http::verb::post, "/test_model", 11);
  request.set(http::field::host, shared.host);
  request.set(http::field::content_type, "application/json");
  request.set(http::field::user_agent, "imtest/1.0.0");
  request.body() = R"({"type":"Ping","data":"{}"})";
  request.prepare_payload();
  return request;
}

bool more(const Shared& shared, int sent) {
  return shared.passes ? sent < shared.passes : !shared.stop.load(std::memory_order_relaxed);
}

void stackfulTeam(Shared& shared, asio::io_context& context, asio::yield_context yield) {
  boost::system::error_code error;
  tcp::socket socket(context);
  socket.async_connect(shared.server, yield[error]);
  if (error) return;
  socket.set_option(tcp::no_delay(true));
  const auto request = makeRequest(shared);
  boost::beast::flat_buffer buffer;
  for (int sent = 0; more(shared, sent); ++sent) {
    http::async_write(socket, request, yield[error]);
    if (error) return;
    http::response<http::string_body> reply;
    http::async_read(socket, buffer, reply, yield[error]);
    if (error) return;
    shared.done.fetch_add(1, std::memory_order_relaxed);
  }
}

asio::awaitable<void> stacklessTeam(Shared& shared) {
  tcp::socket socket(co_await asio::this_coro::executor);
  boost::system::error_code error;
  co_await socket.async_connect(shared.server, asio::redirect_error(asio::use_awaitable, error));
  if (error) co_return;
  socket.set_option(tcp::no_delay(true));
  const auto request = makeRequest(shared);
  boost::beast::flat_buffer buffer;
  for (int sent = 0; more(shared, sent); ++sent) {
    co_await http::async_write(socket, request, asio::redirect_error(asio::use_awaitable, error));
    if (error) co_return;
    http::response<http::string_body> reply;
    co_await http::async_read(socket, buffer, reply, asio::redirect_error(asio::use_awaitable, error));
    if (error) co_return;
    shared.done.fetch_add(1, std::memory_order_relaxed);
  }
}

asio::awaitable<void> clientTeam(Shared& shared, std::shared_ptr<const net::LoopTarget> target) {
  net::LoopClient client(co_await asio::this_coro::executor, std::move(target), std::chrono::seconds(10));
  const net::HttpHeaders headers = {{"Content-Type", "application/json"}, {"User-Agent", "imtest/1.0.0"}};
  const std::string body = R"({"type":"Ping","data":"{}"})";
  for (int sent = 0; more(shared, sent); ++sent) {
    const net::HttpResult result = co_await client.Post(headers, body);
    if (result.failure != net::HttpResult::Failure::None) co_return;
    shared.done.fetch_add(1, std::memory_order_relaxed);
  }
}

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](timeval t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: loop_spike stackful|stackless|client[-teams] HOST:PORT COUNT SECONDS|PASSES LOOPS\n");
    return 2;
  }
  std::string model = argv[1];
  const bool teams = model.ends_with("-teams");
  if (teams) model.resize(model.size() - 6);
  const bool stackful = model == "stackful";
  const bool client = model == "client";
  const std::string hostPort = argv[2];
  const auto target = net::ResolveTarget("http://" + hostPort + "/test_model").target;
  if (!target) return 1;
  Shared shared;
  shared.host = hostPort;
  shared.server = target->endpoints.front();
  const int count = std::atoi(argv[3]);
  const int seconds = std::atoi(argv[4]);
  if (teams) shared.passes = seconds;
  const int loops = std::atoi(argv[5]);

  std::vector<std::unique_ptr<asio::io_context>> contexts;
  for (int i = 0; i < loops; ++i) contexts.push_back(std::make_unique<asio::io_context>(1));
  for (int i = 0; i < count; ++i) {
    auto& context = *contexts[static_cast<std::size_t>(i % loops)];
    if (stackful)
      asio::spawn(context, [&shared, &context](asio::yield_context yield) { stackfulTeam(shared, context, yield); },
                  // The smallest stack Boost.Coroutine allows (about 47 KB here).
                  boost::coroutines::attributes(boost::coroutines::stack_traits::minimum_size()));
    else if (client)
      asio::co_spawn(context, clientTeam(shared, target), asio::detached);
    else
      asio::co_spawn(context, stacklessTeam(shared), asio::detached);
  }
  std::vector<std::thread> threads;
  for (auto& context : contexts) threads.emplace_back([&context] { context->run(); });
  if (!teams) {
    // The first second warms the connections up and is not counted.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long before = shared.done.load();
    const double cpuBefore = cpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const long after = shared.done.load();
    const double cpu = cpuSeconds() - cpuBefore;
    shared.stop = true;
    for (auto& t : threads) t.join();
    const double done = std::max(1.0, static_cast<double>(after - before));
    std::printf("%.0f %.2f\n", done / seconds, cpu * 1e6 / done);
    return 0;
  }
  for (auto& t : threads) t.join();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%.1f %ld\n", static_cast<double>(usage.ru_maxrss) / 1024, shared.done.load());
  return shared.done.load() == static_cast<long>(count) * shared.passes ? 0 : 1;
}
