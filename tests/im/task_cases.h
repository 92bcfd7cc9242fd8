#pragma once
// A table row for a task run: the entry, the scripted replies, and what must
// be sent and logged.
#include <utility>

#include "im/task_harness.h"

namespace testsupport {

struct RunCase {
  const char* entry;
  std::vector<Sent> sent;
  std::vector<std::string> lines;  // log lines of level 1 and up
  bool ok = true;
  std::vector<std::pair<std::string, FakeServer::Reply>> replies = {};
};

// Runs the case on a harness the caller has prepared.
inline void CheckRun(const RunCase& c, TaskHarness& h) {
  SCOPED_TRACE(c.entry);
  for (const auto& [type, reply] : c.replies) h.f.server.OnType(type, reply);
  EXPECT_EQ(h.Run(c.entry), c.ok);
  EXPECT_EQ(h.Requests(), c.sent);
  EXPECT_EQ(h.Lines(), c.lines);
}

// Runs the case on a team whose first `users` slots hold users.
inline void CheckRun(const RunCase& c, int users = 10) {
  TaskHarness h(users);
  CheckRun(c, h);
}

struct ValidationCase {
  const char* entry;
  std::vector<std::string> lines;  // empty: accepted
};

inline void CheckValidation(const ValidationCase& c) {
  SCOPED_TRACE(c.entry);
  TaskHarness h;
  EXPECT_EQ(h.Validate(c.entry), c.lines.empty());
  EXPECT_EQ(h.Lines(), c.lines);
}

inline FakeServer::Reply Data(const std::string& data) { return {200, R"({"code":200,"data":)" + data + "}", {}}; }
inline FakeServer::Reply Refused() { return {200, R"({"code":500,"message":"no"})", {}}; }

}  // namespace testsupport
