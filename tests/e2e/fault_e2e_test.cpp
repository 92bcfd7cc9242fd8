// build/bin/imtest against an endpoint that fails on purpose: every fault is
// logged once with its own text, a failure stops the run or only its thread
// as "失败时继续" says, the exit status tells it, nothing crashes and the
// resource store is saved.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <regex>

#include "helpers/fault_server.h"
#include "helpers/process.h"

namespace {

using testsupport::Fault;
using testsupport::FaultPlan;
using testsupport::FaultServer;
using testsupport::StripTimestamps;

// Short, so that a stalled exchange costs little, yet far above a loaded
// machine's loopback exchange and the slow replies.
constexpr double kTimeoutSeconds = 1;

struct RunResult {
  testsupport::ProgramResult program;
  std::vector<std::string> log;  // the log file's lines without timestamps
  nlohmann::json store;
};

// Runs `tasks` with the rule changes against `server` in `dir`, with the
// store there, logging everything to the file.
RunResult runAgainst(const testsupport::TempDir& dir, const FaultServer& server, const std::string& tasks,
                     const nlohmann::json& ruleChanges) {
  nlohmann::ordered_json rule = {{"文本日志等级", 0},           {"界面日志等级", 5}, {"日志目录", dir.Path()},
                                 {"超时时间", kTimeoutSeconds}, {"组数量", 1},       {"组人数", 1}};
  for (const auto& [key, value] : ruleChanges.items()) rule[key] = value;
  const nlohmann::ordered_json scenario = {{"规则", rule},
                                           {"配置", {{"资源库", "store.json"}, {"服务器地址", server.Address()}}},
                                           {"任务", nlohmann::ordered_json::parse(tasks)}};
  dir.Write("run.json", scenario.dump());
  RunResult result;
  result.program = testsupport::RunProgram(IMTEST_BIN, {"--quiet", dir.File("run.json")}, dir.Path());
  result.log = StripTimestamps(dir.Read("run.log"));
  result.store = nlohmann::json::parse(dir.Read("store.json"), nullptr, false);
  return result;
}

// A crash or a sanitizer's report would show here.
void expectCleanEnd(const testsupport::ProgramResult& program) {
  EXPECT_NE(program.status, -1) << "ended by a signal\n" << program.err;
  for (const char* marker : {"Sanitizer", "runtime error:", "terminate called"})
    EXPECT_EQ(program.err.find(marker), std::string::npos) << program.err;
}

// The marked (warning and failure) lines of a log.
std::vector<std::string> failureLines(const std::vector<std::string>& log) {
  std::vector<std::string> lines;
  std::copy_if(log.begin(), log.end(), std::back_inserter(lines), [](const auto& l) { return l.starts_with("▲"); });
  return lines;
}

std::size_t storedUsers(const nlohmann::json& store) {
  if (!store.is_object() || !store.contains("Users")) return 0;
  return static_cast<std::size_t>(std::count_if(store["Users"].begin(), store["Users"].end(), [](const auto& user) {
    return user.is_object() && !user.value("userAddr", "").empty();
  }));
}

// The failure lines each fault leaves, in order: the transport's own line
// (through the test object, or through the thread once the reply is in
// hand) and the line of the task that got no reply.
const std::string kPingFailed = R"(▲\|[01]\|应答失败)";
const std::string kReadFailed = R"(▲请求失败，读取应答失败\[test_model\]\[Post "http://127\.0\.0\.1:\d+/test_model": .+\])";
const struct FaultCase {
  Fault fault;
  std::vector<std::string> lines;  // patterns
} kFaultCases[] = {
    {Fault::Status500, {R"(▲请求失败，异常应答\[test_model\]\[oops\] - \{"type":"Ping","data":"\{\}"\})", kPingFailed}},
    // Before the headers are in, the transport reports a failure to send;
    // once they are, a body that does not arrive in full is a failure to read.
    {Fault::CutHeaders,
     {R"(▲请求失败，发送失败\[test_model\]\[Post "http://127\.0\.0\.1:\d+/test_model": .+\])", kPingFailed}},
    {Fault::CutBody, {kReadFailed, kPingFailed}},
    {Fault::Stall,
     {R"(▲请求失败，发送失败\[test_model\]\[Post "http://127\.0\.0\.1:\d+/test_model": .*timed out.*\])", kPingFailed}},
    {Fault::StallBody, {R"(▲请求失败，读取应答失败\[test_model\]\[Post "http://127\.0\.0\.1:\d+/test_model": .*timed out.*\])", kPingFailed}},
    {Fault::TruncatedJson, {R"(▲\|[01]\|请求失败，解析应答失败\[test_model\]\[.+\])", kPingFailed}},
    {Fault::InvalidJson, {R"(▲\|[01]\|请求失败，解析应答失败\[test_model\]\[.+\])", kPingFailed}},
    {Fault::WrongCode, {R"(▲\|[01]\|请求失败，失败应答\[test_model\]\[busy\] - \{Ping \{\}\})", kPingFailed}},
    {Fault::Slow, {}},
};

TEST(FaultRun, EachFaultIsLoggedOnceAndEndsTheRunAsThePolicySays) {
  // Each team creates its user, then pings twice; the first ping of the run
  // meets the fault.
  const std::string tasks = R"([{"操作":"获取用户","用户索引":0},{"操作":"应答测试"},{"操作":"应答测试"}])";
  for (const auto& c : kFaultCases) {
    for (const bool goOn : {false, true}) {
      SCOPED_TRACE(std::string(testsupport::FaultName(c.fault)) + (goOn ? ", 失败时继续" : ""));
      const FaultServer server({.type = "Ping", .script = {c.fault}});
      // With "失败时继续" a second team shows that the others go on.
      const int teams = goOn ? 2 : 1;
      const auto r = runAgainst(testsupport::TempDir(), server, tasks, {{"组数量", teams}, {"失败时继续", goOn}});
      expectCleanEnd(r.program);
      const bool fails = c.fault != Fault::Slow;

      ASSERT_EQ(server.Count(c.fault), 1);
      const auto failures = failureLines(r.log);
      ASSERT_EQ(failures.size(), c.lines.size()) << r.program.out;
      for (std::size_t i = 0; i < failures.size(); ++i)
        EXPECT_TRUE(std::regex_match(failures[i], std::regex(c.lines[i]))) << failures[i] << "\n  vs " << c.lines[i];

      // The failed thread sends no further ping; without "失败时继续" nor does anyone.
      EXPECT_EQ(server.Requests("Ping"), 2 * teams - (fails ? 1 : 0));
      ASSERT_FALSE(r.log.empty());
      if (fails && !goOn)
        EXPECT_EQ(r.log.back(), R"(["测试中止"])");
      else
        EXPECT_TRUE(r.log.back().starts_with(R"(["测试完成，消耗时间",)")) << r.log.back();
      EXPECT_EQ(r.program.status, fails ? 1 : 0);
      EXPECT_EQ(storedUsers(r.store), static_cast<std::size_t>(teams)) << r.store.dump();
    }
  }
}

TEST(FaultRun, RandomFaultsOverManyRequestsAreEachLoggedOnce) {
  // Any request may fail, the user's creation too; a thread whose user
  // exists sends all its parallel pings, whatever they meet.
  constexpr int kPings = 30;
  FaultPlan plan;
  plan.chance = 0.3;
  plan.seed = 20240611;
  const FaultServer server(plan);
  const auto r = runAgainst(testsupport::TempDir(), server,
                            R"([{"操作":"获取用户","用户索引":0},{"操作":"应答测试","并发":)" + std::to_string(kPings) +
                                R"(},{"操作":"应答测试"}])",
                            {{"组数量", 10}, {"工作池", 4}, {"失败时继续", true}});
  expectCleanEnd(r.program);
  for (const Fault fault : testsupport::kFaults)
    ASSERT_GT(server.Count(fault), 0) << "the seed leaves out " << testsupport::FaultName(fault);

  const auto failures = failureLines(r.log);
  const auto count = [&](const std::string& pattern) {
    const std::regex re(pattern);
    return static_cast<int>(
        std::count_if(failures.begin(), failures.end(), [&](const auto& l) { return std::regex_match(l, re); }));
  };
  const auto failed = [&](const std::string& type) {
    int n = 0;
    for (const Fault fault : testsupport::kFaults) n += fault == Fault::Slow ? 0 : server.Count(fault, type);
    return n;
  };
  const int transport[] = {count(R"(▲请求失败，异常应答\[test_model\]\[oops\] - .*)"),
                           count(R"(▲请求失败，发送失败\[test_model\]\[.+\])"),
                           count(R"(▲\|\d\|请求失败，解析应答失败\[test_model\]\[.+\])"),
                           count(R"(▲\|\d\|请求失败，失败应答\[test_model\]\[busy\] - \{\w+ .*\})"),
                           count(R"(▲请求失败，读取应答失败\[test_model\]\[.+\])")};
  EXPECT_EQ(transport[0], server.Count(Fault::Status500));
  EXPECT_EQ(transport[1], server.Count(Fault::Stall) + server.Count(Fault::CutHeaders));
  EXPECT_EQ(transport[2], server.Count(Fault::TruncatedJson) + server.Count(Fault::InvalidJson));
  EXPECT_EQ(transport[3], server.Count(Fault::WrongCode));
  EXPECT_EQ(transport[4], server.Count(Fault::CutBody) + server.Count(Fault::StallBody));
  const int pingFailed = count(R"(▲\|\d\|应答失败)");
  const int userFailed = count(R"(▲\|\d\|修改用户失败)");
  EXPECT_EQ(pingFailed, failed("Ping"));
  EXPECT_EQ(userFailed, failed("WriteUser"));
  EXPECT_EQ(static_cast<int>(failures.size()),
            transport[0] + transport[1] + transport[2] + transport[3] + transport[4] + pingFailed + userFailed)
      << "no other failure line";

  const std::size_t users = storedUsers(r.store);
  EXPECT_EQ(users,
            static_cast<std::size_t>(server.Count(Fault::None, "WriteUser") + server.Count(Fault::Slow, "WriteUser")))
      << r.store.dump();
  // All parallel pings of a thread that has its user; the next entry only
  // when none failed.
  EXPECT_GE(server.Requests("Ping"), kPings * static_cast<int>(users));
  EXPECT_LE(server.Requests("Ping"), (kPings + 1) * static_cast<int>(users));
  EXPECT_TRUE(r.log.back().starts_with(R"(["测试完成，消耗时间",)")) << r.log.back();
  EXPECT_EQ(r.program.status, 1);
}

TEST(FaultRun, StoredUsersOutliveFailedRefreshes) {
  // A run creates one user per team; the next refreshes them from a server
  // that fails every refresh, each team with another fault.
  const testsupport::TempDir dir;
  const std::string tasks = R"([{"操作":"获取用户","用户索引":0}])";
  const nlohmann::json rule = {{"组数量", std::size(testsupport::kFaults)}, {"失败时继续", true}};
  const auto created = runAgainst(dir, FaultServer({}), tasks, rule);
  ASSERT_EQ(created.program.status, 0) << created.program.out;
  ASSERT_EQ(storedUsers(created.store), std::size(testsupport::kFaults));

  const FaultServer server(
      {.type = "ReadUser", .script = {std::begin(testsupport::kFaults), std::end(testsupport::kFaults)}});
  const auto refreshed = runAgainst(dir, server, tasks, rule);
  expectCleanEnd(refreshed.program);
  EXPECT_EQ(server.Requests("ReadUser"), static_cast<int>(std::size(testsupport::kFaults)));
  EXPECT_EQ(server.Requests("WriteUser"), 0) << "nobody is created again";
  EXPECT_EQ(refreshed.program.status, 1);
  // Failed refreshes leave their records as they were; the slow one, a
  // success, takes the server's (empty) nickname.
  const auto& before = created.store["Users"];
  const auto& after = refreshed.store["Users"];
  ASSERT_EQ(after.size(), before.size());
  std::size_t unchanged = 0;
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(after[i]["userAddr"], before[i]["userAddr"]) << i;
    unchanged += after[i] == before[i];
  }
  EXPECT_EQ(unchanged, before.size() - 1);
}

}  // namespace
