// Parallel and detached runs of the group tasks of one team share its group
// slot; built with ThreadSanitizer, a record changed in place shows up here.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <set>

#include "im/task_harness.h"

// The fake endpoint runs on the system's HTTP server library, which is built
// without ThreadSanitizer: its own memory traffic is not ours to judge.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions() { return "called_from_lib:libcpp-httplib.so\n"; }
#endif

namespace {

using namespace testsupport;
using std::chrono::milliseconds;

// The "addr" or "group_addr" of each payload of this type.
std::vector<std::string> Addresses(const std::vector<Sent>& sent, const std::string& type) {
  static const std::regex key(R"re("(group_)?addr":"([^"]*)")re");
  std::vector<std::string> out;
  for (const auto& s : sent) {
    std::smatch m;
    if (s.type == type && std::regex_search(s.data, m, key)) out.push_back(m[2].str());
  }
  return out;
}

im::TaskParam_st Entry(const std::string& json, std::int64_t concurrent) {
  auto p = TaskHarness::Entry(json);
  p.Concurrent = concurrent;
  return p;
}

TEST(GroupConcurrency, OverlappingRunsOfOneTeamLeaveOneWholeGroup) {
  auto rule = TaskHarness::rule();
  rule.WorkPool = 2;
  rule.TeamCount = 2;
  rule.Concurrent = true;  // both run threads work on team 0
  ProgramFixture f(rule);
  ASSERT_TRUE(f.ready);
  for (int i = 0; i < 3; ++i) {
    auto u = std::make_shared<im::UserInfo_st>();
    u->UserAddr = "U" + std::to_string(i);
    u->Nickname = "n" + std::to_string(i);
    f.test.resource.SetUser(static_cast<std::size_t>(i), u);
  }
  // Short delays keep several runs in flight at once.
  f.server.OnType("AddGroup", {200, R"({"code":200,"data":{"version":7}})", milliseconds(5)});
  f.server.OnType("ReadGroup", {200, R"({"code":200,"data":{"Status":0,"Version":9}})", milliseconds(5)});
  f.server.OnType("ModifyGroup", {200, R"({"code":200,"data":1})", milliseconds(2)});

  const char* create = R"({"操作":"创建群","用户索引":0,"用户集":[1,2],"名称":"R"})";
  const char* get = R"({"操作":"获取群","用户索引":1})";
  const char* modify = R"({"操作":"修改群","名称":"N"})";
  // Each client keeps one connection per run in flight, and the fake
  // endpoint serves eight at a time: two threads with at most three each.
  std::vector<im::TaskParam_st> entries;
  entries.push_back(Entry(create, 2));
  for (int i = 0; i < 4; ++i) {
    for (const char* e : {get, modify}) entries.push_back(Entry(e, 2));
  }
  for (const char* e : {create, get, modify}) entries.push_back(Entry(e, -1));
  ASSERT_TRUE(f.test.ReadParam(entries));
  f.test.RunTask("1.0.0", [&f](std::int64_t team, std::int64_t thread) { return f.test.NewTask(team, thread); });
  f.test.WaitDetached();

  EXPECT_FALSE(f.test.Failed());
  const auto sent = SentRequests(f.server);
  const auto created = Addresses(sent, "AddGroup");
  const std::set<std::string> distinct(created.begin(), created.end());
  EXPECT_EQ(created.size(), 2u * 3) << "every run of 创建群 posts, 获取群 only refreshes";
  EXPECT_EQ(distinct.size(), created.size()) << "groups created at the same moment get different addresses";
  const std::pair<const char*, std::size_t> uses[] = {{"ReadGroup", 2 * 9}, {"ModifyGroup", 2 * 9}};
  for (const auto& [type, count] : uses) {
    const auto used = Addresses(sent, type);
    EXPECT_EQ(used.size(), count) << type;
    for (const auto& addr : used) EXPECT_TRUE(distinct.count(addr)) << type << " of an unknown group " << addr;
  }
  const im::GroupPtr group = f.test.resource.Group(0);
  ASSERT_TRUE(group);
  EXPECT_TRUE(distinct.count(group->GroupAddr));
  EXPECT_EQ(group->Status, 0);
  EXPECT_TRUE(group->Version == 7 || group->Version == 9) << group->Version;
  for (const auto& line : f.LogLines()) EXPECT_EQ(line.find("▲"), std::string::npos) << line;
}

}  // namespace
