// SNTP packets: time stamps against known values (the Unix epoch, the 2036
// wrap), the request's bytes, every check of a reply, and the offset formula.
#include "ntp/packet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t kSecond = 1'000'000'000;
constexpr std::int64_t kMs = 1'000'000;
// 2036-02-07 06:28:16 UTC: NTP's seconds wrap to 0.
constexpr std::int64_t kNtpWrapUnixSeconds = 2'085'978'496;

TEST(NtpTime, KnownStampsAndRoundTrips) {
  const struct {
    std::int64_t unixNs;
    ntp::Timestamp stamp;
  } cases[] = {
      {0, 0x83AA7E80'00000000},                                         // 1970: 2 208 988 800 s after 1900
      {1 * kSecond + 500 * kMs, 0x83AA7E81'80000000},                   // half a second is half the fraction
      {kNtpWrapUnixSeconds * kSecond, 0},                               // the era ends
      {kNtpWrapUnixSeconds * kSecond + kSecond / 4, 0x00000000'40000000},  // and the next one begins
      {-kSecond / 2, 0x83AA7E7F'80000000},                              // before 1970
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ntp::ToNtpTime(c.unixNs), c.stamp) << c.unixNs;
    EXPECT_EQ(ntp::FromNtpTime(c.stamp, c.unixNs + 1000 * kSecond), c.unixNs) << c.unixNs;
  }
  // Any instant reads back to the nanosecond, also across the wrap.
  for (const std::int64_t t : {std::int64_t{1'700'000'000'123'456'789}, kNtpWrapUnixSeconds * kSecond - 1,
                               kNtpWrapUnixSeconds * kSecond + 999'999'999}) {
    EXPECT_EQ(ntp::FromNtpTime(ntp::ToNtpTime(t), kNtpWrapUnixSeconds * kSecond), t) << t;
  }
}

TEST(NtpTime, RequestIsVersionFourClientModeWithTheSendTime) {
  const std::int64_t sent = 1'700'000'000'250'000'000;
  const ntp::Packet request = ntp::EncodeRequest(sent);
  // Byte 0: no leap warning, version 4, mode 3; the transmit time stamp last.
  const ntp::Timestamp stamp = ntp::ToNtpTime(sent);
  for (std::size_t i = 0; i < ntp::kPacketSize; ++i) {
    const std::uint8_t expected = i == 0 ? 0x23 : i >= 40 ? static_cast<std::uint8_t>(stamp >> (56 - 8 * (i - 40))) : 0;
    EXPECT_EQ(request[i], expected) << "byte " << i;
  }
}

// A good reply to the request sent at kSent, taken apart field by field.
constexpr std::int64_t kSent = 1'700'000'000'000'000'000;

struct ReplyBytes {
  std::uint8_t leap = 0, version = 4, mode = 4, stratum = 2;
  const char* referenceId = "GPS\0";
  ntp::Timestamp originate = ntp::ToNtpTime(kSent);
  ntp::Timestamp receive = ntp::ToNtpTime(kSent + 10 * kSecond);
  ntp::Timestamp transmit = ntp::ToNtpTime(kSent + 10 * kSecond + kMs);
  std::size_t size = ntp::kPacketSize;

  std::vector<std::uint8_t> Bytes() const {
    std::vector<std::uint8_t> b(std::max(size, ntp::kPacketSize));
    b[0] = static_cast<std::uint8_t>(leap << 6 | version << 3 | mode);
    b[1] = stratum;
    for (std::size_t i = 0; i < 4; ++i) b[12 + i] = static_cast<std::uint8_t>(referenceId[i]);
    const auto put = [&b](std::size_t at, ntp::Timestamp t) {
      for (std::size_t i = 0; i < 8; ++i) b[at + i] = static_cast<std::uint8_t>(t >> (56 - 8 * i));
    };
    put(24, originate);
    put(32, receive);
    put(40, transmit);
    b.resize(size);
    return b;
  }
};

TEST(NtpReply, ChecksEveryFieldThatMakesAReplyUsable) {
  const struct {
    const char* name;
    std::function<void(ReplyBytes&)> change;
    std::string error;  // empty: the reply passes
  } cases[] = {
      {"good", [](ReplyBytes&) {}, ""},
      {"extension fields after the packet", [](ReplyBytes& r) { r.size = 68; }, ""},
      {"version 3 server", [](ReplyBytes& r) { r.version = 3; }, ""},
      {"leap second announced", [](ReplyBytes& r) { r.leap = 1; }, ""},
      {"stratum 1", [](ReplyBytes& r) { r.stratum = 1; }, ""},
      {"stratum 15", [](ReplyBytes& r) { r.stratum = 15; }, ""},
      {"truncated", [](ReplyBytes& r) { r.size = 47; }, "truncated reply: 47 of 48 bytes"},
      {"empty", [](ReplyBytes& r) { r.size = 0; }, "truncated reply: 0 of 48 bytes"},
      {"client mode", [](ReplyBytes& r) { r.mode = 3; }, "not a server reply: mode 3"},
      {"broadcast mode", [](ReplyBytes& r) { r.mode = 5; }, "not a server reply: mode 5"},
      {"originate one fraction off", [](ReplyBytes& r) { r.originate += 1; },
       "originate time stamp is not the request's"},
      {"originate zero", [](ReplyBytes& r) { r.originate = 0; }, "originate time stamp is not the request's"},
      {"no transmit time", [](ReplyBytes& r) { r.transmit = 0; }, "no transmit time"},
      {"kiss-of-death", [](ReplyBytes& r) {
         r.stratum = 0;
         r.referenceId = "RATE";
       }, "kiss-of-death RATE"},
      {"stratum 16", [](ReplyBytes& r) { r.stratum = 16; }, "stratum 16: the server is not synchronised"},
      {"leap unsynchronised", [](ReplyBytes& r) { r.leap = 3; }, "leap indicator: the server is not synchronised"},
  };
  for (const auto& c : cases) {
    ReplyBytes reply;
    c.change(reply);
    const auto bytes = reply.Bytes();
    const auto [decoded, err] = ntp::DecodeReply(bytes, kSent);
    if (c.error.empty()) {
      EXPECT_FALSE(err) << c.name << ": " << err;
      EXPECT_EQ(decoded.stratum, reply.stratum) << c.name;
      EXPECT_EQ(decoded.transmit, reply.transmit) << c.name;
    } else {
      EXPECT_EQ(err, c.error) << c.name;
    }
  }
}

TEST(NtpReply, OffsetIsTheMeanOfTheTwoWays) {
  const struct {
    const char* name;
    std::int64_t t1, t2, t3, t4, offset;
  } cases[] = {
      // 2 ms each way, 1 ms in the server.
      {"server ahead", 0, 10 * kSecond + 2 * kMs, 10 * kSecond + 3 * kMs, 5 * kMs, 10 * kSecond},
      {"server behind", 0, -10 * kSecond + 2 * kMs, -10 * kSecond + 3 * kMs, 5 * kMs, -10 * kSecond},
      {"same clock", 100, 102, 103, 105, 0},
      // 4 ms out, nothing back: half the asymmetry shows as offset.
      {"asymmetric paths", 0, 4 * kMs, 4 * kMs, 4 * kMs, 2 * kMs},
  };
  for (const auto& c : cases) EXPECT_EQ(ntp::ClockOffset(c.t1, c.t2, c.t3, c.t4), c.offset) << c.name;

  // The reply's stamps enter as T2 and T3, the local times as T1 and T4.
  ReplyBytes good;
  const auto [reply, err] = ntp::DecodeReply(good.Bytes(), kSent);
  ASSERT_FALSE(err);
  EXPECT_EQ(ntp::ReplyOffset(reply, kSent, kSent + 5 * kMs), 10 * kSecond - 2 * kMs);
}

}  // namespace
