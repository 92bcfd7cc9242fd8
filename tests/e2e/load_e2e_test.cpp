// Many teams against imtest-server, each team on its own kept-alive
// connection, the two programs as they ship: what is counted, never how
// long it took.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "helpers/process.h"

namespace {

using testsupport::ProgramResult;
using testsupport::RunProgram;
using testsupport::RunProgramAfterFirstLine;
using testsupport::StripTimestamps;
using testsupport::TempDir;

constexpr std::int64_t kTeams = 10000;
// Descriptors each program needs beside one per team: its files, the
// listener's reserve, the driver's spare.
constexpr std::int64_t kSpareDescriptors = 256;

// Each of the two processes holds one descriptor per team, and either
// takes its hard limit at start. When that limit cannot hold 10 000 teams,
// as many as it can hold.
std::int64_t TeamsTheDescriptorsHold() {
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_max == RLIM_INFINITY) return kTeams;
  return std::min<std::int64_t>(kTeams, static_cast<std::int64_t>(files.rlim_max) - kSpareDescriptors);
}

// A Ping loop of `passes` in every one of `teams` teams of one user, with no
// resource store: nobody is created, every request is the team's Ping.
nlohmann::ordered_json PingScenario(const std::string& logDir, const std::string& server, std::int64_t teams,
                                    int passes) {
  return {{"规则",
           {{"文本日志等级", 3},
            {"界面日志等级", 3},
            {"日志目录", logDir},
            // An exchange includes the team's wait for its busy loop.
            {"超时时间", 60},
            {"组数量", teams},
            {"组人数", 1},
            {"工作池", 0}}},
          {"配置", {{"资源库", ""}, {"服务器地址", server}}},
          {"任务",
           {{{"操作", "循环开始"}, {"名称", "L"}, {"数量", passes}},
            {{"操作", "应答测试"}},
            {{"操作", "循环结束"}, {"名称", "L"}}}}};
}

TEST(LoadAgainstServer, EveryTeamPingsEveryPassOnTwoLoops) {
  const std::int64_t teams = TeamsTheDescriptorsHold();
  ASSERT_GT(teams, 100) << "the hard limit of open files holds too few teams";
  constexpr int kPasses = 3;
  TempDir dir;
  ProgramResult run;
  const auto served = RunProgramAfterFirstLine(
      IMTEST_SERVER_BIN,
      {"--listen", "127.0.0.1:0", "--db", ":memory:", "--max-connections", std::to_string(teams + 64),
       // Two loops serve thousands of teams each: in a sanitizer build, or
       // beside other tests, a team may wait longer than the usual 5 s
       // between its connect and its request.
       "--request-timeout", "120"},
      dir.Path(),
      [&](int pid, const std::string& line) {
        const std::string address = line.substr(line.rfind(' ') + 1);
        dir.Write("load.json", PingScenario(dir.Path(), address, teams, kPasses).dump());
        run = RunProgram(IMTEST_BIN, {"--quiet", "--loops", "2", dir.File("load.json")}, dir.Path());
        ::kill(pid, SIGTERM);
      });
  EXPECT_EQ(served.status, 0) << served.err;
  EXPECT_EQ(served.err, "") << "the server had room for every team";
  ASSERT_EQ(run.status, 0) << run.out << run.err;

  const auto lines = StripTimestamps(dir.Read("load.log"));
  for (const auto& l : lines) EXPECT_EQ(l.find("▲"), std::string::npos) << l;
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("测试完成") != std::string::npos; }));

  const auto summary = nlohmann::json::parse(dir.Read("load.summary.json"));
  EXPECT_EQ(summary.at("status"), "completed");
  ASSERT_EQ(summary.at("operations").size(), 1u) << summary.at("operations").dump().substr(0, 500);
  const auto& ping = summary.at("operations").at(0);
  EXPECT_EQ(ping.at("name"), "Ping");
  EXPECT_EQ(ping.at("count"), teams * kPasses);
  EXPECT_EQ(ping.at("failures"), 0);
  EXPECT_EQ(ping.at("outcomes").at("success"), teams * kPasses);
  EXPECT_EQ(summary.at("total").at("count"), teams * kPasses);
  std::int64_t mostAtOnce = 0;
  for (const auto& second : summary.at("timeline"))
    mostAtOnce = std::max<std::int64_t>(mostAtOnce, second.at("active_threads"));
  EXPECT_GT(mostAtOnce, 1) << "the teams ran one after another";
}

}  // namespace
