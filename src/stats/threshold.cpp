/*
 * Parses threshold expressions of the form "[operation:]metric<limit" or "rate>limit", judges them
 * against a run's summary and reports the outcome. ParseThreshold checks the text against the
 * kMetrics table and the known operation names, then fills a Threshold. EvaluateThresholds selects
 * the named operation or all of them, measures the metric, and compares the value using that
 * metric's sign. AllPassed and ThresholdLines read the results. A threshold whose operations made
 * no request is left unmeasured, keeping ThresholdResult's default value and ok.
 */
#include "stats/threshold.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <memory>

#include "stats/format.h"

namespace stats {
namespace {

using Metric = Threshold::Metric;

// Each row gives the metric's name, the only comparison it accepts, and a unit the limit may
// carry.
struct MetricName {
  std::string_view name;
  Metric metric;
  char comparison;        // '<' or '>'
  std::string_view unit;  // an optional suffix of the limit
};
// The same table drives parsing and the direction used in evaluation. Only rate must be exceeded
// rather than stayed under.
constexpr std::array<MetricName, 8> kMetrics = {{{"p50", Metric::P50, '<', "ms"},
                                                 {"p90", Metric::P90, '<', "ms"},
                                                 {"p95", Metric::P95, '<', "ms"},
                                                 {"p99", Metric::P99, '<', "ms"},
                                                 {"max", Metric::Max, '<', "ms"},
                                                 {"mean", Metric::Mean, '<', "ms"},
                                                 {"failures", Metric::Failures, '<', "%"},
                                                 {"rate", Metric::Rate, '>', "/s"}}};

const MetricName* FindMetric(std::string_view name) {
  const auto* found =
      std::find_if(kMetrics.begin(), kMetrics.end(), [name](const MetricName& m) { return m.name == name; });
  return found == kMetrics.end() ? nullptr : found;
}

const MetricName& NameOf(Metric metric) {
  // The search result is dereferenced without checking for end, so every Metric needs a row in
  // kMetrics.
  return *std::find_if(kMetrics.begin(), kMetrics.end(), [metric](const MetricName& m) { return m.metric == metric; });
}

// The latency an operation is judged by: response time where it had paced
// exchanges, else duration.
const HistogramData& JudgedLatency(const OperationSummary& op) {
  // An empty bucket list means the operation made no paced exchange.
  return op.responseHistogram.buckets.empty() ? op.histogram : op.responseHistogram;
}

double LatencyMs(Metric metric, const LatencyHistogram& latency) {
  // Histogram values are in nanoseconds, so 2,500,000 becomes 2.5 ms.
  constexpr double kNsPerMs = 1e6;
  switch (metric) {
    case Metric::P50: return static_cast<double>(latency.ValueAtPercentile(50)) / kNsPerMs;
    case Metric::P90: return static_cast<double>(latency.ValueAtPercentile(90)) / kNsPerMs;
    case Metric::P95: return static_cast<double>(latency.ValueAtPercentile(95)) / kNsPerMs;
    case Metric::P99: return static_cast<double>(latency.ValueAtPercentile(99)) / kNsPerMs;
    case Metric::Max: return static_cast<double>(latency.Max()) / kNsPerMs;
    // Only Mean reaches this case, because Measure returns before this for Failures and Rate.
    default: return latency.Mean() / kNsPerMs;
  }
}

// The operations a threshold looks at: the one it names, or all.
std::vector<const OperationSummary*> Selected(const Threshold& t, const RunSummary& summary) {
  std::vector<const OperationSummary*> ops;
  for (const OperationSummary& op : summary.operations)
    if (t.operation.empty() || op.name == t.operation) ops.push_back(&op);
  return ops;
}

double Measure(const Threshold& t, const RunSummary& summary, const std::vector<const OperationSummary*>& ops) {
  if (t.metric == Metric::Rate) {
    // EvaluateThresholds calls this only when some selected operation has requests, so ops is not
    // empty here.
    return t.operation.empty() ? summary.total.ratePerSecond : ActiveRate(*ops.front(), summary);
  }
  if (t.metric == Metric::Failures) {
    std::uint64_t count = 0, failures = 0;
    for (const OperationSummary* op : ops) {
      count += op->count;
      failures += op->failures;
    }
    // The failure percentage is summed over the selected operations: 3 failures in 200 requests
    // gives 1.5.
    return count == 0 ? 0 : 100.0 * static_cast<double>(failures) / static_cast<double>(count);
  }
  const auto latency = std::make_unique<LatencyHistogram>();  // 32 KiB: not on the stack
  // The histograms are merged, so percentiles span all selected requests rather than averaging
  // each operation's percentiles.
  for (const OperationSummary* op : ops) latency->Merge(JudgedLatency(*op));
  return LatencyMs(t.metric, *latency);
}

}  // namespace

std::optional<std::string> ParseThreshold(std::string_view text, std::span<const std::string_view> operations,
                                          Threshold& out) {
  const std::string quoted = "threshold \"" + std::string(text) + "\": ";
  Threshold t;
  t.expr = std::string(text);
  std::string_view rest = text;
  // The text before the first colon names the operation, and it must be one of operations.
  if (const auto colon = rest.find(':'); colon != std::string_view::npos) {
    t.operation = std::string(rest.substr(0, colon));
    rest.remove_prefix(colon + 1);
    if (t.operation.empty()) return quoted + "no operation before \":\"";
    if (std::find(operations.begin(), operations.end(), t.operation) == operations.end())
      return quoted + "unknown operation \"" + t.operation + "\"";
  }
  // The first '<' or '>' separates the metric from the limit.
  const auto sign = rest.find_first_of("<>");
  if (sign == std::string_view::npos) return quoted + "expected METRIC<LIMIT or rate>LIMIT";
  const MetricName* metric = FindMetric(rest.substr(0, sign));
  if (!metric) {
    return quoted + "unknown metric \"" + std::string(rest.substr(0, sign)) +
           "\" (p50, p90, p95, p99, max, mean, failures or rate)";
  }
  // For example, "rate<100" is rejected here.
  if (rest[sign] != metric->comparison)
    return quoted + std::string(metric->name) + " takes \"" + metric->comparison + "\"";
  std::string_view limit = rest.substr(sign + 1);
  // The unit is stripped only when something remains. "p95<250ms" becomes "250", while "p95<ms"
  // keeps "ms" and fails to parse.
  if (limit.size() > metric->unit.size() && limit.substr(limit.size() - metric->unit.size()) == metric->unit)
    limit.remove_suffix(metric->unit.size());
  // from_chars must consume the whole limit, so "12abc" is rejected, and so are infinities, NaN
  // and negative numbers.
  const auto [end, ec] = std::from_chars(limit.data(), limit.data() + limit.size(), t.limit);
  if (limit.empty() || ec != std::errc() || end != limit.data() + limit.size() || !std::isfinite(t.limit) ||
      t.limit < 0)
    return quoted + "the limit must be a number of 0 or more" +
           (metric->unit.empty() ? std::string() : ", optionally with \"" + std::string(metric->unit) + "\"");
  t.metric = metric->metric;
  // out changes only on success and is left untouched when an error is returned.
  out = std::move(t);
  return std::nullopt;
}

// There is one result per threshold, in the same order.
std::vector<ThresholdResult> EvaluateThresholds(const std::vector<Threshold>& thresholds, const RunSummary& summary) {
  std::vector<ThresholdResult> results;
  for (const Threshold& t : thresholds) {
    const auto ops = Selected(t, summary);
    const bool measured = std::any_of(ops.begin(), ops.end(), [](const OperationSummary* op) { return op->count > 0; });
    ThresholdResult& result = results.emplace_back();
    result.expr = t.expr;
    if (!measured) continue;
    result.value = Measure(t, summary, ops);
    // The comparison is strict: p95<250 with a measured 250 fails.
    result.ok = NameOf(t.metric).comparison == '<' ? result.value < t.limit : result.value > t.limit;
  }
  return results;
}

bool AllPassed(const std::vector<ThresholdResult>& results) {
  // An empty list counts as passed.
  return std::all_of(results.begin(), results.end(), [](const ThresholdResult& r) { return r.ok; });
}

std::string ThresholdLines(const std::vector<ThresholdResult>& results) {
  std::string out;
  for (const ThresholdResult& r : results) {
    if (!out.empty()) out += '\n';
    // Every metric's value is printed through FormatMs, including the failure percentage and the
    // rate.
    out += "threshold " + r.expr + ": " + FormatMs(r.value) + (r.ok ? " ✔" : " ✘");
  }
  return out;
}

}  // namespace stats
