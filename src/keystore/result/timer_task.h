#pragma once
// The support package's timer task: groups of ticks due at whole Unix seconds,
// handed to a handler when due, in due-time order, on a thread of its own.
// Nothing in this system adds a tick, so the task that keystore::Runtime
// starts only waits.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "keystore/common/bytes.h"

namespace keystore {

struct Tick {
  std::string className;
  Bytes params;
};

using TickHandler = std::function<void(std::string_view className, ByteView params)>;

// The name its thread carries, so that the thread can be told from others.
inline constexpr std::string_view kTimerThreadName = "keystore-timer";

class TimerTask {
 public:
  explicit TimerTask(TickHandler handler);
  ~TimerTask();  // cancels and waits for the task
  TimerTask(const TimerTask&) = delete;
  TimerTask& operator=(const TimerTask&) = delete;

  // Adds a tick to the group due at that second; the task looks again.
  void Add(std::int64_t dueUnixSeconds, Tick tick);
  void Cancel();

 private:
  void Run(std::stop_token stop);

  std::mutex lock_;
  std::condition_variable_any update_;
  std::map<std::int64_t, std::vector<Tick>> groups_;  // by due time
  TickHandler handler_;
  std::jthread thread_;
};

// The process-wide dictionary of tick classes; unknown classes are ignored.
void RegisterTickClass(std::string className, TickHandler function);
void DispatchTick(std::string_view className, ByteView params);

}  // namespace keystore
