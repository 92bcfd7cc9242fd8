#pragma once
// The options of a run, given before or after its scenario file:
// `imtest [--start-team N] [--store FILE] [--metrics HOST:PORT] [--metrics-linger D] [--run-id ID] [--quiet]
// [--duration D] [--ramp-up D] [--threshold EXPR]… SCENARIO.json`.
// Without options the command line is the one-argument program's.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace logic {

struct RunOptions {
  std::optional<std::int64_t> startTeam;  // overrides the rule's first team
  std::optional<std::string> store;       // overrides the program's store path
  std::string metrics;                    // HOST:PORT of the live metrics; empty: none
  bool quiet = false;                     // no summary table on the console
  // --duration D: "end the run gracefully D after it started (90, 90s, 15m, 2h)"
  std::optional<std::chrono::nanoseconds> duration;
  // --ramp-up D: "start the run threads spread evenly over D instead of all at once"
  std::chrono::nanoseconds rampUp{0};
  // --threshold EXPR (repeatable): "[OPERATION:]METRIC<LIMIT or [OPERATION:]rate>LIMIT; exit 3 when one fails"
  std::vector<std::string> thresholds;
  std::string runId;  // --run-id ID: the run's id, shared by its shards (default: random)
  // --metrics-linger D: keep /metrics open D after the run so the last scrape sees the totals
  std::chrono::nanoseconds metricsLinger = std::chrono::seconds(5);
  // The program's name and every argument that is not an option, in order.
  std::vector<std::string> args;
};

// Takes `--name VALUE` and `--name=VALUE`; "--" ends the options. An error
// text names the option that is unknown, lacks its value or has a bad one.
std::optional<std::string> ParseRunOptions(const std::vector<std::string>& args, RunOptions& options);

}  // namespace logic
