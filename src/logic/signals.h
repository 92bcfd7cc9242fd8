#pragma once
// Ctrl-C and SIGTERM stop a run the way a failure does: every thread ends at
// its next entry boundary, the run logs "测试中止" and the program still
// saves what it created. A second signal ends the process at once.
#include <thread>

namespace logic {

class Test_cl;

class StopOnSignals {
 public:
  explicit StopOnSignals(Test_cl& test);
  ~StopOnSignals();
  StopOnSignals(const StopOnSignals&) = delete;
  StopOnSignals& operator=(const StopOnSignals&) = delete;

 private:
  void watch();

  Test_cl& test_;
  std::thread watcher_;
};

}  // namespace logic
