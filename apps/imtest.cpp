// imtest [OPTIONS] SCENARIO.json: runs one scenario against an IM server's
// test endpoint. imtest merge …: joins the run summaries of several
// processes; imtest check, tasks, schema, --help, --version: im/commands.h.
#include <cstdio>
#include <string>
#include <vector>

#include "im/commands.h"
#include "im/test.h"
#include "keystore/runtime.h"
#include "stats/merge.h"
#include "logic/signals.h"
#include "ntp/service.h"
#include "support/limits.h"
#include "wire/catalogue.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  if (args.size() >= 2 && args[1] == "merge") return stats::RunMerge({args.begin() + 1, args.end()}, wire::kRpcNames);
  // Help, version, check, tasks and schema send nothing and need no time.
  if (const auto status = im::RunCommand(args)) {
    std::fflush(stdout);
    return *status;
  }
  // The time service first, before anything that might want network time;
  // it runs only when IMTEST_NTP_SERVERS names servers.
  const auto [timeService, badServers] = ntp::StartFromEnvironment();
  if (badServers) {
    std::fprintf(stderr, "imtest: %s\n", badServers->c_str());
    return 2;
  }
  // Every team keeps a connection open: take all the open files the system allows.
  support::RaiseOpenFileLimit();
  // The client's start on network time; nothing reads it.
  [[maybe_unused]] const std::int64_t upClientTime = ntp::GetNtpTime();
  const keystore::Runtime runtime;
  int status;
  {
    im::Test_cl test;
    if (timeService) {
      test.SetRunClock([&service = *timeService] {
        const bool synchronised = service.AwaitStartup();
        return stats::ClockInfo{synchronised, service.OffsetNs() / 1'000'000};
      });
    }
    const logic::StopOnSignals signals(test);
    status = test.Run(args);
  }
  std::fflush(stdout);
  return status;
}
