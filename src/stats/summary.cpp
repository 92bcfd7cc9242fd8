#include "stats/summary.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <type_traits>

namespace stats {

namespace {

constexpr double kNsPerMs = 1e6;

double Ms(std::int64_t ns) { return static_cast<double>(ns) / kNsPerMs; }

void Add(OutcomeCounts& sum, const OutcomeCounts& more) {
  sum.success += more.success;
  sum.sendFailure += more.sendFailure;
  sum.httpStatus += more.httpStatus;
  sum.undecodable += more.undecodable;
  sum.code += more.code;
}

// Unknown ones rank worst: a status this program does not know is no success.
std::size_t StatusRank(std::string_view status) {
  constexpr std::array<std::string_view, 3> kOrder = {kStatusCompleted, kStatusFailed, kStatusStopped};
  return static_cast<std::size_t>(std::find(kOrder.begin(), kOrder.end(), status) - kOrder.begin());
}

std::string TeamsText(const TeamRange& range) {
  return "teams " + std::to_string(range.first) + " to " + std::to_string(range.first + range.count - 1);
}

// The ranges in ascending order, or the text naming two that overlap.
std::optional<std::string> JoinTeams(const std::vector<RunSummary>& parts, std::vector<TeamRange>& teams) {
  for (const RunSummary& part : parts) teams.insert(teams.end(), part.teams.begin(), part.teams.end());
  std::sort(teams.begin(), teams.end(), [](const TeamRange& a, const TeamRange& b) { return a.first < b.first; });
  const TeamRange* previous = nullptr;  // the last range with teams: disjoint so far, it ends last
  for (const TeamRange& range : teams) {
    if (range.count <= 0) continue;
    if (previous && previous->first + previous->count > range.first) {
      return "summaries overlap: " + TeamsText(*previous) + " and " + TeamsText(range) + " ran twice";
    }
    previous = &range;
  }
  return std::nullopt;
}

template <class Histogram>
void AddHistogram(HistogramData& sum, const HistogramData& more) {
  const auto joined = std::make_unique<Histogram>(sum);  // LatencyHistogram: 32 KiB, not on the stack
  joined->Merge(more);
  sum = joined->Data();
}

void AddOperation(OperationSummary& sum, const OperationSummary& more) {
  Add(sum.outcomes, more.outcomes);
  AddHistogram<LatencyHistogram>(sum.histogram, more.histogram);
  AddHistogram<LatencyHistogram>(sum.responseHistogram, more.responseHistogram);
  AddSeconds(sum.timeline, more.timeline);
}

// Records of different lengths at one Unix second (processes whose coarser
// seconds began at different instants) keep the longer one.
void AddSecond(SecondSummary& sum, const SecondSummary& more) {
  sum.requests += more.requests;
  sum.failures += more.failures;
  sum.seconds = std::max(sum.seconds, more.seconds);
  AddHistogram<TimelineHistogram>(sum.latency, more.latency);
}

// The percentiles of a latency histogram in milliseconds, into the fields
// given (p50, p90, p95, p99, max); 0 for a field not asked for.
void FillPercentiles(const HistogramData& data, double* p50, double* p90, double* p95, double* p99, double* max) {
  const auto latency = std::make_unique<LatencyHistogram>(data);  // 32 KiB: not on the stack
  const std::pair<double*, double> wanted[] = {{p50, 50}, {p90, 90}, {p95, 95}, {p99, 99}, {max, 100}};
  for (const auto& [out, p] : wanted) *out = Ms(latency->ValueAtPercentile(p));
}

// The entries of the parts' lists, those with the same key added up, in
// ascending order of the key.
template <class Entry, class KeyOf, class AddTo>
std::vector<Entry> Join(const std::vector<RunSummary>& parts, std::vector<Entry> RunSummary::*list, KeyOf keyOf,
                        AddTo add) {
  std::map<std::remove_cvref_t<std::invoke_result_t<KeyOf, const Entry&>>, Entry> joined;
  for (const RunSummary& part : parts) {
    for (const Entry& entry : part.*list) {
      const auto [at, made] = joined.try_emplace(keyOf(entry), entry);
      if (!made) add(at->second, entry);
    }
  }
  std::vector<Entry> entries;
  for (auto& [key, entry] : joined) entries.push_back(std::move(entry));
  return entries;
}

}  // namespace

std::optional<std::string> DecodeSummary(std::string_view text, RunSummary& summary) {
  RunSummary read;
  read.schema.clear();  // a file without them is no summary
  read.version = 0;
  if (auto err = json::decode(text, read)) return "not a run summary: " + *err;
  if (read.schema != kSummarySchema) {
    return "not a run summary: schema \"" + read.schema + "\", expected \"" + std::string(kSummarySchema) + "\"";
  }
  if (read.version != kSummaryVersion) {
    return "run summary version " + std::to_string(read.version) + " is not supported (this program reads version " +
           std::to_string(kSummaryVersion) + ")";
  }
  summary = std::move(read);
  return std::nullopt;
}

std::optional<std::string> MergeSummaries(const std::vector<RunSummary>& parts, RunSummary& merged) {
  if (parts.empty()) return "no summaries to merge";
  RunSummary out;
  if (auto err = JoinTeams(parts, out.teams)) return err;
  const RunSummary& first = parts.front();
  out.run = first.run;
  out.clock = first.clock;
  out.settings = first.settings;
  out.startUnixMs = first.startUnixMs;
  out.endUnixMs = first.endUnixMs;
  out.processes = 0;
  for (const RunSummary& part : parts) {
    if (StatusRank(part.status) > StatusRank(out.status)) out.status = part.status;
    out.startUnixMs = std::min(out.startUnixMs, part.startUnixMs);
    out.endUnixMs = std::max(out.endUnixMs, part.endUnixMs);
    out.processes += part.processes;
  }
  out.durationSeconds = static_cast<double>(out.endUnixMs - out.startUnixMs) / 1000;
  out.operations = Join(parts, &RunSummary::operations, std::mem_fn(&OperationSummary::name), AddOperation);
  for (OperationSummary& op : out.operations) FinishOperation(op, out.durationSeconds);
  out.total = TotalOf(out.operations, out.durationSeconds);
  for (const RunSummary& part : parts) {
    AddSeconds(out.timeline, part.timeline);
    out.latePasses += part.latePasses;
    out.maxLatenessMs = std::max(out.maxLatenessMs, part.maxLatenessMs);
  }
  merged = std::move(out);
  return std::nullopt;
}

void FinishOperation(OperationSummary& op, double durationSeconds) {
  const OutcomeCounts& o = op.outcomes;
  op.count = o.success + o.sendFailure + o.httpStatus + o.undecodable + o.code;
  op.failures = op.count - o.success;
  op.ratePerSecond = durationSeconds > 0 ? static_cast<double>(op.count) / durationSeconds : 0;
  std::uint64_t samples = 0;
  for (const BucketCount& bucket : op.histogram.buckets) samples += bucket.count;
  op.meanMs = samples == 0 ? 0 : static_cast<double>(op.histogram.sumNs) / static_cast<double>(samples) / kNsPerMs;
  FillPercentiles(op.histogram, &op.p50Ms, &op.p90Ms, &op.p95Ms, &op.p99Ms, &op.maxMs);
  FillPercentiles(op.responseHistogram, &op.responseP50Ms, &op.responseP90Ms, &op.responseP95Ms, &op.responseP99Ms,
                  &op.responseMaxMs);
}

OperationSummary TotalOf(const std::vector<OperationSummary>& operations, double durationSeconds) {
  OperationSummary total;
  total.name = "total";
  const auto latency = std::make_unique<LatencyHistogram>();
  const auto response = std::make_unique<LatencyHistogram>();
  for (const OperationSummary& op : operations) {
    Add(total.outcomes, op.outcomes);
    latency->Merge(op.histogram);
    response->Merge(op.responseHistogram);
  }
  total.histogram = latency->Data();
  total.responseHistogram = response->Data();
  FinishOperation(total, durationSeconds);
  return total;
}

void AddSeconds(std::vector<SecondSummary>& sum, const std::vector<SecondSummary>& more) {
  if (more.empty()) return;
  std::vector<SecondSummary> joined;
  joined.reserve(sum.size() + more.size());
  auto a = sum.begin();
  auto b = more.begin();
  while (a != sum.end() || b != more.end()) {
    if (b == more.end() || (a != sum.end() && a->unixSecond < b->unixSecond)) {
      joined.push_back(std::move(*a++));
    } else if (a == sum.end() || b->unixSecond < a->unixSecond) {
      joined.push_back(*b++);
    } else {
      AddSecond(*a, *b++);
      joined.push_back(std::move(*a++));
    }
    FinishSecond(joined.back());
  }
  sum = std::move(joined);
}

void FinishSecond(SecondSummary& second) {
  const TimelineHistogram latency(second.latency);
  second.p50Ms = Ms(latency.ValueAtPercentile(50));
  second.p95Ms = Ms(latency.ValueAtPercentile(95));
  second.p99Ms = Ms(latency.ValueAtPercentile(99));
}

double ActiveRate(const OperationSummary& op, const RunSummary& summary) {
  if (op.timeline.empty()) return op.ratePerSecond;
  const std::int64_t fromMs = std::max(op.timeline.front().unixSecond * 1000, summary.startUnixMs);
  const SecondSummary& last = op.timeline.back();
  const std::int64_t toMs = std::min((last.unixSecond + last.seconds) * 1000, summary.endUnixMs);
  if (toMs <= fromMs) return op.ratePerSecond;
  return static_cast<double>(op.count) * 1000 / static_cast<double>(toMs - fromMs);
}

}  // namespace stats
