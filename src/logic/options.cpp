/*
 * Reads the run's command line against a single table of options. Each entry has a name, a value
 * placeholder (empty for a flag), a help text, and a function that checks the value and stores it
 * in RunOptions. ParseRunOptions walks the arguments and looks each option up. It takes the value
 * from after '=' or from the next argument, then calls the option's function; the first error text
 * ends the parse. OptionsHelp lays the same table out as aligned help lines, so help and parsing
 * never disagree.
 */
#include "logic/options.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "logic/helpers.h"
#include "support/host_port.h"

namespace logic {
namespace {

// The whole text must be a number: empty text, trailing characters or an overflow give none, and
// from_chars takes no leading '+', so "+3" is refused.
template <class Int>
std::optional<Int> parseInt(std::string_view text) {
  Int value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// An id goes into file contents and metric labels: plain characters only.
bool validRunId(std::string_view id) {
  constexpr std::size_t kLongest = 64;
  // Example: "shard-01.a" passes; "a b" fails on the space, and 65 characters fail on length.
  return !id.empty() && id.size() <= kLongest && std::all_of(id.begin(), id.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
  });
}

using Applied = std::optional<std::string>;

Applied applyStartTeam(const std::string& value, RunOptions& options) {
  const auto team = parseInt<std::int64_t>(value);
  // Team 0 is allowed; a negative or non-numeric value is refused.
  if (!team || *team < 0) return "--start-team needs a team number of 0 or more, not \"" + value + "\"";
  options.startTeam = team;
  return std::nullopt;
}

Applied applyStore(const std::string& value, RunOptions& options) {
  if (value.empty()) return std::string("--store needs a file name");
  options.store = value;
  return std::nullopt;
}

Applied applyMetrics(const std::string& value, RunOptions& options) {
  // The address is only checked here; the text itself is stored as given.
  if (!support::ParseHostPort(value)) return "--metrics needs HOST:PORT, not \"" + value + "\"";
  options.metrics = value;
  return std::nullopt;
}

Applied applyOut(const std::string& value, RunOptions& options) {
  if (value.empty()) return std::string("--out needs a directory");
  options.out = value;
  return std::nullopt;
}

Applied applyRunId(const std::string& value, RunOptions& options) {
  if (!validRunId(value)) return "--run-id needs 1 to 64 letters, digits, '.', '_' or '-', not \"" + value + "\"";
  options.runId = value;
  return std::nullopt;
}

Applied applyMetricsLinger(const std::string& value, RunOptions& options) {
  // Any duration ParseDuration accepts is kept, 0 included.
  const auto linger = ParseDuration(value);
  if (!linger) return "--metrics-linger needs a duration (90, 90s, 15m, 2h), not \"" + value + "\"";
  options.metricsLinger = *linger;
  return std::nullopt;
}

// --duration must leave the run some time; --ramp-up 0 starts every thread at once.
Applied applyDuration(std::string_view name, const std::string& value, bool zeroAllowed,
                      std::chrono::nanoseconds& out) {
  const auto duration = ParseDuration(value);
  // Example: "0" for --duration gives "--duration needs a duration above 0 (seconds, or 90s, 15m,
  // 2h), not "0""; for --ramp-up the same "0" is accepted.
  if (!duration || (!zeroAllowed && duration->count() == 0))
    return std::string(name) + " needs a duration" + (zeroAllowed ? "" : " above 0") +
           " (seconds, or 90s, 15m, 2h), not \"" + value + "\"";
  out = *duration;
  return std::nullopt;
}

Applied applyRunDuration(const std::string& value, RunOptions& options) {
  std::chrono::nanoseconds duration{};
  if (auto err = applyDuration("--duration", value, false, duration)) return err;
  options.duration = duration;
  return std::nullopt;
}

Applied applyLoops(const std::string& value, RunOptions& options) {
  // More loops than this only cost threads: a loop serves thousands of teams.
  constexpr std::int64_t kMostLoops = 1024;
  const auto loops = parseInt<std::int64_t>(value);
  // Example: "0", "1025" and "4x" are refused; "8" is stored.
  if (!loops || *loops < 1 || *loops > kMostLoops)
    return "--loops needs a number of loops from 1 to " + std::to_string(kMostLoops) + ", not \"" + value + "\"";
  options.loops = loops;
  return std::nullopt;
}

Applied applyRampUp(const std::string& value, RunOptions& options) {
  return applyDuration("--ramp-up", value, true, options.rampUp);
}

// Read when the scenario is: an operation it names must be known.
Applied applyThreshold(const std::string& value, RunOptions& options) {
  // Nothing is checked here: every occurrence is appended in order.
  options.thresholds.push_back(value);
  return std::nullopt;
}

// An empty value placeholder marks a flag, which takes no value and may not be written with '='.
constexpr OptionSpec kOptions[] = {
    {"--start-team", "N", "replaces the rule's \"起始组\": this process runs teams N … N+组数量−1", applyStartTeam},
    {"--store", "FILE", "replaces the configuration's \"资源库\"", applyStore},
    {"--out", "DIR", "this run's log, summary and report go to DIR (created if missing) instead of \"日志目录\"",
     applyOut},
    {"--metrics", "HOST:PORT", "serves live counters and latency histograms at http://HOST:PORT/metrics", applyMetrics},
    {"--metrics-linger", "D", "keeps /metrics open D after the run (default 5 s)", applyMetricsLinger},
    {"--duration", "D", "stops the run gracefully D after \"测试开始\" (90, 90s, 15m, 2h)", applyRunDuration},
    {"--ramp-up", "D", "starts the run threads spread evenly over D", applyRampUp},
    {"--threshold", "EXPR", "repeatable: [OPERATION:]METRIC<LIMIT or [OPERATION:]rate>LIMIT; a failed one exits 3",
     applyThreshold},
    {"--run-id", "ID", "the run's id (default: random); shards of one run share it", applyRunId},
    {"--loops", "N", "the run threads share N event-loop threads (default: one per core)", applyLoops},
    {"--quiet", "", "no summary table on the console (the files are still written)",
     [](const std::string&, RunOptions& o) -> Applied { return o.quiet = true, std::nullopt; }},
    {"--strict", "", "check: warnings count as problems",
     [](const std::string&, RunOptions& o) -> Applied { return o.strict = true, std::nullopt; }},
    {"--help", "", "prints this help",
     [](const std::string&, RunOptions& o) -> Applied { return o.help = true, std::nullopt; }},
    {"--version", "", "prints the version",
     [](const std::string&, RunOptions& o) -> Applied { return o.version = true, std::nullopt; }},
};

const OptionSpec* find(std::string_view name) {
  const auto found = std::find_if(std::begin(kOptions), std::end(kOptions),
                                  [&](const OptionSpec& o) { return o.name == name; });
  return found == std::end(kOptions) ? nullptr : found;
}

}  // namespace

std::span<const OptionSpec> Options() { return kOptions; }

std::optional<std::string> ParseRunOptions(const std::vector<std::string>& args, RunOptions& options) {
  // The options are reset first, so fields not named on this command line keep their defaults;
  // after an error, the fields applied so far stay set.
  options = RunOptions{};
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // The first entry, anything after "--", and any text not starting with "--" (a single-dash
    // "-x" too) are kept as arguments, in order.
    if (i == 0 || optionsEnded || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
      options.args.push_back(arg);
      continue;
    }
    // The "--" itself is dropped.
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    const std::size_t eq = arg.find('=');
    const OptionSpec* spec = find(arg.substr(0, eq));
    // A flag given as "--quiet=1" counts as unknown.
    if (!spec || (spec->value.empty() && eq != std::string::npos)) return "unknown option " + arg;
    if (!spec->apply) return "option " + std::string(spec->name) + " is not in this build";
    std::string value;
    if (!spec->value.empty()) {
      if (eq != std::string::npos) {
        value = arg.substr(eq + 1);
      } else if (i + 1 < args.size()) {
        // The next argument is taken whatever it holds: "--out --quiet" sets the directory to
        // "--quiet" and sets no flag.
        value = args[++i];
      } else {
        return std::string(spec->name) + " needs a value";
      }
    }
    if (auto err = spec->apply(value, options)) return err;
  }
  return std::nullopt;
}

std::string OptionsHelp() {
  const auto usage = [](const OptionSpec& o) {
    return std::string(o.name) + (o.value.empty() ? "" : " " + std::string(o.value));
  };
  std::size_t width = 0;
  // The help column starts two spaces after the longest name and placeholder, which here is
  // "--metrics HOST:PORT" at 19 characters.
  for (const auto& o : kOptions) width = std::max(width, usage(o).size());
  std::string out;
  for (const auto& o : kOptions) {
    const std::string left = usage(o);
    out += "  " + left + std::string(width - left.size() + 2, ' ') + std::string(o.help) + "\n";
  }
  return out;
}

}  // namespace logic
