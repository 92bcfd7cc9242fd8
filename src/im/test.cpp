/*
 * Runs the IM load test on top of the framework. The constructor installs the entry dispatcher and
 * registers every area's task types. Run then parses options, reads and validates the scenario,
 * prepares and locks the store, runs the threads, saves the store and reports, and maps the
 * outcome to an exit status. Each Task_cl reaches its team's user and group slots in the shared
 * ResourceStore and keeps the numbers the server answered its entries, which runEntry fills into
 * "编码" and "编码集". The order matters: ReadRule runs before ReadParam, and ReadConfig runs before
 * prepareStore.
 */
#include "im/test.h"

#include <algorithm>

#include "logic/options.h"
#include "logic/run_id.h"
#include "logic/scenario.h"
#include "support/file_lock.h"
#include "wire/catalogue.h"
#include "wire/envelope.h"

namespace im {

Test_cl::Test_cl() {
  // The framework calls this for every entry. The static casts hold because threads are built as
  // Task_cl by NewTask, and entries come from Params, which ReadParam fills with TaskParam_st.
  FuncRunTask = [this](logic::ITask_cl& thread, const logic::ITaskParam& param) {
    auto& task = static_cast<Task_cl&>(thread);
    const auto& entry = static_cast<const TaskParam_st&>(param);
    const TaskFunc_st* func = Find(entry.GetType());
    // The task's own coroutine where nothing is to be filled in: one frame
    // less for every request.
    if (func && entry.IdFrom.empty() && entry.ArrayIdFrom.empty()) return func->Run(task, entry);
    // Unknown types (func null) and entries naming an id source take the slower path: runEntry
    // fails the first and fills in the remembered numbers for the second.
    return runEntry(task, entry, func);
  };
  // Registration order becomes the order of registered_, which the nearest-name suggestions in
  // CheckParam search.
  RegisterTaskFlow(*this);
  RegisterTaskUser(*this);
  RegisterTaskGroup(*this);
  RegisterTaskMessage(*this);
  RegisterTaskFavorite(*this);
}

void Test_cl::Register(const std::string& name, TaskFunc_st func) {
  // try_emplace leaves an existing entry untouched, so the first registration of a name wins and
  // registered_ never gets a duplicate.
  if (taskType.try_emplace(name, std::move(func)).second) registered_.push_back(name);
}

const TaskFunc_st* Test_cl::Find(const std::string& name) const {
  const auto found = taskType.find(name);
  // The pointer stays usable across later Register calls, because rehashing an unordered_map keeps
  // references to its elements.
  return found == taskType.end() ? nullptr : &found->second;
}

std::vector<std::string> Test_cl::TaskTypes() const {
  std::vector<std::string> names;
  names.reserve(taskType.size());
  for (const auto& [name, func] : taskType) names.push_back(name);
  // The map's iteration order is unspecified, so sorting keeps the listing stable from run to run.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> AllThresholds(const logic::RunOptions& options, const TestConfig_st& scenario) {
  // The scenario's thresholds come first: two in the scenario plus one --threshold give three
  // strings, with the scenario's two leading.
  std::vector<std::string> thresholds = scenario.Thresholds;
  thresholds.insert(thresholds.end(), options.thresholds.begin(), options.thresholds.end());
  return thresholds;
}

void ApplyOptions(const logic::RunOptions& options, TestConfig_st& scenario) {
  // Each override applies only when its option was given; otherwise the scenario's value stays.
  if (options.startTeam) scenario.Rule.StartTeam = *options.startTeam;
  if (options.store) scenario.Config.Resource = *options.store;
  if (options.out) scenario.Rule.LogDirectory = *options.out;
}

support::Failure LogFileProblem(const logic::TestRule_st& rule, const std::string& runName) {
  // A run writes no file line when no level reaches the file.
  if (rule.FileLogLevel > logic::LOG_CRUCIAL) return {};
  return support::CheckWritable(logic::RunFilePath(rule.LogDirectory, runName, ".log"), true);
}

std::vector<logic::Problem> StoreProblems(const std::string& store, const std::string& scenarioPath) {
  std::vector<logic::Problem> problems;
  const auto add = [&](const logic::LogValue& value) { problems.push_back({logic::LOG_ERROR, "", value}); };
  if (store.empty()) return problems;
  // Saving would write over the scenario file itself, so this case is reported apart from the
  // plain unwritable one.
  if (support::SameFile(store, scenarioPath)) {
    add(logic::List("测试失败，资源库是场景文件", store));
  } else if (auto err = support::CheckWritable(store, false)) {
    add(logic::List("测试失败，无法写入资源库", *err));
  }
  return problems;
}

int Test_cl::Run(const std::vector<std::string>& args) {
  constexpr int kNothingRan = 2;
  logic::RunOptions options;
  if (auto err = logic::ParseRunOptions(args, options)) {
    Log(logic::LOG_ERROR, logic::List("测试失败，参数不正确", *err));
    return kNothingRan;
  }
  TestConfig_st scenario;
  std::string text;
  if (!logic::ReadTestConfig(*this, scenario, options.args, &text)) return kNothingRan;
  // Kept from before ApplyOptions, so the --store warning below can compare the two stores.
  const std::string scenarioStore = scenario.Config.Resource;
  ApplyOptions(options, scenario);
  if (!SetThresholds(AllThresholds(options, scenario), wire::kRpcNames)) return kNothingRan;
  if (options.duration) SetRunDuration(*options.duration);
  SetRampUp(options.rampUp);
  if (options.loops) SetLoopCount(static_cast<std::size_t>(*options.loops));
  // An empty --run-id gets a newly made one.
  runId = options.runId.empty() ? logic::NewRunId() : options.runId;
  // Known before the run log exists: nothing would reach its file.
  if (auto err = LogFileProblem(scenario.Rule, processName)) {
    Log(logic::LOG_ERROR, logic::List("测试失败，无法写入日志", *err));
    return kNothingRan;
  }
  // ReadRule comes before ReadParam because CheckParam checks user indexes against
  // Rule().MemberCount.
  if (!ReadRule(scenario.Rule)) return kNothingRan;
  if (options.store && *options.store != scenarioStore) {
    // Said once, so a shard's store is never taken for the scenario's by mistake.
    Log(logic::LOG_WARN, logic::List("资源库由--store替换", scenarioStore, *options.store));
  }
  // Unknown keys only warn; they never stop the run.
  for (const auto& warning : UnknownKeys(json::parseDocument(text))) Log(warning.level, warning.Line());
  // Sets config and testModel, which prepareStore and the threads read.
  ReadConfig(scenario.Config);
  if (!ReadParam(scenario.Params)) return kNothingRan;
  // options.args[1] is the scenario path; it is also reported as "场景".
  if (!prepareStore(options.args[1])) return kNothingRan;
  if (!options.metrics.empty() && !ServeMetrics(options.metrics, options.metricsLinger)) return kNothingRan;
  // Sizes the store for GetTeamMax teams and GetUserMax users. It comes after readResource, so the
  // loaded store is the one sized.
  readyResource();
  // Looked up once, before the loops run the threads.
  (void)testModel.Resolved();
  RunTask("1.0.0", [this](std::int64_t teamID, std::int64_t threadID) { return NewTask(teamID, threadID); });
  // Detached runs may still change the store; it is saved after them.
  WaitDetached();
  // The store is saved whatever the entries' outcome; a failed save still turns the exit status to
  // 1.
  const bool saved = writeResource();
  // The account's password stays out of the report.
  const bool reported = WriteRunOutputs(
      options.quiet, {{"场景", options.args[1]}, {"服务器地址", config.ServerAddress}, {"资源库", config.Resource}});
  constexpr int kThresholdFailed = 3;
  // 1 wins over 3: a failed entry together with a failed threshold gives 1.
  if (Failed() || Interrupted() || !saved || !reported) return 1;
  return ThresholdsFailed() ? kThresholdFailed : 0;
}

bool Test_cl::prepareStore(const std::string& scenarioPath) {
  // Only the first problem is logged; StoreProblems adds at most one.
  if (const auto problems = StoreProblems(config.Resource, scenarioPath); !problems.empty()) {
    Log(problems.front().level, problems.front().value);
    return false;
  }
  // Held to the end of the process: a second run on the store would save
  // over this one's users.
  if (!config.Resource.empty()) {
    if (auto err = storeLock_.Acquire(StoreLockPath(config.Resource))) {
      Log(logic::LOG_ERROR, logic::List("测试失败，资源库正被另一进程使用", config.Resource, *err));
      return false;
    }
  }
  if (!readResource()) return false;
  const std::string madeWith = resource.Server();
  // A store with no server recorded gives no warning; SetServer then stamps the current address
  // for the next save.
  if (!madeWith.empty() && madeWith != config.ServerAddress)
    Log(logic::LOG_WARN,
        logic::List("警告，资源库写于另一服务器地址", config.Resource, madeWith, config.ServerAddress));
  resource.SetServer(config.ServerAddress);
  return true;
}

bool Test_cl::ReadConfig(const Config_st& newConfig) {
  config = newConfig;
  testModel = logic::PostTarget(config.ServerAddress, wire::kTestModelPath);
  return true;
}

bool Test_cl::ReadParam(const std::vector<TaskParam_st>& params) {
  for (std::size_t i = 0; i < params.size(); ++i) {
    std::vector<logic::Problem> problems;
    // Entry numbers are 1-based. With all = false, CheckParam stops at the first problem.
    if (!CheckParam(static_cast<std::int64_t>(i) + 1, params[i], false, problems)) {
      for (const auto& problem : problems) Log(problem.level, problem.Line());
      return false;
    }
    // Each entry is stored immutable behind a shared pointer, so every thread reads the same copy.
    Params.push_back(std::make_shared<const TaskParam_st>(params[i]));
  }
  return true;
}

bool Test_cl::CheckParam(std::int64_t number, const TaskParam_st& param, bool all,
                         std::vector<logic::Problem>& problems) {
  const TaskFunc_st* func = Find(param.TaskType);
  if (!func) {
    const auto nearest = logic::NearestNames(param.TaskType, registered_);
    problems.push_back({logic::LOG_ERROR, logic::EntryPlace(number, "操作"),
                        nearest.empty()
                            ? logic::List("测试失败，未知任务类型", param.TaskType)
                            : logic::List("测试失败，未知任务类型", param.TaskType, "最接近的任务类型", nearest)});
    return false;
  }
  // MemberCount bounds the user indexes of the keys' rows.
  return logic::CheckEntryKeys(func->Read, param, number, Rule().MemberCount, all, problems);
}

// An empty "资源库" means a run without a store: nothing is read or written.
bool Test_cl::readResource() {
  if (config.Resource.empty()) return true;
  if (auto err = resource.Load(config.Resource)) {
    Log(logic::LOG_ERROR, "解析资源库失败 - " + *err);
    return false;
  }
  return true;
}

void Test_cl::readyResource() {
  resource.Ready(static_cast<std::size_t>(GetTeamMax()), static_cast<std::size_t>(GetUserMax()));
}

bool Test_cl::writeResource() {
  if (config.Resource.empty()) return true;
  if (auto err = resource.Save(config.Resource)) {
    Log(logic::LOG_ERROR, "写入资源库失败 - " + *err);
    return false;
  }
  return true;
}

logic::Awaitable<void> Test_cl::NewTask(std::int64_t teamID, std::int64_t threadID) {
  // The shared pointer lives in the coroutine frame, so the task outlives every suspension of
  // RunTest.
  auto task = std::make_shared<Task_cl>(*this, teamID, threadID);
  co_await logic::RunTest(*task);
}

logic::Awaitable<bool> Test_cl::runEntry(Task_cl& task, const TaskParam_st& entry, const TaskFunc_st* func) {
  if (!func) co_return false;
  // The resolved copy is changed; the shared entry in Params never is.
  const auto resolved = task.ResolveIds(entry);
  // Not `resolved && co_await …`: GCC 12 evaluates a co_await operand of && even when the left side is false.
  if (!resolved) co_return false;
  co_return co_await func->Run(task, *resolved);
}

Task_cl::Task_cl(Test_cl& owner, std::int64_t teamID, std::int64_t threadID) : test(owner) {
  Init(owner, teamID, threadID);
}

std::optional<std::size_t> Task_cl::userSlot(std::int64_t userIndex) {
  if (!IsUserIndexValid(userIndex)) {
    Log(logic::LOG_ERROR, "用户索引不正确");
    return std::nullopt;
  }
  // Maps the team-relative index to the slot in the store.
  return static_cast<std::size_t>(GetUserStoreIndex(userIndex));
}

UserPtr Task_cl::FindUserInfo(std::int64_t userIndex) {
  const auto slot = userSlot(userIndex);
  // Unlike GetUserInfo, an empty slot is not logged here.
  return slot ? test.resource.User(*slot) : nullptr;
}

UserPtr Task_cl::GetUserInfo(std::int64_t userIndex) {
  const auto slot = userSlot(userIndex);
  if (!slot) return nullptr;
  UserPtr user = test.resource.User(*slot);
  if (!user) Log(logic::LOG_ERROR, "没有获取用户" + std::to_string(userIndex));
  return user;
}

void Task_cl::SetUserInfo(std::int64_t userIndex, UserPtr user) {
  // A bad index stores nothing.
  if (const auto slot = userSlot(userIndex)) test.resource.SetUser(*slot, std::move(user));
}

void Task_cl::RememberId(const std::string& taskType, std::int64_t id) {
  std::lock_guard lock(idsMutex_);
  // A later answer of the same type overwrites the earlier one, so only the latest is remembered.
  ids_[taskType] = id;
}

std::optional<TaskParam_st> Task_cl::ResolveIds(const TaskParam_st& param) {
  TaskParam_st resolved = param;
  std::lock_guard lock(idsMutex_);
  // Example: IdFrom "读取收藏夹" with 42 remembered sets Id to 42; the same source under ArrayIdFrom
  // replaces any given list with {42}.
  for (const std::string* from : {&param.IdFrom, &param.ArrayIdFrom}) {
    if (from->empty()) continue;
    const auto found = ids_.find(*from);
    if (found == ids_.end()) {
      Log(logic::LOG_ERROR, "没有编码来自[" + *from + "]");
      // Any source that has not answered yet fails the whole entry, even if the other one
      // resolved.
      return std::nullopt;
    }
    if (from == &param.IdFrom) {
      resolved.Id = found->second;
    } else {
      resolved.ArrayId = {found->second};
    }
  }
  return resolved;
}

// One group slot per team, indexed by TeamID.
GroupPtr Task_cl::FindGroupInfo() { return test.resource.Group(static_cast<std::size_t>(TeamID)); }

GroupPtr Task_cl::GetGroupInfo() {
  GroupPtr group = FindGroupInfo();
  if (!group) {
    Log(logic::LOG_ERROR, "没有获取群");
  } else if (group->Status == 1) {
    Log(logic::LOG_ERROR, "群已经解散");
  } else if (group->Status != 0) {
    Log(logic::LOG_ERROR, logic::List("群状态异常", group->Status));
  }
  return group;
}

void Task_cl::SetGroupInfo(GroupPtr group) {
  test.resource.SetGroup(static_cast<std::size_t>(TeamID), std::move(group));
}

}  // namespace im
