// The numbers people read, the console table (which must read as the HTML
// report does) and the Prometheus text of a run summary.
#include <gtest/gtest.h>

#include <random>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "json/utf8.h"
#include "stats/format.h"
#include "stats/histogram.h"
#include "stats/prometheus.h"
#include "stats/report_html.h"
#include "stats/samples.h"
#include "stats/summary.h"
#include "stats/table.h"

namespace {

using stats::OperationSummary;
using stats::RunSummary;
namespace layout = stats::layout;

// The five figures in `ms` are taken in the order p50, p90, p95, p99, max; at() throws if fewer
// than five are given.
OperationSummary Operation(std::string name, std::uint64_t count, std::uint64_t failures, double rate,
                           std::vector<double> ms) {
  OperationSummary op;
  op.name = std::move(name);
  op.count = count;
  op.failures = failures;
  op.ratePerSecond = rate;
  op.p50Ms = ms.at(0);
  op.p90Ms = ms.at(1);
  op.p95Ms = ms.at(2);
  op.p99Ms = ms.at(3);
  op.maxMs = ms.at(4);
  return op;
}

// getline does not yield an empty line after a final '\n', so "a\nb\n" gives two lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Advances by each UTF-8 sequence's length and counts one per sequence, so "café" (5 bytes) gives
// 4.
std::size_t CodePoints(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size(); ++n) {
    char32_t rune;
    i += json::utf8SequenceLength(text, i, rune);
  }
  return n;
}

// The fields of a table line with the code point at which each one ends.
struct Field {
  std::string text;
  std::size_t end;
};
// Splits a line at spaces and measures columns in code points. `end` is the column just past a
// field's last code point: "ab  c" gives "ab" ending at 2 and "c" ending at 5. Checking the
// previous byte for ' ' works inside UTF-8, because no byte of a multi-byte sequence equals a
// space.
std::vector<Field> Fields(const std::string& line) {
  std::vector<Field> fields;
  std::size_t column = 0;
  for (std::size_t i = 0; i < line.size();) {
    char32_t rune;
    const std::size_t len = json::utf8SequenceLength(line, i, rune);
    if (rune == U' ') {
      ++column;
    } else {
      if (i == 0 || line[i - 1] == ' ') fields.push_back({"", 0});
      fields.back().text += line.substr(i, len);
      fields.back().end = ++column;
    }
    i += len;
  }
  return fields;
}

// The header's words "p50 ms", "resp p50 ms" and the like are one column each.
std::vector<Field> HeaderFields(const std::string& line) {
  // A word "ms" joins the field before it, and any word after "resp" joins "resp". So "resp p99
  // ms" becomes one field, ending where "ms" ends, which is where right-aligned numbers must end
  // too.
  std::vector<Field> words = Fields(line), fields;
  for (const Field& word : words) {
    const bool joins = !fields.empty() && (word.text == "ms" || fields.back().text == "resp");
    if (!joins) {
      fields.push_back(word);
      continue;
    }
    fields.back() = {fields.back().text + " " + word.text, word.end};
  }
  return fields;
}

// Non-finite inputs, which every formatter writes as "n/a".
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// ---------------------------------------------------------------------------
// The numbers people read, shared by the table and the HTML report.

template <typename Value>
struct Case {
  Value value;
  std::string text;
};

// Three significant digits from 0.1 µs up to 1 ms, where 0.9996 rounds to the
// two-decimal "1.00"; below 0.1 µs two decimals again, never an exponent.
TEST(FormatTest, Milliseconds) {
  // 0.00009 lies below 0.1 µs and so gets two decimals, "0.00". A negative input is written as 0.
  const std::vector<Case<double>> cases = {
      {0, "0.00"},
      {0.00009, "0.00"},
      {0.0001, "0.000100"},
      {0.0004567, "0.000457"},
      {0.0012345, "0.00123"},
      {0.0456, "0.0456"},
      {0.4567, "0.457"},
      {0.9996, "1.00"},
      {1, "1.00"},
      {12.345, "12.35"},
      {1234.5678, "1234.57"},
      {1e9, "1000000000.00"},
      {-0.001, "0.00"},
      {kNaN, "n/a"},
      {kInf, "n/a"},
      {-kInf, "n/a"},
  };
  for (const auto& [ms, text] : cases) EXPECT_EQ(stats::FormatMs(ms), text) << ms;
}

TEST(FormatTest, RatesAndSeconds) {
  // Rates take one decimal; a negative rate is written as "0.0", and 0.04 rounds down to it.
  const std::vector<Case<double>> rates = {{0, "0.0"},     {8.1037, "8.1"},       {10004.26, "10004.3"}, {0.04, "0.0"},
                                           {-0.01, "0.0"}, {1e9, "1000000000.0"}, {kNaN, "n/a"},         {kInf, "n/a"}};
  for (const auto& [rate, text] : rates) EXPECT_EQ(stats::FormatRate(rate), text) << rate;
  const std::vector<Case<double>> seconds = {{0, "0.0"}, {12.34, "12.3"}, {3600, "3600.0"}, {kNaN, "n/a"}};
  for (const auto& [s, text] : seconds) EXPECT_EQ(stats::FormatSeconds(s), text) << s;
}

TEST(FormatTest, CountsAndTimes) {
  // Counts print in full up to the uint64 maximum. Times print as UTC with milliseconds; a
  // negative time falls before 1970, and the 2000 case lands on a leap day.
  const std::vector<Case<std::uint64_t>> counts = {
      {0, "0"}, {123456, "123456"}, {std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"}};
  for (const auto& [count, text] : counts) EXPECT_EQ(stats::FormatCount(count), text) << count;
  const std::vector<Case<std::int64_t>> times = {{0, "1970-01-01T00:00:00.000Z"},
                                                 {1'709'370'303'007, "2024-03-02T09:05:03.007Z"},
                                                 {-1, "1969-12-31T23:59:59.999Z"},
                                                 {951'825'600'000, "2000-02-29T12:00:00.000Z"}};
  for (const auto& [unixMs, text] : times) EXPECT_EQ(stats::FormatUtc(unixMs), text) << unixMs;
}

// ---------------------------------------------------------------------------

class SummaryTableTest : public testing::Test {
 protected:
  // The figures sit at rounding edges: 1.006 becomes "1.01", 12.344 becomes "12.34", 0.99961
  // becomes "1.00", 9.994 becomes "9.99" and 9.999 becomes "10.00". Two team pairs appear in the
  // header as "teams 1-10, 21".
  SummaryTableTest() {
    summary.run = "chat";
    summary.status = "failed";
    summary.durationSeconds = 12.34;
    summary.teams = {{1, 10}, {21, 1}};
    summary.operations = {Operation("login", 100, 2, 8.1037, {0.4567, 1.006, 12.344, 0.99961, 1234.5678}),
                          Operation("message.send", 123456, 0, 10004.26, {0.0012345, 0, 3, 9.999, 20})};
    summary.total = Operation("total", 123556, 2, 10012.34, {0.0456, 1, 5.5, 9.994, 1234.5678});
  }

  RunSummary summary;
};

// Names left-aligned, numbers right-aligned under their headers, every row
// as wide as the header; numbers as stats/format.h writes them.
TEST_F(SummaryTableTest, RowsLineUpUnderTheHeader) {
  // SummaryTable returns the run line, the column header, one row per operation and the total row,
  // with no final newline.
  const std::string table = stats::SummaryTable(summary);
  EXPECT_FALSE(table.ends_with('\n')) << "printed as a line, which adds the newline";
  const std::vector<std::string> lines = Lines(table);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "run chat: failed in 12.3 s, teams 1-10, 21");

  const std::vector<Field> header = HeaderFields(lines[1]);
  std::vector<std::string> names;
  for (const Field& f : header) names.push_back(f.text);
  EXPECT_EQ(names, (std::vector<std::string>{"operation", "count", "failures", "rate/s", "p50 ms", "p90 ms", "p95 ms",
                                             "p99 ms", "max ms"}));

  const std::vector<std::vector<std::string>> rows = {
      {"login", "100", "2", "8.1", "0.457", "1.01", "12.34", "1.00", "1234.57"},
      {"message.send", "123456", "0", "10004.3", "0.00123", "0.00", "3.00", "10.00", "20.00"},
      {"total", "123556", "2", "10012.3", "0.0456", "1.00", "5.50", "9.99", "1234.57"},
  };
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const std::string& line = lines[2 + r];
    SCOPED_TRACE(line);
    // Every row is padded to the header's width in code points.
    EXPECT_EQ(CodePoints(line), CodePoints(lines[1]));
    const std::vector<Field> fields = Fields(line);
    ASSERT_EQ(fields.size(), header.size());
    // The name starts at column 0, so names are left-aligned.
    EXPECT_EQ(line.find(rows[r][0]), 0u);
    for (std::size_t c = 0; c < fields.size(); ++c) {
      EXPECT_EQ(fields[c].text, rows[r][c]) << "column " << header[c].text;
      // Each number column ends where its header word ends, which is the right-alignment rule;
      // column 0, the name, is skipped.
      if (c > 0) {
        EXPECT_EQ(fields[c].end, header[c].end) << "column " << header[c].text;
      }
    }
  }
}

// Names are padded by characters, not bytes, so a terminal lines them up.
TEST_F(SummaryTableTest, NamesOutsideAsciiPadByCharacters) {
  // Seven code points but more bytes. Padding by bytes would leave this row narrower than the
  // header, and its count column would end early.
  summary.operations[0].name = "登录·café";
  const std::vector<std::string> lines = Lines(stats::SummaryTable(summary));
  ASSERT_EQ(lines.size(), 5u);
  for (std::size_t r = 2; r < lines.size(); ++r) {
    EXPECT_EQ(CodePoints(lines[r]), CodePoints(lines[1])) << lines[r];
    // Field 1 is the count, the first right-aligned column, so its end shows whether the name was
    // padded correctly.
    EXPECT_EQ(Fields(lines[r])[1].end, HeaderFields(lines[1])[1].end) << lines[r];
  }
}

TEST_F(SummaryTableTest, EmptyRunSaysSoAboveItsTotal) {
  // With no operations and no teams, the run line has no teams part, and a "no requests" line
  // stands in place of the operation rows, giving 4 lines.
  RunSummary empty;
  empty.run = "idle";
  empty.total.name = "total";
  const std::vector<std::string> lines = Lines(stats::SummaryTable(empty));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "run idle: completed in 0.0 s");
  EXPECT_EQ(HeaderFields(lines[1]).size(), 9u);
  EXPECT_EQ(lines[2], "no requests");
  EXPECT_EQ(CodePoints(lines[3]), CodePoints(lines[1]));
  std::vector<std::string> total;
  for (const Field& f : Fields(lines[3])) total.push_back(f.text);
  // A total row with nothing recorded still shows all nine columns, as zeros in each column's own
  // format.
  EXPECT_EQ(total, (std::vector<std::string>{"total", "0", "0", "0.0", "0.00", "0.00", "0.00", "0.00", "0.00"}));
}

// A paced run adds the response-time columns and a line of its late passes;
// an operation's rate counts the seconds in which it ran.
TEST_F(SummaryTableTest, PacedRunsShowResponseTimesAndRatesOverTheOperationsOwnSeconds) {
  // A non-empty total response histogram makes the run paced. The table then adds five "resp"
  // columns (9 + 5 = 14), and the late-pass line goes between the run line and the header, making
  // 6 lines.
  summary.startUnixMs = 1'000'000'500;
  summary.endUnixMs = 1'000'012'840;
  summary.operations[0].responseP99Ms = 812.5;
  // Two timeline seconds give login's rate as 100 / 2 = 50.0, not its stored ratePerSecond.
  summary.operations[0].timeline.resize(2);
  summary.operations[0].timeline[0].unixSecond = 1'000'002;
  summary.operations[0].timeline[1].unixSecond = 1'000'003;
  summary.total.responseHistogram.buckets = {{1'000, 1}};
  summary.latePasses = 17;
  summary.maxLatenessMs = 640.25;
  const std::vector<std::string> lines = Lines(stats::SummaryTable(summary));
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[1], "paced passes started late: 17, at most 640.25 ms");
  const std::vector<Field> header = HeaderFields(lines[2]);
  ASSERT_EQ(header.size(), 14u);
  EXPECT_EQ(header[12].text, "resp p99 ms");
  const std::vector<Field> login = Fields(lines[3]);
  EXPECT_EQ(login[3].text, "50.0");  // 100 in the 2 s in which it ran
  EXPECT_EQ(login[12].text, "812.50");
  EXPECT_EQ(Fields(lines[4])[3].text, "10004.3");  // no timeline: over the run
}

// The text of the report's cell `key` in the row opened by `rowHook`.
std::string ReportCell(const std::string& page, const std::string& rowHook, const std::string& key) {
  // Finds the row by its opening tag, then the first cell with `key` after it. It gives "(none)"
  // if the row or cell is missing or the cell lies past the row's "</tr>", so a mismatch shows up
  // in the comparison. The cell text runs to the next '<'.
  const std::size_t row = page.find("<tr " + rowHook + ">");
  const std::string hook = "data-col=\"" + key + "\">";
  const std::size_t cell = page.find(hook, row);
  if (row == std::string::npos || cell == std::string::npos || cell > page.find("</tr>", row)) return "(none)";
  const std::size_t from = cell + hook.size();
  return page.substr(from, page.find('<', from) - from);
}

// Every number the table shows reads the same in the HTML report.
TEST_F(SummaryTableTest, NumbersReadAsInTheHtmlReport) {
  const std::vector<std::string> lines = Lines(stats::SummaryTable(summary));
  const std::string page = stats::ReportHtml(summary);
  // The report's column keys, in the table's column order after the name.
  const std::vector<std::string> keys = {"count",  "failures", "rate_per_s", "p50_ms",
                                         "p90_ms", "p95_ms",   "p99_ms",     "max_ms"};
  const std::vector<std::string> hooks = {"data-op=\"login\"", "data-op=\"message.send\"", "data-total"};
  ASSERT_EQ(lines.size(), 2 + hooks.size());
  for (std::size_t r = 0; r < hooks.size(); ++r) {
    const std::vector<Field> fields = Fields(lines[2 + r]);
    ASSERT_EQ(fields.size(), 1 + keys.size()) << lines[2 + r];
    for (std::size_t c = 0; c < keys.size(); ++c)
      EXPECT_EQ(fields[1 + c].text, ReportCell(page, hooks[r], keys[c])) << hooks[r] << " " << keys[c];
  }
  // The run's duration must read the same in the table's run line and in the report's description
  // list.
  EXPECT_NE(lines[0].find(" in " + stats::FormatSeconds(summary.durationSeconds) + " s"), std::string::npos);
  EXPECT_NE(page.find("<dd>" + stats::FormatSeconds(summary.durationSeconds) + " s</dd>"), std::string::npos);
}

// ---------------------------------------------------------------------------
// A reader of the text exposition format, strict enough to catch a line that
// a Prometheus server would reject.

struct Sample {
  // One sample line: its metric name, its labels and its value text, left unparsed.
  std::string name;
  std::map<std::string, std::string> labels;
  std::string value;
};

struct Exposition {
  // Families get a TYPE and HELP once; `samples` keeps the order of the lines.
  std::map<std::string, std::string> types;  // family → type
  std::map<std::string, std::string> helps;
  std::vector<Sample> samples;

  // The first sample whose name and full label set both match; a subset of labels does not match.
  std::optional<std::string> Value(const std::string& name, const std::map<std::string, std::string>& labels) const {
    for (const Sample& s : samples)
      if (s.name == name && s.labels == labels) return s.value;
    return std::nullopt;
  }
  std::vector<const Sample*> Named(const std::string& name) const {
    std::vector<const Sample*> found;
    for (const Sample& s : samples)
      if (s.name == name) found.push_back(&s);
    return found;
  }
};

// The family a sample belongs to: a histogram's _bucket, _sum and _count
// belong to the histogram.
std::string Family(const Exposition& e, const std::string& name) {
  // A suffixed name belongs to the histogram only if a TYPE already declared the base a histogram;
  // otherwise it is a family of its own.
  for (const char* suffix : {"_bucket", "_sum", "_count"}) {
    const std::string s = suffix;
    if (name.size() > s.size() && name.ends_with(s)) {
      const std::string base = name.substr(0, name.size() - s.size());
      if (e.types.contains(base) && e.types.at(base) == "histogram") return base;
    }
  }
  return name;
}

// `{key="value",…}` from text[i] on; the index after the closing brace.
std::size_t ReadLabels(const std::string& line, std::size_t i, std::map<std::string, std::string>& labels) {
  ++i;  // '{'
  while (i < line.size() && line[i] != '}') {
    const std::size_t eq = line.find("=\"", i);
    if (eq == std::string::npos) return std::string::npos;
    const std::string key = line.substr(i, eq - i);
    std::string value;
    for (i = eq + 2; i < line.size() && line[i] != '"'; ++i) {
      if (line[i] != '\\') {
        value += line[i];
        continue;
      }
      const char next = line.at(++i);
      if (next != 'n' && next != '\\' && next != '"') return std::string::npos;
      value += next == 'n' ? '\n' : next;
    }
    if (i >= line.size() || labels.contains(key)) return std::string::npos;
    labels[key] = value;
    ++i;  // the closing quote
    if (i < line.size() && line[i] == ',') ++i;
  }
  return i < line.size() ? i + 1 : std::string::npos;
}

Exposition Parse(const std::string& text) {
  // HELP and TYPE lines are parsed by the offset 7, the length of "# HELP " and of "# TYPE ". Each
  // may appear once per name and only before that name's samples. Any other comment line is
  // flagged. Every sample's family must already have both TYPE and HELP.
  EXPECT_TRUE(text.ends_with('\n')) << "the last line too ends with a newline";
  Exposition e;
  for (const std::string& line : Lines(text)) {
    if (line.starts_with("# HELP ") || line.starts_with("# TYPE ")) {
      const std::size_t space = line.find(' ', 7);
      EXPECT_NE(space, std::string::npos) << line;
      auto& to = line[2] == 'H' ? e.helps : e.types;
      const std::string name = line.substr(7, space - 7);
      EXPECT_FALSE(to.contains(name)) << "twice: " << line;
      EXPECT_TRUE(e.Named(name).empty()) << "after its samples: " << line;
      to[name] = line.substr(space + 1);
      continue;
    }
    EXPECT_FALSE(line.starts_with("#")) << line;
    Sample s;
    std::size_t i = line.find_first_of("{ ");
    EXPECT_NE(i, std::string::npos) << line;
    s.name = line.substr(0, i);
    if (line[i] == '{') i = ReadLabels(line, i, s.labels);
    EXPECT_TRUE(i != std::string::npos && line[i] == ' ') << line;
    s.value = i == std::string::npos ? "" : line.substr(i + 1);
    EXPECT_TRUE(e.types.contains(Family(e, s.name))) << "no TYPE before " << line;
    EXPECT_TRUE(e.helps.contains(Family(e, s.name))) << "no HELP before " << line;
    e.samples.push_back(std::move(s));
  }
  return e;
}

double Number(const std::string& text) {
  std::size_t used = 0;
  // stod must consume the whole text, so "12.5x" is flagged rather than read as 12.5.
  const double value = std::stod(text, &used);
  EXPECT_EQ(used, text.size()) << text;
  return value;
}

// Names of the request counter and of the duration histogram's three sample kinds.
constexpr const char* kRequests = "imtest_requests_total";
constexpr const char* kBucket = "imtest_request_duration_seconds_bucket";
constexpr const char* kSum = "imtest_request_duration_seconds_sum";
constexpr const char* kCount = "imtest_request_duration_seconds_count";

// The bounds in whole nanoseconds, written out apart from the ones in seconds.
// From 50 µs (a loopback exchange takes about a tenth of a millisecond) to a
// minute.
constexpr std::int64_t kBoundsNs[] = {50'000,         100'000,        250'000,       500'000,       1'000'000,
                                      2'500'000,      5'000'000,      10'000'000,    25'000'000,    50'000'000,
                                      100'000'000,    250'000'000,    500'000'000,   1'000'000'000, 2'500'000'000,
                                      5'000'000'000,  10'000'000'000, 30'000'000'000, 60'000'000'000};
// Keeps this table and the library's bounds the same length, so indices match in the checks below.
static_assert(std::size(kBoundsNs) == stats::kPrometheusBoundsSeconds.size());

// The le of every bucket in order, +Inf last, with its cumulative count.
std::vector<std::pair<std::string, std::uint64_t>> Buckets(const Exposition& e, const std::string& operation) {
  std::vector<std::pair<std::string, std::uint64_t>> buckets;
  // Buckets keep the order of their lines. Each must carry exactly two labels, operation and le.
  for (const Sample* s : e.Named(kBucket)) {
    if (s->labels.at("operation") != operation) continue;
    EXPECT_EQ(s->labels.size(), 2u);
    buckets.emplace_back(s->labels.at("le"), std::stoull(s->value));
  }
  return buckets;
}

// Index i is the i-th bound's le; index std::size(kBoundsNs) is +Inf.
std::uint64_t BucketAt(const Exposition& e, const std::string& operation, std::size_t bound) {
  const auto buckets = Buckets(e, operation);
  return buckets.at(bound).second;
}

stats::HistogramData Recorded(const std::vector<std::int64_t>& samples) {
  stats::LatencyHistogram h;
  for (const std::int64_t s : samples) h.Record(s);
  return h.Data();
}

// An operation with only a name and its outcome counts; its histograms are empty.
OperationSummary WithOutcomes(std::string name, stats::OutcomeCounts outcomes) {
  OperationSummary op;
  op.name = std::move(name);
  op.outcomes = outcomes;
  return op;
}

TEST(PrometheusTextTest, FamiliesAndTheRunGauges) {
  // With no operations only the three run gauges have samples, yet all five families get TYPE and
  // HELP. The start time is in seconds, so 1'709'370'303'007 ms gives 1'709'370'303.007. The info
  // gauge reads 1, and its labels carry the run id and the scenario, with the quote escaped.
  RunSummary summary;
  summary.durationSeconds = 12.5;
  summary.startUnixMs = 1'709'370'303'007;
  summary.run = "chat \"load\"";
  summary.runId = "3f2a9c";
  const Exposition e = Parse(stats::PrometheusText(summary));
  EXPECT_EQ(e.types, (std::map<std::string, std::string>{{kRequests, "counter"},
                                                         {"imtest_request_duration_seconds", "histogram"},
                                                         {"imtest_run_elapsed_seconds", "gauge"},
                                                         {"imtest_run_start_time_seconds", "gauge"},
                                                         {"imtest_info", "gauge"}}));
  EXPECT_EQ(e.helps.size(), 5u);
  ASSERT_EQ(e.samples.size(), 3u);
  EXPECT_EQ(e.Value("imtest_run_elapsed_seconds", {}), "12.5");
  EXPECT_DOUBLE_EQ(Number(*e.Value("imtest_run_start_time_seconds", {})), 1'709'370'303.007);
  EXPECT_EQ(e.Value("imtest_info", {{"run_id", "3f2a9c"}, {"scenario", "chat \"load\""}}), "1");
}

// Response times come as a family of their own, in the same buckets, once a
// paced pass made an exchange.
TEST(PrometheusTextTest, ResponseTimesOnlyForPacedRunsInTheSameBuckets) {
  RunSummary summary;
  summary.operations = {WithOutcomes("login", {}), WithOutcomes("logout", {})};
  summary.operations[0].histogram = Recorded(stats_test::RandomSamples(1'000));
  const std::string response = "imtest_response_duration_seconds";
  // With every response histogram empty, the response family is absent.
  EXPECT_EQ(stats::PrometheusText(summary).find(response), std::string::npos);

  summary.operations[0].responseHistogram = summary.operations[0].histogram;
  const std::string text = stats::PrometheusText(summary);
  const Exposition e = Parse(text);
  EXPECT_EQ(e.types.at(response), "histogram");
  std::string durations, responses;
  for (const std::string& line : Lines(text)) {
    const std::string_view durationBucket = kBucket;
    // Everything after the metric name, labels and counts included, must be identical in the two
    // families. The 7 skipped is the length of "_bucket".
    if (line.rfind(durationBucket, 0) == 0) durations += line.substr(durationBucket.size()) + "\n";
    if (line.rfind(response + "_bucket", 0) == 0) responses += line.substr(response.size() + 7) + "\n";
  }
  EXPECT_EQ(responses, durations);
  // Once the family appears, an operation with no responses still gets its series, with a count of
  // 0.
  EXPECT_EQ(e.Value(response + "_count", {{"operation", "logout"}}), "0");
}

// Every operation has all five outcomes, zeros too, each with its own count;
// the total is no operation.
TEST(PrometheusTextTest, CounterForEveryOperationAndOutcome) {
  RunSummary summary;
  // Zero outcomes must appear as series too. The total row is not exported, so there are exactly 2
  // operations × kOutcomes series.
  summary.operations = {
      WithOutcomes("login", {.success = 7, .sendFailure = 0, .httpStatus = 3, .undecodable = 0, .code = 1}),
      WithOutcomes("message.send", {.success = 0, .sendFailure = 11, .httpStatus = 0, .undecodable = 13, .code = 0})};
  summary.total = WithOutcomes("total", {7, 11, 3, 13, 1});
  const Exposition e = Parse(stats::PrometheusText(summary));

  const std::map<std::string, std::vector<std::string>> expected = {{"login", {"7", "0", "3", "0", "1"}},
                                                                    {"message.send", {"0", "11", "0", "13", "0"}}};
  for (const auto& [operation, values] : expected)
    for (std::size_t i = 0; i < stats::kOutcomes; ++i) {
      const std::string outcome(stats::kOutcomeNames[i]);
      EXPECT_EQ(e.Value(kRequests, {{"operation", operation}, {"outcome", outcome}}), values[i])
          << operation << " " << outcome;
    }
  EXPECT_EQ(e.Named(kRequests).size(), 2 * stats::kOutcomes);
}

// Against the recorded samples themselves: a sample counts under every le
// from its bucket's midpoint on, and +Inf, _count and the histogram's count
// agree. Some samples lie beyond the last bound.
TEST(PrometheusTextTest, BucketsAreCumulativeUpToInfAndCount) {
  // `under` counts the samples whose recorded bucket has a midpoint at or below the bound, which
  // is how the exporter assigns them. The counts must never decrease, and +Inf equals all the
  // samples. The second-to-last bucket holding fewer than all of them shows that some samples lie
  // beyond 60 s. The sum is sumNs / 1e9.
  const std::vector<std::int64_t> samples = stats_test::RandomSamples(20'000);
  RunSummary summary;
  summary.operations = {WithOutcomes("login", {}), WithOutcomes("empty", {})};
  summary.operations[0].histogram = Recorded(samples);
  const Exposition e = Parse(stats::PrometheusText(summary));

  const auto buckets = Buckets(e, "login");
  ASSERT_EQ(buckets.size(), std::size(kBoundsNs) + 1);
  for (std::size_t i = 0; i < std::size(kBoundsNs); ++i) {
    SCOPED_TRACE(buckets[i].first);
    EXPECT_DOUBLE_EQ(Number(buckets[i].first), stats::kPrometheusBoundsSeconds[i]);
    std::uint64_t under = 0;
    for (const std::int64_t s : samples) under += layout::Midpoint(layout::Slot(s)) <= kBoundsNs[i];
    EXPECT_EQ(buckets[i].second, under);
    if (i > 0) {
      EXPECT_LE(buckets[i - 1].second, buckets[i].second);
    }
  }
  EXPECT_EQ(buckets.back(), std::make_pair(std::string("+Inf"), std::uint64_t{samples.size()}));
  EXPECT_LT(buckets[buckets.size() - 2].second, samples.size());
  EXPECT_EQ(e.Value(kCount, {{"operation", "login"}}), std::to_string(samples.size()));
  EXPECT_DOUBLE_EQ(Number(*e.Value(kSum, {{"operation", "login"}})),
                   static_cast<double>(summary.operations[0].histogram.sumNs) / 1e9);

  // An operation with nothing recorded still gets every bucket, a count and a sum, all zero, and
  // its sum is written as "0".
  for (const auto& [le, count] : Buckets(e, "empty")) EXPECT_EQ(count, 0u) << le;
  EXPECT_EQ(e.Value(kCount, {{"operation", "empty"}}), "0");
  EXPECT_EQ(e.Value(kSum, {{"operation", "empty"}}), "0");
}

// At every bound: the last bucket whose midpoint is at most the bound counts
// under it, the bucket just after it (the one that holds the bound itself,
// or its neighbour) only under the next le.
TEST(PrometheusTextTest, BucketAtABoundCountsByItsMidpoint) {
  for (std::size_t i = 0; i < std::size(kBoundsNs); ++i) {
    const std::int64_t bound = kBoundsNs[i];
    SCOPED_TRACE(bound);
    // Slot(bound) is the bucket that holds the bound; if its midpoint lies above the bound, the
    // bucket before it is used. One sample goes in that bucket and ten in the next, so le i reads
    // 1, le i + 1 (or +Inf for the last bound) reads 11, and le i - 1 reads 0.
    std::size_t slot = layout::Slot(bound);
    if (layout::Midpoint(slot) > bound) --slot;
    ASSERT_LE(layout::Midpoint(slot), bound);
    ASSERT_GT(layout::Midpoint(slot + 1), bound);

    RunSummary summary;
    summary.operations = {WithOutcomes("op", {})};
    summary.operations[0].histogram.buckets = {{layout::LowerBound(slot), 1}, {layout::LowerBound(slot + 1), 10}};
    const Exposition e = Parse(stats::PrometheusText(summary));
    if (i > 0) {
      EXPECT_EQ(BucketAt(e, "op", i - 1), 0u);
    }
    EXPECT_EQ(BucketAt(e, "op", i), 1u);
    EXPECT_EQ(BucketAt(e, "op", i + 1), 11u);
  }
}

// The bucket that holds exactly 1 ms has its midpoint above it; the one
// below it counts under le="0.001".
TEST(PrometheusTextTest, OneMillisecond) {
  RunSummary summary;
  summary.operations = {WithOutcomes("op", {})};
  // Per the expectations, the sample at exactly 1 ms counts only from le="0.0025", while the
  // sample 4'096 ns lower already counts under le="0.001".
  summary.operations[0].histogram = Recorded({1'000'000, 1'000'000 - 4'096});
  const Exposition e = Parse(stats::PrometheusText(summary));
  EXPECT_EQ(e.Value(kBucket, {{"operation", "op"}, {"le", "0.001"}}), "1");
  EXPECT_EQ(e.Value(kBucket, {{"operation", "op"}, {"le", "0.0025"}}), "2");
}

// A fast operation (p50 near 0.17 ms, as loopback gives) spreads over
// several buckets: histogram_quantile's linear estimate of p50 lands within
// a bucket's width of the summary's, instead of reading 0.31 ms out of one
// bucket that held 81 % of it.
TEST(PrometheusTextTest, FastOperationsSpreadOverSeveralBuckets) {
  // A fixed seed keeps the run repeatable. The median is near 170 µs with a spread of sigma 0.4.
  std::mt19937_64 random(3);
  std::lognormal_distribution<double> micros(std::log(170.0), 0.4);
  std::vector<std::int64_t> samples(20'000);
  for (auto& s : samples) s = static_cast<std::int64_t>(micros(random) * 1'000);
  RunSummary summary;
  summary.operations = {WithOutcomes("Ping", {})};
  summary.operations[0].histogram = Recorded(samples);
  const auto buckets = Buckets(Parse(stats::PrometheusText(summary)), "Ping");
  // histogram_quantile(0.5): the bucket the rank falls in, linearly within.
  const double rank = 0.5 * static_cast<double>(samples.size());
  double lower = 0;
  double below = 0;
  double estimate = 0;
  std::uint64_t fullest = 0;
  // `below` is the cumulative count under the previous bound. The estimate interpolates inside the
  // first bucket that reaches the rank: with 2'000 under 0.0001 s, 15'000 under 0.00025 s and a
  // rank of 10'000, it gives 0.0001 + 0.00015 × 8'000 / 13'000 ≈ 0.000192 s. `fullest` is the
  // largest count in any single bucket.
  for (std::size_t i = 0; i + 1 < buckets.size(); ++i) {
    const double upper = stats::kPrometheusBoundsSeconds[i];
    const auto count = static_cast<double>(buckets[i].second);
    fullest = std::max<std::uint64_t>(fullest, buckets[i].second - static_cast<std::uint64_t>(below));
    if (estimate == 0 && count >= rank) estimate = lower + (upper - lower) * (rank - below) / (count - below);
    lower = upper;
    below = count;
  }
  std::vector<std::int64_t> sorted = samples;
  std::sort(sorted.begin(), sorted.end());
  const double p50 = static_cast<double>(sorted[sorted.size() / 2]) / 1e9;
  // The estimate must land within 30 % of the true median, and no bucket may hold 80 % of the
  // samples.
  EXPECT_NEAR(estimate, p50, 0.3 * p50) << "estimate " << estimate << " s, p50 " << p50 << " s";
  EXPECT_LT(fullest, samples.size() * 8 / 10) << "below 0.5 ms all of them were in one bucket";
}

TEST(PrometheusTextTest, LabelValuesAreEscaped) {
  const std::string name = "say \"hi\"\\now\nthen";
  RunSummary summary;
  summary.operations = {WithOutcomes(name, {.success = 4})};
  summary.operations[0].histogram = Recorded({1'000});
  const std::string text = stats::PrometheusText(summary);
  EXPECT_NE(text.find(R"(operation="say \"hi\"\\now\nthen")"), std::string::npos) << text;

  const Exposition e = Parse(text);
  EXPECT_EQ(e.Value(kRequests, {{"operation", name}, {"outcome", "success"}}), "4");
  EXPECT_EQ(e.Value(kCount, {{"operation", name}}), "1");
  EXPECT_EQ(Buckets(e, name).size(), std::size(kBoundsNs) + 1);
}

}  // namespace
