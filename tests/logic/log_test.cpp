/*
 * Exercises the run log and its progress reporter. Each Log_cl case gets a fresh temporary
 * directory and a config naming the log "run", so the file under test is run.log. A line goes to
 * the console or the file only when its level reaches that output's threshold, and the file
 * appears only once a line reaches it. Several cases capture stdout to see what reached the
 * console. The threaded cases rebuild each writer's sequence from the file to check that lines are
 * whole and in order. ProgressLog is driven by an injected clock, so its throttle and estimates
 * can be checked to the second.
 */
#include "logic/log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "logic/progress_log.h"
#include "support/file.h"
#include "helpers/process.h"

namespace {

using testsupport::StripTimestamps;
using testsupport::TempDir;

// Builds a config from the two thresholds: an empty sub puts run.log straight in the temporary
// directory, otherwise in that subpath. The final false is the AppendLog flag that
// AppendKeepsTheEarlierFile turns on.
logic::LogConfig_st config(const TempDir& dir, std::int64_t print, std::int64_t file, std::string sub = "") {
  return {"run", print, file, sub.empty() ? dir.Path() : dir.File(sub), false};
}

TEST(RunLog, RoutesByLevelAndMarksWarningsAndFailures) {
  TempDir dir;
  logic::Log_cl log;
  // Console threshold 6 is above every level written here, while file threshold 2 keeps levels 2
  // to 5 and drops level 1.
  log.SetConfig(config(dir, 6, 2));
  testing::internal::CaptureStdout();
  log.Write(1, "below the file level");
  log.Write(2, "info");
  log.Write(3, "warn");
  log.Write(4, logic::List("失败", 3));
  log.Write(5, logic::Json(std::vector<std::string>{"a"}));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "console level 6 prints nothing";
  log.Close();
  // Levels 3 and 4 carry the ▲ mark and level 5 does not; StripTimestamps drops the bracketed
  // stamp so only the text is compared.
  EXPECT_EQ(StripTimestamps(dir.Read("run.log")),
            (std::vector<std::string>{"info", "▲warn", "▲[\"失败\",3]", "[\"a\"]"}));
  const std::string raw = dir.Read("run.log");
  ASSERT_GE(raw.size(), 25u);
  EXPECT_EQ(raw[0], '[');
  // The stamp yyyy-mm-dd hh:mm:ss.mmm is 23 characters, so with '[' at index 0 the closing ']'
  // falls at index 24.
  EXPECT_EQ(raw[24], ']') << "timestamp is yyyy-mm-dd hh:mm:ss.mmm";
}

TEST(RunLog, ConsoleGetsTheSameLine) {
  TempDir dir;
  logic::Log_cl log;
  log.SetConfig(config(dir, 0, 6));
  testing::internal::CaptureStdout();
  log.Write(4, "x");
  log.Write(0, "y");
  EXPECT_EQ(StripTimestamps(testing::internal::GetCapturedStdout()), (std::vector<std::string>{"▲x", "y"}));
  EXPECT_FALSE(dir.Exists("run.log")) << "no line reached the file level";
}

TEST(RunLog, ReplacesAnEarlierFileOnlyWhenALineReachesIt) {
  TempDir dir;
  dir.Write("run.log", "old\n");
  {
    logic::Log_cl log;
    log.SetConfig(config(dir, 6, 6));
    log.Write(5, "not for the file");
  }
  // The first log's only line stayed below file threshold 6, so the earlier file was neither
  // truncated nor removed.
  EXPECT_EQ(dir.Read("run.log"), "old\n");
  {
    logic::Log_cl log;
    log.SetConfig(config(dir, 6, 0));
    log.Write(0, "new");
  }
  EXPECT_EQ(StripTimestamps(dir.Read("run.log")), std::vector<std::string>{"new"});
  EXPECT_EQ(::access(dir.File("run.log").c_str(), F_OK), 0);
  struct stat st {};
  ASSERT_EQ(::stat(dir.File("run.log").c_str(), &st), 0);
  // Group and other write bits are masked out on both sides, so a umask that clears them does not
  // matter; every other bit must match 0644, with no execute bit anywhere.
  EXPECT_EQ(st.st_mode & 0777 & ~0022, 0644 & ~0022);
}

TEST(RunLog, AppendKeepsTheEarlierFile) {
  TempDir dir;
  dir.Write("run.log", "old\n");
  logic::Log_cl log;
  auto c = config(dir, 6, 0);
  // With AppendLog set, opening run.log keeps its contents, so the old line stays ahead of the new
  // one.
  c.AppendLog = true;
  log.SetConfig(c);
  log.Write(0, "new");
  log.Close();
  EXPECT_EQ(StripTimestamps(dir.Read("run.log")), (std::vector<std::string>{"old", "new"}));
}

TEST(RunLog, CreatesMissingDirectoriesAndReportsOnesItCannot) {
  TempDir dir;
  {
    logic::Log_cl log;
    // The missing directories a, b and c are all created before run.log is opened inside them.
    log.SetConfig(config(dir, 6, 0, "a/b/c"));
    log.Write(0, "deep");
  }
  EXPECT_EQ(StripTimestamps(dir.Read("a/b/c/run.log")), std::vector<std::string>{"deep"});

  // A regular file named blocker makes blocker/sub impossible to create as a directory.
  dir.Write("blocker", "a file where a directory should be");
  logic::Log_cl log;
  log.SetConfig(config(dir, 6, 0, "blocker/sub"));
  testing::internal::CaptureStdout();
  log.Write(0, "lost");
  log.Write(0, "lost again");
  const auto lines = StripTimestamps(testing::internal::GetCapturedStdout());
  ASSERT_EQ(lines.size(), 2u) << "every file line tries again";
  // The report begins with its fixed message and the directory that could not be made, in
  // brackets, then ': '; the cause after that is not compared.
  EXPECT_EQ(lines[0].rfind("创建日志目录失败[" + dir.File("blocker/sub") + "]: ", 0), 0u) << lines[0];
}

// The run's other files go with the log they belong to: a log that replaces
// an earlier one removes them, and one that never opens leaves them.
TEST(RunLog, ReplacingTheLogRemovesTheEarlierRunsResults) {
  TempDir dir;
  const std::vector<std::string> earlier{"run.log", "run.summary.json", "run.report.html"};
  for (const auto& name : earlier) dir.Write(name, "earlier");
  dir.Write("other.summary.json", "another run's");
  {
    logic::Log_cl log;
    log.SetConfig(config(dir, 6, 6));
    // Companions are suffixes put after the log name, here run.summary.json and run.report.html; a
    // file of another name, such as other.summary.json, is left alone.
    log.SetCompanions({".summary.json", ".report.html"});
    log.Write(5, "not for the file");
  }
  // The first log never opened its file, so neither run.log nor its companions were removed.
  for (const auto& name : earlier) EXPECT_TRUE(dir.Exists(name)) << name;
  logic::Log_cl log;
  log.SetConfig(config(dir, 6, 0));
  log.SetCompanions({".summary.json", ".report.html"});
  // OpenedPath stays empty until a line reaches the file threshold and the file is actually
  // opened.
  EXPECT_EQ(log.OpenedPath(), "");
  log.Write(0, "new");
  EXPECT_EQ(log.OpenedPath(), dir.File("run.log"));
  EXPECT_FALSE(dir.Exists("run.summary.json"));
  EXPECT_FALSE(dir.Exists("run.report.html"));
  EXPECT_EQ(dir.Read("other.summary.json"), "another run's");
}

TEST(RunLog, ConcurrentWritersLoseNoLine) {
  TempDir dir;
  logic::Log_cl log;
  log.SetConfig(config(dir, 6, 0));
  constexpr int kThreads = 4, kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kLines; ++i) log.Write(0, std::to_string(t) + ":" + std::to_string(i));
    });
  for (auto& th : threads) th.join();
  log.Close();
  // This write comes after Close and must add nothing: the file holds exactly kThreads * kLines,
  // 800 lines.
  log.Write(0, "after close");
  const auto lines = StripTimestamps(dir.Read("run.log"));
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
  std::vector<int> next(kThreads, 0);
  for (const auto& line : lines) {
    // The writer number before ':' picks which sequence to advance; lines of different writers may
    // interleave freely.
    const int t = std::stoi(line.substr(0, line.find(':')));
    EXPECT_EQ(std::stoi(line.substr(line.find(':') + 1)), next[t]++) << "each writer's lines keep their order";
  }
}

// Writers that log "t:i" with i counting up from 0 until told to stop, as
// fast as they can, so that their lines meet in the same writes.
class NumberedWriters {
 public:
  // Each thread writes t:0, t:1, ... at level 0 until it reaches limit or sees stop_. written_[t]
  // grows only after Write returns, and only its own thread touches it, so Stop can read the
  // vector after the joins.
  NumberedWriters(logic::Log_cl& log, int count, int limit) : written_(count) {
    for (int t = 0; t < count; ++t)
      threads_.emplace_back([&, t, limit] {
        for (int i = 0; i < limit && !stop_; ++i, ++written_[t]) log.Write(0, Line(t, i));
      });
  }
  // Joining here matters because a joinable std::thread calls std::terminate when destroyed, and
  // the threads still use written_ and the log.
  ~NumberedWriters() { Stop(); }

  static std::string Line(int t, int i) { return std::to_string(t) + ":" + std::to_string(i); }

  // Lines each writer wrote, once they have all returned.
  std::vector<int> Stop() {
    // stop_ is atomic, so each thread sees it at its next loop check. A second call is harmless
    // because joined threads are no longer joinable.
    stop_ = true;
    for (auto& th : threads_)
      if (th.joinable()) th.join();
    return written_;
  }

 private:
  std::atomic<bool> stop_ = false;
  std::vector<int> written_;
  std::vector<std::thread> threads_;
};

// Checks every line is one whole "t:i" and each writer's i count up from 0;
// returns how many lines of each writer there are.
std::vector<int> CountInOrder(const std::string& file, int writers) {
  EXPECT_TRUE(file.empty() || file.back() == '\n') << "the last line is cut";
  std::vector<int> next(writers, 0);
  for (const auto& line : StripTimestamps(file)) {
    int t = -1, i = -1;
    char rest = 0;
    // sscanf returns 2 only for exactly two numbers around ':' with nothing after. "1:5" gives 2,
    // while a mixed "1:52:0" also reads ':' into rest and gives 3; a writer number out of range
    // fails as well.
    const bool whole = std::sscanf(line.c_str(), "%d:%d%c", &t, &i, &rest) == 2 && t >= 0 && t < writers;
    EXPECT_TRUE(whole) << "torn or mixed line: " << line;
    if (whole) {
      EXPECT_EQ(i, next[t]++) << "writer " << t << " out of order";
    }
  }
  // next[t] ends as the count of writer t's lines, since each line advanced it by one.
  return next;
}

TEST(RunLog, ALineIsWholeInTheFileWhenWriteReturns) {
  TempDir dir;
  logic::Log_cl log;
  log.SetConfig(config(dir, 6, 0));
  constexpr int kOthers = 3, kChecked = 2000;
  // The checker is writer number kOthers, 3, beside background writers 0 to 2. Writing its first
  // line before they start creates the file, so it can be opened for reading.
  log.Write(0, NumberedWriters::Line(kOthers, 0));
  // This descriptor keeps its own read offset, so each pass reads only what was appended since the
  // previous one.
  const support::UniqueFd file(::open(dir.File("run.log").c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(file);
  NumberedWriters others(log, kOthers, 200000);
  std::string seen;
  std::size_t from = 0;
  int checked = 0;
  for (; checked < kChecked; ++checked) {
    if (checked > 0) log.Write(0, NumberedWriters::Line(kOthers, checked));
    char buf[1 << 16];
    for (ssize_t n; (n = ::read(file.get(), buf, sizeof buf)) > 0;) seen.append(buf, static_cast<std::size_t>(n));
    // The leading ']' anchors the match right after the timestamp and '\n' to the line's end;
    // searching from the last hit keeps the checker's lines in order.
    const auto at = seen.find("]" + NumberedWriters::Line(kOthers, checked) + "\n", from);
    if (at == std::string::npos) break;
    from = at;
  }
  EXPECT_EQ(checked, kChecked) << "line " << checked << " was not in the file when Write returned";
  std::vector<int> written = others.Stop();
  written.push_back(checked < kChecked ? checked + 1 : kChecked);
  log.Close();
  // Every line whose Write returned must be in the file, whole and in order, no more and no fewer
  // for each writer.
  EXPECT_EQ(CountInOrder(dir.Read("run.log"), kOthers + 1), written);
}

TEST(RunLog, CloseLetsTheWriteUnderWayEndAndNothingAfterIt) {
  // Writers keep a write under way nearly all the time; a few rounds make
  // Close meet one.
  for (int round = 0; round < 20; ++round) {
    TempDir dir;
    logic::Log_cl log;
    log.SetConfig(config(dir, 6, 0));
    testing::internal::CaptureStdout();
    // The writers start here; the wait below for 4096 bytes puts them in full flow before Close.
    NumberedWriters writers(log, 4, 1000000);
    while (!dir.Exists("run.log") || dir.Read("run.log").size() < 4096) std::this_thread::yield();
    // Opened before Close, this descriptor lets fstat take the file's size just as Close returns.
    const support::UniqueFd file(::open(dir.File("run.log").c_str(), O_RDONLY | O_CLOEXEC));
    log.Close();
    struct stat atClose {};
    const int statResult = ::fstat(file.get(), &atClose);
    const std::vector<int> written = writers.Stop();
    ASSERT_EQ(testing::internal::GetCapturedStdout(), "") << "no write failed on a closed descriptor";
    ASSERT_EQ(statResult, 0);
    const std::string text = dir.Read("run.log");
    ASSERT_EQ(text.size(), static_cast<std::size_t>(atClose.st_size)) << "a line reached the file after Close";
    const std::vector<int> inFile = CountInOrder(text, 4);
    // Writes that return after Close still count in written but add no line, so the file may hold
    // fewer lines than were written, never more.
    for (std::size_t t = 0; t < written.size(); ++t) EXPECT_LE(inFile[t], written[t]);
  }
}

TEST(ProgressLog, ReportsAtMostEveryThirtySecondsWithAnEstimate) {
  std::int64_t now = 1000;
  std::vector<std::string> reports;
  logic::ProgressLog progress(
      0, [&](const std::string& r) { reports.push_back(r); }, [&] { return now; });
  progress.Add(100);
  for (int i = 0; i < 39; ++i) progress.Done();
  EXPECT_TRUE(reports.empty()) << "within 30 seconds of the start";
  now = 1095;
  progress.Done();
  ASSERT_EQ(reports.size(), 1u);
  // At 1095, 95 s after the start, 40 of 100 are done: elapsed is 1m35s, and the 60 left at 95/40
  // s each take 142.5 s, shown truncated as 2m22s.
  EXPECT_EQ(reports[0], "当前进度[40/100]，已消耗时间1分35秒，剩余时间2分22秒");
  now = 1100;
  // Only 5 s after the last report, so this Done reports nothing.
  progress.Done();
  EXPECT_EQ(reports.size(), 1u);
  EXPECT_EQ(progress.Count(), 41);
  EXPECT_EQ(progress.TotalCount(), 100);
}

TEST(ProgressLog, NoEstimateBeforeTheFirstFinishedRunAndNothingAfterClose) {
  std::int64_t now = 0;
  std::vector<std::string> reports;
  logic::ProgressLog progress(
      0, [&](const std::string& r) { reports.push_back(r); }, [&] { return now; });
  now = 100;
  progress.Add(5);
  EXPECT_TRUE(reports.empty()) << "no run finished: nothing to divide by";
  progress.Done();
  ASSERT_EQ(reports.size(), 1u);
  // Elapsed counts from construction at 0, not from Add at 100: 100 s is 1m40s, and 4 left at 100
  // s each give 400 s, 6m40s.
  EXPECT_EQ(reports[0], "当前进度[1/5]，已消耗时间1分40秒，剩余时间6分40秒");
  progress.Close();
  now = 1000;
  // After Close, Done no longer reports, even though 900 s have passed since the last report.
  progress.Done();
  EXPECT_EQ(reports.size(), 1u);
}

}  // namespace
