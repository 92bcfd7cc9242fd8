#pragma once
// The driver's own task types against the server: the harness's team of
// users U0, U1, U2 posting to an in-process server instead of its fake
// endpoint. What the tasks send is what the server takes, and what it
// answers is what they read.
#include "im/in_temp_dir.h"
#include "im/task_harness.h"
#include "server/server_fixture.h"

namespace testsupport {

struct EntryCase {
  std::string entry;
  std::vector<std::string> lines;  // logged by this entry, levels 1 and up
  bool ok = true;
};

class DriverAgainstServer : public ::testing::Test {
 protected:
  using Lines = std::vector<std::string>;

  DriverAgainstServer() { h.f.test.ReadConfig({h.f.dir.File("store.json"), server.server.Address(), "", ""}); }

  // Runs the entry, which must succeed or fail as `ok` says; answers the
  // lines it logged, levels 1 and up, row times hidden.
  Lines RunEntry(const std::string& entry, bool ok = true) {
    SCOPED_TRACE(entry);
    const std::size_t before = h.Lines().size();
    EXPECT_EQ(h.Run(entry), ok);
    auto lines = h.Lines();
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(before));
    for (auto& line : lines) line = HideRowTimes(line);
    return lines;
  }

  void Check(const std::vector<EntryCase>& cases) {
    for (const auto& c : cases) EXPECT_EQ(RunEntry(c.entry, c.ok), c.lines) << c.entry;
  }

  ServerFixture server;
  TaskHarness h{3};
};

}  // namespace testsupport
