/*
 * Reads, merges and finishes run summaries. DecodeSummary checks the schema and version before it
 * hands the decoded summary to the caller. MergeSummaries first rejects parts of different runs or
 * scenarios and overlapping team ranges. It then takes the first part's identity, widens the span
 * to the earliest start and latest end, and adds operations, seconds and failure texts by key
 * through Join. Rates and percentiles are computed again from the joined counts and histograms by
 * FinishOperation, TotalOf and FinishSecond, and BoundErrors caps the failure texts.
 */
#include "stats/summary.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <type_traits>

namespace stats {

namespace {

// Histograms hold nanoseconds: 2,500,000 ns becomes 2.5 ms.
constexpr double kNsPerMs = 1e6;

double Ms(std::int64_t ns) { return static_cast<double>(ns) / kNsPerMs; }

// Adds all five outcome counters; used both to join one operation across parts and to build the
// total.
void Add(OutcomeCounts& sum, const OutcomeCounts& more) {
  sum.success += more.success;
  sum.sendFailure += more.sendFailure;
  sum.httpStatus += more.httpStatus;
  sum.undecodable += more.undecodable;
  sum.code += more.code;
}

// Unknown ones rank worst: a status this program does not know is no success.
std::size_t StatusRank(std::string_view status) {
  // The rank is the index in kOrder: completed 0, failed 1, stopped 2; find returns end for any
  // other text, giving 3.
  constexpr std::array<std::string_view, 3> kOrder = {kStatusCompleted, kStatusFailed, kStatusStopped};
  return static_cast<std::size_t>(std::find(kOrder.begin(), kOrder.end(), status) - kOrder.begin());
}

std::string TeamsText(std::int64_t first, std::int64_t last) {
  // (4, 4) gives "team 4", (4, 7) gives "teams 4 to 7".
  return first == last ? "team " + std::to_string(first)
                       : "teams " + std::to_string(first) + " to " + std::to_string(last);
}

// The name of part i in messages: its file when the caller gave one.
std::string NameOf(const std::vector<std::string>& names, std::size_t i) {
  // Past the end of names a 1-based label is used, e.g. i = 2 with no names gives "summary 3".
  return i < names.size() ? names[i] : "summary " + std::to_string(i + 1);
}

// A team range with the index of the part that ran it, so an overlap message can name that part.
struct OwnedRange {
  TeamRange range;
  std::size_t part;
};

// The ranges in ascending order, or the text naming the teams that two
// parts both ran (exactly those) and the two parts.
std::optional<std::string> JoinTeams(const std::vector<RunSummary>& parts, const std::vector<std::string>& names,
                                     std::vector<TeamRange>& teams) {
  std::vector<OwnedRange> owned;
  for (std::size_t i = 0; i < parts.size(); ++i)
    for (const TeamRange& range : parts[i].teams) owned.push_back({range, i});
  // Stable, so ranges with the same first team stay in input order, which decides which part the
  // message names first.
  std::stable_sort(owned.begin(), owned.end(),
                   [](const OwnedRange& a, const OwnedRange& b) { return a.range.first < b.range.first; });
  const OwnedRange* reach = nullptr;  // of the ranges with teams so far, the one that ends last
  for (const OwnedRange& o : owned) {
    teams.push_back(o.range);
    // Empty ranges are still copied into teams, but they cannot overlap and never become reach.
    if (o.range.count <= 0) continue;
    const std::int64_t end = o.range.first + o.range.count;
    // Ranges are sorted by first, and reach ends furthest, so if any earlier range covers
    // o.range.first then reach does. Example: reach 0 count 10 ends at 10, o 8 count 5 ends at 13,
    // last = min(13, 10) − 1 = 9, "teams 8 to 9".
    if (reach && reach->range.first + reach->range.count > o.range.first) {
      const std::int64_t last = std::min(end, reach->range.first + reach->range.count) - 1;
      const std::string teamsText = TeamsText(o.range.first, last);
      if (reach->part == o.part) return "summaries overlap: " + NameOf(names, o.part) + " ran " + teamsText + " twice";
      return "summaries overlap: " + NameOf(names, reach->part) + " and " + NameOf(names, o.part) + " both ran " +
             teamsText;
    }
    // A range lying inside reach leaves reach as it is; the pointer stays valid because owned is
    // not resized in this loop.
    if (!reach || end > reach->range.first + reach->range.count) reach = &o;
  }
  return std::nullopt;
}

// A text that two parts must share: the first part that differs from the
// first one, named with both values.
std::optional<std::string> SameRun(const std::vector<RunSummary>& parts, const std::vector<std::string>& names) {
  const auto shortened = [](const std::string& value) {
    // Values are cut to 16 characters, and an empty one reads "none".
    constexpr std::size_t kShown = 16;
    return value.empty() ? std::string("none") : "\"" + value.substr(0, kShown) + "\"";
  };
  // Every part is compared with the first only; the run id is checked before the digest, so a run
  // mismatch is reported first.
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const std::string both = NameOf(names, 0) + " and " + NameOf(names, i);
    if (parts[i].runId != parts[0].runId)
      return both + " are parts of different runs (run id " + shortened(parts[0].runId) + " and " +
             shortened(parts[i].runId) + ")";
    if (parts[i].scenarioDigest != parts[0].scenarioDigest)
      return both + " ran different scenarios (scenario digest " + shortened(parts[0].scenarioDigest) + " and " +
             shortened(parts[i].scenarioDigest) + ")";
  }
  return std::nullopt;
}

// Each input's own parts when it was merged already, else itself.
std::vector<PartSummary> JoinParts(const std::vector<RunSummary>& parts, const std::vector<std::string>& names) {
  std::vector<PartSummary> joined;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const RunSummary& part = parts[i];
    // A summary that was itself a merge adds its recorded parts, so merging merged summaries keeps
    // one record per file first merged.
    if (!part.parts.empty()) {
      joined.insert(joined.end(), part.parts.begin(), part.parts.end());
    } else {
      joined.push_back({NameOf(names, i), part.runId, part.teams, part.settings});
    }
  }
  return joined;
}

// The settings every part ran with, in the first part's order; those that
// differ are in each part's record.
std::vector<Setting> CommonSettings(const std::vector<PartSummary>& parts) {
  std::vector<Setting> common;
  // parts is not empty here, since each input adds at least one record. Setting compares name and
  // value, so one name with different values is left out.
  for (const Setting& s : parts.front().settings) {
    const bool everywhere = std::all_of(parts.begin(), parts.end(), [&s](const PartSummary& p) {
      return std::find(p.settings.begin(), p.settings.end(), s) != p.settings.end();
    });
    if (everywhere) common.push_back(s);
  }
  return common;
}

// Histogram must match the layout in sum: LatencyHistogram for operations, TimelineHistogram for
// seconds.
template <class Histogram>
void AddHistogram(HistogramData& sum, const HistogramData& more) {
  const auto joined = std::make_unique<Histogram>(sum);  // LatencyHistogram: 32 KiB, not on the stack
  joined->Merge(more);
  sum = joined->Data();
}

// Records of different lengths at one Unix second (processes whose coarser
// seconds began at different instants) keep the longer one.
void AddSecond(SecondSummary& sum, const SecondSummary& more) {
  sum.requests += more.requests;
  sum.failures += more.failures;
  sum.seconds = std::max(sum.seconds, more.seconds);
  AddHistogram<TimelineHistogram>(sum.latency, more.latency);
  // Processes run side by side: their threads add up.
  sum.activeThreads += more.activeThreads;
  sum.activeRuns += more.activeRuns;
}

// The entries of the parts' lists, those with the same key added up, in
// ascending order of the key.
template <class Entry, class Part, class KeyOf, class AddTo>
std::vector<Entry> Join(const std::vector<Part>& parts, std::vector<Entry> Part::*list, KeyOf keyOf, AddTo add) {
  // The map yields one entry per key in ascending key order; cvref is stripped because mem_fn on a
  // data member returns a reference.
  std::map<std::remove_cvref_t<std::invoke_result_t<KeyOf, const Entry&>>, Entry> joined;
  for (const Part& part : parts) {
    for (const Entry& entry : part.*list) {
      // The first entry for a key is copied as it is; later ones are added into it.
      const auto [at, made] = joined.try_emplace(keyOf(entry), entry);
      if (!made) add(at->second, entry);
    }
  }
  std::vector<Entry> entries;
  for (auto& [key, entry] : joined) entries.push_back(std::move(entry));
  return entries;
}

// The two lists are wrapped as parts so Join can be reused, and the percentiles are computed again
// afterwards.
std::vector<SecondSummary> JoinTimelines(const std::vector<SecondSummary>& a, const std::vector<SecondSummary>& b) {
  struct Holder {
    std::vector<SecondSummary> seconds;
  };
  std::vector<SecondSummary> joined =
      Join(std::vector<Holder>{{a}, {b}}, &Holder::seconds, std::mem_fn(&SecondSummary::unixSecond), AddSecond);
  for (SecondSummary& second : joined) FinishSecond(second);
  return joined;
}

void AddOperation(OperationSummary& sum, const OperationSummary& more) {
  Add(sum.outcomes, more.outcomes);
  AddHistogram<LatencyHistogram>(sum.histogram, more.histogram);
  AddHistogram<LatencyHistogram>(sum.responseHistogram, more.responseHistogram);
  sum.bytesSent += more.bytesSent;
  sum.bytesReceived += more.bytesReceived;
  // Without a timeline in more, sum's timeline, already finished, is kept as it is.
  if (!more.timeline.empty()) sum.timeline = JoinTimelines(sum.timeline, more.timeline);
}

// Counts add; first is the earliest and last the latest of both.
void AddError(ErrorSummary& sum, const ErrorSummary& more) {
  sum.count += more.count;
  sum.firstUnixMs = std::min(sum.firstUnixMs, more.firstUnixMs);
  sum.lastUnixMs = std::max(sum.lastUnixMs, more.lastUnixMs);
}

}  // namespace

std::optional<std::string> DecodeSummary(std::string_view text, RunSummary& summary) {
  // Defaults a file cannot leave in place, so missing fields are told apart from RunSummary's own
  // defaults, which would pass both checks.
  constexpr std::int64_t kAbsent = std::numeric_limits<std::int64_t>::min();
  RunSummary read;
  read.schema.clear();  // a file without them is no summary
  read.version = kAbsent;
  if (auto err = json::decode(text, read)) return "not an imtest summary: " + *err;
  if (read.schema.empty() || read.version == kAbsent) return std::string("not an imtest summary (no schema or version)");
  if (read.schema != kSummarySchema) {
    return "not an imtest summary: schema \"" + read.schema + "\", expected \"" + std::string(kSummarySchema) + "\"";
  }
  if (read.version != kSummaryVersion) {
    return "run summary version " + std::to_string(read.version) + " is not supported (this program reads version " +
           std::to_string(kSummaryVersion) + ")";
  }
  // summary is assigned only on success; on any error the caller's summary is untouched.
  summary = std::move(read);
  return std::nullopt;
}

std::optional<std::string> MergeSummaries(const std::vector<RunSummary>& parts, RunSummary& merged,
                                          const std::vector<std::string>& names) {
  if (parts.empty()) return "no summaries to merge";
  RunSummary out;
  if (auto err = SameRun(parts, names)) return err;
  if (auto err = JoinTeams(parts, names, out.teams)) return err;
  const RunSummary& first = parts.front();
  out.run = first.run;
  out.clock = first.clock;
  out.runId = first.runId;
  out.scenarioDigest = first.scenarioDigest;
  out.parts = JoinParts(parts, names);
  out.settings = CommonSettings(out.parts);
  // Seeded from the first part, then narrowed and widened by min and max over every part, first
  // included.
  out.startUnixMs = first.startUnixMs;
  out.endUnixMs = first.endUnixMs;
  // Reset, then summed: merging merged summaries of 2 and 3 processes gives 5.
  out.processes = 0;
  for (const RunSummary& part : parts) {
    // out.status starts as completed and keeps the highest rank, e.g. completed, stopped, failed
    // gives stopped.
    if (StatusRank(part.status) > StatusRank(out.status)) out.status = part.status;
    out.startUnixMs = std::min(out.startUnixMs, part.startUnixMs);
    out.endUnixMs = std::max(out.endUnixMs, part.endUnixMs);
    out.processes += part.processes;
  }
  // Start 1000 and end 61500 give 60.5 s.
  out.durationSeconds = static_cast<double>(out.endUnixMs - out.startUnixMs) / 1000;
  out.operations = Join(parts, &RunSummary::operations, std::mem_fn(&OperationSummary::name), AddOperation);
  // Rates are taken over the joint span, not each part's own duration.
  for (OperationSummary& op : out.operations) FinishOperation(op, out.durationSeconds);
  // The total is rebuilt from the joined operations; the parts' totals are not read.
  out.total = TotalOf(out.operations, out.durationSeconds);
  out.timeline = Join(parts, &RunSummary::timeline, std::mem_fn(&SecondSummary::unixSecond), AddSecond);
  for (SecondSummary& second : out.timeline) FinishSecond(second);
  // Texts are keyed exactly, so parts' kOtherErrors entries add into one entry before bounding.
  out.errors = Join(parts, &RunSummary::errors, std::mem_fn(&ErrorSummary::text), AddError);
  BoundErrors(out.errors);
  for (const RunSummary& part : parts) {
    out.latePasses += part.latePasses;
    out.maxLatenessMs = std::max(out.maxLatenessMs, part.maxLatenessMs);
  }
  merged = std::move(out);
  return std::nullopt;
}

void FinishOperation(OperationSummary& op, double durationSeconds) {
  const OutcomeCounts& o = op.outcomes;
  // failures is everything but success, e.g. 10 exchanges with 7 successes give 3.
  op.count = o.success + o.sendFailure + o.httpStatus + o.undecodable + o.code;
  op.failures = op.count - o.success;
  // A zero or negative duration gives rate 0 instead of dividing.
  op.ratePerSecond = durationSeconds > 0 ? static_cast<double>(op.count) / durationSeconds : 0;
  const auto latency = std::make_unique<LatencyHistogram>(op.histogram);  // 32 KiB: not on the stack
  op.meanMs = latency->Mean() / kNsPerMs;
  op.p50Ms = Ms(latency->ValueAtPercentile(50));
  op.p90Ms = Ms(latency->ValueAtPercentile(90));
  op.p95Ms = Ms(latency->ValueAtPercentile(95));
  op.p99Ms = Ms(latency->ValueAtPercentile(99));
  op.maxMs = Ms(latency->Max());
  op.minMs = Ms(latency->ValueAtPercentile(0));
  const auto response = std::make_unique<LatencyHistogram>(op.responseHistogram);
  op.responseP50Ms = Ms(response->ValueAtPercentile(50));
  op.responseP90Ms = Ms(response->ValueAtPercentile(90));
  op.responseP95Ms = Ms(response->ValueAtPercentile(95));
  op.responseP99Ms = Ms(response->ValueAtPercentile(99));
  op.responseMaxMs = Ms(response->Max());
}

void BoundErrors(std::vector<ErrorSummary>& errors) {
  // Stable: texts with equal counts keep their order from Join, ascending by text.
  std::stable_sort(errors.begin(), errors.end(),
                   [](const ErrorSummary& a, const ErrorSummary& b) { return a.count > b.count; });
  if (errors.size() <= kMaxErrorTexts) return;
  // lastUnixMs starts at 0 for max; firstUnixMs starts at the first folded entry so min can only
  // lower it.
  ErrorSummary other{std::string(kOtherErrors), 0, errors[kMaxErrorTexts - 1].firstUnixMs, 0};
  // With 150 texts, entries 99 to 149 fold into one, leaving 99 texts plus kOtherErrors, 100 in
  // all.
  for (std::size_t i = kMaxErrorTexts - 1; i < errors.size(); ++i) {
    other.count += errors[i].count;
    other.firstUnixMs = std::min(other.firstUnixMs, errors[i].firstUnixMs);
    other.lastUnixMs = std::max(other.lastUnixMs, errors[i].lastUnixMs);
  }
  errors.resize(kMaxErrorTexts - 1);
  errors.push_back(std::move(other));
}

OperationSummary TotalOf(const std::vector<OperationSummary>& operations, double durationSeconds) {
  OperationSummary total;
  total.name = "total";
  // The total's timeline stays empty, so ActiveRate gives the total its whole-run rate.
  const auto latency = std::make_unique<LatencyHistogram>();
  const auto response = std::make_unique<LatencyHistogram>();
  for (const OperationSummary& op : operations) {
    Add(total.outcomes, op.outcomes);
    latency->Merge(op.histogram);
    response->Merge(op.responseHistogram);
    total.bytesSent += op.bytesSent;
    total.bytesReceived += op.bytesReceived;
  }
  total.histogram = latency->Data();
  total.responseHistogram = response->Data();
  FinishOperation(total, durationSeconds);
  return total;
}

void FinishSecond(SecondSummary& second) {
  const TimelineHistogram latency(second.latency);
  second.p50Ms = Ms(latency.ValueAtPercentile(50));
  second.p95Ms = Ms(latency.ValueAtPercentile(95));
  second.p99Ms = Ms(latency.ValueAtPercentile(99));
}

// The window runs from the first second's start to the last record's end, clipped to the run.
// Example: seconds 100 to 159 (one each), run 100500 to 170000 ms: 100500 to 160000, 59.5 s; 1190
// exchanges give 20 a second.
double ActiveRate(const OperationSummary& op, const RunSummary& summary) {
  if (op.timeline.empty()) return op.ratePerSecond;
  const std::int64_t fromMs = std::max(op.timeline.front().unixSecond * 1000, summary.startUnixMs);
  const SecondSummary& last = op.timeline.back();
  const std::int64_t toMs = std::min((last.unixSecond + last.seconds) * 1000, summary.endUnixMs);
  // An empty or inverted window falls back to the whole-run rate.
  if (toMs <= fromMs) return op.ratePerSecond;
  return static_cast<double>(op.count) * 1000 / static_cast<double>(toMs - fromMs);
}

}  // namespace stats
