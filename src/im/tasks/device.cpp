// Devices, their online state and push records, and the online device list.
#include "im/tasks/post.h"
#include "im/tasks/register.h"
#include "im/tasks/validate.h"

namespace im::tasks {
namespace {

// The shared problem text for the device-name check in the online and push-record entries. The
// write and remove entries pass their own texts.
constexpr std::string_view kDeviceNameNeeded = "需要为设备编码填写名称";

// Writes one device, keyed by the user and "名称". "移除" names another device of the same user, sent
// in the same request. The online flag is sent only when "状态" is non-zero, so 0 leaves it out of
// the request. The time is always the current milliseconds.
logic::Awaitable<bool> RunWriteDevice(Task_cl& task, const TaskParam_st& param) {
  const UserPtr user = task.GetUserInfo(param.UserIndex);
  if (!user) co_return false;
  data::Device device;
  device.UserAddr = user->UserAddr;
  device.Mid = param.Name;
  device.Content = NonEmpty(param.Content);
  device.Online = NonZero(param.State);
  device.RemoveMid = NonEmpty(param.Remove);
  device.Time = NowMillis();
  task.Log(LOG_INFO, "写入设备" + Brackets(param.UserIndex, param.Name));
  co_return (co_await PostOr(task, wire::kWriteDevice, device, "写入设备失败")).has_value();
}

logic::Awaitable<bool> RunReadDevice(Task_cl& task, const TaskParam_st& param) {
  const UserPtr user = task.GetUserInfo(param.UserIndex);
  if (!user) co_return false;
  constexpr std::string_view failure = "读取设备失败";
  // The prefix is built once and shared by the single-device branch and the list branch.
  const std::string prefix = "读取设备" + Brackets(param.UserIndex);
  // A non-empty "名称" reads that one device. An empty name reads all of the user's devices, each
  // logged on its own line with the same prefix.
  if (!param.Name.empty()) {
    const data::QueryDevice query{user->UserAddr, param.Name};
    const auto device = co_await PostOr(task, wire::kReadDevice, query, failure);
    if (!device) co_return false;
    task.Log(LOG_INFO, prefix + json::encode(*device));
    co_return true;
  }
  const data::QueryDevices query{user->UserAddr};
  const auto devices = co_await PostOr(task, wire::kReadDevices, query, failure);
  if (!devices) co_return false;
  for (const auto& device : *devices) task.Log(LOG_INFO, prefix + json::encode(device));
  co_return true;
}

logic::Awaitable<bool> RunRemoveDevice(Task_cl& task, const TaskParam_st& param) {
  const UserPtr user = task.GetUserInfo(param.UserIndex);
  if (!user) co_return false;
  // The registration requires "名称", so the device to remove is always named.
  data::RequestRemoveDevice request{.UserAddr = user->UserAddr, .Mid = param.Name};
  if (!co_await PostOr(task, wire::kRemoveDevice, request, "移除设备失败")) co_return false;
  task.Log(LOG_INFO, "移除设备" + Brackets(param.UserIndex) + param.Name);
  co_return true;
}

logic::Awaitable<bool> RunReadUserDeviceOnline(Task_cl& task, const TaskParam_st& param) {
  const UserPtr user = task.GetUserInfo(param.UserIndex);
  if (!user) co_return false;
  const data::QueryUserDeviceOnline query{user->UserAddr, param.Name};
  const auto online = co_await PostOr(task, wire::kReadUserDeviceOnline, query, "读取用户设备在线失败");
  if (!online) co_return false;
  // The reply is passed to std::to_string and logged directly after the bracketed user index.
  task.Log(LOG_INFO, "读取用户设备在线" + Brackets(param.UserIndex) + std::to_string(*online));
  co_return true;
}

logic::Awaitable<bool> RunWriteUserDeviceOnline(Task_cl& task, const TaskParam_st& param) {
  const UserPtr user = task.GetUserInfo(param.UserIndex);
  if (!user) co_return false;
  // Unlike "写入设备", the state is sent as it stands, so 0 goes out as a value rather than being
  // omitted.
  data::UserDeviceOnline request{.UserAddr = user->UserAddr, .Mid = param.Name, .Online = param.State};
  if (!co_await PostOr(task, wire::kWriteUserDeviceOnline, request, "写入用户设备在线失败")) co_return false;
  task.Log(LOG_INFO, "写入用户设备在线" + Brackets(param.UserIndex));
  co_return true;
}

logic::Awaitable<bool> RunReadDevPushRec(Task_cl& task, const TaskParam_st& param) {
  const UserPtr user = task.GetUserInfo(param.UserIndex);
  if (!user) co_return false;
  // "名称" gives the device and "扩展名称" the push key; the registration requires both.
  const data::QueryDevPushRec query{user->UserAddr, param.Name, param.NameEx};
  const auto record = co_await PostOr(task, wire::kReadDevPushRec, query, "读取设备推送记录失败");
  if (!record) co_return false;
  task.Log(LOG_INFO, "读取设备推送记录" + Brackets(param.UserIndex) + json::encode(*record));
  co_return true;
}

logic::Awaitable<bool> RunWriteDevPushRec(Task_cl& task, const TaskParam_st& param) {
  const UserPtr user = task.GetUserInfo(param.UserIndex);
  if (!user) co_return false;
  // MaxVer comes from "版本". The write reports only success and does not log the record.
  data::DevPushRec record{
      .UserAddr = user->UserAddr, .Mid = param.Name, .PushKey = param.NameEx, .MaxVer = param.Version};
  if (!co_await PostOr(task, wire::kWriteDevPushRec, record, "写入设备推送记录失败")) co_return false;
  task.Log(LOG_INFO, "写入设备推送记录" + Brackets(param.UserIndex));
  co_return true;
}

logic::Awaitable<bool> RunReadOnlineDevice(Task_cl& task, const TaskParam_st& param) {
  // No user is involved. The registration requires "数量" to be above 0 before this runs.
  const data::QueryOnlineDevice query{param.Count};
  const auto devices = co_await PostOr(task, wire::kReadOnlineDevice, query, "读取在线设备失败");
  if (!devices) co_return false;
  for (const auto& device : *devices) task.Log(LOG_INFO, "读取在线设备 - " + json::encode(device));
  co_return true;
}

}  // namespace

void RegisterDeviceTasks(Test_cl& test) {
  // Builds the required "名称" check with a problem text chosen for each entry.
  const auto device = [](std::string_view problem) { return Need("名称", "the device", HasName, problem); };
  // Built once and reused by both push-record entries, which share the same problem text.
  const auto pushKey = Need("扩展名称", "the push key", HasNameEx, "需要为推送编码填写扩展名称");
  RegisterAll(test, "devices",
              {
                  {"写入设备",
                   "writes one of the user's devices",
                   {Actor(), device("写入设备需要名称"), Key("内容", "the device's description"),
                    Key("状态", "online (non-zero) or not"), Key("移除", "a device to remove at the same time")},
                   RunWriteDevice},
                  {"读取设备",
                   "reads one device of the user, or all",
                   {Actor(), Key("名称", "the device; empty: every device")},
                   RunReadDevice},
                  {"移除设备", "removes a device of the user", {Actor(), device("移除设备需要名称")}, RunRemoveDevice},
                  {"读取用户设备在线",
                   "reads whether the user's device is online",
                   {Actor(), device(kDeviceNameNeeded)},
                   RunReadUserDeviceOnline},
                  {"写入用户设备在线",
                   "writes whether the user's device is online",
                   {Actor(), device(kDeviceNameNeeded), Key("状态", "online (non-zero) or not")},
                   RunWriteUserDeviceOnline},
                  {"读取设备推送记录",
                   "reads the push record of a device and key",
                   {Actor(), device(kDeviceNameNeeded), pushKey},
                   RunReadDevPushRec},
                  {"写入设备推送记录",
                   "writes the push record of a device and key",
                   {Actor(), device(kDeviceNameNeeded), pushKey, Key("版本", "the highest version pushed")},
                   RunWriteDevPushRec},
                  {"读取在线设备",
                   "reads the devices online",
                   {Need(
                       "数量", "how many (more than 0)", [](const TaskParam_st& p) { return p.Count > 0; },
                       "读取在线设备需要数量", Say::Alone)},
                   RunReadOnlineDevice},
              });
}

}  // namespace im::tasks
