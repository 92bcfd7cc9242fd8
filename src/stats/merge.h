#pragma once
// `imtest merge A.summary.json B.summary.json … -o OUT.summary.json [--html OUT.html] [--quiet]`:
// joins the summaries of processes that ran disjoint teams of one scenario.
#include <string>
#include <vector>

#include "stats/summary.h"
#include "support/failure.h"

namespace stats {

// `args` from the word "merge" on. Writes the merged summary (and page), prints
// the summary table unless quiet; 0 on success, 2 with a one-line error on
// standard error otherwise.
int RunMerge(const std::vector<std::string>& args);

// Writes the summary file and, when `htmlPath` is not empty, its page; each
// replaced whole, readable by others (reports are made to be passed on).
support::Failure WriteSummaryFiles(const RunSummary& summary, const std::string& jsonPath,
                                   const std::string& htmlPath);

}  // namespace stats
