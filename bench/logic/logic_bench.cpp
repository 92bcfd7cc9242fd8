// Figures of the run log and the engine:
//  - run log lines per second at file level 0 with 2 threads logging, against
//    a bare loop writing the same lines with one write per line;
//  - flow entries walked per second on one thread with nothing logged.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "im/test.h"
#include "logic/log.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

const std::string kLine = "|0|[\"Http请求\",{\"type\":\"Ping\",\"data\":\"{}\"}]";

double bareLinesPerSecond(const std::filesystem::path& dir, int lines) {
  const auto path = dir / "bare.log";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const auto start = Clock::now();
  for (int i = 0; i < lines; ++i) {
    // Same shape of line as the log writes: timestamp, text, line break.
    const std::string line = "[2026-01-01 00:00:00.000]" + kLine + "\n";
    if (::write(fd, line.data(), line.size()) < 0) break;
  }
  const double rate = lines / seconds(start);
  ::close(fd);
  return rate;
}

double logLinesPerSecond(const std::filesystem::path& dir, int lines) {
  logic::Log_cl log;
  log.SetConfig({"bench", 6, 0, dir.string(), false});
  const auto start = Clock::now();
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < lines / 2; ++i) log.Write(0, kLine);
    });
  for (auto& t : threads) t.join();
  return lines / seconds(start);
}

double entriesPerSecond(int passes) {
  im::Test_cl test;
  test.processName = "bench";
  logic::TestRule_st rule;
  rule.Timeout = 1;
  rule.TeamCount = 1;
  rule.MemberCount = 1;
  rule.FileLogLevel = 6;
  rule.PrintLogLevel = 6;
  if (!test.ReadRule(rule)) return 0;
  im::TaskParam_st begin, body, end;
  begin.TaskType = "循环开始";
  begin.Name = "L";
  begin.Count = passes;
  body.TaskType = "循环结束";  // names no active loop: walked, does nothing
  body.Name = "none";
  end.TaskType = "循环结束";
  end.Name = "L";
  if (!test.ReadParam({begin, body, end})) return 0;
  const auto start = Clock::now();
  test.RunTask("1.0.0", [&](std::int64_t team, std::int64_t thread) { return test.NewTask(team, thread); });
  return (1 + 2.0 * passes) / seconds(start);
}

}  // namespace

int main() {
  const auto dir = std::filesystem::temp_directory_path() / ("imtest-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  constexpr int kLines = 200000;
  const double bare = bareLinesPerSecond(dir, kLines);
  const double logged = logLinesPerSecond(dir, kLines);
  std::printf(
      "run log, file level 0, 2 threads: %.0f lines/s; bare write loop: %.0f lines/s; ratio %.2f (goal >= 0.5)\n",
      logged, bare, logged / bare);
  const double walked = entriesPerSecond(100000);
  std::printf("engine, loop of 100000 passes, nothing logged: %.0f entries/s (goal >= 200000)\n", walked);
  std::filesystem::remove_all(dir);
  return 0;
}
