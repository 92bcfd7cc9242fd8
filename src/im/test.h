#pragma once
// The IM test program on top of the framework: the registry of task types,
// the configuration, the resource store and the run thread with its HTTP
// client.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "im/config.h"
#include "im/identity.h"
#include "im/resource.h"
#include "logic/post.h"
#include "logic/test.h"

namespace im {

class Test_cl;
class Task_cl;

struct TaskFunc_st {
  bool (*Read)(Test_cl& test, const TaskParam_st& param) = nullptr;
  bool (*Run)(Task_cl& task, const TaskParam_st& param) = nullptr;
};

class Test_cl : public logic::Test_cl {
 public:
  // Builds the test object with every task type registered (NewTest).
  Test_cl();

  // The whole run; the exit status: 0 every entry succeeded, 1 the run
  // started but something failed, 2 nothing ran, 3 every entry succeeded
  // but a threshold failed.
  int Run(const std::vector<std::string>& args);

  bool ReadConfig(const Config_st& config);
  bool ReadParam(const std::vector<TaskParam_st>& params);
  bool readResource();
  void readyResource();
  bool writeResource();
  void NewTask(std::int64_t teamID, std::int64_t threadID);

  // Adds a task type; a name is registered once only.
  void Register(const std::string& name, TaskFunc_st func);
  const TaskFunc_st* Find(const std::string& name) const;
  // Every registered name, sorted.
  std::vector<std::string> TaskTypes() const;

  Config_st config;
  // The test endpoint's URL, built from the configuration.
  logic::PostTarget testModel;
  ResourceStore resource;
  IdentitySettings identity = IdentitySettings::FromEnvironment();

 private:
  std::unordered_map<std::string, TaskFunc_st> taskType;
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

  Test_cl& test;
  net::HttpClient httpClient;

 private:
  std::optional<std::size_t> userSlot(std::int64_t userIndex);
};

// Task type registration by area.
void RegisterTaskFlow(Test_cl& test);
void RegisterTaskUser(Test_cl& test);
void RegisterTaskGroup(Test_cl& test);
void RegisterTaskMessage(Test_cl& test);
void RegisterTaskFavorite(Test_cl& test);

}  // namespace im
