// `imtest check`: every problem the run would meet before "测试开始", and
// what can be known without a server, reported at once.
#include <set>

#include "im/test.h"
#include "logic/scenario.h"
#include "net/loop_client.h"
#include "stats/threshold.h"
#include "wire/catalogue.h"
#include "wire/envelope.h"

namespace im {
namespace {

using logic::Problem;

// Place label for every problem about the resource store, including those StoreProblems returns,
// which are relabelled with it.
constexpr const char* kStorePlace = "配置[资源库]";

// The teams the run works on.
std::vector<std::int64_t> teamsOf(const logic::TestRule_st& rule) {
  std::vector<std::int64_t> teams;
  // In concurrent mode every thread works on the one team StartTeam, so only that team counts;
  // otherwise the teams run from StartTeam upward, e.g. StartTeam 3 and TeamCount 2 give 3 and 4.
  // A count of zero or less gives an empty list, and the loop stops at one million teams whatever
  // TeamCount says.
  const std::int64_t count = rule.Concurrent ? 1 : rule.TeamCount;
  for (std::int64_t i = 0; i < count && i < 1'000'000; ++i) teams.push_back(rule.StartTeam + i);
  return teams;
}

// The store as the run would take it, loaded into `store` for its users.
void checkStore(const std::string& path, const std::string& scenarioPath, ResourceStore& store,
                std::vector<Problem>& problems) {
  // StoreProblems judges the store path against the scenario path before anything is opened; its
  // problems keep their own levels but move under the store's place.
  auto refused = StoreProblems(path, scenarioPath);
  for (auto& p : refused) {
    p.where = kStorePlace;
    problems.push_back(std::move(p));
  }
  // An empty path means no store, and a refused store is neither read nor lock-checked, so `store`
  // stays empty and no user slot is found in it later.
  if (path.empty() || !refused.empty()) return;
  // A failed load returns before the swap, so the store stays empty here and the lock check below
  // still runs.
  if (auto err = store.Load(path))
    problems.push_back({logic::LOG_ERROR, kStorePlace, logic::LogValue("解析资源库失败 - " + *err)});
  if (auto err = support::LockHolder(StoreLockPath(path)))
    problems.push_back({logic::LOG_ERROR, kStorePlace, logic::List("测试失败，资源库正被另一进程使用", path, *err)});
}

// Users are read in the thread's order: one read before any "获取用户" of
// its index fails the run, unless the store holds it for every team.
void checkUserOrder(const Test_cl& test, const TestConfig_st& scenario, const ResourceStore& store,
                    std::vector<Problem>& problems) {
  const logic::TestRule_st& rule = scenario.Rule;
  // A user index counts as stored only if its slot, index + MemberCount × team, is filled for
  // every team the run works on; e.g. MemberCount 10, teams 3 and 4, user 2 needs slots 32 and 42.
  // With no teams it is true.
  const auto stored = [&](std::int64_t user) {
    for (const std::int64_t team : teamsOf(rule)) {
      if (!store.User(static_cast<std::size_t>(user + rule.MemberCount * team))) return false;
    }
    return true;
  };
  // Indexes fetched so far; entries are scanned in order, so a fetch only covers reads in later
  // entries and in later keys of the same entry.
  std::set<std::int64_t> fetched;
  for (std::size_t i = 0; i < scenario.Params.size(); ++i) {
    const TaskParam_st& param = scenario.Params[i];
    const TaskFunc_st* func = test.Find(param.TaskType);
    // Unknown task types are skipped here.
    if (!func) continue;
    for (const TaskKey& key : func->Read) {
      const auto indexes = logic::UserIndexes(param, key.key);
      // A fetching key records its indexes before the read check below, which then skips it, so a
      // fetch is never itself reported.
      if (key.role == logic::KeyRole::FetchedUser) fetched.insert(indexes.begin(), indexes.end());
      if (!logic::IsUserRole(key.role) || key.role == logic::KeyRole::FetchedUser) continue;
      // readsUsers, when set, can say that this entry does not read its users for these
      // parameters.
      if (key.readsUsers && !key.readsUsers(param)) continue;
      for (const std::int64_t user : indexes) {
        // Skipped: an index UserIndexProblem refuses for MemberCount, one fetched earlier, or one
        // stored for every team.
        if (logic::UserIndexProblem(user, rule.MemberCount) || fetched.count(user) || stored(user)) continue;
        // Entries are numbered from 1, as in Check.
        problems.push_back({logic::LOG_ERROR, logic::EntryPlace(static_cast<std::int64_t>(i) + 1, key.key),
                            logic::LogValue("没有获取用户" + std::to_string(user))});
      }
    }
  }
}

// Prints the problems and the verdict; the exit status.
int report(const std::vector<Problem>& problems, bool strict) {
  std::size_t errors = 0;
  std::size_t warnings = 0;
  for (const auto& p : problems) {
    // Anything that is not a warning counts as an error, whatever its level; each problem prints
    // as one line marked ▲.
    ++(p.level == logic::LOG_WARN ? warnings : errors);
    logic::PrintLine("▲" + p.Line());
  }
  // Strict mode fails on warnings too: 0 errors and 2 warnings pass normally but fail with
  // --strict.
  const bool clean = errors == 0 && (!strict || warnings == 0);
  logic::PrintLine((clean ? "检查通过" : "检查未通过") + std::string("：") + std::to_string(errors) + "个问题，" +
                   std::to_string(warnings) + "个警告");
  return clean ? 0 : 2;
}

}  // namespace

int Test_cl::Check(const logic::RunOptions& options) {
  // The command word at args[1] is dropped so the scenario reader sees the program name and the
  // remaining arguments as for a plain run, e.g. {imtest, check, s.json} becomes {imtest, s.json};
  // RunCommand only calls this with at least two arguments.
  std::vector<std::string> args{options.args.front()};
  args.insert(args.end(), options.args.begin() + 2, options.args.end());
  TestConfig_st scenario;
  std::string text;
  // An unreadable or invalid scenario ends the check with 2 at once; `text` keeps the raw file for
  // the unknown-key scan.
  if (!logic::ReadTestConfig(*this, scenario, args, &text)) return 2;
  ApplyOptions(options, scenario);
  const logic::TestRule_st& rule = scenario.Rule;

  // Unknown keys are scanned from the raw text rather than from the decoded scenario.
  std::vector<Problem> problems = UnknownKeys(json::parseDocument(text));
  const auto ruleProblems = logic::RuleProblems(rule);
  for (const char* message : ruleProblems) problems.push_back({logic::LOG_ERROR, "规则", logic::List(message, rule)});
  SetRule(rule);
  ResourceStore store;
  // After the rearrangement above args[1] is the scenario path, which lets the store check compare
  // the store path with it.
  checkStore(scenario.Config.Resource, args[1], store, problems);
  for (std::size_t i = 0; i < scenario.Params.size(); ++i) {
    const TaskParam_st& param = scenario.Params[i];
    const auto number = static_cast<std::int64_t>(i) + 1;
    CheckParam(number, param, true, problems);
    // Entries asking for concurrency need pool workers, so a WorkPool of 0 makes each such entry
    // an error.
    if (param.Concurrent > 0 && rule.WorkPool == 0)
      problems.push_back(
          {logic::LOG_ERROR, logic::EntryPlace(number, "并发"), logic::LogValue("任务使用并发却没有配置工作池")});
  }
  // The slots of a refused rule have no sound numbers.
  if (ruleProblems.empty()) checkUserOrder(*this, scenario, store, problems);
  // The address is checked as the full URL of the test-model endpoint; no request is sent.
  if (auto err = net::UrlProblem(logic::PostTarget(scenario.Config.ServerAddress, wire::kTestModelPath).url)) {
    problems.push_back({logic::LOG_ERROR, "配置[服务器地址]",
                        logic::List("测试失败，服务器地址不正确", scenario.Config.ServerAddress, *err)});
  }
  // Thresholds from the command line and from the scenario are each parsed against the known RPC
  // names; the parsed value itself is not kept.
  for (const std::string& expr : AllThresholds(options, scenario)) {
    stats::Threshold threshold;
    if (auto err = stats::ParseThreshold(expr, wire::kRpcNames, threshold))
      problems.push_back({logic::LOG_ERROR, "阈值", logic::List("测试失败，阈值不正确", *err)});
  }
  if (auto err = LogFileProblem(rule, processName))
    problems.push_back({logic::LOG_ERROR, "规则[日志目录]", logic::List("测试失败，无法写入日志", *err)});
  // None of the checks above returns early, so every problem found appears in one report.
  return report(problems, options.strict);
}

}  // namespace im
