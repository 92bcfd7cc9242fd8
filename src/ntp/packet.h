#pragma once
// SNTP in client mode (RFC 4330, RFC 5905 version 4): the request, the checks
// a server's reply must pass, and the clock offset it tells.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "support/failure.h"

namespace ntp {

inline constexpr std::size_t kPacketSize = 48;
using Packet = std::array<std::uint8_t, kPacketSize>;

// An NTP time stamp: seconds since 1900-01-01 in the high 32 bits, the
// binary fraction of a second in the low 32.
using Timestamp = std::uint64_t;

Timestamp ToNtpTime(std::int64_t unixNs);
// `stamp` in Unix nanoseconds, read in the 136-year era of its seconds that
// lies closest to `nearUnixNs` (so the wrap of 2036 is no step).
std::int64_t FromNtpTime(Timestamp stamp, std::int64_t nearUnixNs);

// A version 4 client request whose transmit time stamp is `sentUnixNs`; a
// reply to it carries that stamp as its originate time stamp.
Packet EncodeRequest(std::int64_t sentUnixNs);

// The fields of a reply that the checks and the offset use.
struct Reply {
  std::uint8_t leap = 0;
  std::uint8_t version = 0;
  std::uint8_t mode = 0;
  std::uint8_t stratum = 0;
  std::uint32_t referenceId = 0;
  Timestamp originate = 0;
  Timestamp receive = 0;
  Timestamp transmit = 0;
};

// Reads `bytes` as the reply to the request sent at `sentUnixNs`. A reply
// passes when it is a whole packet in server mode, its originate time stamp is
// the request's transmit time stamp, its transmit time is set, its stratum is
// 1 to 15 (0 is a kiss-of-death) and its leap indicator is not
// "unsynchronised"; otherwise the failure names the check.
support::ValueWithFailure<Reply> DecodeReply(std::span<const std::uint8_t> bytes, std::int64_t sentUnixNs);

// ((T2 − T1) + (T3 − T4)) / 2: T1 the request sent, T2 it reached the
// server, T3 the reply left it, T4 the reply arrived; nanoseconds. Positive
// when the server's clock is ahead of the local one.
std::int64_t ClockOffset(std::int64_t t1, std::int64_t t2, std::int64_t t3, std::int64_t t4);

// The offset of a checked reply to the request sent at `sentUnixNs`, which
// arrived at `receivedUnixNs`.
std::int64_t ReplyOffset(const Reply& reply, std::int64_t sentUnixNs, std::int64_t receivedUnixNs);

}  // namespace ntp
