// build/bin/imtest run on scenario files: console lines, log file, resource
// store file and exit status.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "helpers/fake_server.h"
#include "helpers/process.h"
#include "helpers/raw_server.h"

namespace {

using testsupport::ProgramResult;
using testsupport::StripTimestamps;
using testsupport::TempDir;

// Each test gets a fresh TempDir and FakeServer; scenario() writes the scenario file into the
// directory, and run() starts the binary with that directory as its working directory, so relative
// names such as "run.log" are read from it.
class Imtest : public ::testing::Test {
 protected:
  // A scenario with the given rule changes and tasks; the store and the log
  // go to the temporary directory.
  std::string scenario(const std::string& tasks, const nlohmann::json& ruleChanges = {},
                       const std::string& name = "run") {
    // Both log levels are 0 here, so every line reaches the console and the file; tests raise them
    // to 5 to keep only the start, end and special lines. ordered_json keeps the keys in the order
    // written, so the file holds them as listed.
    nlohmann::ordered_json rule = {{"文本日志等级", 0}, {"界面日志等级", 0}, {"日志目录", dir.Path()},
                                   {"超时时间", 2},     {"组数量", 1},       {"组人数", 3}};
    // Overrides replace a base key or add a new one at the end; a nullptr value sets the key to
    // JSON null rather than removing it, which is how a test hands the program a null timeout.
    for (const auto& [k, v] : ruleChanges.items()) rule[k] = v;
    // The tasks arrive as JSON text and are parsed here, so a malformed literal in a test throws
    // before anything is written.
    nlohmann::ordered_json doc = {{"规则", rule},
                                  {"配置", {{"资源库", dir.File("store.json")}, {"服务器地址", server.Address()}}},
                                  {"任务", nlohmann::ordered_json::parse(tasks)}};
    // The scenario's name also names its log: scenario(..., "smoke.test") is logged to
    // smoke.test.log, which logLines("smoke.test") reads.
    dir.Write(name + ".json", doc.dump());
    return dir.File(name + ".json");
  }

  // Quiet: these tests read the log's console lines; the summary table
  // has tests of its own.
  ProgramResult run(const std::vector<std::string>& args, const std::function<void(int pid)>& whileRunning = {}) {
    // --quiet is always the first argument, so the program sees one more argument than the caller
    // passed; an empty call still gives it one argument.
    std::vector<std::string> quiet{"--quiet"};
    quiet.insert(quiet.end(), args.begin(), args.end());
    // The callback gets the child's pid while the child runs; the signal tests use it to send
    // SIGINT or SIGKILL mid-run.
    return testsupport::RunProgram(IMTEST_BIN, quiet, dir.Path(), whileRunning);
  }

  std::vector<std::string> logLines(const std::string& name = "run") {
    // Timestamps are stripped so that lines can be compared with fixed text.
    return StripTimestamps(dir.Read(name + ".log"));
  }

  // Until the run's first line is in its log file (the run has started).
  void waitForRunStart(const std::string& name = "run") {
    // Polls up to 500 times at 10 ms, about 5 s, for a non-empty log; if the log never appears it
    // returns anyway and the test's own checks fail. The extra 50 ms lets the run get into its
    // tasks.
    for (int i = 0; i < 500 && dir.Read(name + ".log").empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }

  // The store file as a save against the fake server writes it.
  std::string storeText(const std::string& users, const std::string& groups) const {
    // users and groups are raw JSON text spliced in as given, with no spaces, so the result can be
    // compared byte for byte with the saved file.
    return R"({"Users":)" + users + R"(,"Groups":)" + groups + R"(,"Server":")" + server.Address() + "\"}";
  }

  // dir is constructed before server and destroyed after it, so the temporary directory outlives
  // the fake server.
  TempDir dir;
  testsupport::FakeServer server;
};

// The count in the message includes --quiet: no file gives 1, two files give 3.
TEST_F(Imtest, CommandLineNeedsExactlyOneArgument) {
  auto none = run({});
  EXPECT_EQ(none.out, "[\"测试失败，参数不足\",1]\n");
  EXPECT_EQ(none.status, 2);
  auto two = run({"a.json", "b.json"});
  EXPECT_EQ(two.out, "[\"测试失败，参数不足\",3]\n");
  EXPECT_EQ(two.status, 2);
}

TEST_F(Imtest, UnloadableScenariosEndBeforeAnythingRuns) {
  // "{" is a truncated document, folder.json is a directory, and "textcount" gives 数量 as the
  // string "3" where the loader wants a number.
  dir.Write("broken.json", "{");
  std::filesystem::create_directory(dir.File("folder.json"));
  const std::string textCount = scenario(R"([{"操作":"睡眠","时间":1,"数量":"3"}])", {}, "textcount");
  struct Case {
    std::string path;
    std::string prefix;
  } cases[] = {
      {dir.File("missing.json"), "[\"测试失败，读取配置文件失败\",\"" + dir.File("missing.json") + "\",\""},
      {dir.File("broken.json"), "[\"测试失败，解析配置文件失败\",\"" + dir.File("broken.json") + "\",\""},
      {dir.File("folder.json"), "[\"测试失败，读取配置文件失败\",\"" + dir.File("folder.json") + "\",\"read "},
      {textCount, "[\"测试失败，解析配置文件失败\",\"" + textCount + "\",\"json: cannot unmarshal string"},
  };
  for (const auto& c : cases) {
    const auto r = run({c.path});
    // rfind(prefix, 0) == 0 is a starts-with check; only the prefix is fixed, because the error
    // text after it comes from the system or the parser.
    EXPECT_EQ(r.out.rfind(c.prefix, 0), 0u) << r.out;
    // Exactly one newline: the error is the only line printed.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1);
    EXPECT_EQ(r.status, 2);
  }
  // No case reaches the store, so none of the four runs creates it.
  EXPECT_FALSE(dir.Exists("store.json"));
}

TEST_F(Imtest, RejectedRuleIsShownOnTheConsoleOnly) {
  // A null timeout and zero groups. The echoed rule shows the timeout as 0 and adds keys the
  // scenario never gave (起始组, 工作池, 并发, 失败时继续) with their defaults.
  const auto path = scenario("[]", {{"超时时间", nullptr}, {"组数量", 0}});
  const auto r = run({path});
  // The log directory in the echo changes with every run, so the start is checked with a prefix
  // and the rest with find.
  EXPECT_EQ(r.out.rfind(R"(["测试失败，超时时间不正确",{"文本日志等级":0,"界面日志等级":0,"日志目录":)", 0), 0u)
      << r.out;
  EXPECT_NE(r.out.find(R"("超时时间":0,"组数量":0,"组人数":3,"起始组":0,"工作池":0,"并发":false,"失败时继续":false}])"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.status, 2);
  // A rejected rule is shown on the console only: no log file is opened and no store is written.
  EXPECT_FALSE(dir.Exists("run.log"));
  EXPECT_FALSE(dir.Exists("store.json"));
}

TEST_F(Imtest, UnknownTaskTypeLeavesTheStoreUntouched) {
  // The trailing space makes any rewrite of the store visible in the byte-for-byte comparison
  // below.
  dir.Write("store.json", R"({"Users":[],"Groups":[]} )");
  const auto r = run({scenario(R"([{"操作":"睡眠","时间":0.01},{"操作":"飞行"}])")});
  // Only the error line appears, with no start line, so the unknown second task is found before
  // the first one sleeps; the task number counts from 1.
  EXPECT_EQ(StripTimestamps(r.out), std::vector<std::string>{R"(▲任务[2][操作]["测试失败，未知任务类型","飞行"])"});
  EXPECT_EQ(logLines(), StripTimestamps(r.out));
  EXPECT_EQ(dir.Read("store.json"), R"({"Users":[],"Groups":[]} )");
  EXPECT_EQ(r.status, 2);
}

// With 数量 3 the loop body runs three times, and the loop prints its remaining count at each jump:
// 循环跳转[L][2], then [L][1], then 循环结束[L].
TEST_F(Imtest, LoopsAndSleepsProduceExactlyTheirLines) {
  const auto r = run({scenario(R"([
    {"操作":"循环开始","名称":"L","数量":3},
    {"操作":"睡眠","时间":0.01},
    {"操作":"循环结束","名称":"L"},
    {"操作":"睡眠","时间":0.01}])",
                               {}, "smoke.test")});
  EXPECT_EQ(r.status, 0) << r.out;
  std::vector<std::string> expected = {R"(["测试开始","smoke.test","1.0.0"])", "|0|任务开始", "|0|循环开始[L][3]"};
  // pass counts 2, 1, 0: a non-zero pass gives a jump line carrying that number, zero gives the
  // end line.
  for (int pass = 2; pass >= 0; --pass) {
    expected.insert(expected.end(), {"|0|睡眠开始", "|0|睡眠结束"});
    expected.push_back(pass ? "|0|循环跳转[L][" + std::to_string(pass) + "]" : "|0|循环结束[L]");
  }
  expected.insert(expected.end(), {"|0|睡眠开始", "|0|睡眠结束", "|0|任务结束"});
  auto console = StripTimestamps(r.out);
  // The console has one line more than expected, the elapsed-time line, whose number varies; it is
  // checked by prefix and removed.
  ASSERT_EQ(console.size(), expected.size() + 1) << r.out;
  EXPECT_TRUE(console.back().starts_with(R"(["测试完成，消耗时间",)")) << console.back();
  console.pop_back();
  EXPECT_EQ(console, expected);
  auto file = logLines("smoke.test");
  // The file's last line is the same elapsed-time line and is dropped unchecked.
  file.pop_back();
  EXPECT_EQ(file, expected) << "the file holds the same lines";
}

TEST_F(Imtest, FileLevelFiltersTheFileOnly) {
  const auto r = run({scenario(R"([{"操作":"睡眠","时间":0.01}])", {{"文本日志等级", 5}})});
  // At console level 0 there are six lines: the start line, task start, sleep start, sleep end,
  // task end and the elapsed line; the file at level 5 keeps only the first and last.
  EXPECT_EQ(StripTimestamps(r.out).size(), 6u);
  const auto file = logLines();
  ASSERT_EQ(file.size(), 2u);
  EXPECT_EQ(file[0], R"(["测试开始","run","1.0.0"])");
  EXPECT_TRUE(file[1].starts_with(R"(["测试完成，消耗时间",)"));
}

TEST_F(Imtest, ParallelAndDetachedEntriesAllRunBeforeTheStoreIsSaved) {
  // 并发 4 runs four sleeps in parallel on the pool of 2 and -2 starts two detached ones; with two
  // groups each thread (|0| and |1|) must log six sleep ends, so the detached sleeps finish before
  // the store is saved.
  const auto r = run({scenario(R"([
    {"操作":"睡眠","时间":0.02,"并发":4},
    {"操作":"睡眠","时间":0.2,"并发":-2}])",
                               {{"工作池", 2}, {"组数量", 2}})});
  EXPECT_EQ(r.status, 0) << r.out;
  const auto lines = StripTimestamps(r.out);
  const auto count = [&](const std::string& line) { return std::count(lines.begin(), lines.end(), line); };
  // Per thread: 4 parallel and 2 detached sleeps.
  EXPECT_EQ(count("|0|睡眠结束"), 6);
  EXPECT_EQ(count("|1|睡眠结束"), 6);
  EXPECT_TRUE(dir.Exists("store.json"));
}

TEST_F(Imtest, ParallelEntryWithoutPoolStopsTheRunWithStatusOne) {
  // The store starts with one null user; after the stopped run it is saved resized to the rule's
  // 1×3 users and one group.
  dir.Write("store.json", R"({"Users":[null],"Groups":[]})");
  const auto r = run({scenario(R"([{"操作":"睡眠","时间":0.01,"并发":1},{"操作":"睡眠","时间":0.01}])")});
  const auto lines = StripTimestamps(r.out);
  // Four lines: the start line, task start, the missing-pool error and the abort line.
  ASSERT_EQ(lines.size(), 4u) << r.out;
  EXPECT_EQ(lines[2], "▲|0|任务使用并发却没有配置工作池");
  EXPECT_EQ(lines[3], R"(["测试中止"])");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(dir.Read("store.json"), storeText("[null,null,null]", "[null]"))
      << "the store is saved after a stopped run too";
}

TEST_F(Imtest, StoreIsCreatedSizedAndPrivate) {
  const auto r = run({scenario("[]", {{"组数量", 2}, {"组人数", 3}})});
  EXPECT_EQ(r.status, 0);
  // 2 groups of 3 give six user slots and two group slots, all null before any user is created.
  EXPECT_EQ(dir.Read("store.json"), storeText("[null,null,null,null,null,null]", "[null,null]"));
  struct stat st {};
  ASSERT_EQ(::stat(dir.File("store.json").c_str(), &st), 0);
  // Masking with 0777 keeps only the permission bits: owner read and write, nothing for anyone
  // else.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Imtest, StoreKeepsRecordsBeyondTheRulesSize) {
  std::string users;
  for (int i = 0; i < 5; ++i) {
    users +=
        std::string(i ? "," : "") + R"({"userAddr":"u)" + std::to_string(i) +
        R"(","edPrk":"","edPuk":"","curPuk":"","changePrk":"","mnemonic":"m","nickname":"","avatar_id":0,"avatar_url":"","version":0})";
  }
  const std::string groups = R"([{"groupAddr":"g","Status":0,"version":1}])";
  dir.Write("store.json", R"({"Users":[)" + users + R"(],"Groups":)" + groups + "}");
  // The rule asks for 1×2 users but five are stored; the save keeps all five records and the group
  // unchanged.
  const auto r = run({scenario("[]", {{"组人数", 2}})});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(dir.Read("store.json"), storeText("[" + users + "]", groups));
}

TEST_F(Imtest, CorruptStoreEndsTheRunAndStaysAsItWas) {
  // Users is a string where an array belongs: one error line, status 2, and the file stays byte
  // for byte.
  dir.Write("store.json", R"({"Users":"nope"})");
  const auto r = run({scenario("[]")});
  const auto lines = StripTimestamps(r.out);
  ASSERT_EQ(lines.size(), 1u) << r.out;
  EXPECT_TRUE(lines[0].starts_with("▲解析资源库失败 - ")) << lines[0];
  EXPECT_EQ(dir.Read("store.json"), R"({"Users":"nope"})");
  EXPECT_EQ(r.status, 2);
}

// A store that could not be saved would lose every user the run creates:
// it is refused before the run.
TEST_F(Imtest, UnsavableStoreIsRefusedBeforeTheRun) {
  const auto path = scenario(R"([{"操作":"应答测试"}])");
  // The scenario is rewritten after it is made so that the store path lies in a directory that
  // does not exist.
  auto doc = nlohmann::ordered_json::parse(dir.Read("run.json"));
  doc["配置"]["资源库"] = dir.File("no-such-dir/store.json");
  dir.Write("run.json", doc.dump());
  const auto r = run({path});
  const auto lines = StripTimestamps(r.out);
  ASSERT_EQ(lines.size(), 1u) << r.out;
  EXPECT_EQ(lines[0], R"(▲["测试失败，无法写入资源库",")" + dir.File("no-such-dir/store.json") +
                          ": no directory " + dir.File("no-such-dir") + "\"]");
  EXPECT_EQ(r.status, 2);
  // The server received nothing, so the ping task never ran.
  EXPECT_TRUE(server.Bodies().empty());
}

TEST_F(Imtest, LogDirectoryIsCreatedWithItsParents) {
  const auto r = run({scenario("[]", {{"日志目录", dir.File("logs/deep")}})});
  EXPECT_EQ(r.status, 0);
  // An empty task list logs four lines: start, task start, task end and the elapsed line.
  EXPECT_EQ(StripTimestamps(dir.Read("logs/deep/run.log")).size(), 4u);
}

TEST_F(Imtest, PingsTheServerFromEveryThreadAndReportsARefusal) {
  // Two groups with 并发 2 each send two pings, four in all; each body is the bare Ping request, and
  // thread 0 logs its request line twice.
  const auto ok = run({scenario(R"([{"操作":"应答测试","并发":2}])", {{"组数量", 2}, {"工作池", 2}})});
  EXPECT_EQ(ok.status, 0) << ok.out;
  const auto bodies = server.Bodies();
  EXPECT_EQ(bodies.size(), 4u);
  for (const auto& body : bodies) EXPECT_EQ(body, R"({"type":"Ping","data":"{}"})");
  const auto lines = StripTimestamps(ok.out);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), R"(|0|["Http请求",{"type":"Ping","data":"{}"}])"), 2);

  // The reply is HTTP 200, but its code field is 403: the program treats the JSON code, not the
  // HTTP status, as the answer and shows its message.
  server.OnType("Ping", {200, R"({"code":403,"message":"denied"})", {}});
  const auto refused = run({scenario(R"([{"操作":"应答测试"},{"操作":"睡眠","时间":0.01}])")});
  EXPECT_EQ(refused.status, 1);
  const auto failed = StripTimestamps(refused.out);
  EXPECT_NE(std::find(failed.begin(), failed.end(), "▲|0|请求失败，失败应答[test_model][denied] - {Ping {}}"),
            failed.end());
  EXPECT_NE(std::find(failed.begin(), failed.end(), "▲|0|应答失败"), failed.end());
  EXPECT_EQ(std::count(failed.begin(), failed.end(), "|0|睡眠开始"), 0) << "the failure stopped the thread";
  EXPECT_EQ(failed.back(), R"(["测试中止"])");
}

TEST_F(Imtest, FirstInterruptStopsTheRunAndStillSavesTheStore) {
  // 1000 passes of 0.05 s would take about 50 s, so the run is still looping when SIGINT arrives;
  // level 5 leaves only the start, the signal notice and the abort line.
  const auto path = scenario(R"([{"操作":"循环开始","名称":"L","数量":1000},{"操作":"睡眠","时间":0.05},)"
                             R"({"操作":"循环结束","名称":"L"}])",
                             {{"文本日志等级", 5}, {"界面日志等级", 5}});
  const auto r = run({path}, [&](int pid) {
    waitForRunStart();
    ::kill(pid, SIGINT);
  });
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  const auto lines = StripTimestamps(r.out);
  ASSERT_EQ(lines.size(), 3u) << r.out;
  EXPECT_EQ(lines[1], R"(["收到停止信号，测试将在当前任务后中止",2])");
  EXPECT_EQ(lines[2], R"(["测试中止"])");
  // The stopped run still saves the store at the rule's size.
  EXPECT_EQ(dir.Read("store.json"), storeText("[null,null,null]", "[null]"));
}

TEST_F(Imtest, SecondInterruptEndsTheProcessAtOnce) {
  // A request the server never answers keeps the thread in its entry after
  // the first signal (a sleep would end at once).
  const testsupport::RawServer silent("", true);
  auto path = scenario(R"([{"操作":"应答测试"}])", {{"文本日志等级", 5}, {"界面日志等级", 5}, {"超时时间", 30}});
  auto doc = nlohmann::json::parse(dir.Read("run.json"));
  doc["配置"]["服务器地址"] = silent.Address();
  dir.Write("run.json", doc.dump());
  const auto r = run({path}, [&](int pid) {
    waitForRunStart();
    ::kill(pid, SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::kill(pid, SIGINT);
  });
  // Ending on the second signal gives 128 + SIGINT, 130, not the abort status 1.
  EXPECT_EQ(r.status, 128 + SIGINT) << r.out;
}

// Nesting far past any real document: the parser must refuse it, not recurse.
std::string deeplyNested(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

TEST_F(Imtest, TooDeepDocumentsAreOrdinaryReadFailures) {
  // The same 60 000-level text is put in three places: the scenario's rule, the store's Users and
  // a field of the server's reply; each is reported as an ordinary parse failure.
  const std::string deep = deeplyNested(60000);
  dir.Write("deep.json", R"({"规则":)" + deep + "}");
  const auto scenarioRun = run({dir.File("deep.json")});
  EXPECT_EQ(scenarioRun.status, 2);
  EXPECT_EQ(scenarioRun.out.rfind(R"(["测试失败，解析配置文件失败",")", 0), 0u) << scenarioRun.out;
  EXPECT_NE(scenarioRun.out.find("nesting deeper than"), std::string::npos) << scenarioRun.out;

  dir.Write("store.json", R"({"Users":)" + deep + "}");
  const auto storeRun = run({scenario("[]")});
  EXPECT_EQ(storeRun.status, 2);
  EXPECT_EQ(StripTimestamps(storeRun.out),
            std::vector<std::string>{"▲解析资源库失败 - " + dir.File("store.json") + ": json: nesting deeper than 512 levels"});
  // The store is removed so the third run starts without one and saves a fresh one.
  std::filesystem::remove(dir.File("store.json"));

  server.OnType("Ping", {200, R"({"code":200,"x":)" + deep + R"(,"data":1})", {}});
  // Level 1 keeps only the lines compared below.
  const auto replyRun = run({scenario(R"([{"操作":"应答测试"}])", {{"文本日志等级", 1}, {"界面日志等级", 1}})});
  EXPECT_EQ(replyRun.status, 1);
  EXPECT_EQ(StripTimestamps(replyRun.out),
            (std::vector<std::string>{R"(["测试开始","run","1.0.0"])",
                                      "▲|0|请求失败，解析应答失败[test_model][json: nesting deeper than 512 levels]",
                                      "▲|0|应答失败", R"(["测试中止"])"}));
  EXPECT_EQ(dir.Read("store.json"), storeText("[null,null,null]", "[null]")) << "the store is still saved";
}

TEST_F(Imtest, InvalidUtf8InARepliesTextReadsAsReplacementCharacters) {
  // A nickname cut inside a character, then a stray byte.
  server.OnType("Ping", {200, "{\"code\":200,\"message\":\"cut \xE4\xB8\",\"data\":1}", {}});
  const auto ok = run({scenario(R"([{"操作":"应答测试"}])")});
  EXPECT_EQ(ok.status, 0) << ok.out;
  server.OnType("Ping", {200, "{\"code\":403,\"message\":\"bad \xFF\"}", {}});
  const auto refused = run({scenario(R"([{"操作":"应答测试"}])")});
  EXPECT_EQ(refused.status, 1);
  const auto lines = StripTimestamps(refused.out);
  // The bad byte is shown as U+FFFD in the failure line.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "▲|0|请求失败，失败应答[test_model][bad \uFFFD] - {Ping {}}"),
            lines.end())
      << refused.out;
  // Neither raw byte sequence appears in either console or in the log file.
  for (const std::string& text : {ok.out, refused.out, dir.Read("run.log")}) {
    EXPECT_EQ(text.find('\xFF'), std::string::npos) << "no invalid byte reaches a log line";
    EXPECT_EQ(text.find("\xE4\xB8\""), std::string::npos);
  }
}

TEST_F(Imtest, EmptyStorePathRunsWithoutAStore) {
  const auto path = scenario(R"([{"操作":"睡眠","时间":0.01}])");
  auto doc = nlohmann::ordered_json::parse(dir.Read("run.json"));
  // An empty store path turns the store off: no line mentions 资源库 and no store file is made.
  doc["配置"]["资源库"] = "";
  dir.Write("run.json", doc.dump());
  const auto r = run({path});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find("资源库"), std::string::npos) << r.out;
  std::set<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir.Path())) files.insert(e.path().filename().string());
  // Beside the scenario and its log, the run writes a summary JSON and an HTML report.
  EXPECT_EQ(files, (std::set<std::string>{"run.json", "run.log", "run.summary.json", "run.report.html"}))
      << "the scenario, its log and the run's summary, no store";
}

TEST_F(Imtest, TeamsTooLargeToHoldAreRefusedBeforeAnythingRuns) {
  // A team size of 10^12 is refused before the run, so no store is created.
  const auto r = run({scenario("[]", {{"组人数", 1000000000000}})});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out.rfind(R"(["测试失败，组规模过大",{)", 0), 0u) << r.out;
  EXPECT_FALSE(dir.Exists("store.json"));
}

TEST_F(Imtest, ConsoleLinesAreNotHeldBackWhenOutputIsAPipe) {
  // Killed mid-run: only lines already written out survive.
  const auto path = scenario(R"([{"操作":"睡眠","时间":30}])", {{"文本日志等级", 0}});
  // The console line is written before the file line, so finding 睡眠开始 in the log means it has
  // already gone out on the pipe when SIGKILL lands in the middle of the 30 s sleep.
  const auto r = run({path}, [&](int pid) {
    // The console line of a level goes out before its file line.
    for (int i = 0; i < 500 && dir.Read("run.log").find("睡眠开始") == std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::kill(pid, SIGKILL);
  });
  // -1 is the status this suite expects for a child killed by a signal.
  EXPECT_EQ(r.status, -1);
  const auto lines = StripTimestamps(r.out);
  ASSERT_GE(lines.size(), 3u) << r.out;
  EXPECT_EQ(lines[0], R"(["测试开始","run","1.0.0"])");
  EXPECT_EQ(lines[2], "|0|睡眠开始");
}

TEST_F(Imtest, UsersAreCreatedOnceAndReusedByTheNextRun) {
  // Two groups fetch users 0 and 1 each: four users, each created once.
  const auto path = scenario(R"([{"操作":"获取用户","用户索引":0},{"操作":"获取用户","用户索引":1}])",
                             {{"组数量", 2}, {"组人数", 2}, {"界面日志等级", 2}});
  server.OnType("WriteUser", {200, R"({"code":200,"data":1})", {}});
  const auto first = run({path});
  ASSERT_EQ(first.status, 0) << first.out;
  const auto store = nlohmann::json::parse(dir.Read("store.json"));
  std::set<std::string> addresses;
  // Every user is a full record with its own address and version 1; user 3's nickname is Test0003.
  for (const auto& user : store["Users"]) {
    ASSERT_TRUE(user.is_object()) << store.dump();
    addresses.insert(user["userAddr"].get<std::string>());
    EXPECT_EQ(user["version"], 1);
  }
  EXPECT_EQ(addresses.size(), 4u);
  EXPECT_EQ(store["Users"][3]["nickname"], "Test0003");
  const auto lines = StripTimestamps(first.out);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const auto& l) { return l.find("创建用户[") != l.npos; }), 4);
  // No file starting with "wallet_" is left in the directory.
  for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
    EXPECT_FALSE(e.path().filename().string().starts_with("wallet_")) << e.path();

  const auto sentBefore = server.Bodies().size();
  server.OnType("ReadUser", {200, R"({"code":200,"data":{"Nickname":"Again","Version":5}})", {}});
  const auto second = run({path});
  ASSERT_EQ(second.status, 0) << second.out;
  const auto bodies = server.Bodies();
  // The second run sends exactly four requests, all ReadUser: the saved users are read back, not
  // created again.
  ASSERT_EQ(bodies.size(), sentBefore + 4);
  for (auto body = bodies.begin() + static_cast<std::ptrdiff_t>(sentBefore); body != bodies.end(); ++body)
    EXPECT_EQ(nlohmann::json::parse(*body)["type"], "ReadUser") << "nobody is created again";
  const auto again = nlohmann::json::parse(dir.Read("store.json"));
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(again["Users"][i]["userAddr"], store["Users"][i]["userAddr"]);
    // Addresses are kept, and the nickname from the ReadUser reply replaces the stored one.
    EXPECT_EQ(again["Users"][i]["nickname"], "Again");
  }
}

TEST_F(Imtest, TakesTheOpenFilesItMayAndSaysWhenTheTeamsNeedMore) {
  // 300 teams need about 364 descriptors: a low soft limit is raised, a low
  // hard one is said before the run.
  struct Case {
    const char* limit;
    bool warned;
  };
  // "-Sn" lowers only the soft limit, which the program raises itself; "-n" lowers both, so the
  // hard limit stays at 256 and the warning gives 364 needed against 256.
  for (const Case& c : {Case{"ulimit -Sn 256", false}, Case{"ulimit -n 256", true}}) {
    SCOPED_TRACE(c.limit);
    const auto path = scenario(R"([{"操作":"睡眠","时间":0.01}])", {{"组数量", 300}, {"界面日志等级", 3}});
    // exec replaces the shell with imtest, $0 being the binary and $1 the scenario, so the limit
    // holds in the program itself.
    const std::string shell = std::string(c.limit) + " && exec \"$0\" \"$1\"";
    const auto r = testsupport::RunProgram("/bin/sh", {"-c", shell, IMTEST_BIN, path}, dir.Path());
    // Status 0 in both cases: the warning does not stop the run.
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find(R"(["警告，文件描述符不足",364,256])") != std::string::npos, c.warned) << r.out;
  }
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Sanitizers reserve more address space than the limit below allows.
// Runs imtest in 2 GiB of address space, where 5000 threads' stacks would
// not fit. glibc reserves 64 MiB for each of up to 8 malloc arenas per core,
// which on a machine of many cores would use the space up: two arenas.
constexpr const char* kThreadBoundShell = "ulimit -v 2097152 && MALLOC_ARENA_MAX=2 exec \"$0\" \"$1\"";

TEST_F(Imtest, TeamsNeedNoThreadsOfTheirOwn) {
  // 5000 teams sleep at once within 2 GiB of address space; the run completes only because the
  // teams do not each hold a thread.
  const auto path = scenario(R"([{"操作":"睡眠","时间":0.2}])", {{"组数量", 5000}, {"界面日志等级", 4}});
  const auto r = testsupport::RunProgram("/bin/sh", {"-c", kThreadBoundShell, IMTEST_BIN, path}, dir.Path());
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("测试完成，消耗时间"), std::string::npos) << r.out;
}

TEST_F(Imtest, TheMostNegativeDetachedCountStartsRunsUntilRefused) {
  // -2^63 detached runs: as many start as may go at once, then one refusal
  // stops the thread and the run.
  const auto path = scenario(R"([{"操作":"睡眠","时间":0.5,"并发":-9223372036854775808}])", {{"界面日志等级", 4}});
  const auto r = testsupport::RunProgram("/bin/sh", {"-c", kThreadBoundShell, IMTEST_BIN, path}, dir.Path());
  // Status 1 with exactly one refusal line: the first detached start that fails stops its thread
  // and the run.
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  const auto lines = StripTimestamps(r.out);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const auto& l) { return l.find("启动分离任务失败") != l.npos; }),
            1)
      << r.out;
  EXPECT_NE(r.out.find(R"(["测试中止"])"), std::string::npos) << r.out;
}
#endif

}  // namespace
