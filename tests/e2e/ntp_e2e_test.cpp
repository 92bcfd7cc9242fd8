// imtest and the time service seen from outside. IMTEST_NTP_SERVERS naming a
// fake SNTP server on loopback: the summary's clock carries the fake's offset
// and its start is on network time. Unset or empty: the process sends not
// one UDP datagram, and the summary's clock is "not synchronised", offset 0.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "ntp/environment_variable.h"
#include "ntp/fake_sntp_server.h"
#include "helpers/process.h"

namespace {

using namespace std::chrono_literals;
using testsupport::EnvironmentVariable;
using testsupport::FakeSntpServer;

// Loopback's two ways differ by far less.
constexpr std::int64_t kToleranceMs = 250;

std::int64_t UnixMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

class NtpEndToEnd : public ::testing::Test {
 protected:
  struct Run {
    testsupport::ProgramResult result;
    nlohmann::json summary;
    std::int64_t startedMs = 0;  // system clock, before the program
    std::int64_t endedMs = 0;    // and after it
    std::size_t datagrams = 0;   // UDP datagrams the program sent
  };

  // Runs imtest on a scenario that only sleeps, with IMTEST_NTP_SERVERS
  // set to `servers` (unset for nullptr), watched by the UDP probe.
  Run RunImtest(const char* servers) {
    dir.Write("run.json", R"({"规则":{"文本日志等级":3,"界面日志等级":5,"日志目录":"log","超时时间":2,)"
                          R"("组数量":1,"组人数":1},"配置":{"资源库":"","服务器地址":"127.0.0.1:1"},)"
                          R"("任务":[{"操作":"睡眠","时间":0.01}]})");
    const EnvironmentVariable variable("IMTEST_NTP_SERVERS", servers);
    const EnvironmentVariable preload("LD_PRELOAD", IMTEST_UDP_PROBE);
    const EnvironmentVariable probeFile("IMTEST_UDP_PROBE_FILE", dir.File("udp.txt").c_str());
    // The sanitizer runtime wants to come first; the probe comes before it.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asanOptions = std::string(asan ? asan : "") + ":verify_asan_link_order=0";
    const EnvironmentVariable asanVariable("ASAN_OPTIONS", asanOptions.c_str());
    Run run;
    run.startedMs = UnixMs();
    run.result = testsupport::RunProgram(IMTEST_BIN, {"run.json"}, dir.Path());
    run.endedMs = UnixMs();
    if (dir.Exists("log/run.summary.json")) run.summary = nlohmann::json::parse(dir.Read("log/run.summary.json"));
    if (dir.Exists("udp.txt")) {
      std::ifstream notes(dir.File("udp.txt"));
      for (std::string line; std::getline(notes, line);) ++run.datagrams;
    }
    return run;
  }

  testsupport::TempDir dir;
};

TEST_F(NtpEndToEnd, WithoutServersNothingIsSentAndTheClockIsTheSystemClock) {
  for (const char* off : {static_cast<const char*>(nullptr), ""}) {
    const std::string label = off ? "empty" : "unset";
    const Run run = RunImtest(off);
    ASSERT_EQ(run.result.status, 0) << label << run.result.out << run.result.err;
    EXPECT_EQ(run.datagrams, 0u) << label;
    EXPECT_EQ(run.summary.at("clock"), nlohmann::json::parse(R"({"synchronised":false,"offset_ms":0})")) << label;
    const std::int64_t start = run.summary.at("start_unix_ms");
    EXPECT_GE(start, run.startedMs) << label;
    EXPECT_LE(start, run.endedMs) << label;
  }
}

TEST_F(NtpEndToEnd, ALoopbackServerSetsTheRunsClock) {
  const FakeSntpServer server(FakeSntpServer::Mode::Good, 7500ms);
  const Run run = RunImtest(server.Address().c_str());
  ASSERT_EQ(run.result.status, 0) << run.result.out << run.result.err;
  EXPECT_GE(server.Requests(), 1u);
  EXPECT_GE(run.datagrams, server.Requests()) << "the probe sees the queries";
  const auto& clock = run.summary.at("clock");
  EXPECT_EQ(clock.at("synchronised"), true);
  const std::int64_t offsetMs = clock.at("offset_ms");
  EXPECT_NEAR(offsetMs, 7500, kToleranceMs);
  // The run started on network time: the system clock plus the offset.
  const std::int64_t start = run.summary.at("start_unix_ms");
  EXPECT_GE(start, run.startedMs + offsetMs);
  EXPECT_LE(start, run.endedMs + offsetMs);
}

TEST_F(NtpEndToEnd, SilentServerLeavesTheClockUnsynchronised) {
  const FakeSntpServer server(FakeSntpServer::Mode::Silent);
  const Run run = RunImtest(server.Address().c_str());
  ASSERT_EQ(run.result.status, 0) << run.result.out << run.result.err;
  EXPECT_GE(server.Requests(), 1u);
  EXPECT_EQ(run.summary.at("clock"), nlohmann::json::parse(R"({"synchronised":false,"offset_ms":0})"));
}

TEST_F(NtpEndToEnd, ABadServerListIsRefusedBeforeAnythingRuns) {
  const Run run = RunImtest("127.0.0.1:0");
  EXPECT_EQ(run.result.status, 2);
  EXPECT_NE(run.result.err.find("IMTEST_NTP_SERVERS"), std::string::npos) << run.result.err;
  EXPECT_EQ(run.datagrams, 0u);
  EXPECT_FALSE(dir.Exists("log/run.summary.json"));
}

}  // namespace
