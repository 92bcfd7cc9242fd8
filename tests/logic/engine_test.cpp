// The run engine with a scripted program: what runs where, in which order,
// and how failures stop threads and the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <regex>
#include <set>
#include <thread>

#include <boost/asio/steady_timer.hpp>

#include "logic/test.h"
#include "helpers/fake_clock.h"
#include "helpers/process.h"

namespace {

using testsupport::StripTimestamps;
using testsupport::TempDir;

struct Call {
  std::int64_t team, thread, index;
  std::string type;
};

// A "tick": when it ran on the fake clock, and the lateness its thread's
// exchanges would be recorded with.
struct Tick {
  std::int64_t thread;
  std::chrono::nanoseconds at;
  std::int64_t latenessNs;
};

// Entry types: "ok" records the call, "fail" logs a failure, "quiet-fail"
// fails without a message, "late-fail-in-thread-0" fails in thread 0 after
// 50 ms, "slow" records the call after 20 ms, "after-ok"
// records it once an "ok" call is recorded (at most 5 s later), "dyn" records
// the built text, "tick" notes the fake clock (UseClock) and moves it on by
// the entry's "时间" seconds; the flow instructions run as the framework
// defines them. Entries are coroutines on the run's loops: they wait on
// timers, never block their loop.
class ScriptedTest : public logic::Test_cl {
 public:
  explicit ScriptedTest(const TempDir& dir) : dir_(dir) {
    processName = "engine";
    FuncRunTask = [this](logic::ITask_cl& thread, const logic::ITaskParam& param) { return run(thread, param); };
    // More loops than any test has threads: each thread may have one to itself.
    SetLoopCount(4);
  }

  logic::TestRule_st BaseRule() const {
    logic::TestRule_st rule;
    rule.Timeout = 1;
    rule.TeamCount = 1;
    rule.MemberCount = 10;
    rule.PrintLogLevel = 6;
    rule.LogDirectory = dir_.Path();
    return rule;
  }

  // Waits run on `clock`; ticks count from its instant now.
  void UseClock(testsupport::FakeClock& clock) {
    clock_ = &clock;
    origin_ = clock.Now();
    SetWaitClock(clock);
  }

  std::vector<Tick> Ticks() {
    std::lock_guard lock(mutex_);
    return ticks_;
  }

  logic::TaskParam_st& Add(std::string type, std::int64_t concurrent = 0) {
    auto entry = std::make_shared<logic::TaskParam_st>();
    entry->TaskType = std::move(type);
    entry->Concurrent = concurrent;
    Params.push_back(entry);
    return *entry;
  }

  void Run() {
    RunTask("1.0.0", [this](std::int64_t team, std::int64_t thread) -> logic::Awaitable<void> {
      auto task = std::make_shared<logic::Task_cl>();
      task->Init(*this, team, thread);
      co_await logic::RunTest(*task);
    });
    WaitDetached();
  }

  std::vector<Call> Calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  int MaxInFlight() const { return maxInFlight_; }
  std::vector<std::string> Texts() {
    std::lock_guard lock(mutex_);
    return texts_;
  }

 private:
  static logic::Awaitable<void> pause(std::chrono::milliseconds time) {
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, time);
    co_await timer.async_wait(boost::asio::use_awaitable);
  }

  bool okRecorded() {
    std::lock_guard lock(mutex_);
    return std::any_of(calls_.begin(), calls_.end(), [](const Call& c) { return c.type == "ok"; });
  }

  logic::Awaitable<bool> run(logic::ITask_cl& itask, const logic::ITaskParam& param) {
    auto& task = static_cast<logic::Task_cl&>(itask);
    const std::string& type = param.GetType();
    if (type == "睡眠") co_return co_await task.Sleep(param);
    if (type == "循环开始") co_return task.LoopBegin(param);
    if (type == "循环结束") co_return co_await task.LoopEnd(param);
    if (type == "fail") {
      task.Log(logic::LOG_ERROR, "boom");
      co_return false;
    }
    if (type == "quiet-fail") co_return false;
    if (type == "exchange") {
      stats::Exchange exchange(Records(), "Ping");
      co_await pause(std::chrono::milliseconds(5));
      exchange.End(stats::Outcome::Success, {7, 9});
      co_return true;
    }
    if (type == "late-fail-in-thread-0" && task.ThreadID == 0) {
      co_await pause(std::chrono::milliseconds(50));
      task.Log(logic::LOG_ERROR, "boom");
      co_return false;
    }
    if (type == "fail-in-thread-0" && task.ThreadID == 0) {
      task.Log(logic::LOG_ERROR, "boom");
      co_return false;
    }
    if (type == "tick") {
      {
        std::lock_guard lock(mutex_);
        ticks_.push_back({task.ThreadID, clock_->Now() - origin_, task.PassLatenessNs()});
      }
      clock_->Advance(logic::SecondsToDuration(param.GetTime()));
      co_return true;
    }
    if (type == "dyn") {
      const auto text = task.GetDynamic(static_cast<const logic::TaskParam_st&>(param).Dynamic);
      std::lock_guard lock(mutex_);
      texts_.push_back(text);
      co_return true;
    }
    if (type == "slow") {
      const int now = ++inFlight_;
      int seen = maxInFlight_.load();
      while (now > seen && !maxInFlight_.compare_exchange_weak(seen, now)) {
      }
      co_await pause(std::chrono::milliseconds(20));
      --inFlight_;
    }
    if (type == "after-ok") {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (!okRecorded() && std::chrono::steady_clock::now() < until) co_await pause(std::chrono::milliseconds(1));
    }
    std::lock_guard lock(mutex_);
    calls_.push_back({task.TeamID, task.ThreadID, task.GetTaskIndex(), type});
    co_return true;
  }

  const TempDir& dir_;
  std::mutex mutex_;
  std::vector<Call> calls_;
  std::vector<std::string> texts_;
  std::vector<Tick> ticks_;
  testsupport::FakeClock* clock_ = nullptr;
  ntp::Clock::TimePoint origin_{};
  std::atomic<int> inFlight_{0}, maxInFlight_{0};
};

class Engine : public ::testing::Test {
 protected:
  std::vector<std::string> LogLines() { return StripTimestamps(dir.Read("engine.log")); }
  // Log lines of thread `id` without the "|id|" prefix.
  std::vector<std::string> ThreadLines(int id) {
    std::vector<std::string> out;
    const std::string prefix = "|" + std::to_string(id) + "|";
    for (const auto& line : LogLines()) {
      const auto at = line.find(prefix);
      if (at != std::string::npos && (at == 0 || line[at - 1] == '\xb2' /* after the mark */))
        out.push_back(line.substr(0, at) + line.substr(at + prefix.size()));
    }
    return out;
  }
  TempDir dir;
};

TEST_F(Engine, ThreadsGetTheirTeamsAndConcurrentModeSharesOne) {
  for (const bool concurrent : {false, true}) {
    std::set<std::pair<std::int64_t, std::int64_t>> seen;
    {
      ScriptedTest test(dir);
      auto rule = test.BaseRule();
      rule.TeamCount = 3;
      rule.StartTeam = 2;
      rule.Concurrent = concurrent;
      ASSERT_TRUE(test.ReadRule(rule));
      EXPECT_EQ(test.GetTeamMax(), concurrent ? 3 : 5);
      EXPECT_EQ(test.GetUserMax(), concurrent ? 30 : 50);
      test.Add("ok");
      test.Run();
      for (const auto& c : test.Calls()) seen.insert({c.team, c.thread});
    }
    using P = std::set<std::pair<std::int64_t, std::int64_t>>;
    const P expected = concurrent ? P{{2, 2}, {2, 3}, {2, 4}} : P{{2, 2}, {3, 3}, {4, 4}};
    EXPECT_EQ(seen, expected);
  }
}

TEST_F(Engine, EmptyListStillFramesEachThreadAndCompletes) {
  {
    ScriptedTest test(dir);
    ASSERT_TRUE(test.ReadRule(test.BaseRule()));
    test.Run();
    EXPECT_FALSE(test.Failed());
  }
  const auto lines = LogLines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], R"(["测试开始","engine","1.0.0"])");
  EXPECT_EQ(lines[1], "|0|任务开始");
  EXPECT_EQ(lines[2], "|0|任务结束");
  EXPECT_EQ(lines[3].rfind(R"(["测试完成，消耗时间",)", 0), 0u) << lines[3];
  EXPECT_TRUE(lines[3].ends_with(R"(,"秒"])")) << lines[3];
}

TEST_F(Engine, LoopsRepeatTheirStretchAndLogEachStep) {
  {
    ScriptedTest test(dir);
    ASSERT_TRUE(test.ReadRule(test.BaseRule()));
    auto& begin = test.Add("循环开始");
    begin.Name = "L";
    begin.Count = 3;
    test.Add("ok");
    auto& inner = test.Add("循环开始");
    inner.Name = "I";
    inner.Count = 2;
    test.Add("ok");
    test.Add("循环结束").Name = "I";
    test.Add("循环结束").Name = "L";
    test.Add("循环结束").Name = "never begun";
    test.Run();
    std::map<std::int64_t, int> runsPerIndex;
    for (const auto& c : test.Calls()) ++runsPerIndex[c.index];
    EXPECT_EQ(runsPerIndex, (std::map<std::int64_t, int>{{1, 3}, {3, 6}}));
  }
  const std::vector<std::string> expected = {"任务开始",    "循环开始[L][3]", "循环开始[I][2]", "循环跳转[I][1]",
                                             "循环结束[I]", "循环跳转[L][2]", "循环开始[I][2]", "循环跳转[I][1]",
                                             "循环结束[I]", "循环跳转[L][1]", "循环开始[I][2]", "循环跳转[I][1]",
                                             "循环结束[I]", "循环结束[L]",    "任务结束"};
  EXPECT_EQ(ThreadLines(0), expected);
}

TEST_F(Engine, SleepPausesAndLogsAtDebugLevel) {
  {
    ScriptedTest test(dir);
    ASSERT_TRUE(test.ReadRule(test.BaseRule()));
    test.Add("睡眠").Time = 0.05f;
    const auto start = std::chrono::steady_clock::now();
    test.Run();
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
  }
  EXPECT_EQ(ThreadLines(0), (std::vector<std::string>{"任务开始", "睡眠开始", "睡眠结束", "任务结束"}));
}

TEST_F(Engine, ParallelEntriesUseThePoolAndAreAwaited) {
  ScriptedTest test(dir);
  auto rule = test.BaseRule();
  rule.WorkPool = 2;
  ASSERT_TRUE(test.ReadRule(rule));
  test.Add("slow", 5);
  test.Add("ok");
  test.Run();
  const auto calls = test.Calls();
  ASSERT_EQ(calls.size(), 6u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(calls[i].type, "slow");
  EXPECT_EQ(calls[5].type, "ok") << "the next entry waits for every parallel run";
  EXPECT_EQ(test.MaxInFlight(), 2) << "at most the pool size at a time";
  EXPECT_EQ(test.Progress()->TotalCount(), 5);
  EXPECT_EQ(test.Progress()->Count(), 5);
}

// Each thread keeps its runners from entry to entry and pass to pass, while
// the pool bounds the runs of all threads on all loops together.
TEST_F(Engine, ParallelEntriesOfAnyCountsShareOnePoolOverAllThreads) {
  ScriptedTest test(dir);
  auto rule = test.BaseRule();
  rule.TeamCount = 3;
  rule.WorkPool = 2;
  ASSERT_TRUE(test.ReadRule(rule));
  auto& begin = test.Add("循环开始");
  begin.Name = "L", begin.Count = 3;
  test.Add("slow", 3);
  test.Add("ok", 1);
  test.Add("slow", 2);
  test.Add("循环结束").Name = "L";
  test.Run();
  const std::vector<std::string> pass = {"slow", "slow", "slow", "ok", "slow", "slow"};
  for (std::int64_t thread = 0; thread < 3; ++thread) {
    std::vector<std::string> types;
    for (const auto& c : test.Calls())
      if (c.thread == thread) types.push_back(c.type);
    std::vector<std::string> want;
    for (int i = 0; i < 3; ++i) want.insert(want.end(), pass.begin(), pass.end());
    EXPECT_EQ(types, want) << "thread " << thread;
  }
  EXPECT_EQ(test.MaxInFlight(), 2);
  EXPECT_FALSE(test.Failed());
}

TEST_F(Engine, DetachedEntriesAreNotAwaitedByTheirThread) {
  ScriptedTest test(dir);
  ASSERT_TRUE(test.ReadRule(test.BaseRule()));
  // Detached runs that finish only after the next entry: a thread that
  // awaited them would record them first.
  test.Add("after-ok", -3);
  test.Add("ok");
  test.Run();
  const auto calls = test.Calls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].type, "ok") << "the thread went on at once";
  EXPECT_EQ(test.Progress()->TotalCount(), 0) << "detached runs are not counted";
}

TEST_F(Engine, ParallelEntryWithoutPoolFailsTheThreadWithoutClosingLine) {
  {
    ScriptedTest test(dir);
    ASSERT_TRUE(test.ReadRule(test.BaseRule()));
    test.Add("ok", 1);
    test.Run();
    EXPECT_TRUE(test.IsStop());
    EXPECT_TRUE(test.Calls().empty());
  }
  EXPECT_EQ(ThreadLines(0), (std::vector<std::string>{"任务开始", "▲任务使用并发却没有配置工作池"}));
  EXPECT_EQ(LogLines().back(), R"(["测试中止"])");
}

TEST_F(Engine, FailureStopsTheRunOrOnlyItsThread) {
  for (const bool continueWhenFail : {false, true}) {
    ScriptedTest test(dir);
    auto rule = test.BaseRule();
    rule.TeamCount = 3;
    rule.ContinueWhenFail = continueWhenFail;
    ASSERT_TRUE(test.ReadRule(rule));
    // Thread 0 fails at once; the others are still sleeping then.
    test.Add("fail-in-thread-0");
    test.Add("睡眠").Time = 0.05f;
    test.Add("ok");
    test.Run();
    EXPECT_TRUE(test.Failed());
    EXPECT_EQ(test.IsStop(), !continueWhenFail);
    const auto calls = test.Calls();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const Call& c) { return c.type == "ok"; }),
              continueWhenFail ? 2 : 0);
  }
}

// What the summary counts of the engine itself: every failure line of a
// thread by its text (without the thread's number), and how many threads
// and pool runs went at once.
TEST_F(Engine, FailureLinesAndWhatRanAtOnceReachTheRecords) {
  ScriptedTest test(dir);
  auto rule = test.BaseRule();
  rule.TeamCount = 3;
  rule.WorkPool = 2;
  rule.ContinueWhenFail = true;
  ASSERT_TRUE(test.ReadRule(rule));
  test.Add("exchange", 4);
  test.Add("fail");
  test.Run();
  const stats::RunSummary s = test.Records().Summarize();
  ASSERT_EQ(s.errors.size(), 1u);
  EXPECT_EQ(s.errors[0].text, "boom");
  EXPECT_EQ(s.errors[0].count, 3u);
  EXPECT_LE(s.errors[0].firstUnixMs, s.errors[0].lastUnixMs);
  EXPECT_EQ(s.total.count, 12u);
  EXPECT_EQ(s.total.bytesSent, 12u * 7);
  std::int64_t threads = 0;
  std::int64_t runs = 0;
  for (const auto& second : s.timeline) {
    threads = std::max(threads, second.activeThreads);
    runs = std::max(runs, second.activeRuns);
  }
  EXPECT_GE(threads, 1);
  EXPECT_LE(threads, 3);
  EXPECT_GE(runs, 1);
  EXPECT_LE(runs, 2) << "the pool has two workers";
}

TEST_F(Engine, FailedParallelRunStopsItsThreadAfterTheOtherRuns) {
  ScriptedTest test(dir);
  auto rule = test.BaseRule();
  rule.WorkPool = 2;
  ASSERT_TRUE(test.ReadRule(rule));
  test.Add("quiet-fail", 3);
  test.Add("ok");
  test.Run();
  EXPECT_TRUE(test.Calls().empty());
  EXPECT_TRUE(test.IsStop());
}

TEST_F(Engine, FailureLinesCarryTheMarkAndTheThread) {
  {
    ScriptedTest test(dir);
    auto rule = test.BaseRule();
    rule.StartTeam = 3;
    ASSERT_TRUE(test.ReadRule(rule));
    test.Add("fail");
    test.Run();
  }
  const auto lines = LogLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "▲|3|boom"), lines.end());
  EXPECT_EQ(lines.back(), R"(["测试中止"])");
}

TEST_F(Engine, DynamicTextsCountPerThreadAndRunWide) {
  ScriptedTest test(dir);
  auto rule = test.BaseRule();
  rule.StartTeam = 2;
  ASSERT_TRUE(test.ReadRule(rule));
  test.Add("dyn").Dynamic = {"user", "#Team#", "-", "#Increment#", "a#Team#", "#Thread#"};
  test.Add("dyn").Dynamic = {"user", "#Team#", "-", "#Increment#", "/", "#GlobalIncrement#"};
  test.Add("dyn").Dynamic = {};
  test.Add("dyn").Dynamic = {"#Date#", "|", "#Time#", "|", "#DateTime#"};
  test.Run();
  const auto texts = test.Texts();
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 3),
            (std::vector<std::string>{"user2-1a#Team#2", "user2-2/1", ""}));
  // yyyy-mm-dd|hh:mm:ss|yyyy-mm-dd hh:mm:ss.mmm
  EXPECT_TRUE(std::regex_match(texts[3],
                               std::regex(R"(\d{4}-\d\d-\d\d\|\d\d:\d\d:\d\d\|\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})")))
      << texts[3];
}

TEST_F(Engine, ParallelRunsNeverShareACounterValue) {
  ScriptedTest test(dir);
  auto rule = test.BaseRule();
  rule.WorkPool = 4;
  rule.TeamCount = 2;
  rule.Concurrent = true;
  ASSERT_TRUE(test.ReadRule(rule));
  test.Add("dyn", 50).Dynamic = {"#GlobalIncrement#"};
  test.Run();
  const auto texts = test.Texts();
  EXPECT_EQ(texts.size(), 100u);
  EXPECT_EQ(std::set<std::string>(texts.begin(), texts.end()).size(), 100u);
}

TEST_F(Engine, ParallelLoopEndConsumesOnePassPerRunWithoutCorruption) {
  ScriptedTest test(dir);
  auto rule = test.BaseRule();
  rule.WorkPool = 3;
  ASSERT_TRUE(test.ReadRule(rule));
  auto& begin = test.Add("循环开始");
  begin.Name = "L";
  begin.Count = 6;
  test.Add("ok");
  auto& end = test.Add("循环结束", 3);
  end.Name = "L";
  test.Run();
  // Each parallel run of the loop end takes one of the six passes in turn:
  // the first visit jumps three times, the second jumps twice and ends the
  // loop, and its jumps send the walk over the stretch once more, where the
  // loop end then finds no loop. The walk always ends.
  EXPECT_EQ(test.Calls().size(), 3u);
}

TEST_F(Engine, UserIndexArithmetic) {
  ScriptedTest test(dir);
  ASSERT_TRUE(test.ReadRule(test.BaseRule()));
  logic::Task_cl task;
  task.Init(test, 3, 3);
  EXPECT_EQ(task.GetUserStoreIndex(1), 31);
  EXPECT_TRUE(task.IsUserIndexValid(0));
  EXPECT_TRUE(task.IsUserIndexValid(9));
  EXPECT_FALSE(task.IsUserIndexValid(10));
  EXPECT_FALSE(task.IsUserIndexValid(-1));
}

TEST_F(Engine, CheckUserIndexNamesTheFieldAndTheEntry) {
  {
    ScriptedTest test(dir);
    ASSERT_TRUE(test.ReadRule(test.BaseRule()));
    const auto entry = logic::Json(logic::TaskParam_st{});
    EXPECT_FALSE(test.CheckUserIndex(-1, "用户索引", entry));
    EXPECT_FALSE(test.CheckUserIndex(10, "目标用户", entry));
    EXPECT_TRUE(test.CheckUserIndex(9, "用户索引", entry));
    EXPECT_FALSE(test.Failed()) << "a validation message stops nothing";
  }
  const std::string entryJson = R"({"操作":"","名称":"","数量":0,"时间":0,"动态":[],"并发":0})";
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"▲[\"用户索引不能为负\"," + entryJson + "]",
                                                  "▲[\"目标用户超过组人数\"," + entryJson + "]"}));
}

TEST_F(Engine, RuleChecksRunInOrderAndOnlyTheFirstIsReported) {
  struct Case {
    void (*change)(logic::TestRule_st&);
    const char* message;
  } cases[] = {
      {[](logic::TestRule_st& r) { r.Timeout = 0, r.TeamCount = 0; }, "测试失败，超时时间不正确"},
      {[](logic::TestRule_st& r) { r.TeamCount = 0, r.MemberCount = -1; }, "测试失败，组数量不正确"},
      {[](logic::TestRule_st& r) { r.MemberCount = 0; }, "测试失败，组人数不正确"},
      {[](logic::TestRule_st& r) { r.StartTeam = -1, r.WorkPool = -1; }, "测试失败，起始组不正确"},
      {[](logic::TestRule_st& r) { r.WorkPool = -1; }, "测试失败，工作池不正确"},
      // Sizes whose store could not be numbered or held.
      {[](logic::TestRule_st& r) { r.MemberCount = 1000000000000; }, "测试失败，组规模过大"},
      {[](logic::TestRule_st& r) { r.StartTeam = INT64_MAX; }, "测试失败，组规模过大"},
      {[](logic::TestRule_st& r) { r.StartTeam = INT64_MAX, r.Concurrent = true; }, "测试失败，组规模过大"},
      {[](logic::TestRule_st& r) { r.MemberCount = INT64_MAX / 2, r.TeamCount = 3; }, "测试失败，组规模过大"},
      {[](logic::TestRule_st& r) { r.MemberCount = 1, r.TeamCount = logic::kMaxUserSlots + 1; },
       "测试失败，组规模过大"},
  };
  for (const auto& c : cases) {
    ScriptedTest test(dir);
    auto rule = test.BaseRule();
    c.change(rule);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(test.ReadRule(rule));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind(std::string("[\"") + c.message + "\",{\"文本日志等级\":", 0), 0u) << out;
  }
  {
    ScriptedTest largest(dir);
    auto rule = largest.BaseRule();
    rule.MemberCount = logic::kMaxUserSlots / 4, rule.StartTeam = 1, rule.TeamCount = 3;
    EXPECT_TRUE(largest.ReadRule(rule)) << "the largest store that fits is accepted";
    EXPECT_EQ(largest.GetUserMax(), logic::kMaxUserSlots);
  }
  ScriptedTest test(dir);
  auto rule = test.BaseRule();
  rule.Timeout = 0.5f;
  ASSERT_TRUE(test.ReadRule(rule));
  EXPECT_EQ(test.GetTimeout(), std::chrono::nanoseconds(500000000));
  EXPECT_EQ(logic::SecondsToDuration(1e12f), std::chrono::nanoseconds::max()) << "no overflow on huge times";
  EXPECT_EQ(logic::SecondsToDuration(0.25f), std::chrono::milliseconds(250));
}

// On the machine's clock, a sleep or a paced pass waits on a timer of its
// loop: every stop cuts it short. A wait that was not woken would hold the
// test for an hour.
TEST_F(Engine, EveryStopWakesALongSleepOrPacedWaitOnTheLoops) {
  enum class Stop { Signal, Duration, FailureOfAnotherThread };
  for (const bool paced : {false, true}) {
    for (const Stop how : {Stop::Signal, Stop::Duration, Stop::FailureOfAnotherThread}) {
      SCOPED_TRACE(std::to_string(paced) + " " + std::to_string(static_cast<int>(how)));
      ScriptedTest test(dir);
      auto rule = test.BaseRule();
      rule.TeamCount = how == Stop::FailureOfAnotherThread ? 2 : 1;
      ASSERT_TRUE(test.ReadRule(rule));
      if (how == Stop::Duration) test.SetRunDuration(std::chrono::milliseconds(50));
      // Thread 0 fails 50 ms in, while thread 1 waits.
      if (how == Stop::FailureOfAnotherThread) test.Add("late-fail-in-thread-0");
      test.Add("ok");
      if (paced) {
        auto& begin = test.Add("循环开始");
        begin.Name = "L", begin.Count = 2, begin.Rate.perSecond = 1.0 / 3600;  // the second pass in an hour
        test.Add("循环结束").Name = "L";
      } else {
        test.Add("睡眠").Time = 3600;
      }
      std::thread stopper;
      if (how == Stop::Signal) {
        stopper = std::thread([&test] {
          while (test.Calls().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          test.StopRun();
        });
      }
      test.Run();
      if (stopper.joinable()) stopper.join();
      EXPECT_EQ(test.Interrupted(), how != Stop::Duration);
    }
  }
}

// Paced loops on a fake clock. The run's own wait for its threads is one
// waiter on the clock throughout; a waiting pass is the second.
class Pacing : public Engine {
 protected:
  static constexpr std::int64_t kMs = 1'000'000;

  // Runs `test` on its own thread; the clock is this fixture's to drive.
  void Start(ScriptedTest& test) {
    test.UseClock(clock);
    runner = std::thread([&test] { test.Run(); });
  }
  void Finish() { runner.join(); }

  logic::TaskParam_st& AddPacedLoop(ScriptedTest& test, std::int64_t passes, double rate, const char* name = "L") {
    auto& begin = test.Add("循环开始");
    begin.Name = name;
    begin.Count = passes;
    begin.Rate.perSecond = rate;
    return begin;
  }
  void AddLoopEnd(ScriptedTest& test) { test.Add("循环结束").Name = "L"; }

  testsupport::FakeClock clock;
  std::thread runner;
};

constexpr std::int64_t kNotPaced = stats::RecordBook::kNotPaced;

TEST_F(Pacing, AnEarlyPassSleepsUntilItIsDue) {
  ScriptedTest test(dir);
  ASSERT_TRUE(test.ReadRule(test.BaseRule()));
  AddPacedLoop(test, 3, 10);  // due at 0, 100, 200 ms
  test.Add("tick");
  AddLoopEnd(test);
  Start(test);
  for (const int step : {40, 60, 100}) {
    clock.AwaitWaiters(2);
    clock.Advance(std::chrono::milliseconds(step));
  }
  Finish();
  const auto ticks = test.Ticks();
  ASSERT_EQ(ticks.size(), 3u);
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    EXPECT_EQ(ticks[i].at.count(), static_cast<std::int64_t>(i) * 100 * kMs) << i;
    EXPECT_EQ(ticks[i].latenessNs, 0) << i;
  }
  EXPECT_EQ(test.Records().Summarize().latePasses, 0u);
}

TEST_F(Pacing, ALatePassStartsAtOnceIsCountedAndItsExchangesCarryTheLateness) {
  ScriptedTest test(dir);
  ASSERT_TRUE(test.ReadRule(test.BaseRule()));
  AddPacedLoop(test, 4, 10);      // due at 0, 100, 200, 300 ms
  test.Add("tick").Time = 0.25f;  // every pass takes 250 ms
  AddLoopEnd(test);
  test.Add("tick");  // after the loop: no longer paced
  Start(test);
  Finish();

  const std::vector<std::pair<std::int64_t, std::int64_t>> want = {  // ms: when, how late
      {0, 0}, {250, 150}, {500, 300}, {750, 450}, {1000, kNotPaced}};
  const auto ticks = test.Ticks();
  ASSERT_EQ(ticks.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(ticks[i].at.count(), want[i].first * kMs) << i;
    EXPECT_EQ(ticks[i].latenessNs, want[i].second == kNotPaced ? kNotPaced : want[i].second * kMs) << i;
  }
  const auto summary = test.Records().Summarize();
  EXPECT_EQ(summary.latePasses, 3u);
  EXPECT_EQ(summary.maxLatenessMs, 450);
}

// A paced loop inside a late pass of another starts as late as that pass
// and catches up; when it ends, the outer pass's lateness holds again.
TEST_F(Pacing, AnInnerPacedLoopCarriesTheOuterLatenessUntilItCatchesUp) {
  ScriptedTest test(dir);
  ASSERT_TRUE(test.ReadRule(test.BaseRule()));
  AddPacedLoop(test, 2, 1, "O");  // due at 0 and 1 s
  test.Add("tick").Time = 1.5f;
  AddPacedLoop(test, 2, 1);  // inner: due at its (shifted) start and 1 s later
  test.Add("tick");
  AddLoopEnd(test);
  test.Add("tick");
  test.Add("循环结束").Name = "O";
  Start(test);
  // Outer pass 0 ticks for 1.5 s, then the inner loop's second pass waits 1 s.
  clock.AwaitWaiters(2);
  clock.Advance(std::chrono::seconds(1));
  // Outer pass 1 starts at 2.5 s, 1.5 s late; after its 1.5 s tick the inner
  // loop begins at 4 s as if at 2.5 s, so its second pass, due at 3.5 s,
  // is 0.5 s late.
  Finish();
  const std::vector<std::pair<std::int64_t, std::int64_t>> want = {  // ms: when, how late
      {0, 0},       {1500, 0},    {2500, 0},   {2500, 0},      // outer pass 0: inner passes at 1.5 and 2.5 s
      {2500, 1500}, {4000, 1500}, {4000, 500}, {4000, 1500}};  // outer pass 1
  const auto ticks = test.Ticks();
  ASSERT_EQ(ticks.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(ticks[i].at.count(), want[i].first * kMs) << i;
    EXPECT_EQ(ticks[i].latenessNs, want[i].second * kMs) << i;
  }
}

TEST_F(Pacing, EveryStopWakesAWaitingPassAtOnce) {
  enum class How { Signal, Duration, FailureOfAnotherThread };
  for (const How how : {How::Signal, How::Duration, How::FailureOfAnotherThread}) {
    SCOPED_TRACE(static_cast<int>(how));
    ScriptedTest test(dir);
    auto rule = test.BaseRule();
    rule.TeamCount = how == How::FailureOfAnotherThread ? 2 : 1;
    ASSERT_TRUE(test.ReadRule(rule));
    if (how == How::Duration) test.SetRunDuration(std::chrono::seconds(5));
    AddPacedLoop(test, 3, 0.001);  // the second pass is due after 1000 s
    test.Add(how == How::FailureOfAnotherThread ? "fail-in-thread-0" : "ok");
    AddLoopEnd(test);
    Start(test);
    if (how == How::Signal) {
      clock.AwaitWaiters(2);
      test.StopRun();
    } else if (how == How::Duration) {
      clock.AwaitWaiters(2);
      clock.Advance(std::chrono::seconds(5));
    }
    Finish();  // without the clock ever reaching the pass
    EXPECT_EQ(test.Interrupted(), how != How::Duration);
    EXPECT_EQ(test.Failed(), how != How::Duration);
    EXPECT_LT(clock.Now() - ntp::Clock::TimePoint{}, std::chrono::hours(1001));
  }
}

TEST_F(Pacing, RampUpStartsThreadKOfNAtKTimesDOverN) {
  ScriptedTest test(dir);
  auto rule = test.BaseRule();
  rule.TeamCount = 4;
  rule.WorkPool = 2;
  ASSERT_TRUE(test.ReadRule(rule));
  test.SetRampUp(std::chrono::seconds(4));
  test.Add("tick");
  Start(test);
  for (std::size_t started = 1; started < 4; ++started) {
    for (int i = 0; i < 5000 && test.Ticks().size() < started; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    clock.AwaitWaiters(1);
    clock.Advance(std::chrono::seconds(1));
  }
  Finish();
  const auto ticks = test.Ticks();
  ASSERT_EQ(ticks.size(), 4u);
  for (const Tick& tick : ticks) EXPECT_EQ(tick.at, std::chrono::seconds(tick.thread)) << tick.thread;
}

}  // namespace
