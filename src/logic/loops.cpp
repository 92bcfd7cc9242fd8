/*
 * Starts the event-loop threads and the blocking pool, and hands out the loops in turn. Keeps a
 * list of timers that a stop cancels, each on its own loop. Each loop's work guard keeps its
 * io_context running while it has nothing to do, until stop drops the guard.
 */
#include "logic/loops.h"

#include <algorithm>
#include <thread>

namespace logic {

Loops::Loops(std::size_t count, std::size_t blocking) : blocking_(std::max<std::size_t>(blocking, 1)) {
  try {
    for (std::size_t i = 0; i < std::max<std::size_t>(count, 1); ++i) {
      auto loop = std::make_unique<Loop>();
      // The context is captured by address: each Loop sits behind a unique_ptr, so it stays in
      // place as the vector grows.
      loop->thread = Thread([context = &loop->context] { context->run(); });
      loops_.push_back(std::move(loop));
    }
  } catch (...) {
    stop();
    throw;
  }
}

Loops::~Loops() { stop(); }

// Dropping the guard and stopping the context makes run return even with handlers still queued;
// the loop threads are joined before the pool.
void Loops::stop() {
  for (auto& loop : loops_) {
    loop->keep.reset();
    loop->context.stop();
  }
  for (auto& loop : loops_) loop->thread.Join();
  blocking_.stop();
  blocking_.join();
}

std::uint64_t WakeList::Enlist(boost::asio::steady_timer& timer, const void* owner) {
  const std::lock_guard lock(mutex_);
  const std::uint64_t id = next_++;
  waits_.emplace(id, Wait{&timer, timer.get_executor(), owner});
  return id;
}

void WakeList::Dismiss(std::uint64_t id) {
  const std::lock_guard lock(mutex_);
  waits_.erase(id);
}

// The cancel is posted rather than done here; the posted handler looks the id up again, so a wait
// dismissed in between is left alone.
void WakeList::Wake(const std::function<bool(const void*)>& stopped) {
  const std::lock_guard lock(mutex_);
  for (const auto& [id, wait] : waits_) {
    if (!stopped(wait.owner)) continue;
    // On the timer's own loop, and only while its wait still goes on: the
    // timer is gone once its coroutine has dismissed it.
    boost::asio::post(wait.executor, [this, id = id] {
      const std::lock_guard again(mutex_);
      if (const auto found = waits_.find(id); found != waits_.end()) found->second.timer->cancel();
    });
  }
}

Executor Loops::Next() {
  return loops_[next_.fetch_add(1, std::memory_order_relaxed) % loops_.size()]->context.get_executor();
}

// hardware_concurrency may report 0; at least one loop is kept.
std::size_t DefaultLoopCount() { return std::max(1u, std::thread::hardware_concurrency()); }

}  // namespace logic
