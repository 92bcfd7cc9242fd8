#pragma once
// Where a run's teams run: a few event-loop threads, each running one
// io_context, on which every team is a coroutine; a request or a wait
// suspends the coroutine, never the thread. Work that blocks (the slow hash
// of a new identity) goes to a small pool beside them, and the coroutine
// waits for it without holding its loop. No lock is ever held across a
// `co_await`.
#include <utility>  // before Asio: its coroutine header needs std::exchange

#include <atomic>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>
#include <cstddef>
#include <cstdint>
#include <list>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "logic/thread.h"

namespace logic {

template <class T>
using Awaitable = boost::asio::awaitable<T>;
using Executor = boost::asio::any_io_executor;

class Loops {
 public:
  // Starts `count` loop threads (at least one) and `blocking` pool threads.
  // Throws std::system_error when the system refuses a thread.
  Loops(std::size_t count, std::size_t blocking);
  // Stops the loops and joins their threads; what they still held is dropped.
  ~Loops();
  Loops(const Loops&) = delete;
  Loops& operator=(const Loops&) = delete;

  // The loops in turn, so that teams spread evenly over them.
  Executor Next();
  boost::asio::thread_pool& Blocking() { return blocking_; }

  // Runs `work` on a loop and waits for it on the calling thread, which
  // must not be a loop thread: what tests and one-off calls use.
  template <class T>
  T Run(Awaitable<T> work) {
    return boost::asio::co_spawn(Next(), std::move(work), boost::asio::use_future).get();
  }

 private:
  void stop();
  struct Loop {
    boost::asio::io_context context{1};
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> keep{context.get_executor()};
    Thread thread;
  };
  std::vector<std::unique_ptr<Loop>> loops_;
  std::atomic<std::size_t> next_{0};
  boost::asio::thread_pool blocking_;
};

// The number of loops a run has unless told otherwise: one per core.
std::size_t DefaultLoopCount();

// Runs `work` on `pool` and resumes the calling coroutine on its own
// executor with the result (an exception of `work` is thrown there).
template <class F>
Awaitable<std::invoke_result_t<F&>> OffLoop(boost::asio::thread_pool& pool, F work) {
  using Result = std::invoke_result_t<F&>;
  using Slot = std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>>;
  const Executor home = co_await boost::asio::this_coro::executor;
  Slot result{};
  std::exception_ptr error;
  co_await boost::asio::async_initiate<decltype(boost::asio::use_awaitable), void()>(
      [&](auto handler) {
        boost::asio::post(pool, [&, home, handler = std::move(handler)]() mutable {
          try {
            if constexpr (std::is_void_v<Result>) {
              work();
            } else {
              result.emplace(work());
            }
          } catch (...) {
            error = std::current_exception();
          }
          boost::asio::post(home, std::move(handler));
        });
      },
      boost::asio::use_awaitable);
  if (error) std::rethrow_exception(error);
  if constexpr (!std::is_void_v<Result>) co_return std::move(*result);
}

// The timers that a stop must cut short. A wait enlists its timer with the
// owner it waits for; Wake cancels, each on its own loop, the timers whose
// owner `stopped` names, so that their coroutines wake at once.
class WakeList {
 public:
  std::uint64_t Enlist(boost::asio::steady_timer& timer, const void* owner);
  void Dismiss(std::uint64_t id);
  void Wake(const std::function<bool(const void*)>& stopped);

 private:
  struct Wait {
    boost::asio::steady_timer* timer;
    Executor executor;
    const void* owner;
  };
  std::mutex mutex_;
  std::unordered_map<std::uint64_t, Wait> waits_;
  std::uint64_t next_ = 0;
};

// A counting semaphore for coroutines on any loops: Acquire suspends the
// caller until a unit is free, first come first served.
class AsyncSemaphore {
 public:
  explicit AsyncSemaphore(std::int64_t units) : free_(units) {}

  // A unit at once, if one is free: no coroutine is made for it.
  bool TryAcquire();
  Awaitable<void> Acquire();
  void Release();

 private:
  struct Waiter {
    virtual ~Waiter() = default;
    virtual void Resume() = 0;
  };
  template <class Handler>
  struct Resumer final : Waiter {
    explicit Resumer(Handler h) : handler(std::move(h)) {}
    void Resume() override {
      auto executor = boost::asio::get_associated_executor(handler);
      boost::asio::post(executor, std::move(handler));
    }
    Handler handler;
  };
  std::mutex mutex_;
  std::int64_t free_;
  std::list<std::unique_ptr<Waiter>> waiting_;  // not a deque: an empty one allocates nothing
};

inline bool AsyncSemaphore::TryAcquire() {
  const std::lock_guard lock(mutex_);
  if (free_ <= 0) return false;
  --free_;
  return true;
}

inline Awaitable<void> AsyncSemaphore::Acquire() {
  if (TryAcquire()) co_return;
  co_await boost::asio::async_initiate<decltype(boost::asio::use_awaitable), void()>(
      [this](auto handler) {
        std::unique_lock lock(mutex_);
        if (free_ > 0) {
          // Freed between the first look and now.
          --free_;
          lock.unlock();
          Resumer<decltype(handler)>(std::move(handler)).Resume();
          return;
        }
        waiting_.push_back(std::make_unique<Resumer<decltype(handler)>>(std::move(handler)));
      },
      boost::asio::use_awaitable);
}

inline void AsyncSemaphore::Release() {
  std::unique_ptr<Waiter> next;
  {
    const std::lock_guard lock(mutex_);
    if (waiting_.empty()) {
      ++free_;
      return;
    }
    next = std::move(waiting_.front());
    waiting_.pop_front();
  }
  next->Resume();
}

}  // namespace logic
