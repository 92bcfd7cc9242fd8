#pragma once
// The summary table a run prints on the console at its end: a line about the
// run, then one row per remote operation and the total, columns aligned.
#include <string>

#include "stats/summary.h"

namespace stats {

// Lines end with a newline, except the last (printed as one line). Numbers
// as stats/format.h writes them: counts, the rate, times in ms and the
// run's duration. A run without operations says "no requests" above its
// total.
std::string SummaryTable(const RunSummary& summary);

}  // namespace stats
