#pragma once
// The process-wide network time offset: the local clock plus ntpOffSetTime is
// network time (GetNtpTime). A TimeService learns the offset from SNTP
// servers and keeps it up to date in the background: a start-up
// synchronisation (up to 5 parallel runs over the server list), a sequential
// query every 3 hours, and a watch for steps of the local clock every 30
// seconds whose offset absorbs a step, so that network time stays continuous.
//
// Nothing starts by itself: the program makes one TimeService, at its start,
// when IMTEST_NTP_SERVERS names servers. Without one nothing is sent and the
// offset stays 0.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "ntp/channel.h"
#include "ntp/client.h"
#include "ntp/clock.h"
#include "ntp/servers.h"
#include "support/failure.h"

namespace ntp {

// The local time plus the process-wide offset, Unix nanoseconds.
std::int64_t GetNtpTime();

// The process-wide offset in nanoseconds (ntpOffSetTime), which only a
// TimeService changes.
std::int64_t NtpOffset();

// One query to one server: the offset of its clock in nanoseconds, or why
// there is none. It gives up at the deadline or at the stop request.
using Query = std::function<support::ValueWithFailure<std::int64_t>(const Server&, Clock::TimePoint deadline,
                                                                    std::stop_token stop)>;

class TimeService {
 public:
  static constexpr int kStartupRuns = 5;
  static constexpr int kWorkers = 10;
  static constexpr std::chrono::seconds kQueryTimeout{5};
  static constexpr std::chrono::hours kSyncPeriod{3};
  static constexpr std::chrono::seconds kWatchPeriod{30};
  static constexpr std::int64_t kJumpMs = 200;  // a drift this large, either way, is a step of the clock

  // Starts the three tasks over `servers` (not empty), in their order of
  // preference. The offset is the process-wide one unless one is given.
  explicit TimeService(std::vector<Server> servers, Query query = QueryOffset, const Clock& clock = SystemClock());
  TimeService(std::vector<Server> servers, Query query, const Clock& clock, std::atomic<std::int64_t>& offset);
  // Stops the tasks and the queries in flight, without waiting for any
  // deadline.
  ~TimeService();
  TimeService(const TimeService&) = delete;
  TimeService& operator=(const TimeService&) = delete;

  // Takes the start-up synchronisation's outcome from syncTimeCh, waiting at
  // most until one query deadline after the service started, and tells
  // whether the service has an offset from a server by then.
  bool AwaitStartup();
  // Whether some query has answered.
  bool Synchronised() const { return synchronised_.load(); }
  std::int64_t OffsetNs() const { return ntpOffSetTime_.load(); }

 private:
  void retrySyncNtpTime();
  bool asyncNtpTime();
  void loopSyncNtpTime();
  void syncNtpTime();
  void loopCheckSystemTime();
  void store(std::int64_t offsetNs);
  bool sleepUntil(Clock::TimePoint deadline);

  const std::vector<Server> servers_;
  const Query query_;
  const Clock& clock_;
  std::atomic<std::int64_t>& ntpOffSetTime_;
  const Clock::TimePoint started_;
  std::atomic<bool> synchronised_{false};
  Channel<bool> syncTimeCh_;
  struct ClockStepped {};
  Channel<ClockStepped> chSystemTimeChange_;
  std::stop_source stop_;
  std::mutex sleepMutex_;
  std::condition_variable_any sleeping_;
  std::vector<std::jthread> tasks_;  // last: they use everything above
};

// The service IMTEST_NTP_SERVERS asks for: none when it names no server, the
// failure when its text is no list of servers.
support::ValueWithFailure<std::unique_ptr<TimeService>> StartFromEnvironment(Query query = QueryOffset);

}  // namespace ntp
