#pragma once
// Pass/fail gates on a run's figures, for CI jobs:
//   [OPERATION:]METRIC<LIMIT   METRIC p50 p90 p95 p99 max mean (ms) or failures (%)
//   [OPERATION:]rate>LIMIT     exchanges per second
// Latency is the response time where the operation had paced exchanges,
// else the duration; without OPERATION the figure is taken over every
// operation together.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "stats/summary.h"

namespace stats {

struct Threshold {
  enum class Metric { P50, P90, P95, P99, Max, Mean, Failures, Rate };
  std::string expr;       // as written
  std::string operation;  // empty: all operations together
  Metric metric = Metric::P99;
  double limit = 0;
};

// Reads `text`; an error text naming what is wrong. An operation must be
// one of `operations`.
std::optional<std::string> ParseThreshold(std::string_view text, std::span<const std::string_view> operations,
                                          Threshold& out);

// Every threshold measured on `summary`, in order. A threshold on an
// operation without exchanges fails with the value 0: it gates nothing.
std::vector<ThresholdResult> EvaluateThresholds(const std::vector<Threshold>& thresholds, const RunSummary& summary);

bool AllPassed(const std::vector<ThresholdResult>& results);

// One line per result: "threshold Ping:p99<200: 12.35 ✔".
std::string ThresholdLines(const std::vector<ThresholdResult>& results);

}  // namespace stats
