// imtest [OPTIONS] SCENARIO.json: runs one scenario against an IM server's
// test endpoint. imtest merge …: joins the run summaries of several processes.
#include <cstdio>
#include <string>
#include <vector>

#include "im/test.h"
#include "keystore/runtime.h"
#include "logic/merge.h"
#include "logic/signals.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  if (args.size() >= 2 && args[1] == "merge") return logic::RunMerge({args.begin() + 1, args.end()});
  const keystore::Runtime runtime;
  int status;
  {
    im::Test_cl test;
    const logic::StopOnSignals signals(test);
    status = test.Run(args);
  }
  std::fflush(stdout);
  return status;
}
