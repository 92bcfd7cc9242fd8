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

// The rows with hooks: the totals under "(total)", operations by name.
std::map<std::string, Row> HookedRows(const std::string& page) {
  static const std::regex kRow(R"re(<tr (data-total|data-op="([^"]*)")>(.*?)</tr>)re");
  static const std::regex kCell(R"re(<td[^>]* data-col="([a-z0-9_]+)">([^<]*)</td>)re");
  std::map<std::string, Row> rows;
  for (std::sregex_iterator r(page.begin(), page.end(), kRow), end; r != end; ++r) {
    const std::string key = (*r)[1] == "data-total" ? "(total)" : Unescape((*r)[2]);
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
          {"success", double(op.outcomes.success)},
          {"send_failure", double(op.outcomes.sendFailure)},
          {"http_status", double(op.outcomes.httpStatus)},
          {"undecodable", double(op.outcomes.undecodable)},
          {"code", double(op.outcomes.code)},
          {"failures", double(op.failures)},
          {"rate_per_s", op.ratePerSecond},
          {"mean_ms", op.meanMs},
          {"p50_ms", op.p50Ms},
          {"p90_ms", op.p90Ms},
          {"p95_ms", op.p95Ms},
          {"p99_ms", op.p99Ms},
          {"max_ms", op.maxMs}};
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
void ExpectRow(const Row& row, const OperationSummary& op, const std::set<std::string>& keys) {
  for (const auto& [key, value] : Expected(op)) {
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

// The path data of each line in a chart, in the order of the legend.
std::vector<std::string> Paths(const std::string& chart) {
  std::vector<std::string> paths;
  for (const std::string& path : Pieces(chart, "<path class=\"series\"", "\"/>"))
    paths.push_back(path.substr(path.find(" d=\"") + 4, path.size() - 3 - (path.find(" d=\"") + 4)));
  return paths;
}

std::size_t CountOf(const std::string& text, const std::string& word) {
  std::size_t n = 0;
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

std::size_t PointsOf(const std::string& path) { return CountOf(path, " M") + CountOf(path, " L"); }

// The distinct heights of a path's points (drawing units, as written).
std::set<std::string> Heights(const std::string& path) {
  std::set<std::string> heights;
  std::istringstream words(path);
  for (std::string word, y; words >> word;)  // "Mx y" or "Lx y"
    if ((word[0] == 'M' || word[0] == 'L') && words >> y) heights.insert(y);
  return heights;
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
  const auto rows = HookedRows(stats::ReportHtml(run));
  ASSERT_EQ(rows.size(), run.operations.size() + 1);
  std::set<std::string> all;
  for (const auto& [key, value] : Expected(run.total)) all.insert(key);
  for (const OperationSummary& op : run.operations) {
    ASSERT_TRUE(rows.count(op.name)) << op.name;
    const Row& row = rows.at(op.name);
    EXPECT_EQ(row.size(), all.size() + 1) << op.name;
    EXPECT_EQ(row.at("name"), op.name);
    ExpectRow(row, op, all);
  }
  ExpectRow(rows.at("(total)"), run.total,
            {"count", "failures", "rate_per_s", "p50_ms", "p90_ms", "p95_ms", "p99_ms", "max_ms"});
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
        "<td>store</td><td>/tmp/store.db</td>"})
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

// ---- charts ----------------------------------------------------------------

TEST(ReportHtmlTest, ChartsOverTimeFillMissingSecondsAndBreakLatencyLines) {
  const RunSummary run = SampleRun();
  const auto charts = Charts(stats::ReportHtml(run));
  // Throughput, latency, one distribution per operation with requests.
  ASSERT_EQ(charts.size(), 2u + 2u);
  const auto throughput = Paths(charts[0]);
  ASSERT_EQ(throughput.size(), 2u);
  for (const std::string& path : throughput) {
    EXPECT_EQ(PointsOf(path), 7u) << "seconds 0 … 6, the missing ones at 0: " << path;
    EXPECT_EQ(CountOf(path, " M"), 1u);
  }
  const auto latency = Paths(charts[1]);
  ASSERT_EQ(latency.size(), 3u);
  for (const std::string& path : latency) {
    EXPECT_EQ(PointsOf(path), 4u) << "only the seconds with requests: " << path;
    EXPECT_EQ(CountOf(path, " M"), 2u) << "a gap over seconds 3 to 5: " << path;
  }
  for (const char* label : {"requests/s", "failures/s", "seconds since the start", "0", "6"})
    EXPECT_TRUE(Labels(charts[0]).count(label)) << label;
  for (const char* label : {"p50", "p95", "p99", "ms"}) EXPECT_TRUE(Labels(charts[1]).count(label)) << label;
  EXPECT_FALSE(Labels(charts[0]).count(std::to_string(kStartSecond))) << "x counts from the run's start";
}

TEST(ReportHtmlTest, EverySecondLandsInAColumn) {
  // A steady load draws a flat line, thinned or not: a column left empty
  // would dip to 0.
  for (const std::int64_t seconds : {7, 300, 1199, 1200, 1201, 4999, 20'000}) {
    RunSummary run = SampleRun();
    run.timeline.clear();
    for (std::int64_t s = 0; s < seconds; ++s) run.timeline.push_back(Second(s, 50, 5));
    const auto charts = Charts(stats::ReportHtml(run));
    ASSERT_GE(charts.size(), 1u);
    for (const std::string& path : Paths(charts[0])) {
      EXPECT_EQ(PointsOf(path), static_cast<std::size_t>(std::min<std::int64_t>(seconds, 1200))) << seconds;
      EXPECT_EQ(Heights(path).size(), 1u) << seconds << " seconds";
    }
  }
}

TEST(ReportHtmlTest, LongRunsAreThinnedKeepingTheBusiestSecond) {
  const auto charts = Charts(stats::ReportHtml(LongRun(20'000)));
  ASSERT_GE(charts.size(), 2u);
  for (const std::string& chart : {charts[0], charts[1]})
    for (const std::string& path : Paths(chart)) {
      EXPECT_LE(PointsOf(path), 1200u);
      EXPECT_GE(PointsOf(path), 1000u);
    }
  // A y axis that reaches 7000 shows the one busy second survived thinning.
  const auto labels = Labels(charts[0]);
  EXPECT_TRUE(labels.count("7000")) << "top of the throughput axis";
  EXPECT_TRUE(labels.count("19999") || labels.count("20000") || labels.count("15000")) << "x reaches the end";
}

TEST(ReportHtmlTest, DistributionsCountEveryRequest) {
  const RunSummary run = SampleRun();
  const auto charts = Charts(stats::ReportHtml(run));
  ASSERT_EQ(charts.size(), 4u);
  static const std::regex kBar(R"(<rect [^>]*><title>[^<]*: (\d+)</title></rect>)");
  for (std::size_t i = 0; i < 2; ++i) {
    const stats::LatencyHistogram h(run.operations[i].histogram);
    std::uint64_t sum = 0;
    std::size_t bars = 0;
    for (std::sregex_iterator b(charts[2 + i].begin(), charts[2 + i].end(), kBar), end; b != end; ++b, ++bars)
      sum += std::stoull((*b)[1]);
    EXPECT_EQ(sum, h.Count()) << run.operations[i].name;
    EXPECT_GE(bars, 10u) << "samples over ten decades fill many bins";
    EXPECT_LE(bars, 40u);
    EXPECT_TRUE(Labels(charts[2 + i]).count("ms (log scale)"));
  }
  // One bucket only still draws one bar.
  RunSummary single = run;
  single.operations = {run.operations[0]};
  single.operations[0].histogram.buckets = {{2'000'000, 9}};
  const auto one = Charts(stats::ReportHtml(single));
  ASSERT_EQ(one.size(), 3u);
  EXPECT_EQ(CountOf(one[2], "<rect "), 1u) << one[2];
}

}  // namespace
