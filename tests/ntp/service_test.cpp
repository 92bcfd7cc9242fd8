// The time service with a fake clock and fake queries, so that its deadlines,
// its 3-hour and 30-second tickers and steps of the local clock take no time:
// the start-up synchronisation with silent and answering servers, the run's
// cancellation of queries in flight, the clock-jump watch and the periodic
// sequential query, a prompt stop, and IMTEST_NTP_SERVERS deciding whether
// the service exists at all.
#include "ntp/service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "helpers/fake_clock.h"
#include "ntp/environment_variable.h"

namespace {

using namespace std::chrono_literals;
using ntp::Clock;
using ntp::Server;
using ntp::TimeService;

constexpr std::int64_t kMs = 1'000'000;

using testsupport::FakeClock;

// Servers by name: silent (the query fails at once) unless told to answer
// with an offset, or to hang until its query is stopped. Every call is noted
// in order, with the time it was given.
class FakeQueries {
 public:
  explicit FakeQueries(const Clock& clock) : clock_(clock) {}

  void Answer(const std::string& host, std::int64_t offsetNs) {
    const std::lock_guard lock(mutex_);
    answers_[host] = offsetNs;
  }
  void Hang(const std::string& host) {
    const std::lock_guard lock(mutex_);
    hanging_.insert(host);
  }
  // Answers wait until `n` queries hang.
  void AnswerOnceHung(int n) {
    const std::lock_guard lock(mutex_);
    answerOnceHung_ = n;
  }

  ntp::Query Query() {
    return [this](const Server& server, Clock::TimePoint deadline, std::stop_token stop) {
      std::unique_lock lock(mutex_);
      calls_.push_back(server.host);
      timeouts_.push_back(deadline - clock_.Now());
      called_.notify_all();
      if (hanging_.count(server.host)) {
        ++hung_;
        called_.notify_all();
        // Only a stop should end this; the bound keeps a broken one from hanging the test.
        called_.wait_for(lock, stop, 20s, [] { return false; });
        (stop.stop_requested() ? released_ : timedOut_)++;
        return support::ValueWithFailure<std::int64_t>{0, support::Failure("stopped")};
      }
      const auto answer = answers_.find(server.host);
      if (answer == answers_.end()) return support::ValueWithFailure<std::int64_t>{0, support::Failure("silent")};
      if (!called_.wait_for(lock, 20s, [&] { return hung_ >= answerOnceHung_; })) ++timedOut_;
      return support::ValueWithFailure<std::int64_t>{answer->second, {}};
    };
  }

  std::vector<std::string> Calls() const {
    const std::lock_guard lock(mutex_);
    return calls_;
  }
  // The calls so far, forgotten.
  std::vector<std::string> TakeCalls() {
    const std::lock_guard lock(mutex_);
    timeouts_.clear();
    return std::exchange(calls_, {});
  }
  std::size_t CallsOf(const std::string& host) const {
    const auto calls = Calls();
    return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), host));
  }
  std::vector<std::chrono::nanoseconds> Timeouts() const {
    const std::lock_guard lock(mutex_);
    return timeouts_;
  }
  // False when `n` calls have not come within a generous while.
  bool AwaitCalls(std::size_t n) {
    std::unique_lock lock(mutex_);
    return called_.wait_for(lock, 20s, [&] { return calls_.size() >= n; });
  }
  void AwaitHung(int n) {
    std::unique_lock lock(mutex_);
    called_.wait(lock, [&] { return hung_ == n; });
  }
  int Released() const {
    const std::lock_guard lock(mutex_);
    return released_;
  }
  int TimedOut() const {
    const std::lock_guard lock(mutex_);
    return timedOut_;
  }

 private:
  const Clock& clock_;
  mutable std::mutex mutex_;
  std::condition_variable_any called_;
  std::map<std::string, std::int64_t> answers_;
  std::set<std::string> hanging_;
  std::vector<std::string> calls_;
  std::vector<std::chrono::nanoseconds> timeouts_;
  int hung_ = 0;
  int answerOnceHung_ = 0;
  int released_ = 0;
  int timedOut_ = 0;
};

std::vector<Server> Named(const std::vector<std::string>& hosts) {
  std::vector<Server> servers;
  for (const auto& host : hosts) servers.push_back({host, 123});
  return servers;
}

std::vector<std::string> Hosts(const std::string& prefix, int count) {
  std::vector<std::string> hosts;
  for (int i = 0; i < count; ++i) hosts.push_back(prefix + std::to_string(i));
  return hosts;
}

class TimeServiceTest : public ::testing::Test {
 protected:
  std::unique_ptr<TimeService> Start(const std::vector<std::string>& hosts) {
    return std::make_unique<TimeService>(Named(hosts), queries.Query(), clock, offset);
  }

  FakeClock clock;
  FakeQueries queries{clock};
  std::atomic<std::int64_t> offset{0};
};

TEST_F(TimeServiceTest, SilentServersGiveFiveRunsAndNoOffset) {
  const auto hosts = Hosts("silent", 12);  // more than the 10 workers
  const auto service = Start(hosts);
  EXPECT_FALSE(service->AwaitStartup());
  EXPECT_FALSE(service->Synchronised());
  EXPECT_EQ(offset.load(), 0);
  for (const auto& host : hosts) EXPECT_EQ(queries.CallsOf(host), 5u) << host;
  for (const auto timeout : queries.Timeouts()) EXPECT_EQ(timeout, 5s);
}

TEST_F(TimeServiceTest, OneAnsweringServerAmongSilentOnesSetsTheOffset) {
  const auto hosts = Hosts("s", 25);
  queries.Answer("s17", 1234 * kMs);
  const auto service = Start(hosts);
  EXPECT_TRUE(service->AwaitStartup());
  EXPECT_TRUE(service->Synchronised());
  EXPECT_EQ(offset.load(), 1234 * kMs);
  EXPECT_EQ(service->OffsetNs(), 1234 * kMs);
  // One run did it: no server was asked twice.
  for (const auto& host : hosts) EXPECT_LE(queries.CallsOf(host), 1u) << host;
  EXPECT_EQ(queries.CallsOf("s17"), 1u);
}

TEST_F(TimeServiceTest, TheFirstAnswerEndsTheQueriesStillInFlight) {
  // Nine workers hang on their servers; the tenth answers while they do.
  auto hosts = Hosts("hang", 9);
  for (const auto& host : hosts) queries.Hang(host);
  hosts.push_back("answers");
  for (const auto& more : Hosts("later", 5)) hosts.push_back(more);
  queries.Answer("answers", -3 * kMs);
  queries.AnswerOnceHung(9);
  const auto service = Start(hosts);
  EXPECT_TRUE(service->AwaitStartup());
  EXPECT_EQ(offset.load(), -3 * kMs);
  EXPECT_EQ(queries.Released(), 9);
  EXPECT_EQ(queries.TimedOut(), 0);
}

TEST_F(TimeServiceTest, StopsAtOnceWithQueriesInFlight) {
  for (const auto& host : Hosts("hang", 4)) queries.Hang(host);
  {
    // The real clock: its 3-hour and 30-second waits must end at the stop too.
    const TimeService service(Named(Hosts("hang", 4)), queries.Query(), ntp::SystemClock(), offset);
    queries.AwaitHung(4);
  }
  EXPECT_EQ(queries.Released(), 4);
  EXPECT_EQ(queries.TimedOut(), 0);
}

class ClockJumpTest : public TimeServiceTest {
 protected:
  void SetUp() override { StartQuiet({"a", "b"}); }

  // A new service on silent servers, its start-up synchronisation over and
  // its loops waiting, at offset 0.
  void StartQuiet(const std::vector<std::string>& hosts) {
    service.reset();
    offset.store(0);
    service = Start(hosts);
    ASSERT_FALSE(service->AwaitStartup());
    queries.TakeCalls();
    clock.AwaitWaiters(2);
  }

  // One tick of the 30-second watch, the local clock stepping by `step`
  // meanwhile; returns the servers asked since the last tick.
  std::vector<std::string> Tick(std::chrono::milliseconds step, bool jump) {
    clock.Advance(TimeService::kWatchPeriod, step);
    // A jump: the sequential query asks every server (all are silent).
    if (jump) {
      EXPECT_TRUE(queries.AwaitCalls(2)) << step.count();
    }
    clock.AwaitWaiters(2);
    return queries.TakeCalls();
  }

  std::unique_ptr<TimeService> service;
  const std::vector<std::string> sequentialQuery{"a", "b"};
};

TEST_F(ClockJumpTest, AStepOf200MsOrMoreMovesTheOffsetTheOtherWayAndQueriesAgain) {
  const struct {
    std::vector<std::chrono::milliseconds> steps;  // one per tick
    std::int64_t offsetMs;                         // afterwards
    std::vector<bool> jumps;                       // which ticks saw a jump
  } cases[] = {
      {{1000ms}, -1000, {true}},
      {{-1000ms}, 1000, {true}},
      {{199ms}, 0, {false}},
      {{-199ms}, 0, {false}},
      {{200ms}, -200, {true}},
      {{-200ms}, 200, {true}},
      // The drift counts from the last check: 199 ms and 1 ms more is a jump.
      {{199ms, 1ms}, -200, {false, true}},
      {{150ms, -150ms, 150ms}, 0, {false, false, false}},
      // After a jump the drift counts from the new time.
      {{1000ms, 199ms}, -1000, {true, false}},
  };
  for (const auto& c : cases) {
    StartQuiet({"a", "b"});
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const auto asked = Tick(c.steps[i], c.jumps[i]);
      EXPECT_EQ(asked, c.jumps[i] ? sequentialQuery : std::vector<std::string>{}) << c.offsetMs << " tick " << i;
    }
    EXPECT_EQ(offset.load(), c.offsetMs * kMs) << c.offsetMs;
  }
}

TEST_F(ClockJumpTest, TheSequentialQueryTakesTheFirstAnswerInListOrder) {
  StartQuiet({"a", "b", "c"});
  queries.Answer("b", 5000 * kMs);
  queries.Answer("c", 9000 * kMs);
  EXPECT_EQ(Tick(1000ms, true), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(offset.load(), 5000 * kMs) << "the answer replaces what the jump set";
  EXPECT_TRUE(service->Synchronised());
}

TEST_F(ClockJumpTest, TheSequentialQueryRunsEveryThreeHoursAndAStepRestartsThePeriod) {
  constexpr int kTicksPerPeriod = TimeService::kSyncPeriod / TimeService::kWatchPeriod;  // 360
  for (int tick = 1; tick < kTicksPerPeriod; ++tick) ASSERT_TRUE(Tick(0ms, false).empty()) << tick;
  EXPECT_EQ(Tick(0ms, false), sequentialQuery) << "3 hours after the start";

  // A step one tick later: a query at once, and the next one a whole period after it.
  EXPECT_EQ(Tick(1000ms, true), sequentialQuery);
  for (int tick = 1; tick < kTicksPerPeriod; ++tick) ASSERT_TRUE(Tick(0ms, false).empty()) << tick;
  EXPECT_EQ(Tick(0ms, false), sequentialQuery) << "3 hours after the step";
}

TEST(TimeServiceFromEnvironment, OnlyNamedServersStartIt) {
  std::atomic<int> queried{0};
  const auto counting = [&queried](const Server&, Clock::TimePoint, std::stop_token) {
    ++queried;
    return support::ValueWithFailure<std::int64_t>{0, support::Failure("silent")};
  };
  for (const char* off : {static_cast<const char*>(nullptr), "", "  "}) {
    const testsupport::EnvironmentVariable variable("IMTEST_NTP_SERVERS", off);
    const auto [service, err] = ntp::StartFromEnvironment(counting);
    EXPECT_FALSE(err) << err;
    EXPECT_EQ(service, nullptr) << (off ? off : "unset");
  }
  EXPECT_EQ(queried.load(), 0) << "no query, so no socket and no packet";
  {
    const testsupport::EnvironmentVariable variable("IMTEST_NTP_SERVERS", "127.0.0.1:0");
    const auto [service, err] = ntp::StartFromEnvironment(counting);
    EXPECT_EQ(service, nullptr);
    EXPECT_NE(err.Text().find("IMTEST_NTP_SERVERS"), std::string::npos) << err;
  }
  const testsupport::EnvironmentVariable variable("IMTEST_NTP_SERVERS", "127.0.0.1:9,127.0.0.1:10");
  const auto [service, err] = ntp::StartFromEnvironment(counting);
  ASSERT_NE(service, nullptr) << err;
  EXPECT_FALSE(service->AwaitStartup());
  EXPECT_EQ(queried.load(), 2 * TimeService::kStartupRuns);
  EXPECT_EQ(ntp::NtpOffset(), 0);
}

}  // namespace
