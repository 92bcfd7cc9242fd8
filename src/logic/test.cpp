/*
 * Runs a load test. ReadRule checks the rule and sets up the log, the progress log, the
 * worker-pool semaphore and the event loops. RunTask then spawns one coroutine per team on the
 * loops, optionally spread over a ramp-up, and blocks until they have all ended. Each thread walks
 * Params in order. Each entry runs in the thread itself, as N parallel runs on the thread's crew
 * (bounded run-wide by the pool semaphore), or as detached runs counted by a wait group. Stops
 * travel through the stop flags, the runStop_ source and the timers_ wake list, and
 * runningThreads_ under runMutex_ tells RunTask when the threads are done.
 */
#include "logic/test.h"

#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <chrono>
#include <cmath>
#include <system_error>

#include "logic/task_table.h"
#include "support/limits.h"

namespace logic {

// Detached runs still use the loops, the log and the records, so they are waited for first. The
// loops are then destroyed before the logs are closed.
Test_cl::~Test_cl() {
  // Detached runs may still go on the loops; the loops end before the log
  // and the records they use go away.
  if (loops_) detached_.Wait();
  loops_.reset();
  if (progress) progress->Close();
  if (log) log->Close();
}

Loops& Test_cl::EventLoops() {
  // The pool beside the loops makes new identities: one thread per loop
  // keeps as many slow hashes going as there are cores.
  const std::lock_guard lock(loopsMutex_);
  // Created once, under the mutex, on first use. The constructor can throw std::system_error when
  // a thread cannot start, and ReadRule catches it.
  if (!loops_) loops_ = std::make_unique<Loops>(loopCount_, loopCount_);
  return *loops_;
}

std::vector<const char*> RuleProblems(const TestRule_st& rule) {
  // The checks run in order. ReadRule reports only the first message.
  static constexpr std::pair<bool (*)(const TestRule_st&), const char*> checks[] = {
      {[](const TestRule_st& r) { return r.Timeout <= 0; }, "测试失败，超时时间不正确"},
      {[](const TestRule_st& r) { return r.TeamCount <= 0; }, "测试失败，组数量不正确"},
      {[](const TestRule_st& r) { return r.MemberCount <= 0; }, "测试失败，组人数不正确"},
      {[](const TestRule_st& r) { return r.StartTeam < 0; }, "测试失败，起始组不正确"},
      {[](const TestRule_st& r) { return r.WorkPool < 0; }, "测试失败，工作池不正确"},
      {TeamsTooLarge, "测试失败，组规模过大"},
  };
  std::vector<const char*> problems;
  for (const auto& [fails, message] : checks) {
    // The size check expects the counts it multiplies to be sound.
    if (fails == TeamsTooLarge && !problems.empty()) break;
    if (fails(rule)) problems.push_back(message);
  }
  return problems;
}

bool Test_cl::ReadRule(const TestRule_st& newRule) {
  if (const auto problems = RuleProblems(newRule); !problems.empty()) {
    Log(LOG_ERROR, List(problems.front(), newRule));
    return false;
  }
  // The rule is taken only after validation. On a bad rule the previous rule and log stay as they
  // were.
  rule = newRule;
  auto runLog = std::make_unique<Log_cl>();
  runLog->SetConfig({processName, rule.PrintLogLevel, rule.FileLogLevel, rule.LogDirectory, false});
  runLog->SetCompanions({std::string(kSummarySuffix), std::string(kReportSuffix)});
  log = std::move(runLog);
  progress = std::make_unique<ProgressLog>(0, [this](const std::string& report) { Log(LOG_CRUCIAL, report); });
  // One permit per worker. With WorkPool 0 there are no permits, and walk then refuses entries
  // with positive 并发.
  pool_ = std::make_unique<AsyncSemaphore>(rule.WorkPool);
  try {
    EventLoops();
  } catch (const std::system_error& e) {
    Log(LOG_ERROR, List("测试失败，启动工作池失败", loopCount_, e.what()));
    return false;
  }
  warnOfFewDescriptors();
  return true;
}

void Test_cl::warnOfFewDescriptors() {
  // Each team and each pool worker may hold a connection; the spare covers
  // the log, the store, the live metrics and the libraries' own.
  constexpr std::int64_t kSpare = 64;
  const std::int64_t needed = rule.TeamCount + rule.WorkPool + kSpare;
  // The limit is clamped to INT64_MAX so that a very large unsigned limit does not wrap negative.
  // For example, 1000 teams plus a pool of 50 need 1114 descriptors, which is more than a limit of
  // 1024, so the warning is logged.
  const auto limit = static_cast<std::int64_t>(std::min<std::uint64_t>(support::OpenFileLimit(), INT64_MAX));
  if (needed > limit) Log(LOG_WARN, List("警告，文件描述符不足", needed, limit));
}

// Before ReadRule there is no log, so lines go to the console as JSON.
void Test_cl::Log(std::int64_t level, const LogValue& value) {
  if (log) {
    log->Write(level, value);
  } else {
    PrintLine(value.Json());
  }
}

void Test_cl::RunTask(std::string_view testVersion,
                      const std::function<Awaitable<void>(std::int64_t, std::int64_t)>& newTask) {
  clock_ = runClock_ ? runClock_() : stats::ClockInfo{};
  Log(LOG_CRUCIAL, List("测试开始", processName, testVersion));
  const TimePoint start = Now();
  records_.Start(stats::RecordBook::Clock::now(),
                 std::chrono::system_clock::now() + std::chrono::milliseconds(clock_.offsetMs));
  const ntp::Clock::TimePoint begun = waitClock_->Now();
  // Without a duration the deadline is the latest time point, so the waits below end only when the
  // threads end or the run stops.
  const ntp::Clock::TimePoint deadline = duration_ ? begun + *duration_ : ntp::Clock::TimePoint::max();
  Loops& loops = EventLoops();
  for (std::int64_t i = 0; i < rule.TeamCount; ++i) {
    if (rampUp_.count() > 0 && i > 0) {
      const double share = static_cast<double>(i) / static_cast<double>(rule.TeamCount);
      // Thread i starts at begun + rampUp·i/TeamCount, and thread 0 starts at once. For example, a
      // 10 s ramp-up over 4 teams starts threads at 0, 2.5, 5 and 7.5 s.
      const auto at = begun + std::chrono::nanoseconds(std::llround(static_cast<double>(rampUp_.count()) * share));
      // When the run stops or the deadline passes, no further teams are started.
      if (!awaitThreadStart(at, deadline)) break;
    }
    const std::int64_t threadID = rule.StartTeam + i;
    // When Concurrent is set, every thread uses team StartTeam and so shares its users; otherwise
    // each thread has its own team.
    const std::int64_t teamID = rule.Concurrent ? rule.StartTeam : threadID;
    {
      const std::lock_guard lock(runMutex_);
      // The count goes up before the spawn so that a thread ending quickly cannot bring it to zero
      // while teams are still being started. threadEnded brings it back down.
      ++runningThreads_;
    }
    try {
      boost::asio::co_spawn(loops.Next(), runThread(newTask, teamID, threadID),
                            [this, threadID](std::exception_ptr error) { threadEnded(threadID, error); });
    } catch (const std::exception& e) {
      {
        const std::lock_guard lock(runMutex_);
        --runningThreads_;
      }
      // Out of memory for one more: the teams that did start run on, the run is stopped.
      Log(LOG_ERROR, List("测试失败，启动线程失败", threadID, e.what()));
      StopRun();
      break;
    }
  }
  // Returns once all threads have ended, the run is stopped, or the deadline passes. In the last
  // case timeUp is called.
  awaitThreads(deadline);
  {
    // After a stop or the end of the duration, the threads still end their
    // current entries.
    std::unique_lock lock(runMutex_);
    runChanged_.wait(lock, [this] { return runningThreads_ == 0; });
  }
  // Only a failure or a signal counts as interrupted. A run ended by its duration logs its elapsed
  // time instead.
  if (Interrupted()) {
    Log(LOG_CRUCIAL, List("测试中止"));
  } else {
    const double seconds = static_cast<double>(UnixMilli(Now()) - UnixMilli(start)) / 1000;
    Log(LOG_CRUCIAL, List("测试完成，消耗时间", seconds, "秒"));
  }
}

Awaitable<void> Test_cl::runThread(const std::function<Awaitable<void>(std::int64_t, std::int64_t)>& newTask,
                                   std::int64_t teamID, std::int64_t threadID) {
  // If newTask throws, the Finish below is skipped, and threadEnded makes up for it.
  records_.Begin(stats::Activity::Thread);
  co_await newTask(teamID, threadID);
  records_.Finish(stats::Activity::Thread);
}

// The completion handler of each thread's co_spawn. It runs whether the thread ended normally or
// threw.
void Test_cl::threadEnded(std::int64_t threadID, std::exception_ptr error) {
  if (error) {
    // A thread that throws ends the run, as a failure, instead of the process.
    records_.Finish(stats::Activity::Thread);
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      Log(LOG_ERROR, List("测试失败，线程异常", threadID, e.what()));
    } catch (...) {
      Log(LOG_ERROR, List("测试失败，线程异常", threadID));
    }
    StopRun();
  }
  const std::lock_guard lock(runMutex_);
  --runningThreads_;
  runChanged_.notify_all();
}

bool Test_cl::awaitThreadStart(ntp::Clock::TimePoint at, ntp::Clock::TimePoint deadline) {
  std::unique_lock lock(runMutex_);
  // The predicate is always false, so the wait ends only at min(at, deadline) or when the run
  // stops.
  waitClock_->WaitUntil(runChanged_, lock, std::min(at, deadline), runStop_.get_token(), [] { return false; });
  if (runStop_.stop_requested()) return false;
  // Woken before the deadline means `at` was reached and the thread may start. Otherwise the
  // duration has ended.
  if (waitClock_->Now() < deadline) return true;
  lock.unlock();
  timeUp();
  return false;
}

void Test_cl::awaitThreads(ntp::Clock::TimePoint deadline) {
  std::unique_lock lock(runMutex_);
  const bool ended =
      waitClock_->WaitUntil(runChanged_, lock, deadline, runStop_.get_token(), [this] { return runningThreads_ == 0; });
  if (ended || runStop_.stop_requested()) return;
  lock.unlock();
  timeUp();
}

void Test_cl::timeUp() {
  Log(LOG_CRUCIAL, List("测试时间已到，测试将在当前任务后结束",
                        static_cast<double>(duration_.value_or(std::chrono::nanoseconds{}).count()) / 1e9));
  // Passes false so that the end of the duration is not counted as interrupted.
  stopAll(false);
}

void Test_cl::stopAll(bool interrupted) {
  if (interrupted) interrupted_.store(true);
  stop.store(1);
  runStop_.request_stop();
  // Wakes every enlisted timer, whatever thread owns it.
  timers_.Wake([](const void*) { return true; });
}

void Test_cl::wakeWaiters() {
  {
    const std::lock_guard lock(waitMutex_);
    // Paced waits on a clock other than the machine's wake up and re-check their own thread's stop
    // flag, so only stopped threads leave their wait.
    woken_.notify_all();
  }
  // Only the timers whose owning thread is stopped are woken.
  timers_.Wake([](const void* owner) { return static_cast<const ITask_cl*>(owner)->IsStop(); });
}

Awaitable<bool> Test_cl::WaitUntil(const ITask_cl& thread, ntp::Clock::TimePoint due) {
  // The machine's clock is waited on with a timer on the caller's loop, which blocks no thread.
  if (waitClock_ == &ntp::SystemClock()) co_return co_await waitOnLoop(thread, due);
  // Another clock (a test's) is waited on as it asks, by a pool thread.
  co_return co_await OffLoop([this, &thread, due] {
    std::unique_lock lock(waitMutex_);
    const bool woken =
        waitClock_->WaitUntil(woken_, lock, due, runStop_.get_token(), [&thread] { return thread.IsStop(); });
    // True only when `due` was reached: the thread was not stopped and the run was not stopped.
    return !woken && !runStop_.stop_requested();
  });
}

Awaitable<bool> Test_cl::SleepFor(const ITask_cl& thread, std::chrono::nanoseconds time) {
  co_return co_await waitOnLoop(thread, std::chrono::steady_clock::now() + time);
}

Awaitable<bool> Test_cl::waitOnLoop(const ITask_cl& thread, ntp::Clock::TimePoint due) {
  // The timer is enlisted so that stopAll and wakeWaiters can end the wait early. A cancel then
  // arrives as an error code instead of an exception.
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, due);
  const std::uint64_t ticket = timers_.Enlist(timer, &thread);
  // A stop that came before the timer was enlisted did not see it.
  if (!stopped(thread)) {
    boost::system::error_code cancelled;
    co_await timer.async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, cancelled));
  }
  // Removed from the list once the wait ends, however it ended.
  timers_.Dismiss(ticket);
  co_return !stopped(thread);
}

bool Test_cl::SetThresholds(const std::vector<std::string>& exprs, std::span<const std::string_view> operations) {
  thresholds_.clear();
  for (const std::string& expr : exprs) {
    // Each expression is parsed into a new element. The first bad one is logged and ends the loop.
    if (auto err = stats::ParseThreshold(expr, operations, thresholds_.emplace_back())) {
      Log(LOG_ERROR, List("测试失败，阈值不正确", *err));
      return false;
    }
  }
  return true;
}

Awaitable<bool> Test_cl::RunCounted(ITask_cl& thread, const ITaskParam& param) {
  // Finish comes after the catch blocks, so a run that throws is still counted as ended.
  records_.Begin(stats::Activity::Run);
  bool ok = false;
  std::optional<std::string> failure;
  try {
    ok = co_await FuncRunTask(thread, param);
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "unknown exception";
  }
  records_.Finish(stats::Activity::Run);
  // What a run throws is a failure of its thread.
  if (failure) thread.Log(LOG_ERROR, List("测试失败，线程异常", *failure));
  co_return ok;
}

Awaitable<void> Test_cl::runParallel(ITask_cl& thread, const ITaskParam& param, std::int64_t count, Crew& crew) {
  // The whole count is added to the progress up front, and each run marks itself done.
  progress->Add(count);
  // No more runners than may run at once: a count of millions costs no memory.
  const auto runners = static_cast<std::size_t>(std::min(count, rule.WorkPool));
  crew.param = &param;
  crew.count = count;
  crew.next = 0;
  // Set before any runner is woken, so that the last runner to finish, and only that one, releases
  // `finished`.
  crew.busy = static_cast<std::int64_t>(runners);
  // Members only grow. They are spawned on the thread's loop and kept for later entries, with
  // `alive` counting them.
  if (crew.members.size() < runners) {
    const Executor executor = co_await boost::asio::this_coro::executor;
    while (crew.members.size() < runners) {
      crew.members.push_back(std::make_unique<Crew::Member>());
      ++crew.alive;
      boost::asio::co_spawn(executor, crewRunner(thread, crew, *crew.members.back()), boost::asio::detached);
    }
  }
  // Only the first `runners` members are woken. Extra members left from an earlier, larger entry
  // stay asleep.
  for (std::size_t i = 0; i < runners; ++i) crew.members[i]->wake.Release();
  co_await crew.finished.Acquire();
}

Awaitable<void> Test_cl::crewRunner(ITask_cl& thread, Crew& crew, Crew::Member& me) {
  for (;;) {
    co_await me.wake.Acquire();
    if (crew.disbanded) break;
    while (crew.next < crew.count) {
      // All runners share the thread's loop, so each claim of a run number happens between
      // suspensions and no two runners take the same run.
      ++crew.next;
      // The pool semaphore is shared by every thread, so at most WorkPool pool runs go at once
      // across the run. TryAcquire avoids suspending when a permit is free.
      if (!pool_->TryAcquire()) co_await pool_->Acquire();
      const bool ok = co_await RunCounted(thread, *crew.param);
      pool_->Release();
      if (!ok) thread.Stop();
      progress->Done();
    }
    // The last busy runner wakes the thread waiting in runParallel.
    if (--crew.busy == 0) crew.finished.Release();
  }
  // After a disband, the last member to leave wakes disband.
  if (--crew.alive == 0) crew.finished.Release();
}

Awaitable<void> Test_cl::disband(Crew& crew) {
  // A crew that never spawned a runner has nothing to wait for.
  if (crew.alive == 0) co_return;
  crew.disbanded = true;
  // Wakes every member, including idle ones, so each one sees `disbanded` and leaves.
  for (const auto& member : crew.members) member->wake.Release();
  co_await crew.finished.Acquire();
}

bool Test_cl::startDetached(const Executor& executor, std::shared_ptr<ITask_cl> thread, const ITaskParam& param) {
  // A run costs no thread any more, only memory: past this many at once a
  // count like -2^63 would exhaust it instead of being refused.
  if (detached_.Count() >= kMostDetachedRuns) {
    thread->Log(LOG_ERROR, List("启动分离任务失败", "more than " + std::to_string(kMostDetachedRuns) + " at once"));
    return false;
  }
  // Added before the spawn so that the destructor and WaitDetached wait for this run. The
  // completion handler undoes it.
  detached_.Add(1);
  try {
    boost::asio::co_spawn(
        executor,
        [this, thread, &param]() -> Awaitable<void> {
          if (!co_await RunCounted(*thread, param)) thread->Stop();
        },
        [this](std::exception_ptr) { detached_.Done(); });
  } catch (const std::exception& e) {
    // A spawn that throws undoes the Add.
    detached_.Done();
    thread->Log(LOG_ERROR, List("启动分离任务失败", e.what()));
    return false;
  }
  return true;
}

bool Test_cl::CheckUserIndex(std::int64_t userIndex, std::string_view title, const LogValue& value) {
  const char* problem = UserIndexProblem(userIndex, rule.MemberCount);
  if (!problem) return true;
  Log(LOG_ERROR, List(std::string(title) + problem, json::RawText{value.Json()}));
  return false;
}

Awaitable<void> RunTest(ITask_cl& thread) {
  Test_cl& test = thread.GetTask();
  Crew crew;
  // The crew is local to this frame, so its runners must leave through disband before the frame
  // ends.
  co_await test.walk(thread, crew);
  co_await test.disband(crew);
}

Awaitable<void> Test_cl::walk(ITask_cl& thread, Crew& crew) {
  thread.Log(LOG_DEBUG, "任务开始");
  thread.SetTaskIndex(0);
  // The index is read back from the thread after each entry rather than kept locally. Whatever an
  // entry sets it to is where the walk goes on, plus one.
  while (thread.GetTaskIndex() < static_cast<std::int64_t>(Params.size()) && !thread.IsStop() && !IsStop()) {
    const ITaskParam& param = *Params[static_cast<std::size_t>(thread.GetTaskIndex())];
    const std::int64_t concurrent = param.GetConcurrent();
    if (concurrent > 0) {
      if (rule.WorkPool == 0) {
        // For a Task_cl, this error log also stops the thread.
        thread.Log(LOG_ERROR, "任务使用并发却没有配置工作池");
        co_return;
      }
      co_await runParallel(thread, param, concurrent, crew);
    } else if (concurrent < 0) {
      // The count as unsigned: the most negative one has no positive twin.
      // Once one is refused, the runs still to start would be refused too.
      const std::uint64_t runs = 0 - static_cast<std::uint64_t>(concurrent);
      const Executor executor = co_await boost::asio::this_coro::executor;
      for (std::uint64_t i = 0; i < runs; ++i) {
        if (!startDetached(executor, thread.shared_from_this(), param)) break;
      }
    } else if (!co_await FuncRunTask(thread, param)) {
      thread.Stop();
    }
    thread.SetTaskIndex(thread.GetTaskIndex() + 1);
  }
  thread.Log(LOG_DEBUG, "任务结束");
}

void Task_cl::Init(Test_cl& test, std::int64_t teamID, std::int64_t threadID) {
  testBase = &test;
  TeamID = teamID;
  ThreadID = threadID;
  std::lock_guard lock(loopMutex_);
  Loop.clear();
}

void Task_cl::Log(std::int64_t level, const LogValue& value) {
  // The WouldLog check skips building a line no one will see. Errors are recorded and stop the
  // thread whatever the log level.
  if (testBase->WouldLog(level)) testBase->Log(level, "|" + std::to_string(ThreadID) + "|" + value.Text());
  if (level == LOG_ERROR) {
    testBase->records_.RecordFailure(value.Text());
    Stop();
  }
}

void Task_cl::Stop() {
  stop.store(1);
  testBase->failed.store(true);
  // Without ContinueWhenFail, one failure stops the whole run as interrupted. With it, only this
  // thread's waits are woken so that they end.
  if (!testBase->rule.ContinueWhenFail) {
    testBase->stopAll(true);
  } else {
    testBase->wakeWaiters();
  }
}

bool Task_cl::IsUserIndexValid(std::int64_t userIndex) const {
  return userIndex >= 0 && userIndex < testBase->rule.MemberCount;
}

std::int64_t Task_cl::GetUserStoreIndex(std::int64_t userIndex) const {
  // Users of each team occupy their own block of the store. For example, with MemberCount 10, user
  // 4 of team 3 is at index 34.
  return userIndex + testBase->rule.MemberCount * TeamID;
}

}  // namespace logic
