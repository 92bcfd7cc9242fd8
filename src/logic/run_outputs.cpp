// What a run leaves besides its log: the live metrics while it lasts, and at
// its end the summary file, the report page and the table on the console.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <thread>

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

// The console's last line: which of the run's files exist now.
std::string writtenFiles(std::initializer_list<std::string> paths) {
  std::string written;
  for (const std::string& path : paths) {
    if (path.empty() || !std::filesystem::exists(path)) continue;
    written += (written.empty() ? "" : " ") + path;
  }
  return written.empty() ? std::string("无") : written;
}

}  // namespace

stats::RunSummary Test_cl::Snapshot(bool timelines) const {
  stats::RunSummary summary = records_.Summarize(stats::RecordBook::Clock::now(), timelines);
  summary.run = processName;
  summary.runId = runId;
  summary.scenarioDigest = scenarioDigest;
  summary.clock = clock_;
  return summary;
}

bool Test_cl::ServeMetrics(const std::string& hostPort, std::chrono::nanoseconds linger) {
  const auto address = support::ParseHostPort(hostPort);
  if (!address) {
    Log(LOG_ERROR, List("测试失败，指标地址不正确", hostPort));
    return false;
  }
  try {
    metrics_ = std::make_unique<MetricsServer>(*address, [this] { return Snapshot(false); });
  } catch (const std::exception& e) {
    Log(LOG_ERROR, List("测试失败，启动指标服务失败", hostPort, e.what()));
    return false;
  }
  Log(LOG_CRUCIAL, List("指标服务", "http://" + metrics_->Address() + "/metrics"));
  metricsLinger_ = linger;
  return true;
}

bool Test_cl::WriteRunOutputs(bool quiet, const std::vector<stats::Setting>& programSettings) {
  stats::RunSummary summary = Snapshot();
  summary.status =
      Interrupted() ? stats::kStatusStopped : Failed() ? stats::kStatusFailed : stats::kStatusCompleted;
  summary.teams = {{rule.StartTeam, rule.TeamCount}};
  summary.settings = ruleSettings(rule);
  summary.settings.insert(summary.settings.end(), programSettings.begin(), programSettings.end());
  summary.thresholds = thresholdResults_ = stats::EvaluateThresholds(thresholds_, summary);

  if (metrics_) metrics_->Freeze(summary);

  const std::string summaryPath = RunFilePath(rule.LogDirectory, processName, kSummarySuffix);
  const std::string reportPath = RunFilePath(rule.LogDirectory, processName, kReportSuffix);
  const auto err = stats::WriteSummaryFiles(summary, summaryPath, reportPath);
  if (err) Log(LOG_ERROR, List("写入运行摘要失败", *err));
  if (!quiet) PrintLine(stats::SummaryTable(summary));
  // The verdict shows also when the table does not.
  if (!summary.thresholds.empty()) PrintLine(stats::ThresholdLines(summary.thresholds));
  if (!quiet) PrintLine("运行结果文件: " + writtenFiles({log ? log->OpenedPath() : "", summaryPath, reportPath}));
  LingerMetrics();
  return !err;
}

// The last scrape interval of a run would otherwise be lost: the endpoint
// stays up a little with the final numbers. A second Ctrl-C ends it at once.
void Test_cl::LingerMetrics() {
  if (!metrics_) return;
  if (metricsLinger_ > std::chrono::nanoseconds::zero()) {
    const double seconds = std::chrono::duration<double>(metricsLinger_).count();
    Log(LOG_CRUCIAL, List("指标服务保持", seconds, "秒"));
    std::this_thread::sleep_for(metricsLinger_);
  }
  metrics_.reset();
}

}  // namespace logic
