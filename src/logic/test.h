#pragma once
// The run engine: the test object (one per process) and the run thread
// object (one per run thread), the worker pool, the stop policy and the
// user-index arithmetic. It knows entries only as ITaskParam and threads only
// as ITask_cl; what an entry does is decided by FuncRunTask.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "logic/helpers.h"
#include "logic/log.h"
#include "logic/loops.h"
#include "logic/metrics.h"
#include "logic/progress_log.h"
#include "logic/rule.h"
#include "logic/sync.h"
#include "ntp/clock.h"
#include "stats/record_book.h"
#include "stats/summary.h"
#include "stats/threshold.h"

namespace logic {

class Test_cl;

// The pool runners of one run thread, kept while it walks its entries: a
// parallel entry hands its runs to the runners there are and starts more
// only when it needs more at once, so a loop of parallel entries starts no
// coroutine a pass. The runners take run numbers in turn and the last to
// finish wakes the thread. All of it goes on the thread's loop.
struct Crew {
  struct Member {
    AsyncSemaphore wake{0};
  };
  std::vector<std::unique_ptr<Member>> members;
  const ITaskParam* param = nullptr;
  std::int64_t count = 0;  // runs of the current entry
  std::int64_t next = 0;   // runs taken
  std::int64_t busy = 0;   // members at work on it
  std::int64_t alive = 0;
  bool disbanded = false;
  AsyncSemaphore finished{0};  // the entry's runs have ended, or the last member has left
};

// Detached runs ("并发" below 0) going at once, over the whole run.
inline constexpr std::int64_t kMostDetachedRuns = 100000;

// The files a run writes beside its log, by the suffix after the run's name.
inline constexpr std::string_view kSummarySuffix = ".summary.json";
inline constexpr std::string_view kReportSuffix = ".report.html";

// The messages of the rule's checks that fail, in the order of the checks
// (a run reports the first).
std::vector<const char*> RuleProblems(const TestRule_st& rule);

class ITask_cl : public std::enable_shared_from_this<ITask_cl> {
 public:
  virtual ~ITask_cl() = default;
  virtual Test_cl& GetTask() = 0;
  virtual std::int64_t GetTaskIndex() const = 0;
  virtual bool IsStop() const = 0;
  virtual void Log(std::int64_t level, const LogValue& value) = 0;
  virtual void SetTaskIndex(std::int64_t index) = 0;
  virtual void Stop() = 0;
  // How late the thread's current paced pass started (0 on time), or
  // RecordBook::kNotPaced outside paced loops: what its exchanges' response
  // times add to their durations.
  virtual std::int64_t PassLatenessNs() const { return stats::RecordBook::kNotPaced; }
};

class Test_cl {
 public:
  Test_cl() = default;
  virtual ~Test_cl();
  Test_cl(const Test_cl&) = delete;
  Test_cl& operator=(const Test_cl&) = delete;

  // Validates the rule, then creates the run log and the progress log and
  // starts the event loops.
  bool ReadRule(const TestRule_st& rule);
  // Takes the rule for checks without a run: no log, no workers.
  void SetRule(const TestRule_st& newRule) { rule = newRule; }

  // Runs every thread of the test, each a coroutine on the loops, and
  // returns when all have ended.
  void RunTask(std::string_view testVersion, const std::function<Awaitable<void>(std::int64_t, std::int64_t)>& newTask);

  // How many event loops the run threads share (before ReadRule; default:
  // one per core).
  void SetLoopCount(std::size_t count) { loopCount_ = count; }
  // The loops, started on first use.
  Loops& EventLoops();
  // Runs `work` on the pool beside the loops (it may block); the caller's
  // loop goes on meanwhile.
  template <class F>
  Awaitable<std::invoke_result_t<F&>> OffLoop(F work) {
    return logic::OffLoop(EventLoops().Blocking(), std::move(work));
  }

  // Waits for the detached runs that are still going.
  void WaitDetached() { detached_.Wait(); }

  // Through the run log, or on the console as JSON while there is none.
  void Log(std::int64_t level, const LogValue& value);

  // False when a line of this level reaches neither the console nor the file,
  // so that callers can skip building it.
  bool WouldLog(std::int64_t level) const { return !log || level >= std::min(rule.PrintLogLevel, rule.FileLogLevel); }

  bool IsStop() const { return stop.load() != 0; }
  // Stops the whole run from outside (an operator's signal); counts as a
  // failure of the run.
  void StopRun() {
    failed.store(true);
    stopAll(true);
  }
  // True when any thread was stopped by a failure.
  bool Failed() const { return failed.load(); }
  // True when a failure or a signal stopped the run; a run ended by its
  // duration was not.
  bool Interrupted() const { return interrupted_.load(); }

  // The clock that paced passes, the run's duration and its ramp-up wait on
  // (tests hand in one they drive).
  void SetWaitClock(const ntp::Clock& clock) { waitClock_ = &clock; }
  const ntp::Clock& WaitClock() const { return *waitClock_; }
  // Ends the run gracefully this long after it started: every thread ends
  // after its current entry, as after a signal, but it is no failure.
  void SetRunDuration(std::chrono::nanoseconds duration) { duration_ = duration; }
  // Starts the run threads spread evenly over this time: thread k of n at k·D/n.
  void SetRampUp(std::chrono::nanoseconds rampUp) { rampUp_ = rampUp; }
  // Waits until `due` on the wait clock; false, at once, when `thread` or
  // the run is stopped first.
  Awaitable<bool> WaitUntil(const ITask_cl& thread, ntp::Clock::TimePoint due);
  // Waits `time` on the machine's clock, cut short the same way.
  Awaitable<bool> SleepFor(const ITask_cl& thread, std::chrono::nanoseconds time);

  // The thresholds judged at the end of the run; an operation they name
  // must be one of `operations`. False (logged) for one that is malformed.
  bool SetThresholds(const std::vector<std::string>& exprs, std::span<const std::string_view> operations);
  // After WriteRunOutputs: whether a threshold failed.
  bool ThresholdsFailed() const { return !stats::AllPassed(thresholdResults_); }

  bool CheckUserIndex(std::int64_t userIndex, std::string_view title, const LogValue& value);

  std::chrono::nanoseconds GetTimeout() const { return SecondsToDuration(rule.Timeout); }
  std::int64_t GetTeamMax() const { return rule.Concurrent ? rule.StartTeam + 1 : rule.StartTeam + rule.TeamCount; }
  std::int64_t GetUserMax() const { return rule.MemberCount * GetTeamMax(); }
  const TestRule_st& Rule() const { return rule; }
  // The progress log, once the rule is read.
  const ProgressLog* Progress() const { return progress.get(); }

  // Every exchange of the run, by the program's own keys.
  stats::RecordBook& Records() { return records_; }

  // The run's clock, asked once as the run starts (it may wait): the
  // summary's times are the system clock plus its offset. Without one they
  // are the system clock's, not synchronised.
  void SetRunClock(std::function<stats::ClockInfo()> runClock) { runClock_ = std::move(runClock); }

  // Serves the live metrics at HOST:PORT until `linger` after the run's
  // outputs are written (the final numbers from the end of the run on);
  // logs and returns false when the address is bad or taken.
  bool ServeMetrics(const std::string& hostPort, std::chrono::nanoseconds linger = {});

  // At the end of a run that started: <run>.summary.json and
  // <run>.report.html in the log directory and, unless quiet, the summary
  // table on the console with a last line naming the files written. The
  // program adds its own settings after the rule's. False (logged) when a
  // file could not be written.
  bool WriteRunOutputs(bool quiet, const std::vector<stats::Setting>& programSettings);

  std::string processName;
  // Shared by the shards of one run (random unless given), and the SHA-256
  // of the scenario file's bytes: `imtest merge` joins only parts that agree.
  std::string runId;
  std::string scenarioDigest;
  std::vector<std::shared_ptr<const ITaskParam>> Params;
  std::function<Awaitable<bool>(ITask_cl&, const ITaskParam&)> FuncRunTask;

 private:
  friend Awaitable<void> RunTest(ITask_cl& thread);
  friend class Task_cl;
  // FuncRunTask for a pool or detached run, counted as one going; what it
  // throws is a failure of the thread (logged).
  Awaitable<bool> RunCounted(ITask_cl& thread, const ITaskParam& param);
  // One run thread, counted while it goes.
  Awaitable<void> runThread(const std::function<Awaitable<void>(std::int64_t, std::int64_t)>& newTask,
                            std::int64_t teamID, std::int64_t threadID);
  void threadEnded(std::int64_t threadID, std::exception_ptr error);
  // Waits on a timer of the caller's loop until `due` (steady clock).
  Awaitable<bool> waitOnLoop(const ITask_cl& thread, ntp::Clock::TimePoint due);
  bool stopped(const ITask_cl& thread) const { return thread.IsStop() || runStop_.stop_requested(); }
  // The record book's summary with the run's name, id, digest and clock;
  // the live metrics need no timelines.
  stats::RunSummary Snapshot(bool timelines = true) const;
  void LingerMetrics();
  // Starts one detached run of `param` on `executor`; false when it could
  // not be started.
  bool startDetached(const Executor& executor, std::shared_ptr<ITask_cl> thread, const ITaskParam& param);
  // The entries of one thread in order, its parallel runs on `crew`.
  Awaitable<void> walk(ITask_cl& thread, Crew& crew);
  // Waits for `count` runs of `param` on the thread's crew, at most
  // "工作池" at a time over the whole run.
  Awaitable<void> runParallel(ITask_cl& thread, const ITaskParam& param, std::int64_t count, Crew& crew);
  // One runner of a crew: the runs of each entry it is woken for, until disbanded.
  Awaitable<void> crewRunner(ITask_cl& thread, Crew& crew, Crew::Member& me);
  // Ends the crew's runners once the thread's walk is over.
  Awaitable<void> disband(Crew& crew);
  // Sets the run-wide stop flag and wakes every wait; `interrupted` for a
  // failure or a signal, not for the end of the run's duration.
  void stopAll(bool interrupted);
  // A line at level 3 when the teams and the pool may need more open files
  // than the process may have: their requests would fail to connect.
  void warnOfFewDescriptors();
  // Wakes the waits of paced passes and sleeps to look at their thread's
  // stop flag.
  void wakeWaiters();
  // Waits until `at` for the next thread of a ramp-up; false when the run
  // stopped or its duration ended first.
  bool awaitThreadStart(ntp::Clock::TimePoint at, ntp::Clock::TimePoint deadline);
  // Waits until every run thread has ended, or the duration does.
  void awaitThreads(ntp::Clock::TimePoint deadline);
  void timeUp();

  std::unique_ptr<Log_cl> log;
  TestRule_st rule;
  std::atomic<std::int64_t> Increment{0};
  std::atomic<std::int32_t> stop{0};
  std::atomic<bool> failed{false};
  std::atomic<bool> interrupted_{false};
  // Every wait of the run (pacing, duration, ramp-up) ends when this stops.
  std::stop_source runStop_;
  std::mutex waitMutex_;
  std::condition_variable_any woken_;  // paced passes on a clock not the machine's
  WakeList timers_;                    // paced passes and sleeps on the loops
  std::mutex runMutex_;
  std::condition_variable_any runChanged_;  // a run thread ended
  std::int64_t runningThreads_ = 0;         // under runMutex_
  const ntp::Clock* waitClock_ = &ntp::SystemClock();
  std::optional<std::chrono::nanoseconds> duration_;
  std::chrono::nanoseconds rampUp_{0};
  std::vector<stats::Threshold> thresholds_;
  std::vector<stats::ThresholdResult> thresholdResults_;
  std::unique_ptr<ProgressLog> progress;
  stats::RecordBook records_;
  std::function<stats::ClockInfo()> runClock_;
  stats::ClockInfo clock_;  // the one the run started on
  std::unique_ptr<MetricsServer> metrics_;
  std::chrono::nanoseconds metricsLinger_{0};
  WaitGroup detached_;
  std::size_t loopCount_ = DefaultLoopCount();
  std::unique_ptr<AsyncSemaphore> pool_;  // "工作池"
  // Last: its loops drop what they still hold before the rest goes.
  std::mutex loopsMutex_;
  std::unique_ptr<Loops> loops_;
};

struct TaskLoop {
  std::int64_t TaskIndex = 0;
  std::int64_t Count = 0;
  // A paced loop: pass i is due at start + i / rate. Started inside a paced
  // pass, its schedule begins when that pass was due, so its passes carry
  // the outer lateness on until they catch up; the outer one's lateness
  // holds again when it ends.
  double rate = 0;
  ntp::Clock::TimePoint start{};
  std::int64_t pass = 0;
  std::int64_t outerLatenessNs = stats::RecordBook::kNotPaced;
};

class Task_cl : public ITask_cl {
 public:
  void Init(Test_cl& test, std::int64_t teamID, std::int64_t threadID);

  Test_cl& GetTask() override { return *testBase; }
  std::int64_t GetTaskIndex() const override { return TaskIndex.load(); }
  bool IsStop() const override { return stop.load() != 0; }
  void Log(std::int64_t level, const LogValue& value) override;
  void SetTaskIndex(std::int64_t index) override { TaskIndex.store(index); }
  void Stop() override;
  std::int64_t PassLatenessNs() const override { return passLatenessNs_.load(std::memory_order_relaxed); }

  bool IsUserIndexValid(std::int64_t userIndex) const;
  std::int64_t GetUserStoreIndex(std::int64_t userIndex) const;

  // Run of the flow instructions; they never fail.
  Awaitable<bool> Sleep(const ITaskParam& param);
  bool LoopBegin(const ITaskParam& param);
  Awaitable<bool> LoopEnd(const ITaskParam& param);

  // The pieces joined, with the tokens #Date#, #Time#, #DateTime#, #Team#,
  // #Thread#, #Increment# and #GlobalIncrement# replaced by their values.
  std::string GetDynamic(const std::vector<std::string>& pieces);

  std::int64_t TeamID = 0;
  std::int64_t ThreadID = 0;

 protected:
  Test_cl* testBase = nullptr;

 private:
  std::atomic<std::int64_t> TaskIndex{0};
  std::atomic<std::int64_t> Increment{0};
  // Parallel and detached runs of a loop instruction share the table.
  std::mutex loopMutex_;
  std::map<std::string, TaskLoop> Loop;
  std::atomic<std::int32_t> stop{0};
  std::atomic<std::int64_t> passLatenessNs_{stats::RecordBook::kNotPaced};

  // Waits until the next pass of a paced loop is due, or notes how late it is.
  Awaitable<void> startPass(ntp::Clock::TimePoint due);
};

// Walks the entry list for one thread.
Awaitable<void> RunTest(ITask_cl& thread);

}  // namespace logic
