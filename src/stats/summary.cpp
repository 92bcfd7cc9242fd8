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
}

void AddSecond(SecondSummary& sum, const SecondSummary& more) {
  sum.requests += more.requests;
  sum.failures += more.failures;
  AddHistogram<TimelineHistogram>(sum.latency, more.latency);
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
  out.timeline = Join(parts, &RunSummary::timeline, std::mem_fn(&SecondSummary::unixSecond), AddSecond);
  for (SecondSummary& second : out.timeline) FinishSecond(second);
  merged = std::move(out);
  return std::nullopt;
}

void FinishOperation(OperationSummary& op, double durationSeconds) {
  const OutcomeCounts& o = op.outcomes;
  op.count = o.success + o.sendFailure + o.httpStatus + o.undecodable + o.code;
  op.failures = op.count - o.success;
  op.ratePerSecond = durationSeconds > 0 ? static_cast<double>(op.count) / durationSeconds : 0;
  const auto latency = std::make_unique<LatencyHistogram>(op.histogram);  // 32 KiB: not on the stack
  op.meanMs = latency->Mean() / kNsPerMs;
  op.p50Ms = Ms(latency->ValueAtPercentile(50));
  op.p90Ms = Ms(latency->ValueAtPercentile(90));
  op.p95Ms = Ms(latency->ValueAtPercentile(95));
  op.p99Ms = Ms(latency->ValueAtPercentile(99));
  op.maxMs = Ms(latency->Max());
}

OperationSummary TotalOf(const std::vector<OperationSummary>& operations, double durationSeconds) {
  OperationSummary total;
  total.name = "total";
  const auto latency = std::make_unique<LatencyHistogram>();
  for (const OperationSummary& op : operations) {
    Add(total.outcomes, op.outcomes);
    latency->Merge(op.histogram);
  }
  total.histogram = latency->Data();
  FinishOperation(total, durationSeconds);
  return total;
}

void FinishSecond(SecondSummary& second) {
  const TimelineHistogram latency(second.latency);
  second.p50Ms = Ms(latency.ValueAtPercentile(50));
  second.p95Ms = Ms(latency.ValueAtPercentile(95));
  second.p99Ms = Ms(latency.ValueAtPercentile(99));
}

}  // namespace stats
