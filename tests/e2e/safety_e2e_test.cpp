// No command line destroys a file that is not a store or a previous result:
// the store must be a store and not the scenario, one process holds it at a
// time, a run's results go with its log, --out keeps runs apart, and files
// that cannot be written end the run before any request.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "helpers/fake_server.h"
#include "helpers/process.h"

namespace {

using testsupport::ProgramResult;
using testsupport::StripTimestamps;
using testsupport::TempDir;

// Unlike RunOutputs, scenario returns a relative name. The program runs inside dir, and the
// expected messages quote the path exactly as it was given.
class Safety : public ::testing::Test {
 protected:
  // The third reply field, used elsewhere as a delay, is left empty here.
  Safety() { server.SetDefault({200, R"({"code":200,"data":0})", {}}); }

  std::string scenario(const std::string& tasks, const nlohmann::json& ruleChanges = {}, const std::string& name = "run") {
    nlohmann::ordered_json rule = {{"文本日志等级", 0}, {"界面日志等级", 3}, {"日志目录", "logs"},
                                   {"超时时间", 2},     {"组数量", 1},       {"组人数", 2}};
    for (const auto& [k, v] : ruleChanges.items()) rule[k] = v;
    const nlohmann::ordered_json doc = {{"规则", rule},
                                        {"配置", {{"资源库", "store.json"}, {"服务器地址", server.Address()}}},
                                        {"任务", nlohmann::ordered_json::parse(tasks)}};
    dir.Write(name + ".json", doc.dump());
    return name + ".json";
  }

  ProgramResult run(const std::vector<std::string>& args, const std::function<void(int)>& whileRunning = {}) {
    return testsupport::RunProgram(IMTEST_BIN, args, dir.Path(), whileRunning);
  }

  TempDir dir;
  testsupport::FakeServer server;
};

constexpr const char* kPing = R"([{"操作":"应答测试"}])";

// The store is pointed at the scenario itself (by name and by ./ path) and at another scenario
// file that has a 规则 key. Each attempt must exit with 2 and leave both files byte for byte as they
// were.
TEST_F(Safety, AFileThatIsNotAStoreIsRefusedAndKeepsItsBytes) {
  const std::string self = scenario(kPing);
  const std::string other = scenario("[]", {}, "other");
  const std::string otherBytes = dir.Read(other);
  const std::string selfBytes = dir.Read(self);
  const struct {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"--quiet", "--store", self, self}, R"(▲["测试失败，资源库是场景文件","run.json"])"},
      {{"--quiet", "--store", "./" + self, self}, R"(▲["测试失败，资源库是场景文件","./run.json"])"},
      {{"--quiet", "--store", other, self},
       "▲解析资源库失败 - other.json: not a resource store: it has the key \"规则\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto r = run(c.args);
    EXPECT_EQ(r.status, 2) << r.out;
    const auto lines = StripTimestamps(r.out);
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << r.out;
    EXPECT_EQ(dir.Read(self), selfBytes);
    EXPECT_EQ(dir.Read(other), otherBytes);
  }
  // No case got as far as sending a request.
  EXPECT_TRUE(server.Bodies().empty());
  // An empty file is an empty store.
  dir.Write("empty.json", "");
  // An empty store file is filled in with two users, from 组人数 2 and one team.
  EXPECT_EQ(run({"--quiet", "--store", "empty.json", self}).status, 0);
  EXPECT_EQ(nlohmann::json::parse(dir.Read("empty.json")).at("Users").size(), 2u);
}

TEST_F(Safety, ASecondProcessOnTheStoreEndsAtOnceNamingTheHolder) {
  // About 50 s of sleeping keeps the first process holding the store while the other commands run.
  const std::string path = scenario(R"([{"操作":"循环开始","名称":"L","数量":1000},{"操作":"睡眠","时间":0.05},)"
                                    R"({"操作":"循环结束","名称":"L"}])");
  ProgramResult second, checked;
  int holder = 0;
  const auto first = run({"--quiet", path}, [&](int pid) {
    holder = pid;
    // The lock file appearing shows that the first process holds the store. The wait gives up
    // after 5 s.
    for (int i = 0; i < 500 && !dir.Exists("store.json.lock"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Both commands run to completion while the holder is still running. The holder is interrupted
    // only after they return.
    second = run({"--quiet", path});
    checked = run({"check", path});
    ::kill(pid, SIGINT);
  });
  // The check command also refuses with status 2 and names the holder's pid.
  EXPECT_EQ(checked.status, 2);
  EXPECT_NE(checked.out.find(R"(▲配置[资源库]["测试失败，资源库正被另一进程使用","store.json","lock store.json.lock: held by process )" +
                             std::to_string(holder) + "\"]"),
            std::string::npos)
      << checked.out;
  EXPECT_EQ(second.status, 2) << second.out;
  const auto lines = StripTimestamps(second.out);
  ASSERT_EQ(lines.size(), 1u) << second.out;
  EXPECT_EQ(lines[0], R"(▲["测试失败，资源库正被另一进程使用","store.json","lock store.json.lock: held by process )" +
                          std::to_string(holder) + "\"]");
  // The interrupted holder exits with 1 but still saves the store and removes its lock.
  EXPECT_EQ(first.status, 1) << first.out;
  EXPECT_TRUE(dir.Exists("store.json")) << "the holder still saves";
  EXPECT_FALSE(dir.Exists("store.json.lock")) << "a clean end removes the lock file";
  EXPECT_EQ(run({"--quiet", scenario(kPing, {}, "again")}).status, 0) << "the store is free again";
  // A lock file left by a process that died holds nothing.
  dir.Write("store.json.lock", "12345\n");
  // The stale lock doesn't block the run, and a clean end removes that lock file as well.
  EXPECT_EQ(run({"--quiet", scenario(kPing, {}, "again")}).status, 0);
  EXPECT_FALSE(dir.Exists("store.json.lock"));
}

TEST_F(Safety, ANewLogTakesTheEarlierRunsResultsWithIt) {
  const auto leave = [&] {
    for (const char* name : {"logs/run.log", "logs/run.summary.json", "logs/run.report.html"}) dir.Write(name, "earlier");
  };
  std::filesystem::create_directory(dir.File("logs"));
  // No line reaches the file: no log opens, the earlier run's files stay.
  leave();
  // With 文本日志等级 6, the refusal of 飞行 never reaches the log file. No new log opens, so the earlier
  // results stay.
  EXPECT_EQ(run({"--quiet", scenario(R"([{"操作":"飞行"}])", {{"文本日志等级", 6}})}).status, 2);
  EXPECT_EQ(dir.Read("logs/run.summary.json"), "earlier");
  // The refusal reaches the file: the new log replaces the old and the old results go.
  EXPECT_EQ(run({"--quiet", scenario(R"([{"操作":"飞行"}])")}).status, 2);
  EXPECT_NE(dir.Read("logs/run.log"), "earlier");
  EXPECT_FALSE(dir.Exists("logs/run.summary.json"));
  EXPECT_FALSE(dir.Exists("logs/run.report.html"));
}

TEST_F(Safety, OutPutsTheRunsFilesInItsOwnDirectoryAndTheLastLineNamesThem) {
  // --out puts the log, summary and report under runs/1 instead of the scenario's logs directory.
  const auto r = run({"--out", "runs/1", scenario(kPing)});
  EXPECT_EQ(r.status, 0) << r.out;
  for (const char* name : {"runs/1/run.log", "runs/1/run.summary.json", "runs/1/run.report.html"})
    EXPECT_TRUE(dir.Exists(name)) << name;
  EXPECT_FALSE(dir.Exists("logs"));
  const auto lines = StripTimestamps(r.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "运行结果文件: runs/1/run.log runs/1/run.summary.json runs/1/run.report.html");
}

TEST_F(Safety, FilesThatCannotBeWrittenEndTheRunBeforeAnyRequest) {
  // A plain file named blocker makes both blocker/logs and blocker/store.json impossible to
  // create.
  dir.Write("blocker", "a file where a directory would go");
  const auto log = run({"--quiet", scenario(kPing, {{"日志目录", "blocker/logs"}})});
  EXPECT_EQ(log.status, 2);
  // rfind with position 0 returning 0 means the output begins with this line.
  EXPECT_EQ(log.out.rfind(R"(["测试失败，无法写入日志","blocker/logs/run.log: )", 0), 0u) << log.out;
  const auto store = run({"--quiet", "--store", "blocker/store.json", scenario(kPing)});
  EXPECT_EQ(store.status, 2);
  EXPECT_NE(store.out.find(R"(["测试失败，无法写入资源库","blocker/store.json: )"), std::string::npos) << store.out;
  EXPECT_TRUE(server.Bodies().empty());
  // Neither refused run created the default store.
  EXPECT_FALSE(dir.Exists("store.json"));
}

TEST_F(Safety, KeysNothingReadsAndAStoreOfAnotherServerWarnBeforeTheRun) {
  // The store records a server address other than the fake server's.
  dir.Write("store.json", R"({"Users":[],"Groups":[],"Server":"127.0.0.9:80"})");
  // 并法 is a key nothing reads. The warning names 并发 as the closest key.
  const auto r = run({"--quiet", scenario(R"([{"操作":"应答测试","并法":2}])")});
  EXPECT_EQ(r.status, 0) << r.out;
  const auto lines = StripTimestamps(r.out);
  ASSERT_EQ(lines.size(), 4u) << r.out;
  EXPECT_EQ(lines[0], R"(▲任务[1][并法]["警告，未知的键","最接近的键",["并发"]])");
  EXPECT_EQ(lines[1], R"(▲["警告，资源库写于另一服务器地址","store.json","127.0.0.9:80",")" + server.Address() + "\"]");
  EXPECT_EQ(lines[2], R"(["测试开始","run","1.0.0"])");
  // After the run, the store records the address it was written for.
  EXPECT_EQ(nlohmann::json::parse(dir.Read("store.json")).at("Server"), server.Address());
}

}  // namespace
