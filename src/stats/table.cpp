#include "stats/table.h"

#include <algorithm>
#include <array>
#include <vector>

#include "json/utf8.h"
#include "stats/format.h"

namespace stats {

namespace {

// The response-time columns show only when a paced pass made an exchange.
constexpr std::size_t kPlainColumns = 9;
constexpr std::size_t kColumns = kPlainColumns + 5;
using Row = std::array<std::string, kColumns>;

const Row kHeader = {"operation",   "count",       "failures",    "rate/s",      "p50 ms",
                     "p90 ms",      "p95 ms",      "p99 ms",      "max ms",      "resp p50 ms",
                     "resp p90 ms", "resp p95 ms", "resp p99 ms", "resp max ms"};
constexpr std::string_view kGap = "  ";

// Code points, so that a name outside ASCII still lines up in a terminal
// (bytes that are not UTF-8 count one each).
std::size_t DisplayWidth(std::string_view text) {
  std::size_t width = 0;
  for (std::size_t i = 0; i < text.size(); ++width) {
    char32_t rune;
    i += std::max<std::size_t>(1, json::utf8SequenceLength(text, i, rune));
  }
  return width;
}

// `rate`: an operation's over the seconds in which it ran, the total's over the run.
Row RowOf(const OperationSummary& op, double rate) {
  return {op.name,
          FormatCount(op.count),
          FormatCount(op.failures),
          FormatRate(rate),
          FormatMs(op.p50Ms),
          FormatMs(op.p90Ms),
          FormatMs(op.p95Ms),
          FormatMs(op.p99Ms),
          FormatMs(op.maxMs),
          FormatMs(op.responseP50Ms),
          FormatMs(op.responseP90Ms),
          FormatMs(op.responseP95Ms),
          FormatMs(op.responseP99Ms),
          FormatMs(op.responseMaxMs)};
}

// The name column is left-aligned, the numbers right-aligned.
void AppendRow(std::string& out, const Row& row, const std::array<std::size_t, kColumns>& widths,
               std::size_t columns) {
  for (std::size_t c = 0; c < columns; ++c) {
    const std::string padding(widths[c] - DisplayWidth(row[c]), ' ');
    if (c > 0) out += kGap;
    out += c == 0 ? row[c] + padding : padding + row[c];
  }
  out += '\n';
}

std::string TeamsText(const std::vector<TeamRange>& teams) {
  std::string text;
  for (const TeamRange& range : teams) {
    text += text.empty() ? ", teams " : ", ";
    text += std::to_string(range.first);
    if (range.count != 1) text += '-' + std::to_string(range.first + range.count - 1);
  }
  return text;
}

std::string RunLine(const RunSummary& summary) {
  return "run " + summary.run + ": " + summary.status + " in " + FormatSeconds(summary.durationSeconds) + " s" +
         TeamsText(summary.teams) + '\n';
}

std::string PacingLine(const RunSummary& summary) {
  return "paced passes started late: " + FormatCount(summary.latePasses) + ", at most " +
         FormatMs(summary.maxLatenessMs) + " ms\n";
}

}  // namespace

std::string SummaryTable(const RunSummary& summary) {
  std::vector<Row> rows{kHeader};
  for (const OperationSummary& op : summary.operations) rows.push_back(RowOf(op, ActiveRate(op, summary)));
  rows.push_back(RowOf(summary.total, summary.total.ratePerSecond));
  const bool paced = !summary.total.responseHistogram.buckets.empty();
  const std::size_t columns = paced ? kColumns : kPlainColumns;

  std::array<std::size_t, kColumns> widths{};
  for (const Row& row : rows)
    for (std::size_t c = 0; c < kColumns; ++c) widths[c] = std::max(widths[c], DisplayWidth(row[c]));

  std::string out = RunLine(summary);
  if (paced) out += PacingLine(summary);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (r + 1 == rows.size() && summary.operations.empty()) out += "no requests\n";
    AppendRow(out, rows[r], widths, columns);
  }
  out.pop_back();  // the last newline is the printer's
  return out;
}

}  // namespace stats
