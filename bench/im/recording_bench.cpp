// What recording every exchange costs a run: the same "应答测试" loop of 32
// teams against the reference endpoint in this process, run alternately
// with and without the record book (five rounds each, median rate). Then
// the same with the loop paced so fast that every pass is late: each
// exchange also records its response time and each pass its lateness.
// Prints; never fails.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "im/test.h"
#include "server/server.h"
#include "support/file.h"

namespace {

constexpr int kTeams = 32;
constexpr int kPingsPerTeam = 6000;  // about half a second a run on the loops
constexpr int kRounds = 5;

// `pacing`: the loop's "速率" field, or nothing.
std::string scenario(const std::string& address, const std::string& pacing) {
  return R"({"规则":{"文本日志等级":6,"界面日志等级":6,"日志目录":"","超时时间":5,"组数量":)" + std::to_string(kTeams) +
         R"(,"组人数":1},"配置":{"资源库":"","服务器地址":")" + address +
         R"("},"任务":[{"操作":"循环开始","名称":"L","数量":)" + std::to_string(kPingsPerTeam) + pacing +
         R"(},{"操作":"应答测试"},{"操作":"循环结束","名称":"L"}]})";
}

// Requests per second of one run.
double runOnce(const std::string& path, bool recording) {
  im::Test_cl test;
  test.Records().SetRecording(recording);
  const auto start = std::chrono::steady_clock::now();
  const int status = test.Run({"imtest", "--quiet", path});
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (status != 0) std::printf("(run exited with %d)\n", status);
  return kTeams * kPingsPerTeam / seconds;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  const auto dir = std::filesystem::temp_directory_path() / ("imtest-recording-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);  // the run's log and summary files land here
  {
    server::Server endpoint({"127.0.0.1", 0}, ":memory:");
    for (const auto& [name, pacing] : {std::pair{"unpaced", ""}, std::pair{"paced, every pass late", R"(,"速率":1e9)"}}) {
      const std::string path = (dir / "ping.json").string();
      if (auto err = support::ReplaceFile(path, scenario(endpoint.Address(), pacing))) {
        std::printf("cannot write the scenario: %s\n", err->c_str());
        return 0;
      }
      std::vector<double> with, without;
      for (int round = 0; round < kRounds; ++round) {
        with.push_back(runOnce(path, true));
        without.push_back(runOnce(path, false));
      }
      const double on = median(with), off = median(without);
      std::printf("\"应答测试\" %s, %d teams x %d: recording %.0f/s, without %.0f/s, ratio %.3f (goal >= 0.97)\n",
                  name, kTeams, kPingsPerTeam, on, off, on / off);
    }
  }
  std::filesystem::current_path("/");
  std::filesystem::remove_all(dir);
  return 0;
}
