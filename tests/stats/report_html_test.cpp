#include "stats/report_html.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "stats/format.h"
#include "stats/histogram.h"
#include "stats/samples.h"

namespace {

using stats::FormatCount;
using stats::FormatMs;
using stats::FormatRate;
using stats::OperationSummary;
using stats::RunSummary;
using stats::SecondSummary;

// ---- summaries -------------------------------------------------------------

constexpr std::int64_t kStartSecond = 1'709'370'303;

// Every number different from every other, with more decimals than shown,
// so a cell showing the wrong field or rounding wrongly stands out; p50 is
// below 1 ms, where times keep three significant digits.
OperationSummary Operation(std::string name, std::uint64_t salt, std::size_t samples) {
  OperationSummary op;
  op.name = std::move(name);
  op.outcomes = {100 * salt + 1, salt + 2, salt + 3, salt + 4, salt + 5};
  op.count = op.outcomes.success + op.outcomes.sendFailure + op.outcomes.httpStatus + op.outcomes.undecodable +
             op.outcomes.code;
  op.failures = op.count - op.outcomes.success;
  const double base = 10.0 * static_cast<double>(salt);
  op.ratePerSecond = base + 0.126;
  op.meanMs = base + 1.234;
  op.p50Ms = base / 10'000 + 0.000456;
  op.p90Ms = base + 3.451;
  op.p95Ms = base + 4.567;
  op.p99Ms = base + 5.678;
  op.maxMs = base + 6.789;
  op.minMs = base / 100'000 + 0.000123;
  op.bytesSent = 1'234 * salt;
  op.bytesReceived = 987'654 * salt;
  stats::LatencyHistogram h;
  for (const std::int64_t ns : stats_test::RandomSamples(samples, salt)) h.Record(ns);
  op.histogram = h.Data();
  return op;
}

SecondSummary Second(std::int64_t offset, std::uint64_t requests, std::uint64_t failures) {
  SecondSummary s;
  s.unixSecond = kStartSecond + offset;
  s.requests = requests;
  s.failures = failures;
  s.p50Ms = 1.5 + static_cast<double>(offset);
  s.p95Ms = 2.5 + static_cast<double>(offset);
  s.p99Ms = 3.5 + static_cast<double>(offset);
  return s;
}

RunSummary SampleRun() {
  RunSummary run;
  run.run = "load";
  run.status = std::string(stats::kStatusFailed);
  run.startUnixMs = kStartSecond * 1000 + 7;
  run.endUnixMs = run.startUnixMs + 7'250;
  run.durationSeconds = 7.25;
  run.clock = {true, -12};
  run.processes = 2;
  run.teams = {{0, 10}, {20, 10}};
  run.settings = {{"threads", "8"}, {"store", "/tmp/store.db"}};
  run.runId = "run-42";
  run.scenarioDigest = "0123abcd";
  run.operations = {Operation("Login", 1, 500), Operation("SendMessage", 2, 2000), Operation("Unused", 3, 0)};
  run.total = Operation("total", 4, 2500);
  // Seconds 3 and 4 missing, second 5 present without requests.
  run.timeline = {Second(0, 40, 1), Second(1, 55, 0), Second(2, 61, 3), Second(5, 0, 0), Second(6, 12, 2)};
  return run;
}

// ---- reading the page ------------------------------------------------------

std::string Unescape(std::string text) {
  static const std::vector<std::pair<std::string, std::string>> kEntities = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
  for (const auto& [entity, raw] : kEntities)
    for (std::size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + raw.size()))
      text.replace(at, entity.size(), raw);
  return text;
}

using Row = std::map<std::string, std::string>;  // data-col → cell text

// The rows with hooks: the totals under "(total)", operations by name; with
// `outcomes`, those of the outcomes table instead.
std::map<std::string, Row> HookedRows(const std::string& page, bool outcomes = false) {
  static const std::regex kRow(R"re(<tr (data-total|data-op="([^"]*)")>(.*?)</tr>)re");
  static const std::regex kOutcomeRow(R"re(<tr (data-outcomes-total|data-outcomes="([^"]*)")>(.*?)</tr>)re");
  static const std::regex kCell(R"re(<td[^>]* data-col="([a-z0-9_]+)">([^<]*)</td>)re");
  std::map<std::string, Row> rows;
  for (std::sregex_iterator r(page.begin(), page.end(), outcomes ? kOutcomeRow : kRow), end; r != end; ++r) {
    const std::string key = (*r)[2].matched ? Unescape((*r)[2]) : "(total)";
    EXPECT_EQ(rows.count(key), 0u) << "two rows for " << key;
    const std::string cells = (*r)[3];
    for (std::sregex_iterator c(cells.begin(), cells.end(), kCell); c != end; ++c)
      rows[key][(*c)[1]] = Unescape((*c)[2]);
  }
  return rows;
}

// The values an operation's row must show, by the summary file's keys.
std::map<std::string, double> Expected(const OperationSummary& op) {
  return {{"count", double(op.count)},
          {"failures", double(op.failures)},
          {"rate_per_s", op.ratePerSecond},
          {"min_ms", op.minMs},
          {"mean_ms", op.meanMs},
          {"p50_ms", op.p50Ms},
          {"p90_ms", op.p90Ms},
          {"p95_ms", op.p95Ms},
          {"p99_ms", op.p99Ms},
          {"max_ms", op.maxMs}};
}

std::map<std::string, double> ExpectedOutcomes(const OperationSummary& op) {
  return {{"success", double(op.outcomes.success)},         {"send_failure", double(op.outcomes.sendFailure)},
          {"http_status", double(op.outcomes.httpStatus)},  {"undecodable", double(op.outcomes.undecodable)},
          {"code", double(op.outcomes.code)},               {"failures", double(op.failures)}};
}

bool IsCount(const std::string& key) { return key.find("_ms") == std::string::npos && key != "rate_per_s"; }

// Half of the last digit `text` shows: "0.0456" reads back within 0.00005.
double HalfLastDigit(const std::string& text) {
  const std::size_t point = text.find('.');
  const auto decimals = point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
  return 0.5 * std::pow(10.0, -decimals);
}

// Each cell's text is the shared formatting of the summary's value, and
// reads back as that value to the shown precision: rates within 0.05, ms
// within half of their last digit.
void ExpectRow(const Row& row, const OperationSummary& op, const std::set<std::string>& keys,
               const std::map<std::string, double>& expected) {
  for (const auto& [key, value] : expected) {
    if (!keys.count(key)) continue;
    ASSERT_TRUE(row.count(key)) << op.name << " has no cell " << key;
    const std::string& text = row.at(key);
    SCOPED_TRACE(op.name + " " + key + " " + text);
    if (IsCount(key)) {
      EXPECT_EQ(text, FormatCount(static_cast<std::uint64_t>(value)));
      EXPECT_EQ(std::stod(text), value);
    } else if (key == "rate_per_s") {
      EXPECT_EQ(text, FormatRate(value));
      EXPECT_NEAR(std::stod(text), value, 0.05 + 1e-9);
    } else {
      EXPECT_EQ(text, FormatMs(value));
      EXPECT_NEAR(std::stod(text), value, HalfLastDigit(text) + 1e-12);
    }
  }
}

// Every element closed in the order opened (void and self-closed ones need
// no closing), quotes inside tags paired, every & an entity. Empty when so.
std::string WellFormedness(const std::string& page) {
  static const std::set<std::string> kVoid = {"meta", "br", "hr", "img", "input", "link", "col", "wbr"};
  static const std::regex kBareAmpersand("&(?!(amp|lt|gt|quot|#39);)");
  if (std::regex_search(page, kBareAmpersand)) return "an & that starts no entity";
  std::vector<std::string> open;
  for (std::size_t at = page.find('<'); at != std::string::npos; at = page.find('<', at + 1)) {
    const std::size_t close = page.find('>', at);
    if (close == std::string::npos) return "a tag without its > at " + std::to_string(at);
    const std::string tag = page.substr(at, close - at + 1);
    if (tag.find('<', 1) != std::string::npos) return "a < inside the tag " + tag;
    if (std::count(tag.begin(), tag.end(), '"') % 2 != 0) return "unpaired quotes in " + tag;
    if (tag.rfind("<!", 0) == 0) continue;
    const bool closing = tag[1] == '/';
    const std::size_t nameStart = closing ? 2 : 1;
    const std::string name = tag.substr(nameStart, tag.find_first_of(" />", nameStart) - nameStart);
    if (name.empty()) return "a tag without a name: " + tag;
    if (closing) {
      if (open.empty() || open.back() != name)
        return "</" + name + "> closes <" + (open.empty() ? std::string("nothing") : open.back()) + ">";
      open.pop_back();
    } else if (!kVoid.count(name) && tag.substr(tag.size() - 2) != "/>") {
      open.push_back(name);
    }
  }
  return open.empty() ? "" : "<" + open.back() + "> never closed";
}

// Every piece of `text` from `open` to the next `close`, both included.
// (Found without std::regex, whose matching recurses per character.)
std::vector<std::string> Pieces(const std::string& text, const std::string& open, const std::string& close) {
  std::vector<std::string> pieces;
  for (std::size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
    const std::size_t end = text.find(close, at);
    if (end == std::string::npos) break;
    pieces.push_back(text.substr(at, end + close.size() - at));
  }
  return pieces;
}

std::vector<std::string> Charts(const std::string& page) { return Pieces(page, "<svg", "</svg>"); }

std::size_t CountOf(const std::string& text, const std::string& word) {
  std::size_t n = 0;
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

// The texts of a chart's <text> elements: its tick labels, axis labels and legend.
std::set<std::string> Labels(const std::string& chart) {
  static const std::regex kText("<text[^>]*>([^<]*)</text>");
  std::set<std::string> labels;
  for (std::sregex_iterator t(chart.begin(), chart.end(), kText), end; t != end; ++t) labels.insert(Unescape((*t)[1]));
  return labels;
}

// ---- tables and facts ----------------------------------------------------

TEST(ReportHtmlTest, TablesShowTheSummaryNumbers) {
  const RunSummary run = SampleRun();
  const std::string page = stats::ReportHtml(run);
  const auto rows = HookedRows(page);
  const auto outcomeRows = HookedRows(page, true);
  ASSERT_EQ(rows.size(), run.operations.size() + 1);
  ASSERT_EQ(outcomeRows.size(), run.operations.size() + 1) << "every sample operation failed, and the total";
  std::set<std::string> all;
  for (const auto& [key, value] : Expected(run.total)) all.insert(key);
  std::set<std::string> outcomes;
  for (const auto& [key, value] : ExpectedOutcomes(run.total)) outcomes.insert(key);
  for (const OperationSummary& op : run.operations) {
    ASSERT_TRUE(rows.count(op.name)) << op.name;
    const Row& row = rows.at(op.name);
    EXPECT_EQ(row.size(), all.size() + 3) << op.name << ": name and bytes besides the numbers";
    EXPECT_EQ(row.at("name"), op.name);
    ExpectRow(row, op, all, Expected(op));
    EXPECT_EQ(row.at("bytes_sent"), stats::FormatBytes(op.bytesSent));
    EXPECT_EQ(row.at("bytes_received"), stats::FormatBytes(op.bytesReceived));
    ExpectRow(outcomeRows.at(op.name), op, outcomes, ExpectedOutcomes(op));
  }
  ExpectRow(rows.at("(total)"), run.total, all, Expected(run.total));
  ExpectRow(outcomeRows.at("(total)"), run.total, outcomes, ExpectedOutcomes(run.total));
}

TEST(ReportHtmlTest, BytesReadInDecimalUnits) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0 B"},          {999, "999 B"},         {1'000, "1.00 kB"},           {1'234, "1.23 kB"},
      {99'949, "99.9 kB"}, {999'499, "999 kB"},    {999'500, "1.00 MB"},         {45'600'000, "45.6 MB"},
      {7'890'000'000, "7.89 GB"}, {18'446'744'073'709'551'615u, "18.4 EB"}};
  for (const auto& [bytes, text] : cases) EXPECT_EQ(stats::FormatBytes(bytes), text) << bytes;
}

TEST(ReportHtmlTest, ThresholdsShowWithTheirValueAndVerdict) {
  RunSummary run = SampleRun();
  EXPECT_EQ(stats::ReportHtml(run).find("thresholds"), std::string::npos);
  run.thresholds = {{"Ping:p99<200", 12.5, true}, {"failures<1%", 3.25, false}};
  const std::string page = stats::ReportHtml(run);
  EXPECT_NE(page.find("<tr data-threshold=\"Ping:p99&lt;200\">"), std::string::npos) << page;
  EXPECT_NE(page.find("<td>Ping:p99&lt;200</td><td class=\"num\">12.50</td><td>✔ passed</td>"), std::string::npos);
  EXPECT_NE(page.find("<td>failures&lt;1%</td><td class=\"num\">3.25</td><td>✘ failed</td>"), std::string::npos);
}

TEST(ReportHtmlTest, HeaderShowsTheRun) {
  const std::string page = stats::ReportHtml(SampleRun());
  for (const std::string_view part :
       {"<title>imtest report — load</title>", "<h1>imtest report — load</h1>", ">failed<", "2024-03-02T09:05:03.007Z",
        "2024-03-02T09:05:10.257Z", ">7.2 s<", "0–9, 20–29", ">synchronised, offset -12 ms<",
        "<td>store</td><td>/tmp/store.db</td>", ">run-42<", ">0123abcd<"})
    EXPECT_NE(page.find(part), std::string::npos) << part;
  EXPECT_LT(page.find("threads"), page.find("store")) << "settings keep their order";
}

// ---- self-contained and well-formed ----------------------------------------

RunSummary LongRun(std::int64_t seconds) {
  RunSummary run = SampleRun();
  run.timeline.clear();
  for (std::int64_t s = 0; s < seconds; ++s) run.timeline.push_back(Second(s, 10 + s % 7, s % 3));
  run.timeline[seconds / 2 + 3].requests = 7000;  // one busy second, not first in any column
  return run;
}

RunSummary HostileRun() {
  RunSummary run = SampleRun();
  run.run = "<b>\"x\" & 'y'";
  run.settings = {{"<script>", "a<b>&\"c\""}};
  run.operations[0].name = "</td><i>\"op\"&amp;";
  run.status = "<stopped>";
  return run;
}

TEST(ReportHtmlTest, EveryPageStandsAloneAndIsWellFormed) {
  const std::vector<std::pair<std::string, RunSummary>> runs = {
      {"sample", SampleRun()}, {"empty", RunSummary{}}, {"long", LongRun(20'000)}, {"hostile", HostileRun()}};
  for (const auto& [name, run] : runs) {
    const std::string page = stats::ReportHtml(run);
    SCOPED_TRACE(name);
    EXPECT_EQ(WellFormedness(page), "");
    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
    for (const std::string_view banned :
         {"<script", "http://", "https://", "=\"//", "='//", "@import", "url(", "href=", "src=", "<link", "<img"})
      EXPECT_EQ(page.find(banned), std::string::npos) << banned;
  }
}

TEST(ReportHtmlTest, SummaryTextsAreEscaped) {
  const RunSummary run = HostileRun();
  const std::string page = stats::ReportHtml(run);
  for (const std::string& raw : {run.run, run.settings[0].name, run.settings[0].value, run.operations[0].name,
                                 run.status, std::string("<b>"), std::string("<i>")})
    EXPECT_EQ(page.find(raw), std::string::npos) << raw;
  EXPECT_NE(page.find("imtest report — &lt;b&gt;&quot;x&quot; &amp; &#39;y&#39;</title>"), std::string::npos);
  EXPECT_NE(page.find("<td>&lt;script&gt;</td><td>a&lt;b&gt;&amp;&quot;c&quot;</td>"), std::string::npos);
  EXPECT_TRUE(HookedRows(page).count(run.operations[0].name)) << "the hook reads back as the name";
}

TEST(ReportHtmlTest, EmptyRunSaysNoRequests) {
  const std::string page = stats::ReportHtml(RunSummary{});
  EXPECT_NE(page.find("no requests"), std::string::npos);
  EXPECT_TRUE(Charts(page).empty());
  const auto rows = HookedRows(page);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows.at("(total)").at("count"), "0");
  EXPECT_EQ(rows.at("(total)").at("p99_ms"), "0.00");
}

// ---- reading the charts ----------------------------------------------------

// The chart with data-chart="id"; empty when there is none.
std::vector<std::string> ChartsOf(const std::string& page, const std::string& id) {
  std::vector<std::string> found;
  for (const std::string& chart : Charts(page))
    if (chart.find("data-chart=\"" + id + "\"") != std::string::npos) found.push_back(chart);
  return found;
}
std::string ChartOf(const std::string& page, const std::string& id) {
  const auto found = ChartsOf(page, id);
  EXPECT_EQ(found.size(), 1u) << id;
  return found.empty() ? "" : found[0];
}

struct Pixel {
  double x;
  double y;
};

// Each line of a chart by its legend label: its points in drawing units.
std::map<std::string, std::vector<Pixel>> Lines(const std::string& chart) {
  static const std::regex kPath(R"re(<path class="series" data-series="([^"]*)"[^>]* d="([^"]*)"/>)re");
  std::map<std::string, std::vector<Pixel>> lines;
  for (std::sregex_iterator p(chart.begin(), chart.end(), kPath), end; p != end; ++p) {
    auto& points = lines[Unescape((*p)[1])];
    std::istringstream words((*p)[2].str());
    for (std::string word, y; words >> word;)  // "Mx y" or "Lx y"; "l0 0" marks a run's start
      if ((word[0] == 'M' || word[0] == 'L') && words >> y) points.push_back({std::stod(word.substr(1)), std::stod(y)});
  }
  return lines;
}

// The legend's labels, in order.
std::vector<std::string> Legend(const std::string& chart) {
  static const std::regex kEntry(R"re(<rect class="legend"[^>]*/><text[^>]*>([^<]*)</text>)re");
  std::vector<std::string> labels;
  for (std::sregex_iterator e(chart.begin(), chart.end(), kEntry), end; e != end; ++e) labels.push_back(Unescape((*e)[1]));
  return labels;
}

// The y axis: each grid line's height with its tick's value.
std::vector<Pixel> YTicks(const std::string& chart) {
  static const std::regex kTick(R"re(<line class="grid" x1="[^"]*" y1="([^"]*)"[^>]*/><text[^>]*>([^<]*)</text>)re");
  std::vector<Pixel> ticks;  // x: the value, y: the height
  for (std::sregex_iterator t(chart.begin(), chart.end(), kTick), end; t != end; ++t)
    ticks.push_back({std::stod((*t)[2]), std::stod((*t)[1])});
  return ticks;
}

// The value a height stands for, read off the ticks around it (log axes in
// log space).
double ValueAt(const std::vector<Pixel>& ticks, double height, bool log) {
  EXPECT_GE(ticks.size(), 2u);
  if (ticks.size() < 2) return std::nan("");
  const auto f = [log](double v) { return log ? std::log10(v) : v; };
  const Pixel& a = ticks.front();
  const Pixel& b = ticks.back();
  const double share = (height - a.y) / (b.y - a.y);
  const double v = f(a.x) + share * (f(b.x) - f(a.x));
  return log ? std::pow(10, v) : v;
}
double ValueAt(const std::string& chart, double height, bool log) { return ValueAt(YTicks(chart), height, log); }

std::size_t Dots(const std::string& chart) { return CountOf(chart, "<circle class=\"dot\""); }

// A second of `requests` exchanges of which `failures` failed, each taking
// `ms`, with a histogram as the book writes it; `slowMs` adds one more.
SecondSummary TimedSecond(std::int64_t offset, std::uint64_t requests, double ms, double slowMs = 0) {
  stats::TimelineHistogram h;
  for (std::uint64_t i = 0; i < requests; ++i) h.Record(static_cast<std::int64_t>(ms * 1e6));
  if (slowMs > 0) h.Record(static_cast<std::int64_t>(slowMs * 1e6));
  SecondSummary s;
  s.unixSecond = kStartSecond + offset;
  s.requests = requests + (slowMs > 0);
  s.latency = h.Data();
  stats::FinishSecond(s);
  return s;
}

RunSummary TimedRun(std::int64_t startMs, std::int64_t endMs) {
  RunSummary run = SampleRun();
  run.startUnixMs = kStartSecond * 1000 + startMs;
  run.endUnixMs = kStartSecond * 1000 + endMs;
  run.durationSeconds = static_cast<double>(endMs - startMs) / 1000;
  run.timeline.clear();
  return run;
}

// ---- charts ----------------------------------------------------------------

// A stall of 2 157 ms among 2 ms requests shows on the max line, and p50
// keeps its own height on the log axis instead of lying flat on the floor.
TEST(ReportHtmlTest, StallShowsOnTheMaxLineAndP50StaysReadable) {
  RunSummary run = TimedRun(0, 60'000);
  for (std::int64_t s = 0; s < 60; ++s) run.timeline.push_back(TimedSecond(s, 200, 2.0, s == 30 ? 2'157 : 0));
  const std::string chart = ChartOf(stats::ReportHtml(run), "latency");
  EXPECT_EQ(Legend(chart), (std::vector<std::string>{"p50", "p95", "p99", "max"}));
  const auto lines = Lines(chart);
  ASSERT_EQ(lines.at("max").size(), 60u);
  const auto highest = std::min_element(lines.at("max").begin(), lines.at("max").end(),
                                        [](const Pixel& a, const Pixel& b) { return a.y < b.y; });
  EXPECT_NEAR(ValueAt(chart, highest->y, true), 2'157, 2'157 * 0.07) << "the stall, within the coarse buckets";
  EXPECT_NEAR(ValueAt(chart, lines.at("p99").at(30).y, true), 2.0, 0.2) << "p99 hides it: 1 in 201";
  for (const Pixel& p : lines.at("p50")) EXPECT_NEAR(ValueAt(chart, p.y, true), 2.0, 0.15);
  // The axis starts at p50's decade, so p50 halving would move it by a
  // seventh of the plot's height or so, not by a pixel as on a linear axis up to the stall.
  const auto ticks = YTicks(chart);
  ASSERT_FALSE(ticks.empty());
  EXPECT_EQ(ticks.front().x, 1);
  EXPECT_GE(ticks.back().x, 2'157);
}

// The response time of paced passes, when the run has it, is a dashed level.
TEST(ReportHtmlTest, ResponseTimeLineWhenPacedPassesWereTimed) {
  RunSummary run = TimedRun(0, 10'000);
  for (std::int64_t s = 0; s < 10; ++s) run.timeline.push_back(TimedSecond(s, 50, 3.0));
  EXPECT_EQ(Legend(ChartOf(stats::ReportHtml(run), "latency")).size(), 4u) << "none without paced passes";
  stats::LatencyHistogram response;
  for (int i = 0; i < 100; ++i) response.Record(40'000'000);
  run.total.responseHistogram = response.Data();
  run.total.responseP99Ms = 40.0;
  const std::string chart = ChartOf(stats::ReportHtml(run), "latency");
  EXPECT_EQ(Legend(chart).back(), "response p99 (run)");
  const auto level = Lines(chart).at("response p99 (run)");
  ASSERT_EQ(level.size(), 2u);
  EXPECT_EQ(level[0].y, level[1].y);
  EXPECT_NEAR(ValueAt(chart, level[0].y, true), 40.0, 0.5);
  EXPECT_NE(chart.find("stroke-dasharray"), std::string::npos);
}

// An hour alternating 1 000 and 10 requests a second, busy seconds at
// 2.1 ms and quiet ones at 200 ms, in columns of two seconds: the rate is
// the columns' mean (505/s) and p50 that of all their requests (2.1 ms),
// not the busiest second's rate and the slowest second's latency.
TEST(ReportHtmlTest, LongRunsDrawEachColumnsMeanAndMergedLatency) {
  constexpr std::int64_t kSeconds = 2'400;
  RunSummary run = TimedRun(0, kSeconds * 1000);
  const SecondSummary busy = TimedSecond(0, 1'000, 2.1);
  const SecondSummary quiet = TimedSecond(0, 10, 200);
  for (std::int64_t s = 0; s < kSeconds; ++s) {
    run.timeline.push_back(s % 2 == 0 ? busy : quiet);
    run.timeline.back().unixSecond = kStartSecond + s;
  }
  const std::string page = stats::ReportHtml(run);
  const std::string throughput = ChartOf(page, "throughput");
  const auto requests = Lines(throughput).at("requests/s");
  ASSERT_EQ(requests.size(), 1'200u);
  const auto rateAxis = YTicks(throughput);
  for (const Pixel& p : requests) EXPECT_NEAR(ValueAt(rateAxis, p.y, false), 505, 1);
  const std::string latency = ChartOf(page, "latency");
  const auto latencies = Lines(latency);
  const auto msAxis = YTicks(latency);
  for (const Pixel& p : latencies.at("p50")) EXPECT_NEAR(ValueAt(msAxis, p.y, true), 2.1, 0.15);
  for (const Pixel& p : latencies.at("max")) EXPECT_NEAR(ValueAt(msAxis, p.y, true), 200, 200 * 0.07);
  EXPECT_NE(page.find("1200 columns of 2 seconds"), std::string::npos);
}

// A steady load draws a flat line at every length, thinned or not: a column
// left empty would dip to 0, a column of uneven width would jump.
TEST(ReportHtmlTest, SteadyLoadIsFlatAtEveryLength) {
  for (const std::int64_t seconds : {7, 300, 1199, 1200, 1201, 4999, 20'000}) {
    SCOPED_TRACE(seconds);
    RunSummary run = TimedRun(0, seconds * 1000);
    for (std::int64_t s = 0; s < seconds; ++s) run.timeline.push_back(Second(s, 50, 5));
    const std::string chart = ChartOf(stats::ReportHtml(run), "throughput");
    const auto lines = Lines(chart);
    const std::size_t width = static_cast<std::size_t>((seconds + 1199) / 1200);
    const std::size_t columns = static_cast<std::size_t>(seconds) / width + (seconds % width != 0);
    for (const auto& [label, points] : lines) {
      // A last column of fewer seconds is only partly inside the run.
      std::set<double> heights;
      for (std::size_t i = 0; i + (seconds % width != 0) < points.size(); ++i) heights.insert(points[i].y);
      EXPECT_EQ(heights.size(), 1u) << label;
      EXPECT_GE(points.size() + 1, columns) << label;
    }
    EXPECT_NEAR(ValueAt(chart, lines.at("requests/s").front().y, false), 50, 0.5);
  }
}

// Past the first hour the book writes a record of ten seconds: the same
// steady load stays flat, each record's requests shared by the columns it
// spans.
TEST(ReportHtmlTest, RecordsOfSeveralSecondsSpreadOverTheirColumns) {
  constexpr std::int64_t kSeconds = 7200;
  RunSummary run = TimedRun(0, kSeconds * 1000);
  for (std::int64_t s = 0; s < 3600; ++s) run.timeline.push_back(Second(s, 50, 5));
  for (std::int64_t s = 3600; s < kSeconds; s += 10) {
    run.timeline.push_back(Second(s, 500, 50));
    run.timeline.back().seconds = 10;
  }
  const std::string chart = ChartOf(stats::ReportHtml(run), "throughput");
  for (const auto& [label, points] : Lines(chart)) {
    std::set<double> heights;
    for (const auto& point : points) heights.insert(point.y);
    EXPECT_EQ(heights.size(), 1u) << label;
  }
  EXPECT_NEAR(ValueAt(chart, Lines(chart).at("requests/s").back().y, false), 50, 0.5);
}

// A run that started late in its first second and ended early in its last:
// those two seconds hold few requests; they are left out of the rate
// rather than drawn as dips.
TEST(ReportHtmlTest, PartialFirstAndLastSecondsAreLeftOutOfTheRate) {
  RunSummary run = TimedRun(900, 10'100);
  run.timeline.push_back(TimedSecond(0, 10, 1.0));
  for (std::int64_t s = 1; s < 10; ++s) run.timeline.push_back(TimedSecond(s, 100, 1.0));
  run.timeline.push_back(TimedSecond(10, 10, 1.0));
  const std::string page = stats::ReportHtml(run);
  const std::string chart = ChartOf(page, "throughput");
  const auto requests = Lines(chart).at("requests/s");
  ASSERT_EQ(requests.size(), 9u);
  for (const Pixel& p : requests) EXPECT_NEAR(ValueAt(chart, p.y, false), 100, 0.5);
  EXPECT_NE(page.find("left out of the rate"), std::string::npos);
  EXPECT_EQ(Lines(ChartOf(page, "latency")).at("p50").size(), 11u) << "their latencies still count";
}

// A run shorter than a second draws its one column as dots, at the rate
// over the part of the second it lasted.
TEST(ReportHtmlTest, SubSecondRunDrawsDots) {
  RunSummary run = TimedRun(200, 500);
  run.timeline.push_back(TimedSecond(0, 30, 1.5));
  const std::string page = stats::ReportHtml(run);
  const std::string throughput = ChartOf(page, "throughput");
  const auto lines = Lines(throughput);
  ASSERT_EQ(lines.at("requests/s").size(), 1u);
  EXPECT_NEAR(ValueAt(throughput, lines.at("requests/s")[0].y, false), 100, 0.5) << "30 requests in 0.3 s";
  EXPECT_EQ(Dots(throughput), 2u);
  EXPECT_EQ(Dots(ChartOf(page, "latency")), 4u);
  // In the middle of the 0.3 s the run lasted, on an axis of one second.
  const double left = 64;
  const double right = 1000 - 16;
  EXPECT_NEAR(lines.at("requests/s")[0].x, left + 0.15 * (right - left), 1);

  // A run that started late in its second: its dot is in the middle of its
  // part of that second, not on the axis before the start.
  RunSummary late = TimedRun(700, 900);
  late.timeline.push_back(TimedSecond(0, 30, 1.5));
  const auto lateLines = Lines(ChartOf(stats::ReportHtml(late), "throughput"));
  EXPECT_NEAR(lateLines.at("requests/s")[0].x, left + 0.1 * (right - left), 1);
}

TEST(ReportHtmlTest, ThreadsAndRunsOverTime) {
  RunSummary run = TimedRun(0, 5'000);
  for (std::int64_t s = 0; s < 5; ++s) {
    run.timeline.push_back(TimedSecond(s, 10, 1.0));
    run.timeline.back().activeThreads = 8 - s;
    run.timeline.back().activeRuns = 2 * s;
  }
  const std::string chart = ChartOf(stats::ReportHtml(run), "activity");
  EXPECT_EQ(Legend(chart), (std::vector<std::string>{"run threads", "pool and detached runs"}));
  const auto lines = Lines(chart);
  for (std::size_t s = 0; s < 5; ++s) {
    EXPECT_NEAR(ValueAt(chart, lines.at("run threads")[s].y, false), 8.0 - double(s), 0.01);
    EXPECT_NEAR(ValueAt(chart, lines.at("pool and detached runs")[s].y, false), 2.0 * double(s), 0.01);
  }
  EXPECT_TRUE(ChartsOf(stats::ReportHtml(TimedRun(0, 1'000)), "activity").empty());
}

// Of operations with their own timelines, the five slowest by p99 are drawn
// over time, each from its own seconds.
TEST(ReportHtmlTest, SlowestOperationsOverTime) {
  RunSummary run = TimedRun(0, 4'000);
  for (std::int64_t s = 0; s < 4; ++s) run.timeline.push_back(TimedSecond(s, 10, 1.0));
  EXPECT_TRUE(ChartsOf(stats::ReportHtml(run), "operations").empty()) << "no operation has a timeline";
  run.operations.clear();
  for (int i = 0; i < 7; ++i) {
    OperationSummary op = Operation("Op" + std::to_string(i), static_cast<std::uint64_t>(i + 1), 10);
    op.p99Ms = 10.0 * i;
    for (std::int64_t s = 0; s < 4; ++s) op.timeline.push_back(TimedSecond(s, 5, 1.0 + i + static_cast<double>(s)));
    run.operations.push_back(op);
  }
  const std::string chart = ChartOf(stats::ReportHtml(run), "operations");
  EXPECT_EQ(Legend(chart), (std::vector<std::string>{"Op6", "Op5", "Op4", "Op3", "Op2"}));
  const auto op6 = Lines(chart).at("Op6");
  ASSERT_EQ(op6.size(), 4u);
  for (std::size_t s = 0; s < 4; ++s) EXPECT_NEAR(ValueAt(chart, op6[s].y, true), 7.0 + double(s), 0.5);
}

TEST(ReportHtmlTest, FailureLinesWithTheirCountsAndTimes) {
  RunSummary run = SampleRun();
  run.errors = {{"创建群失败[<7>]", 12, run.startUnixMs + 1'500, run.startUnixMs + 6'250},
                {"获取用户失败", 1, run.startUnixMs + 3'000, run.startUnixMs + 3'000}};
  const std::string page = stats::ReportHtml(run);
  const auto rows = Pieces(page, "<tr data-error>", "</tr>");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_NE(rows[0].find(">创建群失败[&lt;7&gt;]<"), std::string::npos) << rows[0];
  EXPECT_NE(rows[0].find("data-col=\"count\">12<"), std::string::npos);
  EXPECT_NE(rows[0].find(">+1.5 s<"), std::string::npos);
  EXPECT_NE(rows[0].find(">+6.2 s<"), std::string::npos);
  EXPECT_NE(rows[0].find("title=\"" + stats::FormatUtc(run.startUnixMs + 1'500) + "\""), std::string::npos);
  EXPECT_NE(stats::ReportHtml(SampleRun()).find("no failure lines"), std::string::npos);
}

// The widest table a run can have, 53 operations with long names and the
// widest numbers, fits the page's main column at 1 280 px by the page's
// layout: numbers in 13 px tabular digits (about 7.5 px each) and 6 px
// padding a side, names wrapping at 240 px.
TEST(ReportHtmlTest, TablesFitAPageOf1280Pixels) {
  RunSummary run = SampleRun();
  run.operations.clear();
  for (int i = 0; i < 53; ++i) {
    OperationSummary op = Operation("GetGroupMemberListOfTheUser" + std::to_string(i), 1'000'000, 1);
    op.count = op.failures = 123'456'789;
    op.ratePerSecond = 123'456.7;
    op.minMs = op.meanMs = op.p50Ms = op.p90Ms = op.p95Ms = op.p99Ms = op.maxMs = 123'456.78;
    op.bytesSent = op.bytesReceived = 123'000'000'000;
    run.operations.push_back(op);
  }
  run.total = run.operations[0];
  const std::string page = stats::ReportHtml(run);
  ASSERT_NE(page.find("main{max-width:1240px;margin:0 auto;padding:16px 20px 48px;box-sizing:border-box}"),
            std::string::npos);
  constexpr double kContent = 1'240 - 2 * 20;
  constexpr double kDigit = 7.5;
  constexpr double kPadding = 2 * 6 + 1;
  constexpr double kNameWidth = 240;
  for (const std::string cls : {"totals", "operations", "outcomes"}) {
    SCOPED_TRACE(cls);
    const auto tables = Pieces(page, "<table class=\"" + cls + "\"", "</table>");
    ASSERT_EQ(tables.size(), 1u);
    std::vector<double> widths;
    for (const std::string& row : Pieces(tables[0], "<tr", "</tr>")) {
      static const std::regex kCell(R"re(<t[hd]( class="([a-z]+)")?[^>]*>([^<]*)</t[hd]>)re");
      std::size_t c = 0;
      for (std::sregex_iterator m(row.begin(), row.end(), kCell), end; m != end; ++m, ++c) {
        const std::string text = Unescape((*m)[3]);
        double width = static_cast<double>(text.size()) * kDigit;
        if ((*m)[2] == "name") width = std::min(width, kNameWidth);
        if (widths.size() <= c) widths.resize(c + 1, 0);
        widths[c] = std::max(widths[c], width + kPadding);
      }
    }
    double total = 0;
    for (const double w : widths) total += w;
    EXPECT_LE(total, kContent) << widths.size() << " columns";
    EXPECT_GE(widths.size(), cls == "operations" ? 13u : 6u);
  }
}

// Distributions of the eight slowest operations only, every request in a bar.
TEST(ReportHtmlTest, DistributionsOfTheSlowestCountEveryRequest) {
  RunSummary run = SampleRun();
  run.operations.clear();
  for (int i = 0; i < 12; ++i) {
    OperationSummary op = Operation("Op" + std::to_string(i), static_cast<std::uint64_t>(i + 1), 500);
    op.p99Ms = static_cast<double>(i);
    run.operations.push_back(op);
  }
  const std::string page = stats::ReportHtml(run);
  const auto charts = ChartsOf(page, "distribution");
  ASSERT_EQ(charts.size(), 8u);
  EXPECT_NE(charts[0].find("Latency distribution of Op11"), std::string::npos);
  EXPECT_NE(page.find("the 8 slowest by p99 of 12 operations"), std::string::npos);
  static const std::regex kBar(R"(<rect [^>]*><title>[^<]*: (\d+)</title></rect>)");
  std::uint64_t sum = 0;
  for (std::sregex_iterator b(charts[0].begin(), charts[0].end(), kBar), end; b != end; ++b)
    sum += std::stoull((*b)[1]);
  EXPECT_EQ(sum, stats::LatencyHistogram(run.operations[11].histogram).Count());
  EXPECT_TRUE(Labels(charts[0]).count("ms (log scale)"));

  // One bucket only still draws one bar, on an axis of at least a decade.
  RunSummary single = SampleRun();
  single.operations = {run.operations[0]};
  single.operations[0].histogram = {18'000'000, 2'000'000, {{2'000'000, 9}}};
  const auto one = ChartsOf(stats::ReportHtml(single), "distribution");
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(CountOf(one[0], "<rect "), 1u) << one[0];
  const auto labels = Labels(one[0]);
  EXPECT_TRUE(labels.count("1") && labels.count("2") && labels.count("5"))
      << "ticks at 1, 2 and 5 ms: " << testing::PrintToString(labels);
}

TEST(ReportHtmlTest, MergedRunsListTheirParts) {
  RunSummary run = SampleRun();
  run.settings = {{"组数量", "2"}};
  run.parts = {{"0/run.summary.json", "run-42", {{0, 2}}, {{"组数量", "2"}, {"资源库", "0/store.json"}}},
               {"1/run.summary.json", "run-42", {{2, 2}}, {{"组数量", "2"}, {"资源库", "1/store.json"}}}};
  const auto rows = Pieces(stats::ReportHtml(run), "<tr data-part>", "</tr>");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_NE(rows[1].find(">1/run.summary.json<"), std::string::npos);
  EXPECT_NE(rows[1].find(">2–3<"), std::string::npos);
  EXPECT_NE(rows[1].find(">资源库 = 1/store.json<"), std::string::npos) << "only the settings not all share";
}

}  // namespace
