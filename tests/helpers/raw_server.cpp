#include "helpers/raw_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace testsupport {
namespace {

// The length a request's headers give its body, 0 when they give none.
std::size_t contentLength(std::string headers) {
  for (char& c : headers) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const auto at = headers.find("\r\ncontent-length:");
  return at == std::string::npos ? 0 : std::strtoul(headers.c_str() + at + 17, nullptr, 10);
}

// Takes one whole request (headers and the body their length gives) from
// `pending` into `request`, reading more as needed; false when the client
// went away first.
bool readRequest(int connection, std::string& pending, std::string& request) {
  char buffer[4096];
  for (;;) {
    if (const auto end = pending.find("\r\n\r\n"); end != std::string::npos) {
      const std::size_t whole = end + 4 + contentLength(pending.substr(0, end + 2));
      if (pending.size() >= whole) {
        request = pending.substr(0, whole);
        pending.erase(0, whole);
        return true;
      }
    }
    const ssize_t got = recv(connection, buffer, sizeof buffer, 0);
    if (got <= 0) return false;
    pending.append(buffer, static_cast<std::size_t>(got));
  }
}

bool sendAll(int connection, const std::string& bytes, bool byteByByte) {
  if (!byteByByte) return send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL) >= 0;
  for (const char c : bytes) {
    if (send(connection, &c, 1, MSG_NOSIGNAL) != 1) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

}  // namespace

support::UniqueFd BindLoopback(int type, int& port) {
  support::UniqueFd fd(socket(AF_INET, type | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (!fd || bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("cannot bind to 127.0.0.1");
  port = ntohs(address.sin_port);
  return fd;
}

support::UniqueFd ListenOnLoopback(int& port) {
  support::UniqueFd listener = BindLoopback(SOCK_STREAM, port);
  if (listen(listener.get(), 64) != 0) throw std::runtime_error("cannot listen on 127.0.0.1");
  return listener;
}

void WaitForClose(int fd) {
  char buffer[256];
  while (recv(fd, buffer, sizeof buffer, 0) > 0) {
  }
}

RawServer::RawServer(std::string reply, bool hold) : RawServer(RawScript{std::move(reply), hold}) {}

RawServer::RawServer(RawScript script) : script_(std::move(script)), listener_(ListenOnLoopback(port_)) {
  thread_ = std::thread([this] {
    for (;;) {
      support::UniqueFd connection(accept(listener_.get(), nullptr, nullptr));
      if (!connection) return;  // the listener was shut down
      ++connections_;
      serving_.emplace_back([this, fd = std::move(connection)]() mutable { serve(std::move(fd)); });
    }
  });
}

RawServer::~RawServer() {
  shutdown(listener_.get(), SHUT_RDWR);  // wakes the blocked accept
  thread_.join();
  for (auto& thread : serving_) thread.join();
}

std::vector<std::string> RawServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::string RawServer::Address() const { return "127.0.0.1:" + std::to_string(port_); }

void RawServer::serve(support::UniqueFd owned) {
  const int connection = owned.get();
  // A client that never hangs up must not hold the test forever.
  const timeval limit{5, 0};
  setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::string pending, request;
  for (int answered = 0; answered < script_.answers; ++answered) {
    if (!readRequest(connection, pending, request)) return;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
    }
    if (!sendAll(connection, script_.reply, script_.byteByByte)) return;
  }
  // Closing with unread input would reset the connection and could drop the
  // reply on the client's side; so end our half and wait for the client's.
  if (!script_.hold) shutdown(connection, SHUT_WR);
  WaitForClose(connection);
}

}  // namespace testsupport
