// The scenario file: decoded as the loader decodes it, its rule validated by
// the test object, every task entry validated through the key table of the
// type its "操作" names in the registry, and its keys looked up in the tables. Each task entry's JSON, as log lines write
// it, reads back to itself.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "harness.h"
#include "im/test.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietConsole();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  im::TestConfig_st scenario;
  if (json::decode(fuzz::Text(data, size), scenario)) return 0;

  for (const im::TaskParam_st& param : scenario.Params) {
    fuzz::RequireJsonRoundTrip(param, "a task entry's JSON reads back to itself");
  }

  im::Test_cl test;
  test.processName = "fuzz";
  // The rule as written, but with its log going nowhere and no pool
  // workers: the checks do not look at the levels, the directory or the
  // size of a valid pool.
  logic::TestRule_st rule = scenario.Rule;
  rule.PrintLogLevel = rule.FileLogLevel = std::numeric_limits<std::int64_t>::max();
  rule.LogDirectory = fuzz::ScratchDir();
  rule.WorkPool = std::min<std::int64_t>(rule.WorkPool, 0);
  if (!test.ReadRule(rule)) return 0;
  test.ReadConfig(scenario.Config);
  test.ReadParam(scenario.Params);
  // ReadParam stops at the first entry refused; every entry is checked in
  // full too, and the keys nothing reads are looked for.
  std::vector<logic::Problem> problems;
  for (std::size_t i = 0; i < scenario.Params.size(); ++i)
    test.CheckParam(static_cast<std::int64_t>(i) + 1, scenario.Params[i], true, problems);
  problems = test.UnknownKeys(json::parseDocument(fuzz::Text(data, size)));
  return 0;
}
