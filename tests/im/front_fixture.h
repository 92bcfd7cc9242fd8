#pragma once
// A program test object with a run log in a temporary directory and a run
// thread talking to the fake endpoint, for tests of task types.
#include <memory>
#include <string>
#include <vector>

#include "im/test.h"
#include "helpers/fake_server.h"
#include "helpers/process.h"

namespace testsupport {

class ProgramFixture {
 public:
  explicit ProgramFixture(logic::TestRule_st rule = DefaultRule()) {
    test.processName = "front";
    rule.LogDirectory = dir.Path();
    ready = test.ReadRule(rule);
    test.ReadConfig({dir.File("store.json"), server.Address(), "", ""});
    test.readyResource();
  }

  static logic::TestRule_st DefaultRule() {
    logic::TestRule_st rule;
    rule.Timeout = 2;
    rule.TeamCount = 1;
    rule.MemberCount = 10;
    rule.PrintLogLevel = 6;
    return rule;
  }

  std::shared_ptr<im::Task_cl> Thread(std::int64_t team = 0) { return std::make_shared<im::Task_cl>(test, team, team); }

  // Runs `work` (a task's coroutine) on the program's loops and waits for it.
  template <class T>
  T OnLoop(logic::Awaitable<T> work) {
    return test.EventLoops().Run(std::move(work));
  }

  // The log file so far, without timestamps.
  std::vector<std::string> LogLines() const { return StripTimestamps(dir.Read("front.log")); }

  TempDir dir;
  FakeServer server;
  im::Test_cl test;
  bool ready = false;
};

}  // namespace testsupport
