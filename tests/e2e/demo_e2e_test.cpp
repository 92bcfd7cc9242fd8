// The shipped scenarios: the demo uses every task type and runs clean against
// imtest-server twice, the second run on the users the first one stored.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <cstdio>
#include <httplib.h>
#include <map>
#include <set>

#include "im/test.h"
#include "wire/catalogue.h"
#include "server/server.h"
#include "helpers/process.h"

namespace {

using testsupport::StripTimestamps;
using testsupport::TempDir;

// The examples directory, fixed at compile time.
const std::string kExamples = IMTEST_EXAMPLES_DIR;

// Parsed as ordered_json so the keys keep their file order when SetUp rewrites and dumps the demo;
// malformed JSON throws and fails the test.
nlohmann::ordered_json readScenario(const std::string& path) {
  std::ifstream in(path);
  return nlohmann::ordered_json::parse(in);
}

// Collects the "操作" of every "任务" entry; at() throws when either key is missing, which fails the
// test instead of skipping the entry.
std::set<std::string> taskTypesOf(const nlohmann::ordered_json& scenario) {
  std::set<std::string> types;
  for (const auto& entry : scenario.at("任务")) types.insert(entry.at("操作").get<std::string>());
  return types;
}

// Goes through the program's own config decoder rather than raw JSON; decode returns false on
// success here, and every task type an example names must be one the test object knows.
TEST(Examples, EveryScenarioLoadsAndNamesOnlyKnownTaskTypes) {
  const im::Test_cl test;
  const auto known = test.TaskTypes();
  for (const auto& file : std::filesystem::directory_iterator(kExamples)) {
    if (file.path().extension() != ".json") continue;
    SCOPED_TRACE(file.path().string());
    std::ifstream in(file.path());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    im::TestConfig_st config;
    ASSERT_FALSE(json::decode(text, config));
    EXPECT_GT(config.Rule.TeamCount, 0);
    // binary_search relies on TaskTypes() returning a sorted list; UsesEveryTaskType depends on
    // the same ordering for set_difference.
    for (const auto& param : config.Params)
      EXPECT_TRUE(std::binary_search(known.begin(), known.end(), param.TaskType)) << param.TaskType;
  }
}

TEST(Demo, UsesEveryTaskType) {
  const im::Test_cl test;
  const auto known = test.TaskTypes();
  const auto used = taskTypesOf(readScenario(kExamples + "/demo.json"));
  std::vector<std::string> unused;
  // Both ranges must be sorted the same way: the set orders used, known comes sorted; any known
  // type the demo never names lands in unused and appears in the failure message.
  std::set_difference(known.begin(), known.end(), used.begin(), used.end(), std::back_inserter(unused));
  EXPECT_EQ(unused, std::vector<std::string>{});
}

// Fixture running a real server on a loopback port with its database in the temporary directory,
// where the rewritten demo also writes its log and store.
class DemoAgainstServer : public ::testing::Test {
 protected:
  // The demo with the server's address and the run's files in the temporary
  // directory.
  void SetUp() override {
    // Only the log directory, server address and store path change; the demo's rules and tasks run
    // as shipped.
    auto scenario = readScenario(kExamples + "/demo.json");
    scenario["规则"]["日志目录"] = dir.Path();
    scenario["配置"]["服务器地址"] = server.Address();
    scenario["配置"]["资源库"] = dir.File("store.json");
    dir.Write("demo.json", scenario.dump());
  }

  // Runs the demo; every line of its log must be free of warnings and failures.
  std::vector<std::string> run() {
    // No subcommand, only the scenario path; the log is then read as demo.log, named after the
    // scenario file like refused.json and refused.log below.
    const auto result = testsupport::RunProgram(IMTEST_BIN, {dir.File("demo.json")}, dir.Path());
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    const auto lines = StripTimestamps(dir.Read("demo.log"));
    // "▲" starts warning and failure lines, so any one fails the run; a line with "测试完成" must also
    // be present.
    for (const auto& line : lines) EXPECT_EQ(line.find("▲"), std::string::npos) << line;
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("测试完成") != std::string::npos; }));
    return lines;
  }

  // Keeps one entry per store slot, "" for a null one, so positions stay aligned with team and
  // member and two runs compare slot by slot.
  std::vector<std::string> storedAddresses() const {
    std::vector<std::string> addrs;
    const auto store = nlohmann::json::parse(dir.Read("store.json"));
    for (const auto& user : store.at("Users"))
      addrs.push_back(user.is_null() ? "" : user.at("userAddr").get<std::string>());
    return addrs;
  }

  static std::size_t countContaining(const std::vector<std::string>& lines, const std::string& text) {
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; }));
  }

  TempDir dir;
  // Declared after dir so the directory exists before the server opens server.db and outlives the
  // server; port 0 lets the system choose, and Address() reports the result.
  server::Server server{{"127.0.0.1", 0}, dir.File("server.db")};
};

// The operation names of the run's "Http请求" lines.
std::set<std::string> postedOperations(const std::vector<std::string>& lines) {
  std::set<std::string> posted;
  for (const auto& line : lines) {
    const auto at = line.find("[\"Http请求\",");
    if (at == std::string::npos) continue;
    // Parsed from the array's start with exceptions off, so a line whose tail is not a single JSON
    // value becomes a discarded value and fails the is_array check.
    const auto request = nlohmann::json::parse(line.substr(at), nullptr, false);
    if (request.is_array() && request.size() == 2) posted.insert(request[1].value("type", ""));
  }
  return posted;
}

TEST_F(DemoAgainstServer, RunsCleanTwiceAndTheSecondRunReusesTheStoredUsers) {
  const auto first = run();
  const int teams = 2, members = 3;
  // The demo's 2 teams of 3 give six creations in the first run, and no store slot may be left
  // null.
  EXPECT_EQ(countContaining(first, "创建用户["), teams * members);
  const auto created = storedAddresses();
  EXPECT_EQ(std::count(created.begin(), created.end(), ""), 0);

  // The second run, on the same store, creates nobody, fetches all six users and leaves every
  // stored address as it was.
  const auto second = run();
  EXPECT_EQ(countContaining(second, "创建用户["), 0u);
  EXPECT_EQ(countContaining(second, "获取用户["), teams * members);
  EXPECT_EQ(storedAddresses(), created);

  std::set<std::string> catalogue;
  // std::apply unpacks the catalogue tuple and the fold inserts each RPC name; the operations
  // posted across both runs must cover it, so a catalogued RPC the demo never sends fails this
  // test.
  std::apply([&](const auto&... rpc) { (catalogue.insert(std::string(rpc.name)), ...); }, wire::kCatalogue);
  std::set<std::string> missing;
  auto posted = postedOperations(first);
  // merge moves the second run's names into posted, dropping duplicates.
  posted.merge(postedOperations(second));
  std::set_difference(catalogue.begin(), catalogue.end(), posted.begin(), posted.end(),
                      std::inserter(missing, missing.end()));
  EXPECT_EQ(missing, std::set<std::string>{});
}

// The addresses of each team's users and group, as the store holds them.
std::vector<std::set<std::string>> teamAddresses(const nlohmann::json& store, int teams, int members) {
  // Relies on the store layout of team t's user u at Users[t*members+u] and team t's group at
  // Groups[t]; at() throws if the store is shorter.
  std::vector<std::set<std::string>> addresses(static_cast<std::size_t>(teams));
  for (int t = 0; t < teams; ++t) {
    for (int u = 0; u < members; ++u) addresses[t].insert(store.at("Users").at(t * members + u).at("userAddr"));
    addresses[t].insert(store.at("Groups").at(t).at("groupAddr"));
  }
  return addresses;
}

// The demo acts only on its own team's records: no request a thread sends,
// and no reply it reads but the global list of online devices, names a user
// or group of the other team, and each team's friend request is agreed to
// by that team.
TEST_F(DemoAgainstServer, NoTeamTouchesAnotherTeamsFriendRequestsOrGroups) {
  const auto lines = run();
  const int teams = 2, members = 3;
  const auto store = nlohmann::json::parse(dir.Read("store.json"));
  const auto addresses = teamAddresses(store, teams, members);
  std::map<int, std::string> lastRequest;
  std::size_t exchanges = 0;
  for (const auto& line : lines) {
    int thread = -1;
    char kind[32] = {};
    // Only lines shaped "|thread|["Http…" from threads 0 and 1 are checked; kind takes at most 31
    // characters and only confirms the match, and every other line is skipped.
    if (std::sscanf(line.c_str(), "|%d|[\"Http%31[^\"]", &thread, kind) != 2 || thread < 0 || thread >= teams) continue;
    const auto value = nlohmann::json::parse(line.substr(line.find('[')));
    std::string text;
    // A request contributes its data and records its type; a reply contributes its payload unless
    // it answers ReadOnlineDevice, whose list may name any user, in which case text stays empty
    // and passes.
    if (value[0] == "Http请求") {
      lastRequest[thread] = value[1].at("type");
      text = value[1].at("data");
      ++exchanges;
    } else if (lastRequest[thread] != "ReadOnlineDevice") {
      text = value[1];
    }
    // 1 - thread names the other team, which holds only because teams is 2.
    for (const auto& other : addresses[static_cast<std::size_t>(1 - thread)])
      EXPECT_EQ(text.find(other), std::string::npos) << "thread " << thread << " " << lastRequest[thread] << ": " << text;
  }
  // More than 100 exchanges shows the parsing matched real traffic rather than skipping every
  // line.
  EXPECT_GT(exchanges, 100u);

  // Queried straight from the server, independent of the program's log.
  httplib::Client client(server.Address());
  for (int t = 0; t < teams; ++t) {
    // User 0 of the team asked its user 1.
    const std::string user = store.at("Users").at(t * members).at("userAddr");
    const nlohmann::json query = {{"from_addr", user}, {"to_addr", user}, {"version", 0}};
    const nlohmann::json envelope = {{"type", "ReadContactRequests"}, {"data", query.dump()}};
    const auto reply = client.Post("/test_model", envelope.dump(), "application/json");
    ASSERT_TRUE(reply);
    const auto requests = nlohmann::json::parse(reply->body).at("data");
    // Each team must hold exactly one request, both of whose ends are its own users or group, with
    // State 1, which the assertion message reads as agreed.
    ASSERT_EQ(requests.size(), 1u) << reply->body;
    for (const auto& request : requests) {
      EXPECT_TRUE(addresses[t].count(request.at("FromAddr")) && addresses[t].count(request.at("ToAddr")));
      EXPECT_EQ(request.at("State"), 1) << "team " << t << " agreed to its own request";
    }
  }
}

// A store that names a user or a group the server does not have makes the
// run fail with the server's message.
TEST(RunAgainstServer, AnUnknownUserOrGroupFailsTheRunWithTheServersMessage) {
  // Each case runs a one-entry scenario with a single team of one against a store whose only
  // record is absent from the server, and expects the server's refusal text in the log.
  struct Case {
    std::string task;
    nlohmann::json store;
    std::string message;
  } cases[] = {
      {R"({"操作":"获取用户","用户索引":0})",
       {{"Users", {{{"userAddr", "unknown-user"}, {"nickname", "x"}, {"version", 1}}}}, {"Groups", {nullptr}}},
       R"(失败应答[test_model][no user "unknown-user"])"},
      {R"({"操作":"获取群","用户索引":0})",
       {{"Users", {nullptr}}, {"Groups", {{{"groupAddr", "unknown-group"}, {"Status", 0}, {"version", 1}}}}},
       R"(失败应答[test_model][no group "unknown-group"])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.task);
    TempDir dir;
    // An in-memory database starts empty, so every stored address is unknown to the server.
    const server::Server server({"127.0.0.1", 0}, ":memory:");
    dir.Write("store.json", c.store.dump());
    const nlohmann::ordered_json scenario = {
        {"规则", {{"日志目录", dir.Path()}, {"超时时间", 5}, {"组数量", 1}, {"组人数", 1}}},
        {"配置", {{"资源库", dir.File("store.json")}, {"服务器地址", server.Address()}}},
        {"任务", {nlohmann::ordered_json::parse(c.task)}}};
    dir.Write("refused.json", scenario.dump());
    const auto result = testsupport::RunProgram(IMTEST_BIN, {dir.File("refused.json")}, dir.Path());
    // Status 1 marks a failed run, distinct from the status 2 that check uses for problems.
    EXPECT_EQ(result.status, 1) << result.out;
    EXPECT_NE(dir.Read("refused.log").find(c.message), std::string::npos) << dir.Read("refused.log");
  }
}

}  // namespace
