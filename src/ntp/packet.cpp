/*
 * Encodes SNTP client requests and decodes and checks server replies, converting between Unix
 * nanoseconds and 64-bit NTP time stamps. EncodeRequest stores ToNtpTime of the send time as the
 * transmit stamp. DecodeReply requires the reply's originate stamp to equal that same conversion.
 * ReplyOffset reads the server's stamps back with FromNtpTime near the send time and combines the
 * four times with ClockOffset.
 */
#include "ntp/packet.h"

#include <string>

namespace ntp {
namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;
// Seconds from 1900-01-01 (NTP) to 1970-01-01 (Unix).
constexpr std::int64_t kNtpToUnixSeconds = 2'208'988'800;

constexpr std::uint8_t kVersion = 4;
constexpr std::uint8_t kModeClient = 3;
constexpr std::uint8_t kModeServer = 4;
constexpr std::uint8_t kLeapUnsynchronised = 3;
constexpr std::uint8_t kMaxStratum = 15;

constexpr std::size_t kReferenceIdAt = 12;
constexpr std::size_t kOriginateAt = 24;
constexpr std::size_t kReceiveAt = 32;
constexpr std::size_t kTransmitAt = 40;

// Rounds toward negative infinity for positive b: FloorDiv(-1, 1e9) is -1, not 0, so times before
// 1970 keep a nonnegative fraction.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - (a % b < 0 ? 1 : 0); }

template <class T>
T ReadBigEndian(std::span<const std::uint8_t> bytes, std::size_t at) {
  T value = 0;
  // The first byte ends up highest; callers have already checked that at + sizeof(T) lies within
  // the 48 bytes.
  for (std::size_t i = 0; i < sizeof(T); ++i) value = static_cast<T>(value << 8 | bytes[at + i]);
  return value;
}

// The kiss code ("RATE", "DENY", …) of a kiss-of-death, in its reference id.
std::string KissCode(std::uint32_t referenceId) {
  std::string code;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const auto c = static_cast<char>(referenceId >> shift & 0xff);
    // Bytes that are not printable become '?' so the failure text stays readable.
    code += c >= 0x20 && c < 0x7f ? c : '?';
  }
  return code;
}

}  // namespace

Timestamp ToNtpTime(std::int64_t unixNs) {
  const std::int64_t seconds = FloorDiv(unixNs, kNsPerSecond);
  const auto ns = static_cast<std::uint64_t>(unixNs - seconds * kNsPerSecond);
  // The cast wraps the seconds modulo 2^32, which is where NTP era 1 starts in 2036.
  const auto ntpSeconds = static_cast<std::uint32_t>(seconds + kNtpToUnixSeconds);
  // ns is below 1e9, so ns << 32 stays under 2^62 and cannot overflow; 500,000,000 ns gives the
  // fraction 0x80000000.
  return static_cast<Timestamp>(ntpSeconds) << 32 | (ns << 32) / kNsPerSecond;
}

std::int64_t FromNtpTime(Timestamp stamp, std::int64_t nearUnixNs) {
  const std::int64_t nearNtpSeconds = FloorDiv(nearUnixNs, kNsPerSecond) + kNtpToUnixSeconds;
  // The seconds' distance from the reference, taken modulo 2^32 into ±68 years.
  const auto delta = static_cast<std::int32_t>(static_cast<std::uint32_t>(stamp >> 32) -
                                               static_cast<std::uint32_t>(nearNtpSeconds));
  const std::int64_t unixSeconds = nearNtpSeconds + delta - kNtpToUnixSeconds;
  // Rounded, so that a time stamp made by ToNtpTime reads back to the nanosecond.
  const auto ns = static_cast<std::int64_t>(((stamp & 0xffff'ffff) * kNsPerSecond + (1ULL << 31)) >> 32);
  return unixSeconds * kNsPerSecond + ns;
}

Packet EncodeRequest(std::int64_t sentUnixNs) {
  Packet packet{};
  // Leap 0, version 4 in bits 3 to 5 and mode 3 make the first byte 0x23.
  packet[0] = static_cast<std::uint8_t>(kVersion << 3 | kModeClient);
  const Timestamp transmit = ToNtpTime(sentUnixNs);
  // Writes the stamp big-endian into bytes 40 to 47; every other field stays zero.
  for (std::size_t i = 0; i < 8; ++i) packet[kTransmitAt + i] = static_cast<std::uint8_t>(transmit >> (56 - 8 * i));
  return packet;
}

support::ValueWithFailure<Reply> DecodeReply(std::span<const std::uint8_t> bytes, std::int64_t sentUnixNs) {
  using support::Failure;
  // Longer replies pass this check; only the first 48 bytes are read.
  if (bytes.size() < kPacketSize) {
    return {{}, Failure("truncated reply: " + std::to_string(bytes.size()) + " of " + std::to_string(kPacketSize) +
                        " bytes")};
  }
  Reply reply;
  reply.leap = bytes[0] >> 6;
  reply.version = bytes[0] >> 3 & 7;
  reply.mode = bytes[0] & 7;
  reply.stratum = bytes[1];
  reply.referenceId = ReadBigEndian<std::uint32_t>(bytes, kReferenceIdAt);
  reply.originate = ReadBigEndian<Timestamp>(bytes, kOriginateAt);
  reply.receive = ReadBigEndian<Timestamp>(bytes, kReceiveAt);
  reply.transmit = ReadBigEndian<Timestamp>(bytes, kTransmitAt);
  // The decoded fields come back with every failure as well, for the caller's inspection.
  if (reply.mode != kModeServer) return {reply, Failure("not a server reply: mode " + std::to_string(reply.mode))};
  // Anything else is a stale or forged answer to some other request.
  if (reply.originate != ToNtpTime(sentUnixNs)) return {reply, Failure("originate time stamp is not the request's")};
  if (reply.transmit == 0) return {reply, Failure("no transmit time")};
  if (reply.stratum == 0) return {reply, Failure("kiss-of-death " + KissCode(reply.referenceId))};
  if (reply.stratum > kMaxStratum) {
    return {reply, Failure("stratum " + std::to_string(reply.stratum) + ": the server is not synchronised")};
  }
  if (reply.leap == kLeapUnsynchronised) return {reply, Failure("leap indicator: the server is not synchronised")};
  return {reply, {}};
}

std::int64_t ClockOffset(std::int64_t t1, std::int64_t t2, std::int64_t t3, std::int64_t t4) {
  // With t1=0, t2=110, t3=120 and t4=30 the offset is (110 + 90) / 2 = 100. Integer division
  // truncates toward zero.
  return ((t2 - t1) + (t3 - t4)) / 2;
}

std::int64_t ReplyOffset(const Reply& reply, std::int64_t sentUnixNs, std::int64_t receivedUnixNs) {
  // The server's stamps are read relative to the send time, so their era is chosen against the
  // local clock.
  return ClockOffset(sentUnixNs, FromNtpTime(reply.receive, sentUnixNs), FromNtpTime(reply.transmit, sentUnixNs),
                     receivedUnixNs);
}

}  // namespace ntp
