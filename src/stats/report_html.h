#pragma once
// A run summary as one self-contained HTML page (<run>.report.html): the
// run's facts and settings, tables of the totals and of every operation,
// and SVG charts of throughput and latency over time and of each
// operation's latency distribution. It needs nothing beyond itself: no
// script, no style sheet, font or image from elsewhere, no link.
//
// Every number of the summary that the page shows is written by
// stats/format.h, as the console table writes it, so a number reads the
// same in each. Table cells carry hooks for tools: the totals row is
// <tr data-total>, an operation's row <tr data-op="NAME">, and every cell
// <td data-col="KEY"> with KEY the summary file's key (count, failures,
// success, …, rate_per_s, p99_ms).
#include <string>

#include "stats/summary.h"

namespace stats {

std::string ReportHtml(const RunSummary& summary);

}  // namespace stats
