#pragma once
// The options of a run, given before or after its scenario file:
// `imtest [OPTIONS] SCENARIO.json`. One table names every option with the
// form of its value and its help text; the parser and `imtest --help` both
// read it. Without options the command line is the one-argument program's.
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace logic {

struct RunOptions {
  std::optional<std::int64_t> startTeam;  // overrides the rule's first team
  std::optional<std::string> store;       // overrides the program's store path
  std::string metrics;                    // HOST:PORT of the live metrics; empty: none
  bool quiet = false;                     // no summary table on the console
  std::optional<std::string> out;         // this run's log, summary and report go here
  bool strict = false;                    // `check`: warnings count as problems
  bool help = false;
  bool version = false;
  std::optional<std::chrono::nanoseconds> duration;  // end the run gracefully this long after it started
  std::chrono::nanoseconds rampUp{0};                // start the run threads spread over this time
  std::vector<std::string> thresholds;               // pass/fail gates judged at the end
  std::string runId;  // the run's id, shared by its shards (default: random)
  std::optional<std::int64_t> loops;  // event-loop threads the run threads share (default: one per core)
  // keep /metrics open this long after the run so the last scrape sees the totals
  std::chrono::nanoseconds metricsLinger = std::chrono::seconds(5);
  // The program's name and every argument that is not an option, in order.
  std::vector<std::string> args;
};

// One option: its name, the form of its value (empty for a flag), its help
// text, and how it applies (none: listed, but this build does not take it).
struct OptionSpec {
  std::string_view name;
  std::string_view value;
  std::string_view help;
  std::optional<std::string> (*apply)(const std::string& value, RunOptions& options);
};

std::span<const OptionSpec> Options();

// Takes `--name VALUE` and `--name=VALUE`; "--" ends the options. An error
// text names the option that is unknown, lacks its value or has a bad one.
std::optional<std::string> ParseRunOptions(const std::vector<std::string>& args, RunOptions& options);

// The options as rows of the help: "  --name VALUE   help", aligned.
std::string OptionsHelp();

}  // namespace logic
