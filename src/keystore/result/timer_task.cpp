/*
 * Runs ticks on a background thread in due-time order. Add files a tick under the whole Unix
 * second it is due and wakes the thread. The thread sleeps until the earliest second, takes that
 * whole group out of the map, and hands each tick to the handler with the lock released. Add and
 * the thread reach the groups only through one shared mutex. Separately, a process-wide dictionary
 * maps class names to handlers for DispatchTick to look up.
 */
#include "keystore/result/timer_task.h"

#include <pthread.h>

#include <chrono>
#include <string>
#include <utility>

namespace keystore {
namespace {

using Clock = std::chrono::system_clock;

struct TickClasses {
  std::mutex lock;
  std::map<std::string, TickHandler, std::less<>> functions;
};

// A function-local static, so the dictionary exists on first use whatever the order of static
// initialisation.
TickClasses& Classes() {
  static TickClasses classes;
  return classes;
}

}  // namespace

// The thread starts in the initialiser list; handler_ is declared before thread_, so it is ready
// before Run can call it.
TimerTask::TimerTask(TickHandler handler)
    : handler_(std::move(handler)), thread_([this](std::stop_token s) { Run(s); }) {
  // Named from here, so that the name is there once the task is made.
  pthread_setname_np(thread_.native_handle(), std::string(kTimerThreadName).c_str());
}

TimerTask::~TimerTask() { Cancel(); }

void TimerTask::Cancel() {
  thread_.request_stop();
  // Skips the join when called from the task's own thread, for example by a handler, since a
  // thread joining itself throws; a second call finds the thread no longer joinable.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void TimerTask::Add(std::int64_t dueUnixSeconds, Tick tick) {
  {
    std::lock_guard guard(lock_);
    groups_[dueUnixSeconds].push_back(std::move(tick));
  }
  update_.notify_one();
}

void TimerTask::Run(std::stop_token stop) {
  std::unique_lock guard(lock_);
  while (!stop.stop_requested()) {
    // With nothing queued, the thread still wakes once a day to look again.
    auto deadline = Clock::now() + std::chrono::hours(24);
    if (!groups_.empty()) deadline = Clock::time_point(std::chrono::seconds(groups_.begin()->first));
    // Wakes on the deadline, on an added tick (a new earliest group) or on cancellation.
    update_.wait_until(guard, stop, deadline, [&] {
      return !groups_.empty() && Clock::time_point(std::chrono::seconds(groups_.begin()->first)) < deadline;
    });
    if (stop.stop_requested()) return;
    // Woke early or spuriously, or a new group arrived: go round and recompute the deadline.
    if (groups_.empty() || Clock::now() < Clock::time_point(std::chrono::seconds(groups_.begin()->first))) continue;
    std::vector<Tick> due = std::move(groups_.begin()->second);
    groups_.erase(groups_.begin());
    // Unlocked while handlers run, so that a handler can call Add without deadlocking.
    guard.unlock();
    for (const Tick& tick : due) handler_(tick.className, tick.params);
    guard.lock();
  }
}

void RegisterTickClass(std::string className, TickHandler function) {
  std::lock_guard guard(Classes().lock);
  Classes().functions[std::move(className)] = std::move(function);
}

// The handler is copied under the lock and called outside it, so a handler may itself register
// classes.
void DispatchTick(std::string_view className, ByteView params) {
  TickHandler function;
  {
    std::lock_guard guard(Classes().lock);
    const auto found = Classes().functions.find(className);
    if (found == Classes().functions.end()) return;
    function = found->second;
  }
  function(className, params);
}

}  // namespace keystore
