// What a run leaves besides its log: the live metrics while it lasts, and at
// its end the summary file, the report page and the table on the console.
#include <nlohmann/json.hpp>

#include <filesystem>

#include "logic/test.h"
#include "stats/merge.h"
#include "stats/table.h"

namespace logic {
namespace {

// The rule's fields by their scenario names, in the rule's order: the
// codec's own table names them, so a new rule field shows up here too.
std::vector<stats::Setting> ruleSettings(const TestRule_st& rule) {
  std::vector<stats::Setting> settings;
  const auto fields = nlohmann::ordered_json::parse(json::encode(rule));
  for (const auto& [name, value] : fields.items()) {
    settings.push_back({name, value.is_string() ? value.get<std::string>() : value.dump()});
  }
  return settings;
}

}  // namespace

bool Test_cl::ServeMetrics(const std::string& hostPort) {
  const auto address = support::ParseHostPort(hostPort);
  if (!address) {
    Log(LOG_ERROR, List("测试失败，指标地址不正确", hostPort));
    return false;
  }
  try {
    metrics_ = std::make_unique<MetricsServer>(*address, records_);
  } catch (const std::exception& e) {
    Log(LOG_ERROR, List("测试失败，启动指标服务失败", hostPort, e.what()));
    return false;
  }
  Log(LOG_CRUCIAL, List("指标服务", "http://" + metrics_->Address() + "/metrics"));
  return true;
}

bool Test_cl::WriteRunOutputs(bool quiet, const std::vector<stats::Setting>& programSettings) {
  stats::RunSummary summary = records_.Summarize();
  summary.run = processName;
  summary.clock = clock_;
  summary.status = IsStop() ? stats::kStatusStopped : Failed() ? stats::kStatusFailed : stats::kStatusCompleted;
  summary.teams = {{rule.StartTeam, rule.TeamCount}};
  summary.settings = ruleSettings(rule);
  summary.settings.insert(summary.settings.end(), programSettings.begin(), programSettings.end());

  const std::string summaryPath = RunFilePath(rule.LogDirectory, processName, kSummarySuffix);
  const std::string reportPath = RunFilePath(rule.LogDirectory, processName, kReportSuffix);
  const auto err = stats::WriteSummaryFiles(summary, summaryPath, reportPath);
  if (err) Log(LOG_ERROR, List("写入运行摘要失败", *err));
  metrics_.reset();  // a last scrape may still see the final numbers until here
  if (quiet) return !err;
  PrintLine(stats::SummaryTable(summary));
  std::string written;
  const auto name = [&](const std::string& path) {
    if (path.empty() || !std::filesystem::exists(path)) return;
    written += (written.empty() ? "" : " ") + path;
  };
  name(log ? log->OpenedPath() : "");
  name(summaryPath);
  name(reportPath);
  PrintLine("运行结果文件: " + (written.empty() ? std::string("无") : written));
  return !err;
}

}  // namespace logic
