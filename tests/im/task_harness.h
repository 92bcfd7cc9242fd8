#pragma once
// Runs one task entry of the registry against the fake endpoint with a
// store of ready users, and collects what was sent and logged.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "im/front_fixture.h"

namespace testsupport {

struct Sent {
  std::string type;
  std::string data;  // the payload's JSON text, "time" values shown as T
};

// `text` with the values of "time" and "op_time" keys shown as T.
inline std::string HideTimes(const std::string& text) {
  static const std::regex time(R"re("(time|op_time)":\d+)re");
  return std::regex_replace(text, time, "\"$1\":T");
}

inline std::vector<Sent> SentRequests(const FakeServer& server) {
  std::vector<Sent> out;
  for (const auto& body : server.Bodies()) {
    const auto envelope = nlohmann::json::parse(body);
    out.push_back({envelope["type"], HideTimes(envelope["data"].get<std::string>())});
  }
  return out;
}

inline bool operator==(const Sent& a, const Sent& b) { return a.type == b.type && a.data == b.data; }
inline std::ostream& operator<<(std::ostream& os, const Sent& s) { return os << s.type << " " << s.data; }

// A program whose team 0 has users 0..9 with addresses U0..U9; the log file
// keeps levels 1 and up, so the traffic lines stay out of the way.
class TaskHarness {
 public:
  explicit TaskHarness(int users = 10) : f(rule()) {
    for (int i = 0; i < users; ++i) {
      auto u = std::make_shared<im::UserInfo_st>();
      u->UserAddr = "U" + std::to_string(i);
      u->EDPuk = "E" + std::to_string(i);
      u->CurPuk = "C" + std::to_string(i);
      u->Nickname = "n" + std::to_string(i);
      u->Version = 1;
      f.test.resource.SetUser(static_cast<std::size_t>(i), u);
    }
  }

  static logic::TestRule_st rule() {
    auto r = ProgramFixture::DefaultRule();
    r.FileLogLevel = 1;
    return r;
  }

  static im::TaskParam_st Entry(const std::string& json) {
    im::TaskParam_st p;
    const auto err = json::decode(json, p);
    EXPECT_FALSE(err) << json << ": " << err;
    return p;
  }

  // Puts a group with this address and status into team 0's slot.
  void SetGroup(const std::string& addr, std::int64_t status = 0) {
    f.test.resource.SetGroup(0, std::make_shared<im::GroupInfo_st>(im::GroupInfo_st{addr, status, 1}));
  }

  // Validates the entry as the first of a scenario.
  bool Validate(const std::string& entryJson) {
    const auto p = Entry(entryJson);
    EXPECT_TRUE(f.test.Find(p.TaskType)) << p.TaskType;
    return f.test.ReadParam({p});
  }

  // Validates and runs the entry on thread 0; the run's answer.
  bool Run(const std::string& entryJson) {
    const auto p = Entry(entryJson);
    const im::TaskFunc_st* func = f.test.Find(p.TaskType);
    if (!func) {
      ADD_FAILURE() << "not registered: " << p.TaskType;
      return false;
    }
    EXPECT_TRUE(f.test.ReadParam({p})) << entryJson;
    return f.OnLoop(func->Run(*thread, p));
  }

  std::vector<Sent> Requests() const { return SentRequests(f.server); }
  // The log lines; a refused post logs its payload, so times are hidden here too.
  std::vector<std::string> Lines() const {
    auto lines = f.LogLines();
    for (auto& line : lines) line = HideTimes(line);
    return lines;
  }

  ProgramFixture f;
  std::shared_ptr<im::Task_cl> thread = f.Thread();
};

}  // namespace testsupport
