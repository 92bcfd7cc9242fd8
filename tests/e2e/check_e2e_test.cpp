// `imtest check`: one line per problem, naming the entry and key or the path,
// every problem at once, status 0 or 2; it sends nothing and writes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "helpers/fake_server.h"
#include "helpers/process.h"

namespace {

using testsupport::TempDir;

// Fixture giving each test its own temporary working directory and a fake server whose address
// goes into every scenario; `before` holds the directory listing taken by the most recent check
// call, so a case can compare against it afterwards.
class Check : public ::testing::Test {
 protected:
  // A clean scenario: two teams of three, users fetched before they are used.
  nlohmann::ordered_json clean() const {
    // Two teams of three give user indices 0 to 2; the send entry goes from user 0 to user 1, both
    // fetched by the first two entries, and its "并发" of 2 has the pool of 2, so this scenario
    // yields no problem lines and status 0.
    return {{"规则", {{"日志目录", "logs"}, {"超时时间", 2}, {"组数量", 2}, {"组人数", 3}, {"工作池", 2}}},
            {"配置", {{"资源库", "store.json"}, {"服务器地址", server.Address()}}},
            {"任务", nlohmann::ordered_json::parse(R"([{"操作":"获取用户","用户索引":0},{"操作":"获取用户","用户索引":1},
                {"操作":"发送单聊消息","用户索引":0,"目标用户":1,"内容":"hi","并发":2}])")}};
  }

  // Lists every path under the temporary directory relative to it, subdirectories included, so a
  // file created at any depth, such as a log inside a new log directory, changes the set.
  std::set<std::string> files() const {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.Path()))
      names.insert(std::filesystem::relative(e.path(), dir.Path()).string());
    return names;
  }

  // Options are placed between "check" and the scenario name, and the program runs with the
  // temporary directory as its working directory, so relative paths such as "store.json" and
  // "blocker/logs" resolve there.
  testsupport::ProgramResult check(const nlohmann::ordered_json& scenario, std::vector<std::string> options = {}) {
    dir.Write("s.json", scenario.dump());
    // The snapshot follows the write; taken before it, a first call would count s.json as a file
    // that check wrote.
    before = files();
    std::vector<std::string> args{"check"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("s.json");
    return testsupport::RunProgram(IMTEST_BIN, args, dir.Path());
  }

  TempDir dir;
  // The fake server accumulates bodies across every check call of a test, which is what lets one
  // assertion after the loop cover all cases.
  testsupport::FakeServer server;
  std::set<std::string> before;  // the files when check last started
};

// Table-driven: each case edits a fresh clean scenario, expects its problem lines in order as
// prefixes, then one verdict line, a status, an unchanged directory, and nothing sent.
TEST_F(Check, EachMistakeGetsItsLineAndTheStatus) {
  // A regular file named blocker makes "blocker/logs" impossible to create as a directory, giving
  // the unwritable-log case without changing permissions.
  dir.Write("blocker", "a file where the log directory would go");
  // A scenario-shaped file used as a store; check rejects it because it holds the key "规则".
  dir.Write("other.json", R"({"规则":{},"配置":{},"任务":[]})");
  using Change = void (*)(nlohmann::ordered_json&);
  // Expected lines are prefixes, cut before text such as an operating-system message or a dumped
  // entry that the test does not pin down.
  const struct {
    const char* what;
    Change change;
    std::vector<std::string> lines;  // the problem lines, in order
    int status;
  } cases[] = {
      {"clean", [](auto&) {}, {}, 0},
      {"a user never fetched",
       [](auto& s) { s["任务"].erase(1); },
       {"▲任务[2][目标用户]没有获取用户1"},
       2},
      {"a parallel entry without a pool", [](auto& s) { s["规则"]["工作池"] = 0; },
       {"▲任务[3][并发]任务使用并发却没有配置工作池"}, 2},
      {"a malformed threshold", [](auto& s) { s["阈值"] = {"Ping:p99<200", "Pong:p99<1"}; },
       {R"(▲阈值["测试失败，阈值不正确","threshold \"Pong:p99\u003c1\": unknown operation \"Pong\""])"}, 2},
      {"a negative rate",
       [](auto& s) {
         // The loop entry goes in front, so it is reported as 任务[1]: reported entry numbers start
         // at 1 while the edits index from 0, as erasing index 1 above makes the send entry 任务[2].
         s["任务"].insert(s["任务"].begin(),
                          nlohmann::ordered_json::parse(R"({"操作":"循环开始","名称":"L","数量":2,"速率":-1})"));
       },
       {R"(▲任务[1][速率]["指令循环开始的速率不正确",{"操作":"循环开始","名称":"L","数量":2,)"}, 2},
      {"an empty server address", [](auto& s) { s["配置"]["服务器地址"] = ""; },
       {R"(▲配置[服务器地址]["测试失败，服务器地址不正确","","Post \"http:///test_model\": No host part in the URL"])"},
       2},
      {"an unwritable log directory", [](auto& s) { s["规则"]["日志目录"] = "blocker/logs"; },
       {"▲规则[日志目录][\"测试失败，无法写入日志\",\"blocker/logs/s.log: "}, 2},
      {"a misspelt key only warns",
       [](auto& s) { s["任务"][0]["并法"] = 4; },
       {R"(▲任务[1][并法]["警告，未知的键","最接近的键",["并发"]])"},
       0},
      {"a user index beyond the team, by entry number",
       [](auto& s) { s["任务"][1]["用户索引"] = 3; },
       {R"(▲任务[2][用户索引]["用户索引超过组人数",{"操作":"获取用户",)", "▲任务[3][目标用户]没有获取用户1"},
       2},
      {"a misspelt task name",
       [](auto& s) { s["任务"][0]["操作"] = "获取用护"; },
       {R"(▲任务[1][操作]["测试失败，未知任务类型","获取用护","最接近的任务类型",["获取用户","获取群"]])",
        "▲任务[3][用户索引]没有获取用户0"},
       2},
      {"the store is the scenario", [](auto& s) { s["配置"]["资源库"] = "s.json"; },
       {R"(▲配置[资源库]["测试失败，资源库是场景文件","s.json"])"}, 2},
      {"the store is another scenario", [](auto& s) { s["配置"]["资源库"] = "other.json"; },
       {"▲配置[资源库]解析资源库失败 - other.json: not a resource store: it has the key \"规则\""}, 2},
      {"every rule problem at once",
       [](auto& s) {
         // Both rule problems come out as separate lines in one run, showing that check does not
         // stop at the first problem.
         s["规则"]["超时时间"] = 0;
         s["规则"]["组人数"] = 0;
       },
       {R"(▲规则["测试失败，超时时间不正确",{)", R"(▲规则["测试失败，组人数不正确",{)"},
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy per case, so one case's edit never leaks into the next.
    auto scenario = clean();
    c.change(scenario);
    const auto r = check(scenario);
    // The last stripped line is the verdict; the lines before it must be exactly the case's
    // problem lines.
    auto lines = testsupport::StripTimestamps(r.out);
    // An ASSERT failure returns from the whole test, so later cases are not run.
    ASSERT_FALSE(lines.empty()) << r.out << r.err;
    const std::string verdict = lines.back();
    lines.pop_back();
    ASSERT_EQ(lines.size(), c.lines.size()) << r.out;
    // rfind with position 0 only matches at the start, making this a prefix test.
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].rfind(c.lines[i], 0), 0u) << lines[i];
    // A warning-only case, like the misspelt key, still gets "检查通过" and status 0.
    EXPECT_EQ(verdict.rfind(c.status == 0 ? "检查通过" : "检查未通过", 0), 0u) << verdict;
    EXPECT_EQ(r.status, c.status) << r.out;
    // Compared with the snapshot taken after s.json was written, so any log, store or other file
    // check creates fails here.
    EXPECT_EQ(files(), before) << "check writes nothing";
  }
  // Checked once after the loop: across all thirteen cases the fake server received no body.
  EXPECT_TRUE(server.Bodies().empty()) << "check sends nothing";
}

// Without --strict a warning leaves status 0; with it the same scenario gets status 2 and a
// verdict counting 0 problems and 1 warning.
TEST_F(Check, StrictCountsWarningsAndStoredUsersNeedNoFetch) {
  auto scenario = clean();
  scenario["任务"][0]["并法"] = 4;
  EXPECT_EQ(check(scenario).status, 0);
  const auto strict = check(scenario, {"--strict"});
  EXPECT_EQ(strict.status, 2);
  EXPECT_NE(strict.out.find("检查未通过：0个问题，1个警告"), std::string::npos) << strict.out;

  // Users a store holds for every team are there without a fetch; one team short is not.
  auto reads = clean();
  // The only entry reads user 1 with no fetch entry before it, so check passes only if the store
  // supplies user 1 for every team.
  reads["任务"] = nlohmann::ordered_json::parse(R"([{"操作":"读取用户版本","用户索引":1}])");
  const std::string user = R"({"userAddr":"u","edPrk":"","edPuk":"","curPuk":"","changePrk":"","mnemonic":"",)"
                           R"("nickname":"","avatar_id":0,"avatar_url":"","version":1})";
  // With team size 3, slot t*3+u holds team t's user u, so slots 1 and 4 are user 1 of teams 0 and
  // 1.
  dir.Write("store.json", R"({"Users":[null,)" + user + R"(,null,null,)" + user + R"(,null],"Groups":[]})");
  EXPECT_EQ(check(reads).status, 0);
  // Slot 4 is now null, so team 1 lacks user 1 and the entry is reported.
  dir.Write("store.json", R"({"Users":[null,)" + user + R"(,null,null,null,null],"Groups":[]})");
  const auto short1 = check(reads);
  EXPECT_EQ(short1.status, 2);
  EXPECT_NE(short1.out.find("▲任务[1][用户索引]没有获取用户1"), std::string::npos) << short1.out;
  // --store and --start-team apply as in a run.
  EXPECT_EQ(check(reads, {"--start-team", "1", "--store", "none.json"}).status, 2);
}

}  // namespace

namespace {

// Each informational command exits 0; help is searched for fragments (commands, options, the
// exit-status section, environment variable names) rather than compared whole.
TEST(Commands, HelpVersionTasksAndSchemaAnswerWithStatusZero) {
  const TempDir dir;
  const auto help = testsupport::RunProgram(IMTEST_BIN, {"--help"}, dir.Path());
  EXPECT_EQ(help.status, 0);
  for (const char* part : {"imtest check", "imtest tasks", "imtest schema", "imtest merge", "--store FILE", "--out DIR",
                           "--duration D", "Exit status:", "  3  ", "IMTEST_NTP_SERVERS", "IMTEST_WALLET_PASSWORD"})
    EXPECT_NE(help.out.find(part), std::string::npos) << part;
  // The version output is compared exactly, newline included.
  const auto version = testsupport::RunProgram(IMTEST_BIN, {"--version"}, dir.Path());
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "imtest 1.0.0\n");

  // The task's parameter listing must contain the 用户集 line with its type and default.
  const auto tasks = testsupport::RunProgram(IMTEST_BIN, {"tasks", "创建群"}, dir.Path());
  EXPECT_EQ(tasks.status, 0);
  EXPECT_NE(tasks.out.find("    用户集  []int64 = []  "), std::string::npos) << tasks.out;
  // A near-miss task name exits 2, with output starting as a JSON array that offers the closest
  // task types.
  const auto unknown = testsupport::RunProgram(IMTEST_BIN, {"tasks", "创建"}, dir.Path());
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.out.rfind(R"(["没有这个任务类型","创建","最接近的任务类型",[)", 0), 0u) << unknown.out;

  const auto schema = testsupport::RunProgram(IMTEST_BIN, {"schema"}, dir.Path());
  EXPECT_EQ(schema.status, 0);
  // The macro is a string literal joined to the path; the schema output must equal the committed
  // file byte for byte, so a schema change needs the file regenerated as the message shows.
  std::ifstream committed(IMTEST_SOURCE_DIR "/docs/scenario.schema.json");
  EXPECT_EQ(schema.out, std::string(std::istreambuf_iterator<char>(committed), {})) << "imtest schema > docs/…";
}

}  // namespace

namespace {

// Each example is copied alone into a fresh directory and checked there with --strict, so even one
// warning fails it.
TEST(Commands, EveryShippedExampleChecksCleanEvenStrictly) {
  for (const auto& file : std::filesystem::directory_iterator(IMTEST_SOURCE_DIR "/examples")) {
    if (file.path().extension() != ".json") continue;
    SCOPED_TRACE(file.path().string());
    const TempDir dir;
    std::filesystem::copy_file(file.path(), dir.File(file.path().filename().string()));
    const auto r = testsupport::RunProgram(IMTEST_BIN, {"check", "--strict", file.path().filename().string()}, dir.Path());
    EXPECT_EQ(r.status, 0) << r.out;
  }
}

}  // namespace
