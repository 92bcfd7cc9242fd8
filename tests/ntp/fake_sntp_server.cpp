/*
 * Runs a UDP responder on a background thread that polls a loopback socket and counts each request
 * of at least 48 bytes. Depending on the mode, it sends back a hand-built reply stamped with the
 * local clock shifted by the offset, sends nothing, or sends from a second socket. The constructor
 * binds both sockets before starting the thread. The destructor sets the stop flag and joins,
 * which waits at most one 20 ms poll.
 */
#include "ntp/fake_sntp_server.h"

#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <cstdint>

#include "helpers/raw_server.h"

namespace testsupport {
namespace {

constexpr std::size_t kPacket = 48;

// The time now, `offset` away, as an NTP time stamp.
std::uint64_t NtpNow(std::chrono::nanoseconds offset) {
  // Nanoseconds since the Unix epoch, shifted by the offset.
  const auto ns = (std::chrono::system_clock::now().time_since_epoch() + offset) / std::chrono::nanoseconds(1);
  // 2,208,988,800 seconds moves the count from NTP's 1900 epoch to the Unix 1970 one.
  const std::uint64_t seconds = static_cast<std::uint64_t>(ns / 1'000'000'000) + 2'208'988'800u;
  // The fraction is 32-bit fixed point: 500,000,000 ns gives (5e8 << 32) / 1e9 = 2^31.
  const std::uint64_t fraction = (static_cast<std::uint64_t>(ns % 1'000'000'000) << 32) / 1'000'000'000u;
  return seconds << 32 | fraction;
}

void Put(std::array<std::uint8_t, kPacket>& packet, std::size_t at, std::uint64_t stamp) {
  // Big-endian, most significant byte first.
  for (std::size_t i = 0; i < 8; ++i) packet[at + i] = static_cast<std::uint8_t>(stamp >> (56 - 8 * i));
}

}  // namespace

FakeSntpServer::FakeSntpServer(Mode mode, std::chrono::nanoseconds offset) : mode_(mode), offset_(offset) {
  socket_ = BindLoopback(SOCK_DGRAM, port_);
  int otherPort = 0;
  // Only the OtherAddress mode sends from this socket; its port is not kept.
  other_ = BindLoopback(SOCK_DGRAM, otherPort);
  thread_ = std::thread([this] { serve(); });
}

FakeSntpServer::~FakeSntpServer() {
  stop_.store(true);
  thread_.join();
}

void FakeSntpServer::serve() {
  std::array<std::uint8_t, 512> request{};
  while (!stop_.load()) {
    pollfd ready{socket_.get(), POLLIN, 0};
    // The 20 ms timeout makes the loop check stop_ regularly, even with no traffic.
    if (::poll(&ready, 1, 20) <= 0) continue;
    sockaddr_storage from{};
    socklen_t fromLength = sizeof from;
    const ssize_t n =
        ::recvfrom(socket_.get(), request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    // Shorter datagrams are dropped without being counted.
    if (n < static_cast<ssize_t>(kPacket)) continue;
    // Taken as soon as the request arrives and used as both the receive and the reference stamp.
    const std::uint64_t received = NtpNow(offset_);
    ++requests_;
    if (mode_ == Mode::Silent) continue;

    std::array<std::uint8_t, kPacket> reply{};
    reply[0] = 0 << 6 | 4 << 3 | 4;  // no leap warning, version 4, server
    reply[1] = mode_ == Mode::KissOfDeath ? 0 : 2;
    reply[2] = 4;     // poll
    reply[3] = 0xec;  // precision 2^-20 s
    const char* id = mode_ == Mode::KissOfDeath ? "RATE" : "FAKE";
    for (std::size_t i = 0; i < 4; ++i) reply[12 + i] = static_cast<std::uint8_t>(id[i]);
    Put(reply, 16, received);
    // Copies the request's transmit stamp, bytes 40 to 47, into the originate field.
    for (std::size_t i = 0; i < 8; ++i) reply[24 + i] = request[40 + i];  // originate: the request's transmit
    // Flips the lowest bit of the stamp's last byte.
    if (mode_ == Mode::WrongOriginate) reply[31] ^= 1;
    Put(reply, 32, received);
    Put(reply, 40, NtpNow(offset_));
    // A Truncated reply is cut to 40 of the 48 bytes.
    const std::size_t size = mode_ == Mode::Truncated ? 40 : kPacket;
    const int sender = mode_ == Mode::OtherAddress ? other_.get() : socket_.get();
    ::sendto(sender, reply.data(), size, 0, reinterpret_cast<const sockaddr*>(&from), fromLength);
  }
}

}  // namespace testsupport
