// Devices, their online state and push records, and the online device list.
#include "im/tasks/register.h"
#include "im/tasks/post.h"
#include "im/tasks/validate.h"

namespace im::tasks {
namespace {

constexpr std::string_view kDeviceNameNeeded = "需要为设备编码填写名称";

bool ReadWriteDevice(Test_cl& test, const TaskParam_st& param) {
  return ReadUserIndex(test, param) && RequireWithEntry(test, !param.Name.empty(), "写入设备需要名称", param);
}

bool ReadRemoveDevice(Test_cl& test, const TaskParam_st& param) {
  return ReadUserIndex(test, param) && RequireWithEntry(test, !param.Name.empty(), "移除设备需要名称", param);
}

bool ReadDeviceOnline(Test_cl& test, const TaskParam_st& param) {
  return ReadUserIndex(test, param) && RequireWithEntry(test, !param.Name.empty(), kDeviceNameNeeded, param);
}

bool ReadDevPushRecEntry(Test_cl& test, const TaskParam_st& param) {
  return ReadDeviceOnline(test, param) &&
         RequireWithEntry(test, !param.NameEx.empty(), "需要为推送编码填写扩展名称", param);
}

bool ReadOnlineDeviceEntry(Test_cl& test, const TaskParam_st& param) {
  return RequireWithoutEntry(test, param.Count > 0, "读取在线设备需要数量");
}

bool RunWriteDevice(Task_cl& task, const TaskParam_st& param) {
  const UserPtr user = task.GetUserInfo(param.UserIndex);
  if (!user) return false;
  data::Device device;
  device.UserAddr = user->UserAddr;
  device.Mid = param.Name;
  device.Content = NonEmpty(param.Content);
  device.Online = NonZero(param.State);
  device.RemoveMid = NonEmpty(param.Remove);
  device.Time = NowMillis();
  task.Log(LOG_INFO, "写入设备" + Brackets(param.UserIndex, param.Name));
  return PostOr(task, wire::kWriteDevice, device, "写入设备失败").has_value();
}

bool RunReadDevice(Task_cl& task, const TaskParam_st& param) {
  const UserPtr user = task.GetUserInfo(param.UserIndex);
  if (!user) return false;
  constexpr std::string_view failure = "读取设备失败";
  const std::string prefix = "读取设备" + Brackets(param.UserIndex);
  if (!param.Name.empty()) {
    const auto device = PostOr(task, wire::kReadDevice, data::QueryDevice{user->UserAddr, param.Name}, failure);
    if (!device) return false;
    task.Log(LOG_INFO, prefix + json::encode(*device));
    return true;
  }
  const auto devices = PostOr(task, wire::kReadDevices, data::QueryDevices{user->UserAddr}, failure);
  if (!devices) return false;
  for (const auto& device : *devices) task.Log(LOG_INFO, prefix + json::encode(device));
  return true;
}

bool RunRemoveDevice(Task_cl& task, const TaskParam_st& param) {
  const UserPtr user = task.GetUserInfo(param.UserIndex);
  if (!user) return false;
  data::RequestRemoveDevice request{.UserAddr = user->UserAddr, .Mid = param.Name};
  if (!PostOr(task, wire::kRemoveDevice, request, "移除设备失败")) return false;
  task.Log(LOG_INFO, "移除设备" + Brackets(param.UserIndex) + param.Name);
  return true;
}

bool RunReadUserDeviceOnline(Task_cl& task, const TaskParam_st& param) {
  const UserPtr user = task.GetUserInfo(param.UserIndex);
  if (!user) return false;
  const auto online = PostOr(task, wire::kReadUserDeviceOnline, data::QueryUserDeviceOnline{user->UserAddr, param.Name},
                             "读取用户设备在线失败");
  if (!online) return false;
  task.Log(LOG_INFO, "读取用户设备在线" + Brackets(param.UserIndex) + std::to_string(*online));
  return true;
}

bool RunWriteUserDeviceOnline(Task_cl& task, const TaskParam_st& param) {
  const UserPtr user = task.GetUserInfo(param.UserIndex);
  if (!user) return false;
  data::UserDeviceOnline request{.UserAddr = user->UserAddr, .Mid = param.Name, .Online = param.State};
  if (!PostOr(task, wire::kWriteUserDeviceOnline, request, "写入用户设备在线失败")) return false;
  task.Log(LOG_INFO, "写入用户设备在线" + Brackets(param.UserIndex));
  return true;
}

bool RunReadDevPushRec(Task_cl& task, const TaskParam_st& param) {
  const UserPtr user = task.GetUserInfo(param.UserIndex);
  if (!user) return false;
  const auto record = PostOr(task, wire::kReadDevPushRec,
                             data::QueryDevPushRec{user->UserAddr, param.Name, param.NameEx}, "读取设备推送记录失败");
  if (!record) return false;
  task.Log(LOG_INFO, "读取设备推送记录" + Brackets(param.UserIndex) + json::encode(*record));
  return true;
}

bool RunWriteDevPushRec(Task_cl& task, const TaskParam_st& param) {
  const UserPtr user = task.GetUserInfo(param.UserIndex);
  if (!user) return false;
  data::DevPushRec record{
      .UserAddr = user->UserAddr, .Mid = param.Name, .PushKey = param.NameEx, .MaxVer = param.Version};
  if (!PostOr(task, wire::kWriteDevPushRec, record, "写入设备推送记录失败")) return false;
  task.Log(LOG_INFO, "写入设备推送记录" + Brackets(param.UserIndex));
  return true;
}

bool RunReadOnlineDevice(Task_cl& task, const TaskParam_st& param) {
  const auto devices = PostOr(task, wire::kReadOnlineDevice, data::QueryOnlineDevice{param.Count}, "读取在线设备失败");
  if (!devices) return false;
  for (const auto& device : *devices) task.Log(LOG_INFO, "读取在线设备 - " + json::encode(device));
  return true;
}

}  // namespace

void RegisterDeviceTasks(Test_cl& test) {
  RegisterAll(test, {
                        {"写入设备", {ReadWriteDevice, RunWriteDevice}},
                        {"读取设备", {ReadUserIndex, RunReadDevice}},
                        {"移除设备", {ReadRemoveDevice, RunRemoveDevice}},
                        {"读取用户设备在线", {ReadDeviceOnline, RunReadUserDeviceOnline}},
                        {"写入用户设备在线", {ReadDeviceOnline, RunWriteUserDeviceOnline}},
                        {"读取设备推送记录", {ReadDevPushRecEntry, RunReadDevPushRec}},
                        {"写入设备推送记录", {ReadDevPushRecEntry, RunWriteDevPushRec}},
                        {"读取在线设备", {ReadOnlineDeviceEntry, RunReadOnlineDevice}},
                    });
}

}  // namespace im::tasks
