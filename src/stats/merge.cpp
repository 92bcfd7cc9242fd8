/*
 * Runs the merge command. It parses the words after "merge" into MergeArgs, then reads and decodes
 * every input summary and merges them. It judges the thresholds on the merged figures, writes the
 * summary file and the optional page, and prints the results. A parse, read, decode, merge or
 * write failure stops at once with exit code 2 through fail, and a failed threshold gives 3 after
 * everything is written.
 */
#include "stats/merge.h"

#include <cstdio>
#include <optional>

#include "stats/report_html.h"
#include "stats/table.h"
#include "stats/threshold.h"
#include "support/file.h"
#include "support/print.h"

namespace stats {
namespace {

struct MergeArgs {
  std::vector<std::string> inputs;
  std::string output;
  std::string html;
  bool quiet = false;
  std::vector<Threshold> thresholds;
};

std::optional<std::string> parse(const std::vector<std::string>& args, std::span<const std::string_view> operations,
                                 MergeArgs& out) {
  // Starts at 1 to skip the word "merge".
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Each takes the next word; given twice, the later one wins.
    if (arg == "-o" || arg == "--html") {
      if (i + 1 >= args.size()) return arg + " needs a file name";
      (arg == "-o" ? out.output : out.html) = args[++i];
    } else if (arg == "--threshold") {
      if (i + 1 >= args.size()) return arg + " needs EXPR";
      // The threshold is parsed into a fresh element at the end of the list.
      if (auto err = ParseThreshold(args[++i], operations, out.thresholds.emplace_back())) return err;
    } else if (arg == "--quiet") {
      out.quiet = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return "unknown option " + arg;
    } else {
      out.inputs.push_back(arg);
    }
  }
  if (out.inputs.empty()) return std::string("no summary files to merge");
  if (out.output.empty()) return std::string("-o OUT.summary.json is missing");
  return std::nullopt;
}

int fail(const std::string& text) {
  std::fprintf(stderr, "imtest merge: %s\n", text.c_str());
  return 2;
}

}  // namespace

support::Failure WriteSummaryFiles(const stats::RunSummary& summary, const std::string& jsonPath,
                                   const std::string& htmlPath) {
  constexpr unsigned kReportMode = 0644;
  // The summary file is written first, so a failing page leaves it in place.
  if (auto err = support::ReplaceFile(jsonPath, json::encode(summary), kReportMode)) return err;
  if (htmlPath.empty()) return {};
  return support::ReplaceFile(htmlPath, stats::ReportHtml(summary), kReportMode);
}

int RunMerge(const std::vector<std::string>& args, std::span<const std::string_view> operations) {
  constexpr int kThresholdFailed = 3;
  MergeArgs merge;
  if (auto err = parse(args, operations, merge))
    return fail(*err + " (usage: imtest merge A.summary.json B.summary.json … -o OUT.summary.json [--html OUT.html] "
                       "[--quiet] [--threshold EXPR]…)");
  std::vector<stats::RunSummary> parts(merge.inputs.size());
  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::string text;
    if (auto err = support::ReadWholeFile(merge.inputs[i], text)) return fail(*err);
    if (auto err = stats::DecodeSummary(text, parts[i])) return fail(merge.inputs[i] + ": " + *err);
  }
  stats::RunSummary merged;
  if (auto err = stats::MergeSummaries(parts, merged, merge.inputs)) return fail(*err);
  // The verdicts are stored in the merged summary before writing, so the file and the page carry
  // them.
  merged.thresholds = EvaluateThresholds(merge.thresholds, merged);
  if (auto err = WriteSummaryFiles(merged, merge.output, merge.html)) return fail(*err);
  // --quiet hides only the table; the threshold lines still print.
  if (!merge.quiet) support::PrintLine(SummaryTable(merged));
  if (!merged.thresholds.empty()) support::PrintLine(ThresholdLines(merged.thresholds));
  return AllPassed(merged.thresholds) ? 0 : kThresholdFailed;
}

}  // namespace stats
