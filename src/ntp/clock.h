#pragma once
// The clocks the time service reads and waits on. The service takes one as a
// parameter, so that tests drive its tickers and deadlines, and steps of the
// local clock, without waiting for them.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stop_token>

namespace ntp {

class Clock {
 public:
  // Tickers and deadlines count on this monotonic time.
  using TimePoint = std::chrono::steady_clock::time_point;

  virtual ~Clock() = default;

  // The local clock (the one the offset corrects), Unix nanoseconds.
  virtual std::int64_t UnixNs() const = 0;
  virtual TimePoint Now() const = 0;
  // Waits on `cv`, whose mutex `lock` holds, until `ready()` (true is
  // returned), a stop request or `deadline` (false). TimePoint::max() waits
  // without a deadline. Whoever makes `ready()` true notifies `cv`.
  virtual bool WaitUntil(std::condition_variable_any& cv, std::unique_lock<std::mutex>& lock, TimePoint deadline,
                         std::stop_token stop, const std::function<bool()>& ready) const = 0;
};

// The system clock and the steady clock of this machine.
const Clock& SystemClock();

}  // namespace ntp
