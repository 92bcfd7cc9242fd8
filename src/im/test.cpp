#include "im/test.h"

#include <algorithm>

#include "logic/options.h"
#include "logic/run_id.h"
#include "logic/scenario.h"
#include "wire/catalogue.h"
#include "wire/envelope.h"

namespace im {

Test_cl::Test_cl() {
  FuncRunTask = [this](logic::ITask_cl& thread, const logic::ITaskParam& param) {
    const TaskFunc_st* func = Find(param.GetType());
    return func && func->Run(static_cast<Task_cl&>(thread), static_cast<const TaskParam_st&>(param));
  };
  RegisterTaskFlow(*this);
  RegisterTaskUser(*this);
  RegisterTaskGroup(*this);
  RegisterTaskMessage(*this);
  RegisterTaskFavorite(*this);
}

void Test_cl::Register(const std::string& name, TaskFunc_st func) { taskType.try_emplace(name, func); }

const TaskFunc_st* Test_cl::Find(const std::string& name) const {
  const auto found = taskType.find(name);
  return found == taskType.end() ? nullptr : &found->second;
}

std::vector<std::string> Test_cl::TaskTypes() const {
  std::vector<std::string> names;
  names.reserve(taskType.size());
  for (const auto& [name, func] : taskType) names.push_back(name);
  std::sort(names.begin(), names.end());
  return names;
}

int Test_cl::Run(const std::vector<std::string>& args) {
  constexpr int kNothingRan = 2;
  logic::RunOptions options;
  if (auto err = logic::ParseRunOptions(args, options)) {
    Log(logic::LOG_ERROR, logic::List("测试失败，参数不正确", *err));
    return kNothingRan;
  }
  TestConfig_st scenario;
  if (!logic::ReadTestConfig(*this, scenario, options.args)) return kNothingRan;
  if (options.startTeam) scenario.Rule.StartTeam = *options.startTeam;
  std::vector<std::string> thresholds = scenario.Thresholds;
  thresholds.insert(thresholds.end(), options.thresholds.begin(), options.thresholds.end());
  if (!SetThresholds(thresholds, wire::kRpcNames)) return kNothingRan;
  if (options.duration) SetRunDuration(*options.duration);
  SetRampUp(options.rampUp);
  runId = options.runId.empty() ? logic::NewRunId() : options.runId;
  if (!ReadRule(scenario.Rule)) return kNothingRan;
  if (options.store && *options.store != scenario.Config.Resource) {
    // Said once, so a shard's store is never taken for the scenario's by mistake.
    Log(logic::LOG_WARN, logic::List("资源库由--store替换", scenario.Config.Resource, *options.store));
    scenario.Config.Resource = *options.store;
  }
  ReadConfig(scenario.Config);
  if (!ReadParam(scenario.Params)) return kNothingRan;
  if (!readResource()) return kNothingRan;
  if (!options.metrics.empty() && !ServeMetrics(options.metrics, options.metricsLinger)) return kNothingRan;
  readyResource();
  RunTask("1.0.0", [this](std::int64_t teamID, std::int64_t threadID) { NewTask(teamID, threadID); });
  // Detached runs may still change the store; it is saved after them.
  WaitDetached();
  const bool saved = writeResource();
  // The account's password stays out of the report.
  const bool reported = WriteRunOutputs(
      options.quiet, {{"场景", options.args[1]}, {"服务器地址", config.ServerAddress}, {"资源库", config.Resource}});
  constexpr int kThresholdFailed = 3;
  if (Failed() || Interrupted() || !saved || !reported) return 1;
  return ThresholdsFailed() ? kThresholdFailed : 0;
}

bool Test_cl::ReadConfig(const Config_st& newConfig) {
  config = newConfig;
  testModel = logic::PostTarget(config.ServerAddress, wire::kTestModelPath);
  return true;
}

bool Test_cl::ReadParam(const std::vector<TaskParam_st>& params) {
  for (const auto& param : params) {
    const TaskFunc_st* func = Find(param.TaskType);
    if (!func) {
      Log(logic::LOG_ERROR, logic::List("测试失败，未知任务类型", param.TaskType));
      return false;
    }
    if (!func->Read(*this, param)) return false;
    Params.push_back(std::make_shared<const TaskParam_st>(param));
  }
  return true;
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

void Test_cl::NewTask(std::int64_t teamID, std::int64_t threadID) {
  auto task = std::make_shared<Task_cl>(*this, teamID, threadID);
  logic::RunTest(*task);
}

Task_cl::Task_cl(Test_cl& owner, std::int64_t teamID, std::int64_t threadID)
    : test(owner), httpClient(owner.GetTimeout()) {
  Init(owner, teamID, threadID);
}

std::optional<std::size_t> Task_cl::userSlot(std::int64_t userIndex) {
  if (!IsUserIndexValid(userIndex)) {
    Log(logic::LOG_ERROR, "用户索引不正确");
    return std::nullopt;
  }
  return static_cast<std::size_t>(GetUserStoreIndex(userIndex));
}

UserPtr Task_cl::FindUserInfo(std::int64_t userIndex) {
  const auto slot = userSlot(userIndex);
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
  if (const auto slot = userSlot(userIndex)) test.resource.SetUser(*slot, std::move(user));
}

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
