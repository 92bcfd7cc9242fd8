// The engine's primitives on its event loops: the pool's semaphore across
// loops, blocking work handed off a loop, and stops that wake timers.
#include "logic/loops.h"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/redirect_error.hpp>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Suspends only the calling coroutine, on a timer bound to its own executor, so the loop thread
// stays free for other work meanwhile.
logic::Awaitable<void> pause(std::chrono::milliseconds time) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, time);
  co_await timer.async_wait(boost::asio::use_awaitable);
}

TEST(AsyncSemaphore, NoMoreHoldersThanUnitsOverEveryLoopAndEveryWaiterGetsItsTurn) {
  constexpr int kUnits = 3, kWaiters = 60;
  logic::Loops loops(4, 1);
  logic::AsyncSemaphore units(kUnits);
  std::atomic<int> holding{0}, most{0}, done{0};
  std::vector<std::future<void>> ends;
  for (int i = 0; i < kWaiters; ++i) {
    // Each waiter is spawned on the loop Next returns, so the one semaphore is shared across
    // loops; use_future lets the test thread wait for all of them.
    ends.push_back(boost::asio::co_spawn(
        loops.Next(),
        [&]() -> logic::Awaitable<void> {
          co_await units.Acquire();
          const int now = ++holding;
          // Keeps most at the highest holding count seen: compare_exchange_weak reloads seen on
          // failure, so the loop retries until most is at least now.
          for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
          }
          // Held across a suspension, as a pool run holds it across its requests.
          co_await pause(5ms);
          --holding;
          units.Release();
          ++done;
        },
        boost::asio::use_future));
  }
  for (auto& end : ends) end.get();
  EXPECT_EQ(done.load(), kWaiters);
  // The first three take their units at once and hold them 5 ms.
  EXPECT_EQ(most.load(), kUnits);
}

TEST(OffLoop, RunsOnThePoolAndResumesOnTheCallersLoopWithTheResultOrTheException) {
  logic::Loops loops(1, 1);
  const auto [loop, worker, after, value] = loops.Run([&]() -> logic::Awaitable<
                                                          std::tuple<std::thread::id, std::thread::id,
                                                                     std::thread::id, int>> {
    const auto loopThread = std::this_thread::get_id();
    std::thread::id workThread;
    // OffLoop runs the lambda on the Blocking pool, then resumes this coroutine on its own loop,
    // so the ids before and after match and differ from the worker's.
    const int result = co_await logic::OffLoop(loops.Blocking(), [&] {
      workThread = std::this_thread::get_id();
      return 42;
    });
    co_return std::tuple{loopThread, workThread, std::this_thread::get_id(), result};
  }());
  EXPECT_NE(worker, loop);
  EXPECT_EQ(after, loop);
  EXPECT_EQ(value, 42);
  // An exception thrown in the blocking function reaches the awaiting coroutine and comes out of
  // Run.
  EXPECT_THROW(loops.Run(logic::OffLoop(loops.Blocking(), []() -> int { throw std::runtime_error("x"); })),
               std::runtime_error);
}

TEST(WakeList, WakeCancelsTheTimersOfTheOwnersItNamesOnly) {
  logic::Loops loops(2, 1);
  logic::WakeList waits;
  // Only the addresses of stopped and running matter, as owner keys that Wake's predicate
  // compares.
  const int stopped = 0, running = 0;
  std::atomic<int> enlisted{0};
  // Each wait answers whether its timer was cut short.
  const auto wait = [&](const int* owner, std::chrono::milliseconds time) -> logic::Awaitable<bool> {
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, time);
    const auto ticket = waits.Enlist(timer, owner);
    ++enlisted;
    boost::system::error_code cut;
    // redirect_error turns cancellation into an error code instead of an exception, so
    // operation_aborted tells a woken wait from one that ran out.
    co_await timer.async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, cut));
    // Dismiss takes the ended timer off the list before the coroutine and its timer go away.
    waits.Dismiss(ticket);
    co_return cut == boost::asio::error::operation_aborted;
  };
  auto longWait = boost::asio::co_spawn(loops.Next(), wait(&stopped, 1h), boost::asio::use_future);
  auto shortWait = boost::asio::co_spawn(loops.Next(), wait(&running, 50ms), boost::asio::use_future);
  while (enlisted.load() < 2) std::this_thread::yield();
  // The yield loop above ensures both timers are enlisted first; an earlier Wake could miss the
  // long wait.
  waits.Wake([&](const void* owner) { return owner == &stopped; });
  EXPECT_TRUE(longWait.get()) << "woken at once, long before its hour";
  EXPECT_FALSE(shortWait.get()) << "ran its time out";
}

}  // namespace
