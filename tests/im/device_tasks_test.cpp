/*
 * Runs each device task type through CheckRun and CheckValidation, matching sent requests, log
 * lines and results. The types cover writing, reading and removing devices, online flags, push
 * records and the server-wide online list. Entry fields map onto request fields: 名称 becomes the
 * device mid, 扩展名称 the push key, 状态 the online flag, 移除 the mid to remove, and 数量 the count. The
 * validation cases also pin the order in which checks run, with the user index checked before the
 * name.
 */
#include <gtest/gtest.h>

#include "im/task_cases.h"

namespace {

using namespace testsupport;

// A device record as the log prints it. Only the four fields the scripted answers set carry
// values; every other field is zero or empty.
const std::string kDevice =
    R"({"Id":5,"UserAddr":"U1","Mid":"m1","Content":"","Online":1,"ProxyId":"","DevName":"","AppVersion":"",)"
    R"("AppUdid":"","Platform":0,"LoginTime":0,"RecvNewMsg":0,"RecvVoiceMsg":0,"VibrateNewMsg":0,"SoundNewMsg":0,)"
    R"("VibrateVoiceMsg":0,"SoundVoiceMsg":0,"Version":0,"CTime":0,"UTime":0})";

TEST(DeviceTasks, RunsSendAndLogWhatTheyShould) {
  // A refused answer logs the request echoed as type and body. A 503 answer instead logs without
  // the "|0|" mark and echoes the whole request as JSON, with its body string escaped. 读取设备 with
  // 名称 reads one device by mid; without it, every device of the user, each record on its own line.
  // Unset fields go out as zeros, such as online 0 and max_ver 0. A push-record read with no
  // answer scripted logs "null".
  const RunCase cases[] = {
      {R"({"操作":"写入设备","用户索引":1,"名称":"m1"})",
       {{"WriteDevice", R"({"user_addr":"U1","mid":"m1","time":T})"}},
       {"|0|写入设备[1][m1]"}},
      {R"({"操作":"写入设备","用户索引":1,"名称":"m1"})",
       {{"WriteDevice", R"({"user_addr":"U1","mid":"m1","time":T})"}},
       {"|0|写入设备[1][m1]",
        "▲|0|请求失败，失败应答[test_model][no] - {WriteDevice "
        R"({"user_addr":"U1","mid":"m1","time":T}})",
        "▲|0|写入设备失败"},
       false,
       {{"WriteDevice", Refused()}}},
      {R"({"操作":"写入设备","用户索引":1,"名称":"m1","内容":"c","状态":1,"移除":"m0"})",
       {{"WriteDevice", R"({"user_addr":"U1","mid":"m1","content":"c","online":1,"remove_mid":"m0","time":T})"}},
       {"|0|写入设备[1][m1]"}},
      {R"({"操作":"读取设备","用户索引":1,"名称":"m1"})",
       {{"ReadDevice", R"({"user_addr":"U1","mid":"m1"})"}},
       {"|0|读取设备[1]" + kDevice},
       true,
       {{"ReadDevice", Data(R"({"Id":5,"UserAddr":"U1","Mid":"m1","Online":1})")}}},
      {R"({"操作":"读取设备","用户索引":1})",
       {{"ReadDevices", R"({"user_addr":"U1"})"}},
       {"|0|读取设备[1]" + kDevice, "|0|读取设备[1]" + kDevice},
       true,
       {{"ReadDevices", Data(R"([{"Id":5,"UserAddr":"U1","Mid":"m1","Online":1},)"
                             R"({"Id":5,"UserAddr":"U1","Mid":"m1","Online":1}])")}}},
      {R"({"操作":"读取设备","用户索引":1})",
       {{"ReadDevices", R"({"user_addr":"U1"})"}},
       {"▲请求失败，异常应答[test_model][down] - "
        "{\"type\":\"ReadDevices\",\"data\":\"{\\\"user_addr\\\":\\\"U1\\\"}\"}",
        "▲|0|读取设备失败"},
       false,
       {{"ReadDevices", {503, "down", {}}}}},
      {R"({"操作":"移除设备","用户索引":2,"名称":"m2"})",
       {{"RemoveDevice", R"({"user_addr":"U2","mid":"m2"})"}},
       {"|0|移除设备[2]m2"}},
      {R"({"操作":"移除设备","用户索引":2,"名称":"m2"})",
       {{"RemoveDevice", R"({"user_addr":"U2","mid":"m2"})"}},
       {"▲|0|请求失败，失败应答[test_model][no] - {RemoveDevice "
        R"({"user_addr":"U2","mid":"m2"}})",
        "▲|0|移除设备失败"},
       false,
       {{"RemoveDevice", Refused()}}},
      {R"({"操作":"读取用户设备在线","用户索引":2,"名称":"m2"})",
       {{"ReadUserDeviceOnline", R"({"user_addr":"U2","mid":"m2"})"}},
       {"|0|读取用户设备在线[2]3"},
       true,
       {{"ReadUserDeviceOnline", Data("3")}}},
      {R"({"操作":"读取用户设备在线","用户索引":2,"名称":"m2"})",
       {{"ReadUserDeviceOnline", R"({"user_addr":"U2","mid":"m2"})"}},
       {"▲|0|请求失败，失败应答[test_model][no] - {ReadUserDeviceOnline "
        R"({"user_addr":"U2","mid":"m2"}})",
        "▲|0|读取用户设备在线失败"},
       false,
       {{"ReadUserDeviceOnline", Refused()}}},
      {R"({"操作":"写入用户设备在线","用户索引":2,"名称":"m2"})",
       {{"WriteUserDeviceOnline", R"({"user_addr":"U2","mid":"m2","online":0})"}},
       {"|0|写入用户设备在线[2]"}},
      {R"({"操作":"写入用户设备在线","用户索引":2,"名称":"m2"})",
       {{"WriteUserDeviceOnline", R"({"user_addr":"U2","mid":"m2","online":0})"}},
       {"▲|0|请求失败，失败应答[test_model][no] - {WriteUserDeviceOnline "
        R"({"user_addr":"U2","mid":"m2","online":0}})",
        "▲|0|写入用户设备在线失败"},
       false,
       {{"WriteUserDeviceOnline", Refused()}}},
      {R"({"操作":"读取设备推送记录","用户索引":2,"名称":"m2","扩展名称":"k"})",
       {{"ReadDevPushRec", R"({"user_addr":"U2","mid":"m2","push_key":"k"})"}},
       {"|0|读取设备推送记录[2]null"}},
      {R"({"操作":"读取设备推送记录","用户索引":2,"名称":"m2","扩展名称":"k"})",
       {{"ReadDevPushRec", R"({"user_addr":"U2","mid":"m2","push_key":"k"})"}},
       {"▲|0|请求失败，失败应答[test_model][no] - {ReadDevPushRec "
        R"({"user_addr":"U2","mid":"m2","push_key":"k"}})",
        "▲|0|读取设备推送记录失败"},
       false,
       {{"ReadDevPushRec", Refused()}}},
      {R"({"操作":"写入设备推送记录","用户索引":2,"名称":"m2","扩展名称":"k"})",
       {{"WriteDevPushRec", R"({"user_addr":"U2","mid":"m2","push_key":"k","max_ver":0})"}},
       {"|0|写入设备推送记录[2]"}},
      {R"({"操作":"写入设备推送记录","用户索引":2,"名称":"m2","扩展名称":"k"})",
       {{"WriteDevPushRec", R"({"user_addr":"U2","mid":"m2","push_key":"k","max_ver":0})"}},
       {"▲|0|请求失败，失败应答[test_model][no] - {WriteDevPushRec "
        R"({"user_addr":"U2","mid":"m2","push_key":"k","max_ver":0}})",
        "▲|0|写入设备推送记录失败"},
       false,
       {{"WriteDevPushRec", Refused()}}},
      {R"({"操作":"读取在线设备","数量":2})",
       {{"ReadOnlineDevice", R"({"count":2})"}},
       {R"(|0|读取在线设备 - {"user_addr":"U1","mid":"m"})"},
       true,
       {{"ReadOnlineDevice", Data(R"([{"user_addr":"U1","mid":"m"}])")}}},
      {R"({"操作":"读取在线设备","数量":2})",
       {{"ReadOnlineDevice", R"({"count":2})"}},
       {"▲|0|请求失败，失败应答[test_model][no] - {ReadOnlineDevice {\"count\":2}}", "▲|0|读取在线设备失败"},
       false,
       {{"ReadOnlineDevice", Refused()}}},
  };
  for (const auto& c : cases) CheckRun(c);
}

// The online device list is server-wide: it runs on a team with no users,
// where a user lookup would fail the entry with "没有获取用户".
TEST(DeviceTasks, TypesWithoutAUserRunOnAnEmptyTeam) {
  const RunCase cases[] = {
      {R"({"操作":"读取在线设备","用户索引":1,"数量":1})",
       {{"ReadOnlineDevice", R"({"count":1})"}},
       {R"(|0|读取在线设备 - {"user_addr":"U7","mid":"m7"})"},
       true,
       {{"ReadOnlineDevice", Data(R"([{"user_addr":"U7","mid":"m7"}])")}}},
  };
  // The 0 leaves the team without users. The entry's 用户索引 1 is never looked up, so the request
  // carries only the count.
  for (const auto& c : cases) CheckRun(c, 0);
}

TEST(DeviceTasks, ValidationChecksInOrder) {
  // These are the defaults validation echoes after "操作" and "名称". Device messages print 名称 in that
  // place even when the entry left it empty.
  const std::string e = R"("数量":0,"时间":0,"动态":[],"并发":0)";
  // The cases follow the checks' order. Index 10 is past the ten slots and is reported before the
  // missing name. A push-record write with only 扩展名称 fails on 名称, and a read with only 名称 fails on
  // 扩展名称. 读取在线设备 needs 数量, and its message does not echo the entry. 读取设备 passes with nothing set,
  // since without a name it reads every device of the user.
  const ValidationCase cases[] = {
      {R"({"操作":"写入设备","用户索引":10})",
       {R"(▲任务[1][用户索引]["用户索引超过组人数",{"操作":"写入设备","名称":"",)" + e + R"(,"用户索引":10}])"}},
      {R"({"操作":"写入设备"})", {R"(▲任务[1][名称]["写入设备需要名称",{"操作":"写入设备","名称":"",)" + e + "}]"}},
      {R"({"操作":"移除设备"})", {R"(▲任务[1][名称]["移除设备需要名称",{"操作":"移除设备","名称":"",)" + e + "}]"}},
      {R"({"操作":"读取用户设备在线"})",
       {R"(▲任务[1][名称]["需要为设备编码填写名称",{"操作":"读取用户设备在线","名称":"",)" + e + "}]"}},
      {R"({"操作":"写入设备推送记录","扩展名称":"k"})",
       {R"(▲任务[1][名称]["需要为设备编码填写名称",{"操作":"写入设备推送记录","名称":"",)" + e + R"(,"扩展名称":"k"}])"}},
      {R"({"操作":"读取设备推送记录","名称":"m"})",
       {R"(▲任务[1][扩展名称]["需要为推送编码填写扩展名称",{"操作":"读取设备推送记录","名称":"m",)" + e + "}]"}},
      {R"({"操作":"读取在线设备"})", {"▲任务[1][数量]读取在线设备需要数量"}},
      {R"({"操作":"读取设备"})", {}},
  };
  for (const auto& c : cases) CheckValidation(c);
}

}  // namespace
