/*
 * Performs one SNTP exchange with a server. QueryOffset calls Ask, which first resolves the name
 * through Resolve, on a detached thread bounded by the same deadline and stop token. Ask then
 * sends one request from a new UDP socket and polls in short slices until a reply from the
 * resolved address arrives, the deadline passes or a stop is requested. The reply is checked by
 * DecodeReply and turned into an offset by ReplyOffset. QueryOffset prefixes any failure with the
 * server's text.
 */
#include "ntp/client.h"

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "ntp/clock.h"
#include "ntp/packet.h"
#include "support/file.h"

namespace ntp {
namespace {

using support::Failure;
using TimePoint = std::chrono::steady_clock::time_point;

// How long one wait for the socket lasts at most: a stop is seen this soon.
constexpr auto kPollSlice = std::chrono::milliseconds(50);
// More than a packet: a reply with extension fields is read whole.
constexpr std::size_t kReceiveBuffer = 512;

// Holds the first address getaddrinfo returned, in storage large enough for IPv4 or IPv6, with the
// length sendto needs.
struct Address {
  sockaddr_storage storage{};
  socklen_t length = 0;

  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage); }
};

// Compares family, port and address only, so padding and IPv6 flow or scope fields do not matter.
// Families other than IPv4 and IPv6 never match.
bool SameAddress(const sockaddr_storage& a, const sockaddr_storage& b) {
  if (a.ss_family != b.ss_family) return false;
  if (a.ss_family == AF_INET) {
    const auto& x = reinterpret_cast<const sockaddr_in&>(a);
    const auto& y = reinterpret_cast<const sockaddr_in&>(b);
    return x.sin_port == y.sin_port && x.sin_addr.s_addr == y.sin_addr.s_addr;
  }
  if (a.ss_family == AF_INET6) {
    const auto& x = reinterpret_cast<const sockaddr_in6&>(a);
    const auto& y = reinterpret_cast<const sockaddr_in6&>(b);
    return x.sin6_port == y.sin6_port && std::memcmp(&x.sin6_addr, &y.sin6_addr, sizeof x.sin6_addr) == 0;
  }
  return false;
}

support::ValueWithFailure<Address> LookUp(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  // The port is passed as digits, hence AI_NUMERICSERV; with AF_UNSPEC the first result may be
  // IPv4 or IPv6.
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (const int error = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found); error != 0) {
    return {{}, Failure(std::string("no address: ") + ::gai_strerror(error))};
  }
  // Frees the result list on the return below, after its first entry has been copied out.
  const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owned(found, ::freeaddrinfo);
  Address address;
  std::memcpy(&address.storage, found->ai_addr, found->ai_addrlen);
  address.length = found->ai_addrlen;
  return {address, {}};
}

// A look-up and its outcome, shared by the waiting query and the thread
// that runs it.
struct Resolution {
  std::mutex mutex;
  std::condition_variable_any done;
  bool finished = false;
  support::ValueWithFailure<Address> result;
};

// getaddrinfo has no deadline of its own: it runs on a thread of its own,
// which finishes by itself when the query gave up on it.
support::ValueWithFailure<Address> Resolve(const Server& server, TimePoint deadline, std::stop_token stop) {
  // Shared ownership keeps the state alive for the thread even after this function has returned on
  // timeout or stop.
  auto resolution = std::make_shared<Resolution>();
  try {
    std::thread([resolution, server] {
      auto result = LookUp(server.host, server.port);
      {
        const std::lock_guard lock(resolution->mutex);
        resolution->result = std::move(result);
        resolution->finished = true;
      }
      resolution->done.notify_all();
    }).detach();
  } catch (const std::system_error& e) {
    return {{}, Failure(std::string("no thread for the name's look-up: ") + e.what())};
  }
  std::unique_lock lock(resolution->mutex);
  // False only when the deadline passes or a stop is requested before finished became true.
  if (!resolution->done.wait_until(lock, stop, deadline, [&] { return resolution->finished; })) {
    return {{}, Failure(stop.stop_requested() ? "cancelled" : "no address in time")};
  }
  return std::move(resolution->result);
}

support::ValueWithFailure<std::int64_t> Ask(const Server& server, TimePoint deadline, std::stop_token stop) {
  const auto [address, unresolved] = Resolve(server, deadline, stop);
  if (unresolved) return {0, unresolved};
  // The socket's family follows the resolved address, so sendto accepts that address.
  const support::UniqueFd socket(::socket(address.storage.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!socket) return {0, support::ErrnoFailure("socket")};

  const Clock& clock = SystemClock();
  // This is T1, and the request's transmit stamp is built from the same value, so DecodeReply can
  // demand it back as the originate stamp.
  const std::int64_t sent = clock.UnixNs();
  const Packet request = EncodeRequest(sent);
  if (::sendto(socket.get(), request.data(), request.size(), 0, address.get(), address.length) !=
      static_cast<ssize_t>(request.size())) {
    return {0, support::ErrnoFailure("send")};
  }
  std::array<std::uint8_t, kReceiveBuffer> buffer;
  while (!stop.stop_requested()) {
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= left.zero()) return {0, Failure("no reply in time")};
    pollfd ready{socket.get(), POLLIN, 0};
    // Rounded up so that, for example, 300 µs left polls for 1 ms rather than 0 ms, which would
    // spin.
    const auto slice =
        std::chrono::ceil<std::chrono::milliseconds>(std::min<std::chrono::nanoseconds>(left, kPollSlice));
    const int polled = ::poll(&ready, 1, static_cast<int>(slice.count()));
    if (polled < 0 && errno != EINTR) return {0, support::ErrnoFailure("poll")};
    // A timeout or EINTR loops back to recheck the deadline and the stop request.
    if (polled <= 0) continue;
    sockaddr_storage from{};
    socklen_t fromLength = sizeof from;
    const ssize_t n =
        ::recvfrom(socket.get(), buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    // T4 is read right after the datagram is taken, before any checking adds delay.
    const std::int64_t received = clock.UnixNs();
    if (n < 0) {
      if (errno == EINTR) continue;
      return {0, support::ErrnoFailure("receive")};
    }
    // Only the address asked answers this request; anything else is ignored.
    if (!SameAddress(from, address.storage)) continue;
    const auto [reply, bad] = DecodeReply({buffer.data(), static_cast<std::size_t>(n)}, sent);
    // A reply from the right address that fails the checks ends the query; no further reply is
    // awaited.
    if (bad) return {0, bad};
    return {ReplyOffset(reply, sent, received), {}};
  }
  return {0, Failure("cancelled")};
}

}  // namespace

support::ValueWithFailure<std::int64_t> QueryOffset(const Server& server, TimePoint deadline, std::stop_token stop) {
  auto [offset, err] = Ask(server, deadline, std::move(stop));
  if (err) return {0, support::Wrapped(ServerText(server) + ": ", err)};
  return {offset, {}};
}

}  // namespace ntp
