// One SNTP query against a fake server on 127.0.0.1: the offset of a good
// reply, and the failure of every kind of bad one, of silence, of a reply
// from another port, and of a stop.
#include "ntp/client.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "ntp/fake_sntp_server.h"

namespace {

using namespace std::chrono_literals;
using testsupport::FakeSntpServer;
using Mode = FakeSntpServer::Mode;

// Loopback's two ways differ by far less; the offsets below are seconds.
constexpr std::int64_t kToleranceNs = 250'000'000;

ntp::Server At(const FakeSntpServer& server) { return {"127.0.0.1", server.Port()}; }

TEST(NtpClient, AsksTheServerOnceAndChecksItsReply) {
  const struct {
    Mode mode;
    std::chrono::nanoseconds offset;
    std::chrono::milliseconds timeout;
    std::string error;  // after "127.0.0.1:PORT: "; empty: the offset comes back
  } cases[] = {
      {Mode::Good, 1234s + 500ms, 5s, ""},
      {Mode::Good, -42s - 250ms, 5s, ""},
      {Mode::WrongOriginate, 7s, 5s, "originate time stamp is not the request's"},
      {Mode::KissOfDeath, 7s, 5s, "kiss-of-death RATE"},
      {Mode::Truncated, 7s, 5s, "truncated reply: 40 of 48 bytes"},
      {Mode::Silent, 7s, 200ms, "no reply in time"},
      // The reply comes, but not from the address asked.
      {Mode::OtherAddress, 7s, 300ms, "no reply in time"},
  };
  for (const auto& c : cases) {
    const FakeSntpServer server(c.mode, c.offset);
    const auto [offset, err] = ntp::QueryOffset(At(server), std::chrono::steady_clock::now() + c.timeout, {});
    const std::string label = server.Address() + " mode " + std::to_string(static_cast<int>(c.mode));
    if (c.error.empty()) {
      EXPECT_FALSE(err) << label << ": " << err;
      EXPECT_LT(std::llabs(offset - c.offset.count()), kToleranceNs) << label << ": " << offset;
    } else {
      EXPECT_EQ(err, server.Address() + ": " + c.error) << label;
    }
    EXPECT_EQ(server.Requests(), 1u) << label;
  }
}

TEST(NtpClient, StopEndsTheWaitBeforeTheDeadline) {
  const FakeSntpServer server(Mode::Silent);
  std::stop_source stop;
  std::jthread stopper([&] {
    while (server.Requests() == 0) std::this_thread::sleep_for(1ms);
    stop.request_stop();
  });
  // Without the stop, the query would end at its deadline, with another failure.
  const auto [offset, err] = ntp::QueryOffset(At(server), std::chrono::steady_clock::now() + 30s, stop.get_token());
  EXPECT_EQ(err, server.Address() + ": cancelled");
}

}  // namespace
