#include "ntp/clock.h"

namespace ntp {
namespace {

class System final : public Clock {
 public:
  std::int64_t UnixNs() const override {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  }
  TimePoint Now() const override { return std::chrono::steady_clock::now(); }
  bool WaitUntil(std::condition_variable_any& cv, std::unique_lock<std::mutex>& lock, TimePoint deadline,
                 std::stop_token stop, const std::function<bool()>& ready) const override {
    // No conversion of the farthest instant to the system's clocks, which could overflow.
    if (deadline == TimePoint::max()) return cv.wait(lock, stop, ready);
    return cv.wait_until(lock, stop, deadline, ready);
  }
};

}  // namespace

const Clock& SystemClock() {
  static const System clock;
  return clock;
}

}  // namespace ntp
