#pragma once
// The IM test program on top of the framework: the registry of task types,
// the configuration, the resource store and the run thread with its HTTP
// client.
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "im/config.h"
#include "im/identity.h"
#include "im/resource.h"
#include "logic/options.h"
#include "logic/post.h"
#include "logic/task_table.h"
#include "logic/test.h"
#include "support/file_lock.h"

namespace im {

class Test_cl;
class Task_cl;

// The command line's overrides of the scenario.
void ApplyOptions(const logic::RunOptions& options, TestConfig_st& scenario);
// The scenario's "阈值" and then those of --threshold.
std::vector<std::string> AllThresholds(const logic::RunOptions& options, const TestConfig_st& scenario);
// Why the run's log file could not be written, when it could not.
support::Failure LogFileProblem(const logic::TestRule_st& rule, const std::string& runName);
// The lock file that a run holds while it uses `store`.
inline std::string StoreLockPath(const std::string& store) { return store + ".lock"; }
// Why the store could not be the store of this scenario's run: the scenario
// itself, or not writable.
std::vector<logic::Problem> StoreProblems(const std::string& store, const std::string& scenarioPath);

using TaskKey = logic::TaskKey<TaskParam_st>;

// One registered task type: the keys it reads, through which its entries are
// validated before the run, and its run.
struct TaskFunc_st {
  std::vector<TaskKey> Read;
  logic::Awaitable<bool> (*Run)(Task_cl& task, const TaskParam_st& param) = nullptr;
  std::string_view Area;
  std::string_view Summary;
};

class Test_cl : public logic::Test_cl {
 public:
  // Builds the test object with every task type registered (NewTest).
  Test_cl();

  // The whole run; the exit status: 0 every entry succeeded, 1 the run
  // started but something failed, 2 nothing ran, 3 every entry succeeded
  // but a threshold failed.
  int Run(const std::vector<std::string>& args);

  // `imtest check`: what the run would find before "测试开始" and what can be
  // known without a server, all of it, one line each; sends no request and
  // writes nothing. 0 when clean (warnings too, unless strict), else 2.
  int Check(const logic::RunOptions& options);

  bool ReadConfig(const Config_st& config);
  // Validates the entries in order and fills Params; the first entry with a
  // problem ends it, its problems logged with the entry's number.
  bool ReadParam(const std::vector<TaskParam_st>& params);
  // The problems of entry `number` (1-based): an unknown type, with the
  // nearest known names, or what its keys' rows find; every one, or only
  // the first.
  bool CheckParam(std::int64_t number, const TaskParam_st& param, bool all, std::vector<logic::Problem>& problems);
  // Warnings (level 3) for the keys of the scenario file `document` that no
  // record reads, and for the keys of an entry that its type does not read.
  std::vector<logic::Problem> UnknownKeys(const nlohmann::ordered_json& document) const;
  bool readResource();
  void readyResource();
  bool writeResource();
  logic::Awaitable<void> NewTask(std::int64_t teamID, std::int64_t threadID);

  // Adds a task type; a name is registered once only.
  void Register(const std::string& name, TaskFunc_st func);
  const TaskFunc_st* Find(const std::string& name) const;
  // Every registered name, sorted.
  std::vector<std::string> TaskTypes() const;
  // Every task type's reference, in registration order.
  std::vector<logic::TaskDoc> TaskDocs() const;
  // `imtest tasks [NAME]`: the task types and their keys (empty: no such type).
  std::string TaskReference(std::string_view name = {}) const;
  // The README's task reference, in Markdown.
  std::string TaskReferenceMarkdown() const;
  // `imtest schema`: the JSON Schema (draft 2020-12) of the scenario file.
  std::string Schema() const;

  Config_st config;
  // The test endpoint's URL, built from the configuration.
  logic::PostTarget testModel;
  ResourceStore resource;
  IdentitySettings identity = IdentitySettings::FromEnvironment();

 private:
  // The run of an entry of type `func` (none: unknown), its "编码来自" and
  // "编码集来自" filled in first.
  logic::Awaitable<bool> runEntry(Task_cl& task, const TaskParam_st& entry, const TaskFunc_st* func);
  // Refuses a store that is the scenario or cannot be written, locks it,
  // loads it and notes the server it was written against.
  bool prepareStore(const std::string& scenarioPath);

  std::unordered_map<std::string, TaskFunc_st> taskType;
  support::FileLock storeLock_;
  std::vector<std::string> registered_;  // names in registration order
};

class Task_cl : public logic::Task_cl {
 public:
  Task_cl(Test_cl& test, std::int64_t teamID, std::int64_t threadID);

  // Slots of the thread's team; a bad index logs "用户索引不正确".
  UserPtr FindUserInfo(std::int64_t userIndex);
  UserPtr GetUserInfo(std::int64_t userIndex);
  void SetUserInfo(std::int64_t userIndex, UserPtr user);
  GroupPtr FindGroupInfo();
  GroupPtr GetGroupInfo();
  void SetGroupInfo(GroupPtr group);

  // The numbers the server answered this thread's entries, by task type:
  // "编码来自" and "编码集来自" name them.
  void RememberId(const std::string& taskType, std::int64_t id);
  // The entry with "编码" and "编码集" filled from the remembered numbers;
  // none (logged) when the type named has answered none yet.
  std::optional<TaskParam_st> ResolveIds(const TaskParam_st& param);

  Test_cl& test;
  logic::ClientPool clients;

 private:
  std::optional<std::size_t> userSlot(std::int64_t userIndex);

  std::mutex idsMutex_;  // parallel runs of the thread's entries share it
  std::unordered_map<std::string, std::int64_t> ids_;
};

// Task type registration by area.
void RegisterTaskFlow(Test_cl& test);
void RegisterTaskUser(Test_cl& test);
void RegisterTaskGroup(Test_cl& test);
void RegisterTaskMessage(Test_cl& test);
void RegisterTaskFavorite(Test_cl& test);

}  // namespace im
