/*
 * Serves a hand-written HTTP/1.1 endpoint on loopback. An acceptor thread gives each connection
 * its own thread, which reads requests one after another, asks choose for a fault by the body's
 * envelope type, and writes a reply shaped by that fault. choose keeps the generator, the script
 * position and the per-fault counts under mutex_, which also guards the set of open descriptors
 * the destructor shuts down. A connection serves further requests until a write fails, the client
 * leaves, or a cut or stall ends it.
 */
#include "helpers/fault_server.h"

#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <optional>

namespace testsupport {
namespace {

constexpr std::string_view kGoodBody = R"({"code":200,"message":"ok","timestamp":1700000000000})";

// send may take only part of the bytes, hence the loop; MSG_NOSIGNAL turns a vanished peer into an
// error instead of SIGPIPE.
bool sendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// The value of header `name` (lower case) in the request's header block.
std::optional<std::string> header(const std::string& head, const std::string& name) {
  const std::string lowered = lower(head);
  // The leading "\r\n" keeps the request line from matching, and `name` must already be lower
  // case.
  const auto at = lowered.find("\r\n" + name + ":");
  if (at == std::string::npos) return std::nullopt;
  // The "+ 3" skips the "\r\n" and the colon. The value is cut from the unlowered head, so its
  // case is kept; the last header has no "\r\n" after it, so find gives npos and the substring
  // runs to the end.
  const auto begin = lowered.find_first_not_of(' ', at + name.size() + 3);
  return head.substr(begin, lowered.find("\r\n", begin) - begin);
}

// One request from the connection, with what arrived after it kept in
// `pending`; none when the client has gone.
std::optional<std::string> readRequest(int fd, std::string& pending) {
  char buffer[4096];
  const auto more = [&] {
    const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) return false;
    pending.append(buffer, static_cast<std::size_t>(got));
    return true;
  };
  std::size_t headEnd;
  while ((headEnd = pending.find("\r\n\r\n")) == std::string::npos)
    if (!more()) return std::nullopt;
  const std::string head = pending.substr(0, headEnd);
  // Without Content-Length the body is taken as empty.
  const std::size_t length = std::stoul(header(head, "content-length").value_or("0"));
  // A client that sent "Expect: 100-continue" holds its body back until this interim reply, so the
  // wait below would not end without it.
  if (lower(header(head, "expect").value_or("")) == "100-continue" && !sendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n"))
    return std::nullopt;
  // With the head ending at 100 and a length of 20, 124 bytes are needed; bytes past them belong
  // to the next request and stay in `pending`.
  while (pending.size() < headEnd + 4 + length)
    if (!more()) return std::nullopt;
  std::string body = pending.substr(headEnd + 4, length);
  pending.erase(0, headEnd + 4 + length);
  return body;
}

// Only 200 and 500 are passed here, so any other status gets the 500 phrase.
std::string reply(int status, std::string_view body) {
  return "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Internal Server Error") +
         "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
         std::string(body);
}

std::string envelopeType(const std::string& body) {
  const auto envelope = nlohmann::json::parse(body, nullptr, false);
  const auto type = envelope.is_object() ? envelope.find("type") : envelope.end();
  return type != envelope.end() && type->is_string() ? type->get<std::string>() : std::string();
}

}  // namespace

// `fault` must be one of the ten enumerators, since it indexes kNames directly.
const char* FaultName(Fault fault) {
  // In the order of the enumeration.
  constexpr const char* kNames[] = {
      "none",           "status 500",   "cut headers", "cut body", "stall", "stall in the body",
      "truncated JSON", "invalid JSON", "wrong code",  "slow"};
  return kNames[static_cast<std::size_t>(fault)];
}

FaultServer::FaultServer(FaultPlan plan)
    : plan_(std::move(plan)), listener_(ListenOnLoopback(port_)), random_(plan_.seed) {
  acceptor_ = std::thread([this] {
    for (;;) {
      support::UniqueFd connection(accept(listener_.get(), nullptr, nullptr));
      if (!connection) return;  // the listener was shut down
      std::lock_guard lock(mutex_);
      // The descriptor enters open_ under the lock before its thread starts, so the destructor can
      // always find it.
      open_.insert(connection.get());
      connections_.emplace_back([this, c = std::move(connection)]() mutable { serve(std::move(c)); });
    }
  });
}

// The acceptor is joined before open_ is walked, so no connection arrives afterwards. The threads
// are joined outside the lock because serve takes mutex_ in choose and forget.
FaultServer::~FaultServer() {
  shutdown(listener_.get(), SHUT_RDWR);  // wakes the blocked accept
  acceptor_.join();
  std::vector<std::thread> connections;
  {
    std::lock_guard lock(mutex_);
    // Wakes stalled connections and clients that never hang up.
    for (const int fd : open_) shutdown(fd, SHUT_RDWR);
    connections.swap(connections_);
  }
  for (auto& connection : connections) connection.join();
}

std::string FaultServer::Address() const { return "127.0.0.1:" + std::to_string(port_); }

int FaultServer::Count(Fault fault, const std::string& type) const {
  std::lock_guard lock(mutex_);
  int n = 0;
  for (const auto& [key, count] : counts_)
    if (key.first == fault && (type.empty() || key.second == type)) n += count;
  return n;
}

// choose counts every request exactly once, under None or one kind of kFaults, so the sum is the
// number of requests read.
int FaultServer::Requests(const std::string& type) const {
  int n = Count(Fault::None, type);
  for (const Fault fault : kFaults) n += Count(fault, type);
  return n;
}

// A script takes precedence over the chance; requests of other types always get None but are still
// counted. The script position and the generator are shared by all connections, so with several
// connections the order they are used in follows thread timing.
Fault FaultServer::choose(const std::string& type) {
  std::lock_guard lock(mutex_);
  Fault fault = Fault::None;
  if (plan_.type.empty() || plan_.type == type) {
    if (!plan_.script.empty()) {
      if (scripted_ < plan_.script.size()) fault = plan_.script[scripted_++];
    } else if (std::bernoulli_distribution(plan_.chance)(random_)) {
      fault = kFaults[std::uniform_int_distribution<std::size_t>(0, std::size(kFaults) - 1)(random_)];
    }
  }
  ++counts_[{fault, type}];
  return fault;
}

void FaultServer::forget(int fd) {
  std::lock_guard lock(mutex_);
  open_.erase(fd);
}

void FaultServer::serve(support::UniqueFd connection) {
  const int fd = connection.get();
  std::string pending;
  for (bool open = true; open;) {
    const auto body = readRequest(fd, pending);
    if (!body) break;
    const std::string good(kGoodBody);
    const Fault fault = choose(envelopeType(*body));
    switch (fault) {
      case Fault::None:
        open = sendAll(fd, reply(200, good));
        break;
      case Fault::Slow:
        std::this_thread::sleep_for(plan_.slow);
        open = sendAll(fd, reply(200, good));
        break;
      case Fault::Status500:
        open = sendAll(fd, reply(500, "oops"));
        break;
      case Fault::TruncatedJson:
        open = sendAll(fd, reply(200, good.substr(0, good.size() / 2)));
        break;
      case Fault::InvalidJson:
        open = sendAll(fd, reply(200, R"({"code":200,"message":ok})"));
        break;
      case Fault::WrongCode:
        open = sendAll(fd, reply(200, R"({"code":503,"message":"busy"})"));
        break;
      case Fault::CutHeaders:
      case Fault::CutBody:
      case Fault::Stall:
      case Fault::StallBody: {
        // Part of a good reply, then the connection ends or goes silent.
        const std::string whole = reply(200, good);
        // With the 53-byte good body the head is 71 bytes: CutHeaders sends 35, CutBody and
        // StallBody send 97, and Stall sends nothing.
        const std::size_t headers = whole.size() - good.size();
        const std::size_t sent = fault == Fault::Stall        ? 0
                                 : fault == Fault::CutHeaders ? headers / 2
                                                              : headers + good.size() / 2;
        const bool cut = fault == Fault::CutHeaders || fault == Fault::CutBody;
        // A cut ends our half, then lets the client close, so that no reset
        // can drop the part that was sent.
        if (sendAll(fd, std::string_view(whole).substr(0, sent)) && cut) shutdown(fd, SHUT_WR);
        // Returns once the client closes, or once the destructor shuts the socket down.
        WaitForClose(fd);
        open = false;
        break;
      }
    }
  }
  // Leaves open_ before the descriptor is closed at return, so the destructor cannot shut down a
  // reused number.
  forget(fd);
}

}  // namespace testsupport
