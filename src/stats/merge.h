#pragma once
// `imtest merge A.summary.json B.summary.json … -o OUT.summary.json [--html OUT.html] [--quiet]
// [--threshold EXPR]…`: joins the summaries of processes that ran disjoint
// teams of one scenario, and judges the thresholds on the joint figures.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "stats/summary.h"
#include "support/failure.h"

namespace stats {

// `args` from the word "merge" on; a threshold may name one of `operations`.
// Writes the merged summary (and page), prints the summary table unless
// quiet and every threshold's line; 0 on success, 3 when a threshold
// failed, 2 with a one-line error on standard error when nothing was merged.
int RunMerge(const std::vector<std::string>& args, std::span<const std::string_view> operations);

// Writes the summary file and, when `htmlPath` is not empty, its page; each
// replaced whole, readable by others (reports are made to be passed on).
support::Failure WriteSummaryFiles(const RunSummary& summary, const std::string& jsonPath,
                                   const std::string& htmlPath);

}  // namespace stats
