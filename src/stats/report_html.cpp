/*
 * Renders a run summary as one self-contained HTML page, styled inline, with its charts drawn as
 * inline SVG. ReportHtml strings the sections together in a fixed order: facts, settings, parts,
 * totals, thresholds, operations, failures, charts over time and latency distributions; every text
 * taken from the summary goes through Escape. The charts over time share one set of columns:
 * ColumnsOf finds the span of every timeline, TimeColumns cuts it into at most kMaxPoints columns,
 * Gather folds the per-second records into ColumnData, and X places each column on the x axis in
 * seconds since the start.
 */
#include "stats/report_html.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include "stats/format.h"
#include "stats/histogram.h"
#include "stats/svg_chart.h"

namespace stats {
namespace {

using svg::Escape;

// Laid out for a window of 1 280 px: the main column is at most 1 240 px
// wide with 20 px padding, and every table fits in it (see the operations
// table's columns).
constexpr std::string_view kStyle =
    "body{margin:0;background:#f8fafc;color:#1e293b;"
    "font:14px/1.45 system-ui,-apple-system,\"Segoe UI\",Roboto,\"Helvetica Neue\",Arial,"
    "\"Noto Sans CJK SC\",\"PingFang SC\",\"Microsoft YaHei\",sans-serif}"
    "main{max-width:1240px;margin:0 auto;padding:16px 20px 48px;box-sizing:border-box}"
    "h1{font-size:22px;margin:8px 0 4px}"
    "h2{font-size:17px;margin:28px 0 8px;padding-bottom:4px;border-bottom:1px solid #e2e8f0}"
    "h3{font-size:15px;margin:18px 0 4px}"
    "dl.facts{display:grid;grid-template-columns:max-content 1fr;gap:2px 16px;margin:8px 0}"
    "dt{color:#64748b}dd{margin:0;overflow-wrap:anywhere}"
    ".wide{overflow-x:auto}"
    "table{border-collapse:collapse;background:#fff;font-size:13px;font-variant-numeric:tabular-nums}"
    "th,td{padding:3px 6px;border:1px solid #e2e8f0;text-align:left;vertical-align:top}"
    "th{background:#f1f5f9;font-weight:600;white-space:nowrap}"
    "td.num,th.num{text-align:right;white-space:nowrap}"
    "td.name{max-width:240px;overflow-wrap:anywhere}"
    "td.text{max-width:640px;overflow-wrap:anywhere}"
    ".status-completed{color:#15803d}.status-failed{color:#b45309}.status-stopped{color:#b91c1c}"
    ".empty,.note{color:#64748b;font-style:italic}"
    "svg.chart{display:block;width:100%;height:auto;background:#fff;border:1px solid #e2e8f0}"
    "svg text{font-size:12px;fill:#475569}"
    ".grid{stroke:#e2e8f0}.axis{stroke:#94a3b8}"
    ".series{fill:none;stroke-width:1.5;stroke-linejoin:round;stroke-linecap:round}";

// Charts of a long run keep at most this many columns a series: about one a
// pixel column of the widest page.
constexpr std::size_t kMaxPoints = 1200;
// Number of log-spaced bars in each latency distribution chart.
constexpr int kHistogramBins = 40;
// Per-operation charts are drawn for the slowest operations only.
constexpr std::size_t kSlowestOverTime = 5;
// At most this many distribution charts, one per operation, slowest by p99 first.
constexpr std::size_t kSlowestDistributions = 8;

constexpr std::string_view kBlue = "#2563eb";
constexpr std::string_view kRed = "#dc2626";
constexpr std::string_view kGreen = "#16a34a";
constexpr std::string_view kAmber = "#d97706";
constexpr std::string_view kPurple = "#7c3aed";
constexpr std::string_view kGrey = "#475569";
// One colour per line of the per-operation chart; its size is kSlowestOverTime, so the index into
// it stays in range.
constexpr std::array<std::string_view, kSlowestOverTime> kPalette = {kBlue, kRed, kGreen, kAmber, kPurple};

// Marks a column with no value, so that an empty column is not drawn as a zero.
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

// ---- tables ----------------------------------------------------------------

struct Column {
  // Written into each cell's data-col attribute, with the same name the summary file uses for the
  // field.
  std::string_view key;  // the summary file's key
  std::string_view heading;
  // Captureless lambdas convert to this plain function pointer, which lets the column tables be
  // const arrays.
  std::string (*cell)(const OperationSummary&);
};

// Times in ms; the widest cells ("123456.78", "1.23 MB") keep the table
// within the page.
const std::array<Column, 12> kColumns{{
    {"count", "count", [](const OperationSummary& o) { return FormatCount(o.count); }},
    {"failures", "failures", [](const OperationSummary& o) { return FormatCount(o.failures); }},
    {"rate_per_s", "rate/s", [](const OperationSummary& o) { return FormatRate(o.ratePerSecond); }},
    {"min_ms", "min", [](const OperationSummary& o) { return FormatMs(o.minMs); }},
    {"mean_ms", "mean", [](const OperationSummary& o) { return FormatMs(o.meanMs); }},
    {"p50_ms", "p50", [](const OperationSummary& o) { return FormatMs(o.p50Ms); }},
    {"p90_ms", "p90", [](const OperationSummary& o) { return FormatMs(o.p90Ms); }},
    {"p95_ms", "p95", [](const OperationSummary& o) { return FormatMs(o.p95Ms); }},
    {"p99_ms", "p99", [](const OperationSummary& o) { return FormatMs(o.p99Ms); }},
    {"max_ms", "max", [](const OperationSummary& o) { return FormatMs(o.maxMs); }},
    {"bytes_sent", "sent", [](const OperationSummary& o) { return FormatBytes(o.bytesSent); }},
    {"bytes_received", "received", [](const OperationSummary& o) { return FormatBytes(o.bytesReceived); }},
}};

// The outcome classes of failed exchanges, with the failures count repeated last to check them
// against.
const std::array<Column, 6> kOutcomeColumns{{
    {"success", "success", [](const OperationSummary& o) { return FormatCount(o.outcomes.success); }},
    {"send_failure", "send failure", [](const OperationSummary& o) { return FormatCount(o.outcomes.sendFailure); }},
    {"http_status", "HTTP status", [](const OperationSummary& o) { return FormatCount(o.outcomes.httpStatus); }},
    {"undecodable", "undecodable", [](const OperationSummary& o) { return FormatCount(o.outcomes.undecodable); }},
    {"code", "code", [](const OperationSummary& o) { return FormatCount(o.outcomes.code); }},
    {"failures", "failures", [](const OperationSummary& o) { return FormatCount(o.failures); }},
}};

// `named` must match the one given to NumberRow, or the headings shift one column against the
// cells.
template <std::size_t N>
void HeadingRow(std::string& out, const std::array<Column, N>& columns, bool named) {
  out += "<thead><tr>";
  if (named) out += "<th>operation</th>";
  for (const Column& c : columns) out += "<th class=\"num\">" + std::string(c.heading) + "</th>";
  out += "</tr></thead>";
}

// `rowHook` is the row's attribute: data-total or data-op="NAME".
template <std::size_t N>
void NumberRow(std::string& out, const std::array<Column, N>& columns, const OperationSummary& op, bool named,
               std::string_view rowHook) {
  // The hook goes in unescaped, so callers escape any operation name they put in it.
  out += "<tr " + std::string(rowHook) + ">";
  if (named) out += "<td class=\"name\" data-col=\"name\">" + Escape(op.name) + "</td>";
  // Each cell carries its column's key, so the numbers can be found in the page without counting
  // columns.
  for (const Column& c : columns)
    out += "<td class=\"num\" data-col=\"" + std::string(c.key) + "\">" + c.cell(op) + "</td>";
  out += "</tr>";
}

// Placed after the totals table only, though the operations table shares its units.
constexpr std::string_view kUnitsNote =
    "<p class=\"note\">times in ms; sent and received: request and reply bodies</p>";

// The run's total as a single unnamed row, using the same columns as the operations table.
std::string TotalsTable(const OperationSummary& total) {
  std::string out = "<div class=\"wide\"><table class=\"totals\">";
  HeadingRow(out, kColumns, false);
  out += "<tbody>";
  NumberRow(out, kColumns, total, false, "data-total");
  return out + "</tbody></table></div>" + std::string(kUnitsNote);
}

// Rows follow the order of the summary's operations; an empty list gives a placeholder instead of
// a bare heading row.
std::string OperationsTable(const std::vector<OperationSummary>& operations) {
  if (operations.empty()) return "<p class=\"empty\">no requests</p>";
  std::string out = "<div class=\"wide\"><table class=\"operations\">";
  HeadingRow(out, kColumns, true);
  out += "<tbody>";
  for (const OperationSummary& op : operations)
    NumberRow(out, kColumns, op, true, "data-op=\"" + Escape(op.name) + "\"");
  return out + "</tbody></table></div>";
}

// The outcome classes of the operations that failed, and of the total.
std::string OutcomesTable(const RunSummary& s) {
  // The whole table is skipped when the total has no failures; otherwise only operations with
  // failures get a row, and the total row comes last.
  if (s.total.failures == 0) return "<p class=\"empty\">no failed exchanges</p>";
  std::string out = "<div class=\"wide\"><table class=\"outcomes\">";
  HeadingRow(out, kOutcomeColumns, true);
  out += "<tbody>";
  for (const OperationSummary& op : s.operations)
    if (op.failures > 0) NumberRow(out, kOutcomeColumns, op, true, "data-outcomes=\"" + Escape(op.name) + "\"");
  NumberRow(out, kOutcomeColumns, s.total, true, "data-outcomes-total");
  return out + "</tbody></table></div>";
}

// Seconds after the run's start, with the UTC instant on hover.
std::string Moment(std::int64_t unixMs, std::int64_t startUnixMs) {
  // Seconds since the start, e.g. an error 1 500 ms after the start passes 1.5 to FormatSeconds;
  // the absolute UTC time shows only in the title tooltip.
  return "<span title=\"" + FormatUtc(unixMs) + "\">+" +
         FormatSeconds(static_cast<double>(unixMs - startUnixMs) / 1000) + " s</span>";
}

std::string ErrorsTable(const RunSummary& s) {
  if (s.errors.empty()) return "<p class=\"empty\">no failure lines</p>";
  std::string out =
      "<div class=\"wide\"><table class=\"errors\"><thead><tr><th>failure line</th><th class=\"num\">count</th>"
      "<th class=\"num\">first</th><th class=\"num\">last</th></tr></thead><tbody>";
  for (const ErrorSummary& e : s.errors)
    out += "<tr data-error><td class=\"text\" data-col=\"text\">" + Escape(e.text) +
           "</td><td class=\"num\" data-col=\"count\">" + FormatCount(e.count) +
           "</td><td class=\"num\" data-col=\"first\">" + Moment(e.firstUnixMs, s.startUnixMs) +
           "</td><td class=\"num\" data-col=\"last\">" + Moment(e.lastUnixMs, s.startUnixMs) + "</td></tr>";
  // The note follows the table and is shown only when there are failure lines.
  return out + "</tbody></table></div><p class=\"note\">the failure lines of the run threads, after their " +
         "thread number; times after the start</p>";
}

std::string SettingsTable(const std::vector<Setting>& settings) {
  if (settings.empty()) return "<p class=\"empty\">no settings</p>";
  std::string out = "<table class=\"settings\"><thead><tr><th>name</th><th>value</th></tr></thead><tbody>";
  // Both the name and the value are escaped, since either can contain any text.
  for (const Setting& s : settings) out += "<tr><td>" + Escape(s.name) + "</td><td>" + Escape(s.value) + "</td></tr>";
  return out + "</tbody></table>";
}

std::string ThresholdsTable(const std::vector<ThresholdResult>& results) {
  std::string out = "<table class=\"thresholds\"><thead><tr><th>threshold</th><th class=\"num\">value</th>"
                    "<th>result</th></tr></thead><tbody>";
  for (const ThresholdResult& r : results) {
    // The expression also serves as the row's hook, escaped because it sits inside an attribute.
    out += "<tr data-threshold=\"" + Escape(r.expr) + "\"><td>" + Escape(r.expr) + "</td><td class=\"num\">" +
           FormatMs(r.value) + "</td><td>" + (r.ok ? "✔ passed" : "✘ failed") + "</td></tr>";
  }
  return out + "</tbody></table>";
}

std::string TeamsText(const std::vector<TeamRange>& teams) {
  // Team ranges as text, e.g. {first 3, count 4} gives "3–6" and {first 7, count 1} gives "7";
  // numbers only, so nothing here needs escaping.
  if (teams.empty()) return "—";
  std::string out;
  for (const TeamRange& t : teams) {
    if (!out.empty()) out += ", ";
    out += std::to_string(t.first);
    if (t.count != 1) out += "–" + std::to_string(t.first + t.count - 1);
  }
  return out;
}

// A merged run's parts: each one's teams and the settings it alone had
// (those all shared are in the settings table).
std::string PartsTable(const RunSummary& s) {
  // A part's own settings are those with no equal entry among the shared settings; they are joined
  // with "; " and escaped together as one string.
  std::string out =
      "<h3>Parts</h3><div class=\"wide\"><table class=\"parts\"><thead><tr><th>summary</th><th>teams</th>"
      "<th>settings of its own</th></tr></thead><tbody>";
  for (const PartSummary& p : s.parts) {
    std::string own;
    for (const Setting& setting : p.settings)
      if (std::find(s.settings.begin(), s.settings.end(), setting) == s.settings.end())
        own += (own.empty() ? "" : "; ") + setting.name + " = " + setting.value;
    out += "<tr data-part><td class=\"text\">" + Escape(p.file) + "</td><td>" + TeamsText(p.teams) +
           "</td><td class=\"text\">" + (own.empty() ? "—" : Escape(own)) + "</td></tr>";
  }
  return out + "</tbody></table></div>";
}

// ---- the run's facts -------------------------------------------------------

std::string StatusText(const std::string& status) {
  // Only the three known statuses go in unescaped, and they also get a colouring class; any other
  // text is escaped and left unstyled.
  const bool known = status == kStatusCompleted || status == kStatusFailed || status == kStatusStopped;
  return known ? "<span class=\"status-" + status + "\">" + status + "</span>" : Escape(status);
}

std::string Facts(const RunSummary& s) {
  const auto fact = [](std::string_view name, const std::string& value) {
    return "<dt>" + std::string(name) + "</dt><dd>" + value + "</dd>";
  };
  // The clock fact is always written, including when no offset was applied.
  const std::string clock = std::string(s.clock.synchronised ? "synchronised" : "not synchronised") + ", offset " +
                            std::to_string(s.clock.offsetMs) + " ms";
  std::string out = "<dl class=\"facts\">" + fact("status", StatusText(s.status));
  // Run id and scenario digest appear only when set; the fixed facts after them are always
  // present.
  if (!s.runId.empty()) out += fact("run id", "<span data-fact=\"run_id\">" + Escape(s.runId) + "</span>");
  if (!s.scenarioDigest.empty())
    out += fact("scenario", "SHA-256 <span data-fact=\"scenario_digest\">" + Escape(s.scenarioDigest) + "</span>");
  return out + fact("start", "<span data-fact=\"start\">" + FormatUtc(s.startUnixMs) + "</span>") +
         fact("end", "<span data-fact=\"end\">" + FormatUtc(s.endUnixMs) + "</span>") +
         fact("duration", FormatSeconds(s.durationSeconds) + " s") + fact("processes", std::to_string(s.processes)) +
         fact("teams", TeamsText(s.teams)) + fact("clock", clock) + "</dl>";
}

// ---- charts over time ------------------------------------------------------

// The seconds from the first to the last of the timelines, cut into at most
// kMaxPoints columns of `width` whole seconds each.
struct TimeColumns {
  // Unix second at which column 0 begins.
  std::int64_t first = 0;
  // Seconds per column, at least 1.
  std::int64_t width = 1;
  // Number of columns, at least 1 since the constructor counts at least one second.
  std::size_t count = 1;

  // Width is the smallest whole number of seconds that keeps the count within kMaxPoints, e.g. 3
  // 600 seconds give width 3 and 1 200 columns, 1 300 give width 2 and 650 columns, 100 give width
  // 1 and 100 columns. low must not exceed high; ColumnsOf ensures that.
  TimeColumns(std::int64_t low, std::int64_t high) : first(low) {
    const std::int64_t seconds = high - low + 1;
    width = (seconds + static_cast<std::int64_t>(kMaxPoints) - 1) / static_cast<std::int64_t>(kMaxPoints);
    count = static_cast<std::size_t>((seconds + width - 1) / width);
  }
  // Clamped at both ends: a second before `first` falls in column 0 and one past the end falls in
  // the last column.
  std::size_t Of(std::int64_t second) const {
    return std::min(count - 1, static_cast<std::size_t>(std::max<std::int64_t>(0, (second - first) / width)));
  }
  // A column's first Unix second, as a double for chart positions.
  double Start(std::size_t column) const {
    return static_cast<double>(first) + static_cast<double>(column) * static_cast<double>(width);
  }
};

// What a column of a timeline adds up to.
struct ColumnData {
  // Counts may come in shares from records that span several columns (see SpreadCounts).
  std::uint64_t requests = 0;
  std::uint64_t failures = 0;
  // Activity and latency come only from records whose first second falls in this column.
  std::int64_t activeThreads = 0;
  std::int64_t activeRuns = 0;
  // Number of records whose first second is in this column; 0 means nothing was recorded there.
  std::size_t seconds = 0;  // with a record
  // The column's single record while it has exactly one; cleared once a second one arrives.
  const SecondSummary* only = nullptr;
  std::unique_ptr<TimelineHistogram> latency;

  // Any p other than 50 or 95 reads p99Ms, so callers pass only 50, 95 or 99; with a single record
  // the summary's own percentiles are used rather than those of the merged histogram.
  double Percentile(double p) const {
    if (requests == 0) return kNone;
    if (only) return p == 50 ? only->p50Ms : p == 95 ? only->p95Ms : only->p99Ms;  // as the summary says
    return static_cast<double>(latency->ValueAtPercentile(p)) / 1e6;
  }
  // The longest always comes from the merged histogram, including when the column holds a single
  // record.
  double MaxMs() const { return requests == 0 ? kNone : static_cast<double>(latency->Max()) / 1e6; }
};

// Latencies from the merged histograms of each column's seconds; a column
// of one second reads that second's own percentiles.
// A record of several seconds (long runs) shares its requests and failures
// among the columns it spans, by the seconds it has in each.
void SpreadCounts(const SecondSummary& s, const TimeColumns& columns, std::vector<ColumnData>& data) {
  // A record of zero seconds counts as one. Example: a record at second 100 lasting 10 s with 10
  // requests, columns of width 3 from 95: column 1 (98–100) takes 1, columns 2, 3 and 4 take 3
  // each; working from cumulative shares means rounding never loses a request.
  const std::int64_t length = std::max<std::int64_t>(1, s.seconds);
  const std::int64_t end = s.unixSecond + length;
  std::uint64_t requestsGiven = 0, failuresGiven = 0;
  std::int64_t secondsGiven = 0;
  for (std::int64_t at = s.unixSecond; at < end;) {
    const std::size_t column = columns.Of(at);
    const auto columnEnd = static_cast<std::int64_t>(columns.Start(column)) + columns.width;
    // The last column takes whatever remains of the record, since Of clamps later seconds into it.
    const std::int64_t next = column + 1 == columns.count ? end : std::min(columnEnd, end);
    secondsGiven += std::max<std::int64_t>(1, next - at);
    const auto share = [&](std::uint64_t n) {
      return static_cast<std::uint64_t>(static_cast<double>(n) * static_cast<double>(secondsGiven) /
                                        static_cast<double>(length));
    };
    data[column].requests += share(s.requests) - requestsGiven;
    data[column].failures += share(s.failures) - failuresGiven;
    requestsGiven = share(s.requests);
    failuresGiven = share(s.failures);
    // Always moves forward by at least one second, so the loop ends even when a boundary falls at
    // or before `at`.
    at = std::max(next, at + 1);
  }
  // Whatever truncation left ungiven goes to the column holding the record's first second.
  data[columns.Of(s.unixSecond)].requests += s.requests - requestsGiven;
  data[columns.Of(s.unixSecond)].failures += s.failures - failuresGiven;
}

// The pointers kept in `only` point into `timeline`, so it must outlive the returned data.
std::vector<ColumnData> Gather(const std::vector<SecondSummary>& timeline, const TimeColumns& columns) {
  std::vector<ColumnData> data(columns.count);
  for (ColumnData& c : data) c.latency = std::make_unique<TimelineHistogram>();
  for (const SecondSummary& s : timeline) {
    ColumnData& c = data[columns.Of(s.unixSecond)];
    SpreadCounts(s, columns, data);
    c.activeThreads = std::max(c.activeThreads, s.activeThreads);
    c.activeRuns = std::max(c.activeRuns, s.activeRuns);
    c.latency->Merge(s.latency);
    // Counts this record; `only` stays set only while this is the column's first record.
    c.only = ++c.seconds == 1 ? &s : nullptr;
  }
  return data;
}

// The part of a column that lay within the run, in seconds: the first and
// last seconds of a run are partial. Without a usable span, the whole column.
double Covered(const RunSummary& s, const TimeColumns& columns, std::size_t column) {
  // Example: a run starting at Unix 100.4 s, column 100–101: 0.6 s lies within the run.
  const double from = columns.Start(column);
  const double to = from + static_cast<double>(columns.width);
  // A zero or negative span gives no usable clipping, so the full width is used.
  if (s.endUnixMs <= s.startUnixMs) return to - from;
  const double start = static_cast<double>(s.startUnixMs) / 1000;
  const double end = static_cast<double>(s.endUnixMs) / 1000;
  const double covered = std::min(to, end) - std::max(from, start);
  return covered > 0 ? covered : to - from;  // a second recorded outside the span: count it whole
}

// Holds a reference to the summary, so it must not outlive it.
struct TimeContext {
  const RunSummary& run;
  TimeColumns columns;
  double origin;  // the run's start in Unix seconds: x = 0
};

// Example: origin 100.4, column 100–101: clipped to 100.4–101, middle 100.7, x 0.3. The end used
// here is the origin plus the duration, not endUnixMs; columns entirely outside the run keep their
// full width, and x never goes below 0.
double X(const TimeContext& t, std::size_t column) {
  // The middle of the column's part within the run.
  double from = t.columns.Start(column);
  double to = from + static_cast<double>(t.columns.width);
  if (t.run.endUnixMs > t.run.startUnixMs) {
    const double end = t.origin + t.run.durationSeconds;
    if (to > t.origin && from < end) {
      from = std::max(from, t.origin);
      to = std::min(to, end);
    }
  }
  return std::max(0.0, (from + to) / 2 - t.origin);
}

// The x axis starts at 0 and reaches at least 1, the run's duration and the last column's
// position, whichever is largest.
svg::LineChart Chart(const TimeContext& t, std::string id, std::string title, std::string yLabel, bool logY) {
  svg::LineChart chart{std::move(title), "seconds since the start", std::move(yLabel), 0, 1, {}, logY, std::move(id)};
  chart.xMax = std::max({1.0, t.run.durationSeconds, X(t, t.columns.count - 1)});
  return chart;
}

// One point per column, in column order; NaN values pass through unchanged.
svg::Series Line(const TimeContext& t, std::string_view label, std::string_view colour, const std::vector<double>& ys) {
  svg::Series line{std::string(label), std::string(colour), {}, false};
  for (std::size_t c = 0; c < ys.size(); ++c) line.points.push_back({X(t, c), ys[c]});
  return line;
}

// Gives one value per column, in the same order as the columns.
template <class Value>
std::vector<double> Values(const std::vector<ColumnData>& data, Value value) {
  std::vector<double> out;
  for (const ColumnData& c : data) out.push_back(value(c));
  return out;
}

// Requests a second over the part of each column within the run; a first
// or last column of which less than half lay within the run is left out,
// since a few requests over a sliver of a second would read as a spike.
std::string ThroughputChart(const TimeContext& t, const std::vector<ColumnData>& data, bool& leftOut) {
  // Counts are divided by the covered seconds rather than the full width. Edge columns are only
  // dropped when there are at least 3 columns; e.g. with width 1 and a first column 0.2 s inside
  // the run, 5 requests would otherwise show as 25/s.
  std::vector<double> requests;
  std::vector<double> failures;
  for (std::size_t c = 0; c < data.size(); ++c) {
    const double covered = Covered(t.run, t.columns, c);
    const bool edge = c == 0 || c + 1 == data.size();
    if (data.size() >= 3 && edge && covered < static_cast<double>(t.columns.width) / 2) {
      requests.push_back(kNone);
      failures.push_back(kNone);
      leftOut = true;
      continue;
    }
    requests.push_back(static_cast<double>(data[c].requests) / covered);
    failures.push_back(static_cast<double>(data[c].failures) / covered);
  }
  svg::LineChart chart = Chart(t, "throughput", "Throughput and failures per second", "per second", false);
  chart.series = {Line(t, "requests/s", kBlue, requests), Line(t, "failures/s", kRed, failures)};
  return svg::Render(chart);
}

// The run's response time of paced passes, when it has one, as a level to
// read the service times against.
void AddResponseLine(const TimeContext& t, svg::LineChart& chart) {
  // Drawn only when the run has paced exchanges, as a flat line from xMin to xMax; it must be
  // added after Chart has set xMax.
  const OperationSummary& total = t.run.total;
  if (total.responseHistogram.buckets.empty()) return;
  svg::Series line{"response p99 (run)", std::string(kGrey), {}, true};
  line.points = {{chart.xMin, total.responseP99Ms}, {chart.xMax, total.responseP99Ms}};
  chart.series.push_back(std::move(line));
}

std::string LatencyChart(const TimeContext& t, const std::vector<ColumnData>& data) {
  // Log scale, because the longest latency can be orders of magnitude above p50.
  svg::LineChart chart = Chart(t, "latency", "Latency per second: percentiles and the longest", "ms (log scale)", true);
  chart.series = {Line(t, "p50", kGreen, Values(data, [](const ColumnData& c) { return c.Percentile(50); })),
                  Line(t, "p95", kAmber, Values(data, [](const ColumnData& c) { return c.Percentile(95); })),
                  Line(t, "p99", kRed, Values(data, [](const ColumnData& c) { return c.Percentile(99); })),
                  Line(t, "max", kPurple, Values(data, [](const ColumnData& c) { return c.MaxMs(); }))};
  AddResponseLine(t, chart);
  return svg::Render(chart);
}

std::string ActivityChart(const TimeContext& t, const std::vector<ColumnData>& data) {
  // Placeholder when no column ever had a thread or run going.
  const bool any = std::any_of(data.begin(), data.end(),
                               [](const ColumnData& c) { return c.activeThreads > 0 || c.activeRuns > 0; });
  if (!any) return "<p class=\"empty\">no activity recorded</p>";
  // Columns with no record give NaN, so a gap is not read as nothing running.
  const auto most = [](std::int64_t ColumnData::*field) {
    return [field](const ColumnData& c) { return c.seconds == 0 ? kNone : static_cast<double>(c.*field); };
  };
  svg::LineChart chart = Chart(t, "activity", "Run threads and pool or detached runs going", "at once", false);
  chart.series = {Line(t, "run threads", kBlue, Values(data, most(&ColumnData::activeThreads))),
                  Line(t, "pool and detached runs", kAmber, Values(data, most(&ColumnData::activeRuns)))};
  return svg::Render(chart);
}

// The operations with a timeline, slowest (by p99) first, at most `most`.
std::vector<const OperationSummary*> Slowest(const std::vector<OperationSummary>& operations, std::size_t most,
                                             bool needTimeline) {
  // Only operations with requests qualify; stable_sort keeps the summary's order when p99 values
  // are equal, then the list is cut to `most`.
  std::vector<const OperationSummary*> found;
  for (const OperationSummary& op : operations)
    if (op.count > 0 && (!needTimeline || !op.timeline.empty())) found.push_back(&op);
  std::stable_sort(found.begin(), found.end(),
                   [](const OperationSummary* a, const OperationSummary* b) { return a->p99Ms > b->p99Ms; });
  if (found.size() > most) found.resize(most);
  return found;
}

// Each operation's timeline is gathered onto the run's columns, so its points line up with the
// run's charts.
std::string PerOperationChart(const TimeContext& t, const std::vector<const OperationSummary*>& slowest) {
  svg::LineChart chart =
      Chart(t, "operations", "p99 per second of the slowest operations", "ms (log scale)", true);
  for (std::size_t i = 0; i < slowest.size(); ++i) {
    const std::vector<ColumnData> data = Gather(slowest[i]->timeline, t.columns);
    chart.series.push_back(Line(t, slowest[i]->name, kPalette[i % kPalette.size()],
                                Values(data, [](const ColumnData& c) { return c.Percentile(99); })));
  }
  return svg::Render(chart);
}

// The span covers the run's timeline and every operation's, so no record clamps into an edge
// column; a record of n seconds reaches unixSecond + n − 1.
TimeColumns ColumnsOf(const RunSummary& s) {
  std::int64_t low = std::numeric_limits<std::int64_t>::max();
  std::int64_t high = std::numeric_limits<std::int64_t>::min();
  const auto span = [&](const std::vector<SecondSummary>& timeline) {
    for (const SecondSummary& second : timeline) {
      low = std::min(low, second.unixSecond);
      high = std::max(high, second.unixSecond + std::max<std::int64_t>(1, second.seconds) - 1);
    }
  };
  span(s.timeline);
  for (const OperationSummary& op : s.operations) span(op.timeline);
  return TimeColumns(low, high);
}

std::string TimeCharts(const RunSummary& s) {
  if (s.timeline.empty()) return "<p class=\"empty\">no requests</p>";
  // The start in Unix seconds, the point where x = 0.
  const TimeContext t{s, ColumnsOf(s), static_cast<double>(s.startUnixMs) / 1000};
  const std::vector<ColumnData> data = Gather(s.timeline, t.columns);
  bool leftOut = false;
  std::string out = "<h3>Throughput</h3>" + ThroughputChart(t, data, leftOut);
  // The note explains the merging when columns hold more than one second each.
  if (t.columns.width > 1)
    out += "<p class=\"note\">" + FormatCount(t.columns.count) + " columns of " + FormatCount(t.columns.width) +
           " seconds: the rate is each column's mean, the latency that of all its requests</p>";
  if (leftOut) out += "<p class=\"note\">a first or last column mostly outside the run is left out of the rate</p>";
  out += "<h3>Latency</h3>" + LatencyChart(t, data);
  out += "<h3>Activity</h3>" + ActivityChart(t, data);
  // Only operations that have their own timeline, at most kSlowestOverTime of them, matching the
  // palette's size.
  const auto slowest = Slowest(s.operations, kSlowestOverTime, true);
  if (!slowest.empty()) out += "<h3>Slowest operations over time</h3>" + PerOperationChart(t, slowest);
  return out;
}

// ---- latency distributions -------------------------------------------------

// The histogram's buckets in kHistogramBins log-spaced bins (in ms) from its
// smallest bucket to its largest (or the maximum), the range widened to at
// least a decade around its middle. A bucket counts in the bin of its lower
// bound.
svg::BarChart Distribution(const OperationSummary& op) {
  // Values below 1 ns are raised to 1 before conversion, so the logarithms below never see zero.
  const auto ms = [](std::int64_t ns) { return std::max<double>(1, static_cast<double>(ns)) / 1e6; };
  double lo = std::numeric_limits<double>::max();
  // The maximum can lie above the highest bucket's lower bound, so it may extend the range.
  double hi = op.histogram.maxNs > 0 ? ms(op.histogram.maxNs) : 0;
  for (const BucketCount& b : op.histogram.buckets) {
    lo = std::min(lo, ms(b.fromNs));
    hi = std::max(hi, ms(b.fromNs));
  }
  constexpr double kLeastRatio = 10;
  // Example: lo 2 and hi 4 give a ratio of 2, below 10; around their geometric middle 2.83 the
  // range becomes 0.89 to 8.9. A single bucket at 5 ms gives 1.58 to 15.8.
  if (hi / lo < kLeastRatio) {
    const double centre = std::sqrt(lo * hi);
    lo = centre / std::sqrt(kLeastRatio);
    hi = centre * std::sqrt(kLeastRatio);
  }
  svg::BarChart chart{"distribution", "Latency distribution of " + op.name, "ms (log scale)", "count",
                      std::string(kBlue), lo, hi, {}};
  const double ratio = hi / lo;
  // Bar i spans lo·ratio^(i/40) to lo·ratio^((i+1)/40), so the bars have equal widths on a log
  // axis.
  for (int i = 0; i < kHistogramBins; ++i)
    chart.bars.push_back(
        {lo * std::pow(ratio, double(i) / kHistogramBins), lo * std::pow(ratio, double(i + 1) / kHistogramBins), 0});
  for (const BucketCount& b : op.histogram.buckets) {
    // The bucket's position from 0 at lo to 1 at hi on a log scale; a bucket at exactly hi would
    // give bin 40, which the clamp moves to 39.
    const double share = std::log(ms(b.fromNs) / lo) / std::log(ratio);
    const int bin = std::clamp(static_cast<int>(share * kHistogramBins), 0, kHistogramBins - 1);
    chart.bars[static_cast<std::size_t>(bin)].count += b.count;
  }
  return chart;
}

// Unlike the per-operation time chart, operations without a timeline are still included.
std::string Distributions(const std::vector<OperationSummary>& operations) {
  const auto slowest = Slowest(operations, kSlowestDistributions, false);
  if (slowest.empty()) return "<p class=\"empty\">no requests</p>";
  std::string out;
  for (const OperationSummary* op : slowest) {
    out += "<h3>" + Escape(op->name) + "</h3>";
    // An operation can have requests but an empty histogram; it then gets the placeholder.
    out += op->histogram.buckets.empty() ? "<p class=\"empty\">no requests</p>" : svg::Render(Distribution(*op));
  }
  // The note appears only when some operations with requests got no chart.
  const std::size_t withRequests = static_cast<std::size_t>(std::count_if(
      operations.begin(), operations.end(), [](const OperationSummary& op) { return op.count > 0; }));
  if (withRequests > slowest.size())
    out += "<p class=\"note\">the " + FormatCount(slowest.size()) + " slowest by p99 of " +
           FormatCount(withRequests) + " operations; the table above has every one</p>";
  return out;
}

}  // namespace

// The run name is escaped once and used both as the page title and as the heading; sections follow
// a fixed order, with parts and thresholds only when present.
std::string ReportHtml(const RunSummary& s) {
  const std::string title = "imtest report — " + Escape(s.run);
  std::string out =
      "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>" +
      title + "</title><style>" + std::string(kStyle) + "</style></head><body><main>";
  out += "<h1>" + title + "</h1>" + Facts(s);
  out += "<h2>Settings</h2>" + SettingsTable(s.settings);
  if (!s.parts.empty()) out += PartsTable(s);
  out += "<h2>Totals</h2>" + TotalsTable(s.total);
  if (!s.thresholds.empty()) out += "<h2>Thresholds</h2>" + ThresholdsTable(s.thresholds);
  out += "<h2>Operations</h2>" + OperationsTable(s.operations);
  out += "<h2>Failures</h2><h3>By outcome</h3>" + OutcomesTable(s) + "<h3>Failure lines</h3>" + ErrorsTable(s);
  out += "<h2>Over time</h2>" + TimeCharts(s);
  out += "<h2>Latency distribution of the slowest operations</h2>" + Distributions(s.operations);
  return out + "</main></body></html>\n";
}

}  // namespace stats
