#pragma once
// What a run tells its user at the end: per remote operation the counts by
// outcome, the rate and the latency percentiles, per second the requests,
// failures and latency, and the run's settings. Written as
// <run>.summary.json; the histograms in it merge exactly, so summaries of
// processes that ran disjoint teams add up to the summary of one process.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "json/codec.h"
#include "stats/histogram.h"

namespace stats {

// How one exchange ended.
enum class Outcome : std::uint8_t {
  Success,      // HTTP 200, decoded, code 200
  SendFailure,  // the request could not be built, sent, or its reply read in full
  HttpStatus,   // the server answered with an HTTP status other than 200
  Undecodable,  // HTTP 200, but the reply could not be decoded
  Code,         // decoded, but its code was not 200
};
inline constexpr std::size_t kOutcomes = 5;
// The names in files and metrics, in the order of Outcome.
inline constexpr std::array<std::string_view, kOutcomes> kOutcomeNames = {"success", "send_failure", "http_status",
                                                                          "undecodable", "code"};

struct OutcomeCounts {
  std::uint64_t success = 0;
  std::uint64_t sendFailure = 0;
  std::uint64_t httpStatus = 0;
  std::uint64_t undecodable = 0;
  std::uint64_t code = 0;

  friend bool operator==(const OutcomeCounts&, const OutcomeCounts&) = default;
};

// One second of the run (wall clock, Unix seconds), all operations together
// or one of them. Seconds without a request are left out. Past the first
// hour of a run a record stands for several seconds (`seconds` of them,
// from `unixSecond` on): see RecordBook.
struct SecondSummary {
  std::int64_t unixSecond = 0;
  std::uint64_t requests = 0;
  std::uint64_t failures = 0;
  double p50Ms = 0;
  double p95Ms = 0;
  double p99Ms = 0;
  HistogramData latency;  // TimelineHistogram layout (coarser)
  std::int64_t seconds = 1;
  // The most run threads and pool or detached runs going at once in it.
  std::int64_t activeThreads = 0;
  std::int64_t activeRuns = 0;

  friend bool operator==(const SecondSummary&, const SecondSummary&) = default;
};

// One remote operation, or the total of all of them.
struct OperationSummary {
  std::string name;
  std::uint64_t count = 0;     // every exchange, whatever its outcome
  std::uint64_t failures = 0;  // count − outcomes.success
  OutcomeCounts outcomes;
  double ratePerSecond = 0;  // count / the run's duration
  double meanMs = 0;
  double p50Ms = 0;
  double p90Ms = 0;
  double p95Ms = 0;
  double p99Ms = 0;
  double maxMs = 0;
  HistogramData histogram;  // LatencyHistogram layout (every outcome)
  double minMs = 0;                 // the shortest, within 0.4 % (from the histogram)
  std::uint64_t bytesSent = 0;      // request bodies, every exchange
  std::uint64_t bytesReceived = 0;  // reply bodies, every exchange that got one
  // Paced passes: service time + the pass's lateness. Count 0 without any.
  double responseP50Ms = 0;
  double responseP90Ms = 0;
  double responseP95Ms = 0;
  double responseP99Ms = 0;
  double responseMaxMs = 0;
  HistogramData responseHistogram;  // LatencyHistogram layout
  std::vector<SecondSummary> timeline;  // this operation's seconds, as the run's

  friend bool operator==(const OperationSummary&, const OperationSummary&) = default;
};

// One pass/fail threshold as the run measured it.
struct ThresholdResult {
  std::string expr;  // as the user wrote it
  double value = 0;  // the measured figure, in the threshold's unit
  bool ok = false;

  friend bool operator==(const ThresholdResult&, const ThresholdResult&) = default;
};

struct Setting {
  std::string name;
  std::string value;

  friend bool operator==(const Setting&, const Setting&) = default;
};

// Teams first … first + count − 1 ran in one process.
struct TeamRange {
  std::int64_t first = 0;
  std::int64_t count = 0;

  friend bool operator==(const TeamRange&, const TeamRange&) = default;
};

// The clock the run's times are on: the system clock corrected by the
// network time offset when the time service had synchronised.
struct ClockInfo {
  bool synchronised = false;
  std::int64_t offsetMs = 0;

  friend bool operator==(const ClockInfo&, const ClockInfo&) = default;
};

// A failure line of the run's threads (level 4, the text after the thread's
// number): how often it was written, first and last on the run's clock.
struct ErrorSummary {
  std::string text;
  std::uint64_t count = 0;
  std::int64_t firstUnixMs = 0;
  std::int64_t lastUnixMs = 0;

  friend bool operator==(const ErrorSummary&, const ErrorSummary&) = default;
};

// One summary that a merge joined: the file it came from and what that
// process ran with.
struct PartSummary {
  std::string file;
  std::string runId;
  std::vector<TeamRange> teams;
  std::vector<Setting> settings;

  friend bool operator==(const PartSummary&, const PartSummary&) = default;
};

inline constexpr std::string_view kSummarySchema = "imtest-summary";
inline constexpr std::int64_t kSummaryVersion = 1;

// Run status, worst last: merging keeps the worst.
inline constexpr std::string_view kStatusCompleted = "completed";  // every entry succeeded
inline constexpr std::string_view kStatusFailed = "failed";        // something failed, the run went on
inline constexpr std::string_view kStatusStopped = "stopped";      // stopped by a failure or a signal

struct RunSummary {
  std::string schema{kSummarySchema};
  std::int64_t version = kSummaryVersion;
  std::string run;  // the scenario's file title
  std::string status{kStatusCompleted};
  std::int64_t startUnixMs = 0;
  std::int64_t endUnixMs = 0;
  double durationSeconds = 0;  // (end − start) / 1000
  ClockInfo clock;
  std::int64_t processes = 1;     // how many summaries were merged into this one
  std::vector<TeamRange> teams;   // ascending by first
  std::vector<Setting> settings;  // in the order the program gave them
  OperationSummary total;         // name "total"
  std::vector<OperationSummary> operations;  // ascending by name
  std::vector<SecondSummary> timeline;       // ascending by second
  std::uint64_t latePasses = 0;              // paced passes that started after they were due
  double maxLatenessMs = 0;                  // how late the latest of them started
  std::vector<ThresholdResult> thresholds;   // in the order they were given
  std::string runId;           // shared by the shards of one run
  std::string scenarioDigest;  // SHA-256 of the scenario file, hexadecimal
  std::vector<PartSummary> parts;    // merged: every part, in the order given
  std::vector<ErrorSummary> errors;  // most frequent first

  friend bool operator==(const RunSummary&, const RunSummary&) = default;
};

constexpr auto jsonFields(std::type_identity<OutcomeCounts>) {
  using O = OutcomeCounts;
  return std::tuple{json::field("success", &O::success), json::field("send_failure", &O::sendFailure),
                    json::field("http_status", &O::httpStatus), json::field("undecodable", &O::undecodable),
                    json::field("code", &O::code)};
}
constexpr auto jsonFields(std::type_identity<OperationSummary>) {
  using O = OperationSummary;
  return std::tuple{json::field("name", &O::name),           json::field("count", &O::count),
                    json::field("failures", &O::failures),   json::field("outcomes", &O::outcomes),
                    json::field("rate_per_s", &O::ratePerSecond), json::field("mean_ms", &O::meanMs),
                    json::field("p50_ms", &O::p50Ms),        json::field("p90_ms", &O::p90Ms),
                    json::field("p95_ms", &O::p95Ms),        json::field("p99_ms", &O::p99Ms),
                    json::field("max_ms", &O::maxMs),        json::field("histogram", &O::histogram),
                    json::field("min_ms", &O::minMs),        json::field("bytes_sent", &O::bytesSent),
                    json::field("bytes_received", &O::bytesReceived),
                    json::field("response_p50_ms", &O::responseP50Ms),
                    json::field("response_p90_ms", &O::responseP90Ms),
                    json::field("response_p95_ms", &O::responseP95Ms),
                    json::field("response_p99_ms", &O::responseP99Ms),
                    json::field("response_max_ms", &O::responseMaxMs),
                    json::field("response_histogram", &O::responseHistogram),
                    json::field("timeline", &O::timeline)};
}
constexpr auto jsonFields(std::type_identity<SecondSummary>) {
  using S = SecondSummary;
  return std::tuple{json::field("unix_second", &S::unixSecond), json::field("requests", &S::requests),
                    json::field("failures", &S::failures),      json::field("p50_ms", &S::p50Ms),
                    json::field("p95_ms", &S::p95Ms),           json::field("p99_ms", &S::p99Ms),
                    json::field("latency", &S::latency),        json::field("seconds", &S::seconds),
                    json::field("active_threads", &S::activeThreads), json::field("active_runs", &S::activeRuns)};
}
constexpr auto jsonFields(std::type_identity<ThresholdResult>) {
  using T = ThresholdResult;
  return std::tuple{json::field("expr", &T::expr), json::field("value", &T::value), json::field("ok", &T::ok)};
}
constexpr auto jsonFields(std::type_identity<ErrorSummary>) {
  using E = ErrorSummary;
  return std::tuple{json::field("text", &E::text), json::field("count", &E::count),
                    json::field("first_unix_ms", &E::firstUnixMs), json::field("last_unix_ms", &E::lastUnixMs)};
}
constexpr auto jsonFields(std::type_identity<Setting>) {
  return std::tuple{json::field("name", &Setting::name), json::field("value", &Setting::value)};
}
constexpr auto jsonFields(std::type_identity<TeamRange>) {
  return std::tuple{json::field("first", &TeamRange::first), json::field("count", &TeamRange::count)};
}
constexpr auto jsonFields(std::type_identity<PartSummary>) {
  using P = PartSummary;
  return std::tuple{json::field("file", &P::file), json::field("run_id", &P::runId), json::field("teams", &P::teams),
                    json::field("settings", &P::settings)};
}
constexpr auto jsonFields(std::type_identity<ClockInfo>) {
  return std::tuple{json::field("synchronised", &ClockInfo::synchronised),
                    json::field("offset_ms", &ClockInfo::offsetMs)};
}
constexpr auto jsonFields(std::type_identity<RunSummary>) {
  using R = RunSummary;
  return std::tuple{json::field("schema", &R::schema),
                    json::field("version", &R::version),
                    json::field("run", &R::run),
                    json::field("status", &R::status),
                    json::field("start_unix_ms", &R::startUnixMs),
                    json::field("end_unix_ms", &R::endUnixMs),
                    json::field("duration_s", &R::durationSeconds),
                    json::field("clock", &R::clock),
                    json::field("processes", &R::processes),
                    json::field("teams", &R::teams),
                    json::field("settings", &R::settings),
                    json::field("total", &R::total),
                    json::field("operations", &R::operations),
                    json::field("timeline", &R::timeline),
                    json::field("run_id", &R::runId),
                    json::field("scenario_digest", &R::scenarioDigest),
                    json::field("parts", &R::parts),
                    json::field("errors", &R::errors),
                    json::field("late_passes", &R::latePasses),
                    json::field("max_lateness_ms", &R::maxLatenessMs),
                    json::field("thresholds", &R::thresholds)};
}

// Reads a summary file's text: the schema and version are checked; an error
// text names what is wrong.
std::optional<std::string> DecodeSummary(std::string_view text, RunSummary& summary);

// Joins the summaries of processes that ran disjoint teams of one run:
// counts and histograms add exactly, percentiles and rates are computed
// again over the joint span (earliest start to latest end), seconds with the
// same Unix second add up, team ranges and process counts join, the status
// is the worst, failure texts add up, the run name and clock are the first
// one's; `parts` records every part's teams and settings, `settings` keeps
// those that every part shares. An error text, naming the parts by `names`
// (their files), when the list is empty, two parts are of different runs or
// scenarios, or two team ranges overlap.
std::optional<std::string> MergeSummaries(const std::vector<RunSummary>& parts, RunSummary& merged,
                                          const std::vector<std::string>& names = {});

// At most kMaxErrorTexts failure texts are kept: the most frequent, and the
// rest counted together under kOtherErrors.
inline constexpr std::size_t kMaxErrorTexts = 100;
inline constexpr std::string_view kOtherErrors = "(other failure texts)";
// Sorts `errors` most frequent first and folds those beyond the bound.
void BoundErrors(std::vector<ErrorSummary>& errors);

// Fills count, failures, rate and percentiles of `op` from its outcomes and
// histogram over `durationSeconds`.
void FinishOperation(OperationSummary& op, double durationSeconds);

// The operation named "total": the outcomes and histograms of `operations`
// added up, finished over `durationSeconds`.
OperationSummary TotalOf(const std::vector<OperationSummary>& operations, double durationSeconds);

// Fills the percentiles of `second` from its latency histogram.
void FinishSecond(SecondSummary& second);

// The exchanges of `op` a second over the seconds in which it ran (from the
// start of its first second to the end of its last, within the run), or
// its rate over the whole run when it has no timeline.
double ActiveRate(const OperationSummary& op, const RunSummary& summary);

}  // namespace stats
