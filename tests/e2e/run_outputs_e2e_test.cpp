// What build/bin/imtest leaves after a run besides its log: the summary file,
// the report page and the console table agree with what the endpoint saw,
// also when the run failed or was interrupted; the live metrics answer while
// it runs; the options override the scenario; merged shards add up. And the
// load model: paced loops and the response times they record, --duration,
// thresholds and the exit status they give, also when merged.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "helpers/fake_server.h"
#include "helpers/process.h"

namespace {

using testsupport::FakeServer;
using testsupport::ProgramResult;
using testsupport::TempDir;

// One loop named L of 25 passes, each sending one request that the tests count as operation Ping.
// With the fixture's default of four teams, that is 100 Pings when no team stops early.
constexpr const char* kPingLoop =
    R"([{"操作":"循环开始","名称":"L","数量":25},{"操作":"应答测试"},{"操作":"循环结束","名称":"L"}])";

// Each test gets a fresh TempDir, which is the program's working directory, and its own
// FakeServer. Every relative path a test reads, such as log/run.summary.json, is therefore
// relative to that directory.
class RunOutputs : public ::testing::Test {
 protected:
  // Any request that no scripted OnType reply matches gets this success body. Because of that,
  // tests only need to script the replies that should differ.
  RunOutputs() { server.SetDefault({200, R"({"code":200,"data":0})"}); }

  // The rule starts from fixed defaults: four teams of one, logs under "log", and a timeout of 2.
  // Each key of ruleChanges replaces or adds one rule entry. The document is written as name.json
  // and its full path is returned. An empty address means the fixture's own server.
  std::string scenario(const std::string& tasks, const nlohmann::json& ruleChanges = {},
                       const std::string& name = "run", const std::string& address = "") {
    nlohmann::ordered_json rule = {{"文本日志等级", 3}, {"界面日志等级", 5}, {"日志目录", "log"},
                                   {"超时时间", 2},     {"组数量", 4},       {"组人数", 1}};
    // ordered_json keeps the default keys in their order; a key that is not among the defaults is
    // appended after them.
    for (const auto& [k, v] : ruleChanges.items()) rule[k] = v;
    nlohmann::ordered_json doc = {
        {"规则", rule},
        {"配置", {{"资源库", "store.json"}, {"服务器地址", address.empty() ? server.Address() : address}}},
        {"任务", nlohmann::ordered_json::parse(tasks)}};
    // Reusing a name overwrites the earlier scenario. The name also fixes where the results go:
    // log/<name>.summary.json and log/<name>.report.html.
    dir.Write(name + ".json", doc.dump());
    return dir.File(name + ".json");
  }

  // whileRunning is handed the child's pid and runs while the program runs. The tests use it to
  // poll files and the server, and to send SIGINT.
  ProgramResult run(const std::vector<std::string>& args, const std::function<void(int)>& whileRunning = {}) {
    return testsupport::RunProgram(IMTEST_BIN, args, dir.Path(), whileRunning);
  }

  // The default path matches scenario's default name "run" and the log directory "log".
  nlohmann::json summary(const std::string& path = "log/run.summary.json") {
    return nlohmann::json::parse(dir.Read(path));
  }

  // Each body is parsed as JSON, and the bool comparison adds 1 or 0. For example, three Ping
  // bodies and one other body give 3. A body that is not JSON would make parse throw and fail the
  // test.
  std::size_t pingsReceived() const {
    std::size_t n = 0;
    for (const auto& body : server.Bodies()) n += nlohmann::json::parse(body).at("type") == "Ping";
    return n;
  }

  // This is a linear search by name over the summary's operations. Throwing turns a missing
  // operation into a test failure instead of an out-of-range access. The returned reference points
  // into s, so s must outlive it.
  static const nlohmann::json& operation(const nlohmann::json& s, const std::string& name) {
    for (const auto& op : s.at("operations"))
      if (op.at("name") == name) return op;
    throw std::runtime_error("no operation " + name);
  }

  // The text of the report page's cell for an operation's column.
  std::string cell(const std::string& html, const std::string& op, const std::string& column) {
    // The search is cut to the text between the operation's data-op row marker and the next </tr>.
    // That way a column of another row can't match. If no </tr> follows, find gives npos and
    // substr clamps to the rest of the page.
    const auto row = html.find("data-op=\"" + op + "\"");
    if (row == std::string::npos) return "(no row)";
    // The column name is pasted into the regex unescaped, so it must contain no regex
    // metacharacters. The capture is the text from the end of the cell's opening tag up to the
    // next '<'.
    const std::regex pattern("data-col=\"" + column + "\"[^>]*>([^<]*)<");
    std::smatch m;
    const std::string rest = html.substr(row, html.find("</tr>", row) - row);
    return std::regex_search(rest, m, pattern) ? m[1].str() : "(no cell)";
  }

  TempDir dir;
  FakeServer server;
};

TEST_F(RunOutputs, SummaryPageAndTableAgreeWithTheEndpoint) {
  // Four teams share the scripted replies; each failure stops one team,
  // "失败时继续" lets the others go on.
  server.OnType("Ping", {200, R"({"code":200,"data":0})"});
  // The four teams draw these scripted replies in turn. The first success goes to one team, and
  // each of the three failure kinds (code 500, HTTP 503, a body that isn't JSON) stops the team
  // that drew it. Every later Ping gets the default success.
  server.OnType("Ping", {200, R"({"code":500,"message":"refused"})"});
  server.OnType("Ping", {503, "busy"});
  server.OnType("Ping", {200, "not json"});
  server.OnType("Ping", {200, R"({"code":200,"data":0})"});
  const auto r = run({scenario(kPingLoop, {{"失败时继续", true}})});
  // Even with 失败时继续 set, three failed requests make the exit status 1 and the summary status
  // "failed".
  EXPECT_EQ(r.status, 1) << r.out;

  const auto s = summary();
  EXPECT_EQ(s.at("schema"), "imtest-summary");
  EXPECT_EQ(s.at("version"), 1);
  EXPECT_EQ(s.at("run"), "run");
  EXPECT_EQ(s.at("status"), "failed");
  // A single team range: starting at team 0, four teams, taken from 组数量 4.
  EXPECT_EQ(s.at("teams"), nlohmann::json::parse(R"([{"first":0,"count":4}])"));
  const auto& ping = operation(s, "Ping");
  EXPECT_EQ(ping.at("count"), pingsReceived());
  const std::uint64_t count = ping.at("count");
  // Worked count: the surviving team sends 25 Pings and each stopped team sends at least its one
  // failing Ping, so 25 + 3 = 28 at least. Successes are then count − 3.
  EXPECT_GE(count, 25u + 3u) << "one team ran all 25, three stopped at their failure";
  EXPECT_EQ(ping.at("outcomes"), (nlohmann::json{{"success", count - 3},
                                                 {"send_failure", 0},
                                                 {"http_status", 1},
                                                 {"undecodable", 1},
                                                 {"code", 1}}));
  EXPECT_EQ(ping.at("failures"), 3);
  EXPECT_EQ(s.at("total").at("count"), ping.at("count"));
  // The per-second timeline buckets must add up to the server's own tally, so no request is
  // dropped from the timeline.
  std::uint64_t perSecond = 0;
  for (const auto& second : s.at("timeline")) perSecond += second.at("requests").get<std::uint64_t>();
  EXPECT_EQ(perSecond, pingsReceived());
  for (const auto& setting : s.at("settings")) EXPECT_NE(setting.at("name"), "密码");
  // The failure lines of the three teams that stopped, by text, most
  // frequent first: each team's "应答失败", and the reasons its thread wrote.
  const auto& errors = s.at("errors");
  ASSERT_FALSE(errors.empty());
  // Errors are ordered by count, highest first. The top line is 应答失败, once for each of the three
  // stopped teams.
  EXPECT_EQ(errors.at(0).at("text"), "应答失败");
  EXPECT_EQ(errors.at(0).at("count"), 3);
  for (const auto& e : errors) {
    // Every error's first and last timestamps lie within the run's own start and end times.
    EXPECT_LE(e.at("first_unix_ms"), e.at("last_unix_ms"));
    EXPECT_GE(e.at("first_unix_ms"), s.at("start_unix_ms"));
    EXPECT_LE(e.at("last_unix_ms"), s.at("end_unix_ms"));
  }
  EXPECT_GT(ping.at("bytes_sent"), 0);
  EXPECT_GT(ping.at("bytes_received"), 0);
  EXPECT_LE(ping.at("min_ms"), ping.at("p50_ms"));
  // With no --run-id given, the id is 16 characters long. The scenario digest is 64 characters.
  EXPECT_EQ(s.at("run_id").get<std::string>().size(), 16u) << "a random id when none is given";
  EXPECT_EQ(s.at("scenario_digest").get<std::string>().size(), 64u);
  EXPECT_GE(s.at("timeline").at(0).at("active_threads"), 1);

  const std::string html = dir.Read("log/run.report.html");
  EXPECT_EQ(cell(html, "Ping", "count"), std::to_string(pingsReceived()));
  EXPECT_EQ(cell(html, "Ping", "failures"), "3");
  // The report page must not contain any script element.
  EXPECT_EQ(html.find("<script"), std::string::npos);

  // The console table: a row for the operation with its count and failures.
  EXPECT_TRUE(std::regex_search(r.out, std::regex("\\bPing\\s+" + std::to_string(pingsReceived()) + "\\s+3\\s")))
      << r.out;
  // No dot-prefixed copy of the summary may be left next to the real one.
  EXPECT_FALSE(std::filesystem::exists(dir.File("log/.run.summary.json")));
}

TEST_F(RunOutputs, QuietLeavesTheConsoleAloneButWritesTheFiles) {
  const auto loud = run({scenario(kPingLoop, {{"组数量", 1}})});
  // The different name "q" keeps this run's summary and report apart from the loud run's files.
  // Both runs use one team of 25 Pings.
  const auto quiet = run({"--quiet", scenario(kPingLoop, {{"组数量", 1}}, "q")});
  EXPECT_EQ(loud.status, 0);
  EXPECT_EQ(quiet.status, 0);
  EXPECT_NE(loud.out.find("Ping"), std::string::npos);
  // The quiet run's console output has no Ping at all, so no result table was printed.
  EXPECT_EQ(quiet.out.find("Ping"), std::string::npos) << quiet.out;
  EXPECT_EQ(summary("log/q.summary.json").at("status"), "completed");
  EXPECT_TRUE(dir.Exists("log/q.report.html"));
}

TEST_F(RunOutputs, FailedSendsAndInterruptsStillLeaveTheSummary) {
  // Nothing listens on the port of a server that is gone.
  std::string deadAddress;
  {
    // The server is destroyed at the end of this block. Its address then names a port that nothing
    // in the test listens on.
    FakeServer gone;
    deadAddress = gone.Address();
  }
  const auto failed = run({scenario(kPingLoop, {{"组数量", 1}}, "dead", deadAddress)});
  EXPECT_EQ(failed.status, 1);
  const auto dead = summary("log/dead.summary.json");
  // The single team stops on its first failed send. So exactly one send_failure is counted, and
  // the status is "stopped", not "failed".
  EXPECT_EQ(dead.at("status"), "stopped");
  EXPECT_EQ(operation(dead, "Ping").at("outcomes").at("send_failure"), 1);

  // One Ping, then 1000 sleeps of 0.05 s (about 50 s). That is long enough for the SIGINT below to
  // land in the middle of the loop.
  const auto path = scenario(R"([{"操作":"应答测试"},{"操作":"循环开始","名称":"L","数量":1000},)"
                             R"({"操作":"睡眠","时间":0.05},{"操作":"循环结束","名称":"L"}])",
                             {{"组数量", 1}}, "stopped");
  const auto interrupted = run({path}, [&](int pid) {
    // This waits up to 500 × 10 ms = 5 s for the first Ping, so the count is exactly 1 when the
    // interrupt arrives. SIGINT is sent even if the wait runs out.
    for (int i = 0; i < 500 && pingsReceived() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::kill(pid, SIGINT);
  });
  // An interrupted run exits with 1 and still writes both the summary and the report.
  EXPECT_EQ(interrupted.status, 1);
  const auto stopped = summary("log/stopped.summary.json");
  EXPECT_EQ(stopped.at("status"), "stopped");
  EXPECT_EQ(operation(stopped, "Ping").at("count"), 1);
  EXPECT_TRUE(dir.Exists("log/stopped.report.html"));
}

TEST_F(RunOutputs, MetricsCanBeScrapedWhileTheRunLasts) {
  // Two Pings, then about 50 s of sleeping, so the metrics endpoint stays up while it is scraped.
  const auto path = scenario(R"([{"操作":"应答测试"},{"操作":"应答测试"},{"操作":"循环开始","名称":"L","数量":1000},)"
                             R"({"操作":"睡眠","时间":0.05},{"操作":"循环结束","名称":"L"}])",
                             {{"组数量", 1}});
  std::string scraped;
  // Port 0 lets the program choose a port, which it then names in its log. A linger of 0 ends the
  // process right after the run.
  const auto r = run({"--metrics", "127.0.0.1:0", "--metrics-linger", "0", path}, [&](int pid) {
    // The log names the address the metrics were bound to.
    const std::regex address("http://127\\.0\\.0\\.1:(\\d+)/metrics");
    std::smatch m;
    std::string log;
    // Polling stops only when both the server has seen two Pings and the log holds the metrics
    // URL, or after 5 s.
    for (int i = 0; i < 500 && (pingsReceived() < 2 || !std::regex_search(log, m, address)); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      log = dir.Exists("log/run.log") ? dir.Read("log/run.log") : "";
    }
    // The server may count a request a moment before the run has its reply.
    const std::string done = "imtest_requests_total{operation=\"Ping\",outcome=\"success\"} 2";
    // The empty-match guard skips scraping if the URL never appeared. Each attempt opens a new
    // client and retries until the success counter reads 2.
    for (int i = 0; i < 500 && !m.empty() && scraped.find(done) == std::string::npos; ++i) {
      httplib::Client client("127.0.0.1", std::stoi(m[1].str()));
      if (auto res = client.Get("/metrics")) scraped = res->body;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGINT);
  });
  // The run was ended by SIGINT, so it exits with 1.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(scraped.find("imtest_requests_total{operation=\"Ping\",outcome=\"success\"} 2"), std::string::npos)
      << scraped;
  // The duration histogram's sample count must agree with the two successful requests.
  EXPECT_NE(scraped.find("imtest_request_duration_seconds_count{operation=\"Ping\"} 2"), std::string::npos);
}

// After the run the endpoint stays up for the linger with the final
// numbers: a scrape then sees every request, and the elapsed time no longer
// moves.
TEST_F(RunOutputs, MetricsLingerWithTheFinalNumbers) {
  // Only two Pings and no sleep, so the run ends almost at once. The 3 s linger is what keeps the
  // endpoint up.
  const auto path = scenario(R"([{"操作":"应答测试"},{"操作":"应答测试"}])", {{"组数量", 1}});
  std::vector<std::string> scrapes;
  const auto r = run({"--metrics", "127.0.0.1:0", "--metrics-linger", "3s", "--run-id", "run-7", path}, [&](int) {
    const std::regex address("http://127\\.0\\.0\\.1:(\\d+)/metrics");
    std::smatch m;
    std::string log;
    // This waits for the log line containing 指标服务保持 as well as the URL, so that both scrapes fall
    // inside the linger.
    for (int i = 0; i < 500 && (log.find("指标服务保持") == std::string::npos || !std::regex_search(log, m, address));
         ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      log = dir.Exists("log/run.log") ? dir.Read("log/run.log") : "";
    }
    ASSERT_FALSE(m.empty()) << log;
    // Two scrapes 300 ms apart both fit inside the 3 s linger. If the elapsed time were still
    // running, their values would differ.
    for (int i = 0; i < 2; ++i) {
      httplib::Client client("127.0.0.1", std::stoi(m[1].str()));
      if (auto res = client.Get("/metrics")) scrapes.push_back(res->body);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
  });
  EXPECT_EQ(r.status, 0) << r.out;
  ASSERT_EQ(scrapes.size(), 2u) << "the endpoint closed at the end of the run";
  // The surrounding newlines make the pattern match the sample line itself. The values are
  // compared as exact text, with no tolerance.
  const std::regex elapsed("\nimtest_run_elapsed_seconds ([0-9.e+-]+)\n");
  std::smatch first;
  std::smatch second;
  ASSERT_TRUE(std::regex_search(scrapes[0], first, elapsed)) << scrapes[0];
  ASSERT_TRUE(std::regex_search(scrapes[1], second, elapsed)) << scrapes[1];
  EXPECT_EQ(first[1].str(), second[1].str()) << "frozen at the end";
  for (const std::string& text : scrapes) {
    EXPECT_NE(text.find("imtest_requests_total{operation=\"Ping\",outcome=\"success\"} 2"), std::string::npos) << text;
    // The run_id label comes from --run-id, and the scenario label comes from the scenario file's
    // name, "run".
    EXPECT_NE(text.find("imtest_info{run_id=\"run-7\",scenario=\"run\"} 1"), std::string::npos) << text;
    EXPECT_NE(text.find("imtest_run_start_time_seconds "), std::string::npos);
  }
  EXPECT_EQ(summary().at("run_id"), "run-7");
}

TEST_F(RunOutputs, OptionsOverrideTheScenario) {
  // Two teams starting at team 3, with the store moved from the scenario's store.json to
  // other.json.
  const auto r = run({"--start-team", "3", "--store", "other.json", scenario(kPingLoop, {{"组数量", 2}})});
  EXPECT_EQ(r.status, 0) << r.out;
  // Said in the log (level 3), naming both stores.
  EXPECT_TRUE(std::regex_search(dir.Read("log/run.log"),
                                std::regex("▲\\[\"资源库由--store替换\",\"store\\.json\",\"other\\.json\"\\]")))
      << dir.Read("log/run.log");
  EXPECT_EQ(summary().at("teams"), nlohmann::json::parse(R"([{"first":3,"count":2}])"));
  // Only the store named on the command line is written. The scenario's store.json never appears.
  EXPECT_TRUE(dir.Exists("other.json"));
  EXPECT_FALSE(dir.Exists("store.json"));
  // Users are kept for team slots 0 to 4 (start team 3 + 2 teams), one user each because 组人数 is 1.
  // That gives 5 users.
  EXPECT_EQ(nlohmann::json::parse(dir.Read("other.json")).at("Users").size(), 5u) << "team slots up to 3 + 2";

  // A start team that is not a number is a usage error: status 2 and no summary.
  const auto bad = run({"--start-team", "x", scenario(kPingLoop, {}, "bad")});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.out.find("测试失败，参数不正确"), std::string::npos) << bad.out;
  EXPECT_FALSE(dir.Exists("log/bad.summary.json")) << "nothing ran, nothing to sum up";
}

TEST_F(RunOutputs, TwoShardsMergedCountLikeOneProcess) {
  // The whole run is four teams in one process. Shards a (teams 0–1) and b (teams 2–3) share run
  // id r1, and each has its own store.
  const auto whole = run({"--quiet", scenario(kPingLoop, {{"组数量", 4}}, "whole")});
  const auto first = run({"--quiet", "--run-id", "r1", "--start-team", "0", "--store", "a-store.json",
                          scenario(kPingLoop, {{"组数量", 2}}, "a")});
  const auto second = run({"--quiet", "--run-id", "r1", "--start-team", "2", "--store", "b-store.json",
                           scenario(kPingLoop, {{"组数量", 2}}, "b")});
  // A re-run of other teams, and the same teams of another scenario.
  const auto rerun = run({"--quiet", "--run-id", "r2", "--start-team", "4", scenario(kPingLoop, {{"组数量", 2}}, "c")});
  const auto other = run({"--quiet", "--run-id", "r1", "--start-team", "4",
                          scenario(kPingLoop, {{"组数量", 2}, {"超时时间", 3}}, "d")});
  // All five runs must have exited with 0 before merging.
  ASSERT_EQ(whole.status + first.status + second.status + rerun.status + other.status, 0);
  const auto merge = run({"merge", "log/a.summary.json", "log/b.summary.json", "-o", "merged.json", "--html",
                          "merged.html"});
  ASSERT_EQ(merge.status, 0) << merge.err;
  const auto merged = summary("merged.json");
  const auto single = summary("log/whole.summary.json");
  EXPECT_EQ(merged.at("processes"), 2);
  EXPECT_EQ(merged.at("teams"), nlohmann::json::parse(R"([{"first":0,"count":2},{"first":2,"count":2}])"));
  // The merged shards must count what one four-team process counted: 4 × 25 = 100 Pings, split
  // into the same outcomes.
  EXPECT_EQ(merged.at("total").at("count"), single.at("total").at("count"));
  EXPECT_EQ(operation(merged, "Ping").at("outcomes"), operation(single, "Ping").at("outcomes"));
  EXPECT_TRUE(dir.Exists("merged.html"));
  EXPECT_EQ(merged.at("run_id"), "r1");
  ASSERT_EQ(merged.at("parts").size(), 2u);
  // Parts are listed in the order their files were given to merge.
  EXPECT_EQ(merged.at("parts").at(1).at("file"), "log/b.summary.json");
  EXPECT_EQ(merged.at("parts").at(1).at("teams"), nlohmann::json::parse(R"([{"first":2,"count":2}])"));

  // Each refused merge must exit with 2 and print exactly one line to stderr containing the listed
  // text.
  const struct {
    std::vector<std::string> args;
    std::string error;
  } refused[] = {
      {{"merge", "log/a.summary.json"}, "-o OUT.summary.json is missing"},
      {{"merge", "-o", "x.json"}, "no summary files to merge"},
      {{"merge", "log/a.summary.json", "log/a.summary.json", "-o", "x.json"}, "both ran teams 0 to 1"},
      {{"merge", "log/a.summary.json", "log/c.summary.json", "-o", "x.json"},
       "log/a.summary.json and log/c.summary.json are parts of different runs"},
      {{"merge", "log/a.summary.json", "log/d.summary.json", "-o", "x.json"},
       "log/a.summary.json and log/d.summary.json ran different scenarios"},
      {{"merge", "log/a.summary.json", "store.json", "-o", "x.json"}, "store.json: not an imtest summary"},
      {{"merge", "log/a.log", "-o", "x.json"}, "log/a.log"},
      {{"merge", "missing.json", "-o", "x.json"}, "missing.json"},
  };
  for (const auto& c : refused) {
    const auto r = run(c.args);
    EXPECT_EQ(r.status, 2) << c.error;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  // None of the refused merges wrote their output file.
  EXPECT_FALSE(dir.Exists("x.json"));
}

// std::to_string of a double gives text such as "20.000000" or "-1.000000". Either is a valid JSON
// number in the 速率 field.
std::string pacedPings(int passes, double rate) {
  return R"([{"操作":"循环开始","名称":"L","数量":)" + std::to_string(passes) + R"(,"速率":)" + std::to_string(rate) +
         R"(},{"操作":"应答测试"},{"操作":"循环结束","名称":"L"}])";
}

TEST_F(RunOutputs, APacedLoopTakesTheTimeItsRateImplies) {
  // 21 passes at 20 per second, for each of two teams.
  const auto r = run({"--quiet", scenario(pacedPings(21, 20), {{"组数量", 2}})});
  ASSERT_EQ(r.status, 0) << r.out;
  const auto s = summary();
  // 2 teams × 21 passes = 42 Pings.
  EXPECT_EQ(operation(s, "Ping").at("count"), 42);
  // The last of 21 passes is due 20/20 s after the first.
  EXPECT_GE(s.at("duration_s").get<double>(), 1.0);
  // The upper bound only leaves slack for a slow machine.
  EXPECT_LT(s.at("duration_s").get<double>(), 5.0);
}

// Ten teams of 20 passes at 10/s; the 21st Ping stalls for a second. Ten
// clients sending at a constant 10/s each would have sent ten requests into
// the stall and seen them answered 1 s, 0.9 s, … 0.1 s late (plus an
// ordinary exchange, about 30 ms against the fake server): their p99 over
// the 200 is the third longest, about 830 ms. The paced loop sends those ten
// late instead, and its response times say what their users saw; the
// durations, with one slow exchange in 200, do not.
TEST_F(RunOutputs, OneLongStallShowsInTheResponseTimesNotInTheDurations) {
  // The scripted replies are shared by all teams in the order requests arrive. So the 21st Ping
  // overall stalls for 1000 ms, whichever team sends it. Later Pings get the default success
  // reply.
  for (int i = 0; i < 20; ++i) server.OnType("Ping", {200, R"({"code":200,"data":0})"});
  server.OnType("Ping", {200, R"({"code":200,"data":0})", std::chrono::milliseconds(1000)});
  server.OnType("Ping", {200, R"({"code":200,"data":0})"});
  // Teams started 20 ms apart: ten connects at once could overflow the fake
  // server's listen backlog of 5, and a lost connect is retried a second later.
  const auto r = run({"--ramp-up", "0.2", scenario(pacedPings(20, 10), {{"组数量", 10}})});
  ASSERT_EQ(r.status, 0) << r.out;
  const auto s = summary();
  const auto& ping = operation(s, "Ping");
  ASSERT_EQ(ping.at("count"), 200);
  // The figure comes from the constant-rate reasoning above. The 20 % band accepts 664 to 996 ms.
  constexpr double kConstantRateP99Ms = 830;
  EXPECT_NEAR(ping.at("response_p99_ms").get<double>(), kConstantRateP99Ms, kConstantRateP99Ms * 0.2) << ping;
  // Only one of 200 exchanges is slow, so the 99th percentile of the durations stays at an
  // ordinary exchange time.
  EXPECT_LT(ping.at("p99_ms").get<double>(), 300) << ping;
  EXPECT_GE(ping.at("response_max_ms").get<double>(), 1000);
  // At least nine passes started late, and the latest by at least 850 ms. These are the passes
  // queued behind the stall.
  EXPECT_GE(s.at("late_passes").get<int>(), 9);
  EXPECT_GE(s.at("max_lateness_ms").get<double>(), 850);
  // Ping is the only operation, so the total's response histogram must equal Ping's.
  EXPECT_EQ(s.at("total").at("response_histogram"), ping.at("response_histogram"));
  // Every one of them in the operation's own timeline too.
  std::uint64_t perSecond = 0;
  for (const auto& second : ping.at("timeline")) perSecond += second.at("requests").get<std::uint64_t>();
  EXPECT_EQ(perSecond, 200u);
  EXPECT_NE(r.out.find("resp p99 ms"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("paced passes started late: "), std::string::npos) << r.out;
}

TEST_F(RunOutputs, DurationEndsAnEndlessLoopAsACompletedRun) {
  // A count of 10^12 passes never ends by itself. Only --duration ends the loop.
  const std::string endless =
      R"([{"操作":"循环开始","名称":"L","数量":1000000000000},{"操作":"应答测试"},{"操作":"循环结束","名称":"L"}])";
  const auto r = run({"--quiet", "--duration", "1s", "--ramp-up", "0.5", scenario(endless, {{"组数量", 2}})});
  // Reaching the duration counts as a normal end: exit 0 and status "completed", not an abort.
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find(R"(["测试完成，消耗时间",)"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("测试中止"), std::string::npos) << r.out;
  const auto s = summary();
  EXPECT_EQ(s.at("status"), "completed");
  EXPECT_GE(s.at("duration_s").get<double>(), 1.0);
  // Two teams pacing for at least 1 s must send more than one Ping each.
  EXPECT_GT(operation(s, "Ping").at("count").get<int>(), 2);
  EXPECT_TRUE(dir.Exists("store.json")) << "the store is saved";
}

TEST_F(RunOutputs, ThresholdsGateTheExitStatus) {
  // Each case gives: the command-line thresholds, the scenario's 阈值 entry, the expected exit
  // status, the expected console line, and how many threshold results the summary holds.
  const struct {
    std::vector<std::string> args;
    nlohmann::json inScenario;
    int status;
    std::string line;
    std::size_t thresholds;
  } cases[] = {
      {{"--threshold", "p99<60000", "--threshold=Ping:failures<0.5%"}, {}, 0, "threshold p99<60000: ", 2},
      {{"--threshold", "Ping:p99<0"}, {}, 3, "threshold Ping:p99<0: ", 1},
      {{}, {"rate>1000000"}, 3, "threshold rate>1000000: ", 1},
      {{"--threshold", "p99<60000"}, {"ReadUser:p99<60000"}, 3, "threshold ReadUser:p99<60000: 0.00 ✘", 2},
  };
  for (const auto& c : cases) {
    // The scenario call rewrites run.json, so a 阈值 entry from an earlier case does not carry over.
    // filename() turns the full path back into the name dir.Read expects.
    auto doc = nlohmann::ordered_json::parse(dir.Read(std::filesystem::path(scenario(kPingLoop, {{"组数量", 1}})).filename().string()));
    // A case written with {} for the scenario field holds a null JSON value, so no 阈值 key is
    // added.
    if (!c.inScenario.is_null()) doc["阈值"] = c.inScenario;
    dir.Write("run.json", doc.dump());
    std::vector<std::string> args = c.args;
    args.push_back(dir.File("run.json"));
    const auto r = run(args);
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
    const auto results = summary().at("thresholds");
    ASSERT_EQ(results.size(), c.thresholds) << r.out;
    bool allOk = true;
    // Every threshold passing must go together with exit 0; any failing threshold must go together
    // with 3.
    for (const auto& result : results) allOk = allOk && result.at("ok").get<bool>();
    EXPECT_EQ(allOk, c.status == 0);
  }
}

TEST_F(RunOutputs, AFailedRunStaysAFailureWhateverItsThresholds) {
  server.OnType("Ping", {200, R"({"code":500,"message":"refused"})"});
  // The run fails on the 500 code, and its exit status stays 1 rather than becoming the threshold
  // status 3.
  const auto r = run({"--threshold", "p99<0", scenario(kPingLoop, {{"组数量", 1}})});
  EXPECT_EQ(r.status, 1) << r.out;
}

TEST_F(RunOutputs, BadThresholdsAndRatesEndTheRunBeforeItStarts) {
  const struct {
    std::vector<std::string> args;
    std::string tasks;
    std::string line;
  } cases[] = {
      {{"--threshold", "p99>1"}, kPingLoop, R"(["测试失败，阈值不正确","threshold \"p99\u003e1\": p99 takes \"\u003c\""])"},
      {{"--threshold", "Pong:p99<1"}, kPingLoop, R"(unknown operation \"Pong\"")"},
      {{}, pacedPings(3, -1), R"(["指令循环开始的速率不正确",{"操作":"循环开始","名称":"L","数量":3,"时间":0,"动态":[],"并发":0,"速率":-1}])"},
      {{}, R"([{"操作":"循环开始","名称":"L","数量":3,"速率":"fast"}])", R"(["指令循环开始的速率不正确",{"操作":"循环开始","名称":"L","数量":3,"时间":0,"动态":[],"并发":0,"速率":"fast"}])"},
  };
  // The fake server lives for the whole test, so its body count is cumulative. It must still be 0
  // after every case.
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back(scenario(c.tasks, {{"组数量", 1}}));
    const auto r = run(args);
    EXPECT_EQ(r.status, 2) << r.out;
    // Before the rule is read on the console, after it in the log.
    const std::string logged = dir.Exists("log/run.log") ? dir.Read("log/run.log") : "";
    EXPECT_NE((r.out + logged).find(c.line), std::string::npos) << r.out << logged;
    EXPECT_EQ(server.Bodies().size(), 0u);
  }
}

TEST_F(RunOutputs, MergeJudgesThresholdsOnTheJointFigures) {
  // Shard a runs team 0 and shard b runs team 1, each with 25 Pings, under run id r1.
  const auto first =
      run({"--quiet", "--run-id", "r1", "--store", "a-store.json", scenario(kPingLoop, {{"组数量", 1}}, "a")});
  const auto second = run({"--quiet", "--run-id", "r1", "--start-team", "1", "--store", "b-store.json",
                           scenario(kPingLoop, {{"组数量", 1}}, "b")});
  ASSERT_EQ(first.status + second.status, 0) << first.out << second.out;
  const std::vector<std::string> parts = {"merge", "log/a.summary.json", "log/b.summary.json", "-o", "merged.json"};
  const struct {
    std::vector<std::string> thresholds;
    int status;
  } cases[] = {{{"--threshold", "Ping:failures<1%"}, 0}, {{"--threshold", "rate>0", "--threshold", "p99<0"}, 3}};
  for (const auto& c : cases) {
    std::vector<std::string> args = parts;
    args.insert(args.end(), c.thresholds.begin(), c.thresholds.end());
    const auto r = run(args);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    const auto merged = summary("merged.json");
    // Each threshold takes two arguments, "--threshold" and its value. So the cases expect 1 and
    // then 2 results.
    ASSERT_EQ(merged.at("thresholds").size(), c.thresholds.size() / 2);
    // In the second case the last threshold is p99<0, which cannot pass, so it fails and the exit
    // status is 3.
    EXPECT_EQ(merged.at("thresholds").back().at("ok"), c.status == 0);
    // The merged count is 25 + 25 = 50.
    EXPECT_EQ(operation(merged, "Ping").at("count"), 50);
  }
  // An unknown operation in a merge threshold is refused with status 2, before any output is
  // written.
  const auto bad = run({"merge", "log/a.summary.json", "-o", "x.json", "--threshold", "Pong:p99<1"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("unknown operation \"Pong\""), std::string::npos) << bad.err;
  EXPECT_FALSE(dir.Exists("x.json"));
}

}  // namespace
