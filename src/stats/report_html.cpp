#include "stats/report_html.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

#include "stats/format.h"
#include "stats/svg_chart.h"

namespace stats {
namespace {

using svg::Escape;

constexpr std::string_view kStyle =
    "body{margin:0;background:#f8fafc;color:#1e293b;"
    "font:14px/1.45 system-ui,-apple-system,\"Segoe UI\",Roboto,\"Helvetica Neue\",Arial,sans-serif}"
    "main{max-width:1100px;margin:0 auto;padding:16px 24px 48px}"
    "h1{font-size:22px;margin:8px 0 4px}"
    "h2{font-size:17px;margin:28px 0 8px;padding-bottom:4px;border-bottom:1px solid #e2e8f0}"
    "h3{font-size:15px;margin:18px 0 4px}"
    "dl.facts{display:grid;grid-template-columns:max-content 1fr;gap:2px 16px;margin:8px 0}"
    "dt{color:#64748b}dd{margin:0}"
    ".wide{overflow-x:auto}"
    "table{border-collapse:collapse;background:#fff;font-variant-numeric:tabular-nums}"
    "th,td{padding:4px 8px;border:1px solid #e2e8f0;text-align:left;white-space:nowrap}"
    "th{background:#f1f5f9;font-weight:600}"
    "td.num,th.num{text-align:right}"
    ".status-completed{color:#15803d}.status-failed{color:#b45309}.status-stopped{color:#b91c1c}"
    ".empty{color:#64748b;font-style:italic}"
    "svg.chart{display:block;width:100%;height:auto;background:#fff;border:1px solid #e2e8f0}"
    "svg text{font-size:12px;fill:#475569}"
    ".grid{stroke:#e2e8f0}.axis{stroke:#94a3b8}"
    ".series{fill:none;stroke-width:1.5;stroke-linejoin:round;stroke-linecap:round}";

// Charts of a long run keep at most this many points a series: about one a
// pixel column of the widest page.
constexpr std::size_t kMaxPoints = 1200;
constexpr int kHistogramBins = 40;

constexpr std::string_view kBlue = "#2563eb";
constexpr std::string_view kRed = "#dc2626";
constexpr std::string_view kGreen = "#16a34a";
constexpr std::string_view kAmber = "#d97706";

// ---- tables ----------------------------------------------------------------

struct Column {
  std::string_view key;  // the summary file's key
  std::string_view heading;
  bool headline;  // shown in the totals too
  std::string (*cell)(const OperationSummary&);
};

const std::array<Column, 14> kColumns{{
    {"count", "count", true, [](const OperationSummary& o) { return FormatCount(o.count); }},
    {"success", "success", false, [](const OperationSummary& o) { return FormatCount(o.outcomes.success); }},
    {"send_failure", "send failure", false,
     [](const OperationSummary& o) { return FormatCount(o.outcomes.sendFailure); }},
    {"http_status", "HTTP status", false, [](const OperationSummary& o) { return FormatCount(o.outcomes.httpStatus); }},
    {"undecodable", "undecodable", false,
     [](const OperationSummary& o) { return FormatCount(o.outcomes.undecodable); }},
    {"code", "code", false, [](const OperationSummary& o) { return FormatCount(o.outcomes.code); }},
    {"failures", "failures", true, [](const OperationSummary& o) { return FormatCount(o.failures); }},
    {"rate_per_s", "rate/s", true, [](const OperationSummary& o) { return FormatRate(o.ratePerSecond); }},
    {"mean_ms", "mean ms", false, [](const OperationSummary& o) { return FormatMs(o.meanMs); }},
    {"p50_ms", "p50 ms", true, [](const OperationSummary& o) { return FormatMs(o.p50Ms); }},
    {"p90_ms", "p90 ms", true, [](const OperationSummary& o) { return FormatMs(o.p90Ms); }},
    {"p95_ms", "p95 ms", true, [](const OperationSummary& o) { return FormatMs(o.p95Ms); }},
    {"p99_ms", "p99 ms", true, [](const OperationSummary& o) { return FormatMs(o.p99Ms); }},
    {"max_ms", "max ms", true, [](const OperationSummary& o) { return FormatMs(o.maxMs); }},
}};

void HeadingRow(std::string& out, bool headline, bool named) {
  out += "<thead><tr>";
  if (named) out += "<th>operation</th>";
  for (const Column& c : kColumns)
    if (c.headline || !headline) out += "<th class=\"num\">" + std::string(c.heading) + "</th>";
  out += "</tr></thead>";
}

// `rowHook` is the row's attribute: data-total or data-op="NAME".
void NumberRow(std::string& out, const OperationSummary& op, bool headline, std::string_view rowHook) {
  out += "<tr " + std::string(rowHook) + ">";
  if (!headline) out += "<td data-col=\"name\">" + Escape(op.name) + "</td>";
  for (const Column& c : kColumns)
    if (c.headline || !headline)
      out += "<td class=\"num\" data-col=\"" + std::string(c.key) + "\">" + c.cell(op) + "</td>";
  out += "</tr>";
}

std::string TotalsTable(const OperationSummary& total) {
  std::string out = "<div class=\"wide\"><table class=\"totals\">";
  HeadingRow(out, true, false);
  out += "<tbody>";
  NumberRow(out, total, true, "data-total");
  return out + "</tbody></table></div>";
}

std::string OperationsTable(const std::vector<OperationSummary>& operations) {
  if (operations.empty()) return "<p class=\"empty\">no requests</p>";
  std::string out = "<div class=\"wide\"><table class=\"operations\">";
  HeadingRow(out, false, true);
  out += "<tbody>";
  for (const OperationSummary& op : operations) NumberRow(out, op, false, "data-op=\"" + Escape(op.name) + "\"");
  return out + "</tbody></table></div>";
}

std::string SettingsTable(const std::vector<Setting>& settings) {
  if (settings.empty()) return "<p class=\"empty\">no settings</p>";
  std::string out = "<table class=\"settings\"><thead><tr><th>name</th><th>value</th></tr></thead><tbody>";
  for (const Setting& s : settings) out += "<tr><td>" + Escape(s.name) + "</td><td>" + Escape(s.value) + "</td></tr>";
  return out + "</tbody></table>";
}

std::string ThresholdsTable(const std::vector<ThresholdResult>& results) {
  std::string out = "<table class=\"thresholds\"><thead><tr><th>threshold</th><th class=\"num\">value</th>"
                    "<th>result</th></tr></thead><tbody>";
  for (const ThresholdResult& r : results) {
    out += "<tr data-threshold=\"" + Escape(r.expr) + "\"><td>" + Escape(r.expr) + "</td><td class=\"num\">" +
           FormatMs(r.value) + "</td><td>" + (r.ok ? "✔ passed" : "✘ failed") + "</td></tr>";
  }
  return out + "</tbody></table>";
}

// ---- the run's facts -------------------------------------------------------

std::string TeamsText(const std::vector<TeamRange>& teams) {
  if (teams.empty()) return "—";
  std::string out;
  for (const TeamRange& t : teams) {
    if (!out.empty()) out += ", ";
    out += std::to_string(t.first);
    if (t.count != 1) out += "–" + std::to_string(t.first + t.count - 1);
  }
  return out;
}

std::string StatusText(const std::string& status) {
  const bool known = status == kStatusCompleted || status == kStatusFailed || status == kStatusStopped;
  return known ? "<span class=\"status-" + status + "\">" + status + "</span>" : Escape(status);
}

std::string Facts(const RunSummary& s) {
  const auto fact = [](std::string_view name, const std::string& value) {
    return "<dt>" + std::string(name) + "</dt><dd>" + value + "</dd>";
  };
  const std::string clock = std::string(s.clock.synchronised ? "synchronised" : "not synchronised") + ", offset " +
                            std::to_string(s.clock.offsetMs) + " ms";
  return "<dl class=\"facts\">" + fact("status", StatusText(s.status)) +
         fact("start", "<span data-fact=\"start\">" + FormatUtc(s.startUnixMs) + "</span>") +
         fact("end", "<span data-fact=\"end\">" + FormatUtc(s.endUnixMs) + "</span>") +
         fact("duration", FormatSeconds(s.durationSeconds) + " s") + fact("processes", std::to_string(s.processes)) +
         fact("teams", TeamsText(s.teams)) + fact("clock", clock) + "</dl>";
}

// ---- charts over time ------------------------------------------------------

// The seconds from the timeline's first to its last, cut into at most
// kMaxPoints columns of whole seconds.
struct TimeColumns {
  std::int64_t first = 0;
  double seconds = 1;  // last − first + 1
  std::size_t count = 1;

  // `timeline` is not empty; its order is not relied on.
  explicit TimeColumns(const std::vector<SecondSummary>& timeline) {
    const auto [low, high] = std::minmax_element(
        timeline.begin(), timeline.end(), [](const auto& a, const auto& b) { return a.unixSecond < b.unixSecond; });
    first = low->unixSecond;
    seconds = static_cast<double>(high->unixSecond) - static_cast<double>(first) + 1;
    count = static_cast<std::size_t>(std::min<double>(seconds, kMaxPoints));
  }

  std::size_t Of(std::int64_t second) const {
    // Multiplied before divided: exact for whole seconds when nothing is thinned.
    const double offset = static_cast<double>(second) - static_cast<double>(first);
    const double column = std::floor(offset * static_cast<double>(count) / seconds);
    return std::min(count - 1, static_cast<std::size_t>(std::max(0.0, column)));
  }
  // The column's first second, counted from `origin`.
  double X(std::size_t column, std::int64_t origin) const {
    const double offset = std::floor(static_cast<double>(column) * seconds / static_cast<double>(count));
    return static_cast<double>(first) - static_cast<double>(origin) + offset;
  }
};

// One value a column: the largest of its seconds'; `fill` where none has one.
std::vector<double> ColumnMax(const std::vector<SecondSummary>& timeline, const TimeColumns& columns, double fill,
                              double (*value)(const SecondSummary&)) {
  std::vector<double> out(columns.count, fill);
  for (const SecondSummary& s : timeline) {
    const double v = value(s);
    if (std::isnan(v)) continue;
    double& slot = out[columns.Of(s.unixSecond)];
    slot = std::isnan(slot) ? v : std::max(slot, v);
  }
  return out;
}

constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

// Per second also where a record holds several (long runs).
double PerSecond(std::uint64_t n, const SecondSummary& s) {
  return static_cast<double>(n) / static_cast<double>(std::max<std::int64_t>(1, s.seconds));
}
double Requests(const SecondSummary& s) { return PerSecond(s.requests, s); }
double Failures(const SecondSummary& s) { return PerSecond(s.failures, s); }
// A second without requests has no latency.
double P50(const SecondSummary& s) { return s.requests == 0 ? kNone : s.p50Ms; }
double P95(const SecondSummary& s) { return s.requests == 0 ? kNone : s.p95Ms; }
double P99(const SecondSummary& s) { return s.requests == 0 ? kNone : s.p99Ms; }

struct TimeSeries {
  std::string_view label;
  std::string_view colour;
  double (*value)(const SecondSummary&);
};

// A chart over the run's seconds, x counted from the second the run started
// in; rates fill the seconds missing from the timeline with 0, latencies
// leave a gap.
svg::LineChart TimeChart(const RunSummary& s, const TimeColumns& columns, std::string title, std::string yLabel,
                         double fill, const std::vector<TimeSeries>& series) {
  const auto origin = static_cast<std::int64_t>(std::floor(static_cast<double>(s.startUnixMs) / 1000));
  svg::LineChart chart{std::move(title), "seconds since the start", std::move(yLabel), 0, 1, {}};
  chart.xMin = std::min(0.0, columns.X(0, origin));
  chart.xMax = std::max(chart.xMin + 1, columns.X(columns.count - 1, origin));
  for (const TimeSeries& t : series) {
    const std::vector<double> values = ColumnMax(s.timeline, columns, fill, t.value);
    svg::Series line{std::string(t.label), std::string(t.colour), {}};
    for (std::size_t c = 0; c < values.size(); ++c) line.points.push_back({columns.X(c, origin), values[c]});
    chart.series.push_back(std::move(line));
  }
  return chart;
}

std::string TimeCharts(const RunSummary& s) {
  if (s.timeline.empty()) return "<p class=\"empty\">no requests</p>";
  const TimeColumns columns(s.timeline);
  std::string out = "<h3>Throughput</h3>" +
                    svg::Render(TimeChart(s, columns, "Throughput and failures per second", "per second", 0,
                                          {{"requests/s", kBlue, Requests}, {"failures/s", kRed, Failures}})) +
                    "<h3>Latency</h3>" +
                    svg::Render(TimeChart(s, columns, "Latency percentiles per second", "ms", kNone,
                                          {{"p50", kGreen, P50}, {"p95", kAmber, P95}, {"p99", kRed, P99}}));
  if (static_cast<double>(columns.count) < columns.seconds)
    out += "<p class=\"empty\">" + FormatCount(static_cast<std::uint64_t>(columns.seconds)) + " seconds in " +
           FormatCount(columns.count) + " columns, each showing its highest second</p>";
  return out;
}

// ---- latency distributions -------------------------------------------------

// The histogram's buckets in kHistogramBins log-spaced bins (in ms) from its
// smallest bucket to its largest (or the maximum), the range widened to at
// least a factor 2. A bucket counts in the bin of its lower bound.
svg::BarChart Distribution(const OperationSummary& op) {
  const auto ms = [](std::int64_t ns) { return std::max<double>(1, static_cast<double>(ns)) / 1e6; };
  double lo = std::numeric_limits<double>::max();
  double hi = op.histogram.maxNs > 0 ? ms(op.histogram.maxNs) : 0;
  for (const BucketCount& b : op.histogram.buckets) {
    lo = std::min(lo, ms(b.fromNs));
    hi = std::max(hi, ms(b.fromNs));
  }
  if (hi / lo < 2) {
    const double centre = std::sqrt(lo * hi);
    lo = centre / std::sqrt(2.0);
    hi = centre * std::sqrt(2.0);
  }
  svg::BarChart chart{"Latency distribution of " + op.name, "ms (log scale)", "count", std::string(kBlue), lo, hi, {}};
  const double ratio = hi / lo;
  for (int i = 0; i < kHistogramBins; ++i)
    chart.bars.push_back(
        {lo * std::pow(ratio, double(i) / kHistogramBins), lo * std::pow(ratio, double(i + 1) / kHistogramBins), 0});
  for (const BucketCount& b : op.histogram.buckets) {
    const double share = std::log(ms(b.fromNs) / lo) / std::log(ratio);
    const int bin = std::clamp(static_cast<int>(share * kHistogramBins), 0, kHistogramBins - 1);
    chart.bars[static_cast<std::size_t>(bin)].count += b.count;
  }
  return chart;
}

std::string Distributions(const std::vector<OperationSummary>& operations) {
  if (operations.empty()) return "<p class=\"empty\">no requests</p>";
  std::string out;
  for (const OperationSummary& op : operations) {
    out += "<h3>" + Escape(op.name) + "</h3>";
    out += op.histogram.buckets.empty() ? "<p class=\"empty\">no requests</p>" : svg::Render(Distribution(op));
  }
  return out;
}

}  // namespace

std::string ReportHtml(const RunSummary& s) {
  const std::string title = "imtest report — " + Escape(s.run);
  std::string out =
      "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>" +
      title + "</title><style>" + std::string(kStyle) + "</style></head><body><main>";
  out += "<h1>" + title + "</h1>" + Facts(s);
  out += "<h2>Settings</h2>" + SettingsTable(s.settings);
  out += "<h2>Totals</h2>" + TotalsTable(s.total);
  if (!s.thresholds.empty()) out += "<h2>Thresholds</h2>" + ThresholdsTable(s.thresholds);
  out += "<h2>Operations</h2>" + OperationsTable(s.operations);
  out += "<h2>Over time</h2>" + TimeCharts(s);
  out += "<h2>Latency distribution per operation</h2>" + Distributions(s.operations);
  return out + "</main></body></html>\n";
}

}  // namespace stats
