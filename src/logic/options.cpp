#include "logic/options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string_view>

#include "logic/helpers.h"
#include "support/host_port.h"

namespace logic {
namespace {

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
  return !id.empty() && id.size() <= kLongest && std::all_of(id.begin(), id.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
  });
}

// Applies one option with its value; an error text when the value is bad.
std::optional<std::string> apply(std::string_view name, const std::string& value, RunOptions& options) {
  if (name == "--start-team") {
    const auto team = parseInt<std::int64_t>(value);
    if (!team || *team < 0) return "--start-team needs a team number of 0 or more, not \"" + value + "\"";
    options.startTeam = team;
  } else if (name == "--store") {
    if (value.empty()) return std::string("--store needs a file name");
    options.store = value;
  } else if (name == "--metrics") {
    if (!support::ParseHostPort(value)) return "--metrics needs HOST:PORT, not \"" + value + "\"";
    options.metrics = value;
  } else if (name == "--duration" || name == "--ramp-up") {
    const auto duration = ParseDuration(value);
    const bool isDuration = name == "--duration";
    if (!duration || (isDuration && duration->count() == 0))
      return std::string(name) + " needs a duration" + (isDuration ? " above 0" : "") +
             " (seconds, or 90s, 15m, 2h), not \"" + value + "\"";
    if (isDuration) {
      options.duration = *duration;
    } else {
      options.rampUp = *duration;
    }
  } else if (name == "--threshold") {
    options.thresholds.push_back(value);
  } else if (name == "--run-id") {
    if (!validRunId(value)) return "--run-id needs 1 to 64 letters, digits, '.', '_' or '-', not \"" + value + "\"";
    options.runId = value;
  } else if (name == "--metrics-linger") {
    const auto linger = ParseDuration(value);
    if (!linger) return "--metrics-linger needs a duration (90, 90s, 15m, 2h), not \"" + value + "\"";
    options.metricsLinger = *linger;
  }
  return std::nullopt;
}

bool takesValue(std::string_view name) {
  return name == "--start-team" || name == "--store" || name == "--metrics" || name == "--duration" ||
         name == "--ramp-up" || name == "--threshold" || name == "--run-id" || name == "--metrics-linger";
}

}  // namespace

std::optional<std::string> ParseRunOptions(const std::vector<std::string>& args, RunOptions& options) {
  options = RunOptions{};
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (i == 0 || optionsEnded || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
      options.args.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    const std::size_t eq = arg.find('=');
    const std::string name = arg.substr(0, eq);
    if (name == "--quiet" && eq == std::string::npos) {
      options.quiet = true;
      continue;
    }
    if (!takesValue(name)) return "unknown option " + arg;
    std::string value;
    if (eq != std::string::npos) {
      value = arg.substr(eq + 1);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      return name + " needs a value";
    }
    if (auto err = apply(name, value, options)) return err;
  }
  return std::nullopt;
}

}  // namespace logic
