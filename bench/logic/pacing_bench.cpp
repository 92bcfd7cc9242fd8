// How closely paced passes start when they are due: 32 run threads, each a
// loop paced at 1 000 passes a second with one quick entry, for 2 s. The
// error of a pass is |its start − its due time|, the due times counted from
// the start of each thread's first pass. Prints the mean, median and 99th
// percentile over every pass, and how many started late; never fails.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <numeric>
#include <vector>

#include "logic/test.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kThreads = 32;
constexpr int kPasses = 2000;
constexpr double kRate = 1000;

class PacedTest : public logic::Test_cl {
 public:
  PacedTest() : starts_(kThreads) {
    processName = "pacing";
    for (auto& s : starts_) s.reserve(kPasses);
    FuncRunTask = [this](logic::ITask_cl& thread, const logic::ITaskParam& param) -> logic::Awaitable<bool> {
      auto& task = static_cast<logic::Task_cl&>(thread);
      if (param.GetType() == "循环开始") co_return task.LoopBegin(param);
      if (param.GetType() == "循环结束") co_return co_await task.LoopEnd(param);
      starts_[static_cast<std::size_t>(task.ThreadID)].push_back(Clock::now());
      co_return true;
    };
  }

  // Start errors of every pass, in µs.
  std::vector<double> ErrorsUs() const {
    std::vector<double> errors;
    for (const auto& starts : starts_) {
      for (std::size_t i = 0; i < starts.size(); ++i) {
        const auto due = starts.front() + std::chrono::nanoseconds(static_cast<std::int64_t>(i * 1e9 / kRate));
        errors.push_back(std::abs(std::chrono::duration<double, std::micro>(starts[i] - due).count()));
      }
    }
    return errors;
  }

 private:
  std::vector<std::vector<Clock::time_point>> starts_;
};

}  // namespace

int main() {
  const auto dir = std::filesystem::temp_directory_path() / ("imtest-pacing-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    PacedTest test;
    logic::TestRule_st rule;
    rule.Timeout = 1;
    rule.TeamCount = kThreads;
    rule.MemberCount = 1;
    rule.FileLogLevel = 6;
    rule.PrintLogLevel = 6;
    rule.LogDirectory = dir.string();
    if (!test.ReadRule(rule)) return 0;
    auto begin = std::make_shared<logic::TaskParam_st>();
    begin->TaskType = "循环开始";
    begin->Name = "L";
    begin->Count = kPasses;
    begin->Rate.perSecond = kRate;
    auto mark = std::make_shared<logic::TaskParam_st>();
    mark->TaskType = "mark";
    auto end = std::make_shared<logic::TaskParam_st>();
    end->TaskType = "循环结束";
    end->Name = "L";
    test.Params = {begin, mark, end};
    test.RunTask("1.0.0", [&test](std::int64_t team, std::int64_t thread) -> logic::Awaitable<void> {
      auto task = std::make_shared<logic::Task_cl>();
      task->Init(test, team, thread);
      co_await logic::RunTest(*task);
    });
    std::vector<double> errors = test.ErrorsUs();
    std::sort(errors.begin(), errors.end());
    const double mean = std::accumulate(errors.begin(), errors.end(), 0.0) / static_cast<double>(errors.size());
    const auto summary = test.Records().Summarize();
    std::printf(
        "pacing, %d threads x %d passes at %.0f/s: start error mean %.1f us, median %.1f us, p99 %.1f us "
        "(goal: median < 1000 us); %llu passes late, at most %.2f ms\n",
        kThreads, kPasses, kRate, mean, errors[errors.size() / 2], errors[errors.size() * 99 / 100],
        static_cast<unsigned long long>(summary.latePasses), summary.maxLatenessMs);
  }
  std::filesystem::remove_all(dir);
  return 0;
}
