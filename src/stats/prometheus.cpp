#include "stats/prometheus.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "json/utf8.h"
#include "json/writer.h"
#include "stats/histogram.h"

namespace stats {

namespace {

// In the order of kOutcomeNames.
constexpr std::array<std::uint64_t OutcomeCounts::*, kOutcomes> kOutcomeMembers = {
    &OutcomeCounts::success, &OutcomeCounts::sendFailure, &OutcomeCounts::httpStatus, &OutcomeCounts::undecodable,
    &OutcomeCounts::code};

constexpr std::string_view kRequests = "imtest_requests_total";
constexpr std::string_view kDuration = "imtest_request_duration_seconds";
constexpr std::string_view kResponse = "imtest_response_duration_seconds";
constexpr std::string_view kElapsed = "imtest_run_elapsed_seconds";
constexpr std::string_view kStartTime = "imtest_run_start_time_seconds";
constexpr std::string_view kInfo = "imtest_info";

// The duration a bucket of an operation's histogram stands for: the same
// midpoint its percentiles answer with.
std::int64_t RepresentativeNs(const BucketCount& bucket) {
  using Layout = LatencyHistogram::Layout;
  return Layout::Midpoint(Layout::Slot(bucket.fromNs));
}

// A bound in whole nanoseconds, so that comparing with a midpoint is exact.
std::int64_t BoundNs(double seconds) { return std::llround(seconds * 1e9); }

void AppendFamily(std::string& out, std::string_view name, std::string_view type, std::string_view help) {
  out.append("# HELP ").append(name).append(" ").append(help).append("\n");
  out.append("# TYPE ").append(name).append(" ").append(type).append("\n");
}

// `name="value"` with the value's backslashes, quotes and newlines escaped.
std::string Label(std::string_view name, std::string_view value) {
  std::string out(name);
  out += "=\"";
  for (const char c : json::toValidUtf8(value)) {
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + '"';
}

std::string Number(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  std::string text;
  json::appendFloat(text, value, 64);
  return text;
}

// One sample line; `labels` is empty or a comma-separated list of Label()s.
void AppendSample(std::string& out, std::string_view name, const std::string& labels, const std::string& value) {
  out.append(name);
  if (!labels.empty()) out.append("{").append(labels).append("}");
  out.append(" ").append(value).append("\n");
}

void AppendCounters(std::string& out, const OperationSummary& op) {
  const std::string operation = Label("operation", op.name);
  for (std::size_t i = 0; i < kOutcomes; ++i)
    AppendSample(out, kRequests, operation + ',' + Label("outcome", kOutcomeNames[i]),
                 std::to_string(op.outcomes.*kOutcomeMembers[i]));
}

// The first le a bucket counts under; the size of the bounds for +Inf only.
std::size_t BoundIndex(const BucketCount& bucket) {
  const std::int64_t ns = RepresentativeNs(bucket);
  const auto* const bound = std::find_if(kPrometheusBoundsSeconds.begin(), kPrometheusBoundsSeconds.end(),
                                         [ns](double seconds) { return ns <= BoundNs(seconds); });
  return static_cast<std::size_t>(bound - kPrometheusBoundsSeconds.begin());
}

}  // namespace

// Cumulative counts; _count is the +Inf bucket, so the two always agree,
// also in a snapshot taken while others record.
void AppendPrometheusHistogram(std::string& out, std::string_view family, const std::string& labels,
                               const HistogramData& data) {
  std::array<std::uint64_t, kPrometheusBoundsSeconds.size() + 1> counts{};
  for (const BucketCount& bucket : data.buckets) counts[BoundIndex(bucket)] += bucket.count;

  const std::string bucket = std::string(family) + "_bucket";
  std::uint64_t below = 0;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    below += counts[i];
    const std::string le = i < kPrometheusBoundsSeconds.size() ? Number(kPrometheusBoundsSeconds[i]) : "+Inf";
    AppendSample(out, bucket, labels + ',' + Label("le", le), std::to_string(below));
  }
  AppendSample(out, std::string(family) + "_sum", labels, Number(static_cast<double>(data.sumNs) / 1e9));
  AppendSample(out, std::string(family) + "_count", labels, std::to_string(below));
}

namespace {

void AppendRunGauges(std::string& out, const RunSummary& summary) {
  AppendFamily(out, kElapsed, "gauge", "Time since the run started; it stays put once the run ended.");
  AppendSample(out, kElapsed, "", Number(summary.durationSeconds));
  AppendFamily(out, kStartTime, "gauge", "Start of the run in Unix seconds, on the run's clock.");
  AppendSample(out, kStartTime, "", Number(static_cast<double>(summary.startUnixMs) / 1000));
  AppendFamily(out, kInfo, "gauge", "The run: its id, shared by its shards, and its scenario.");
  AppendSample(out, kInfo, Label("run_id", summary.runId) + ',' + Label("scenario", summary.run), "1");
}

}  // namespace

std::string PrometheusText(const RunSummary& summary) {
  std::string out;
  AppendFamily(out, kRequests, "counter", "Exchanges with the server by remote operation and outcome.");
  for (const OperationSummary& op : summary.operations) AppendCounters(out, op);
  AppendFamily(out, kDuration, "histogram", "Duration of the exchanges of a remote operation, of every outcome.");
  for (const OperationSummary& op : summary.operations)
    AppendPrometheusHistogram(out, kDuration, Label("operation", op.name), op.histogram);
  // Only once a paced pass made an exchange: runs without pacing serve what they did before.
  const bool paced = std::any_of(summary.operations.begin(), summary.operations.end(),
                                 [](const OperationSummary& op) { return !op.responseHistogram.buckets.empty(); });
  if (paced) {
    AppendFamily(out, kResponse, "histogram",
                 "Response time of the exchanges of paced passes: duration plus how late the pass started.");
    for (const OperationSummary& op : summary.operations)
      AppendPrometheusHistogram(out, kResponse, Label("operation", op.name), op.responseHistogram);
  }
  AppendRunGauges(out, summary);
  return out;
}

}  // namespace stats
