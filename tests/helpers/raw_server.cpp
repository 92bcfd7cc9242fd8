#include "helpers/raw_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <stdexcept>

namespace testsupport {
namespace {

// Reads until the end of the request's headers (the tests post tiny bodies
// that travel with them); false when the client went away first.
bool readRequest(int connection) {
  std::string request;
  char buffer[4096];
  while (request.find("\r\n\r\n") == std::string::npos) {
    const ssize_t got = recv(connection, buffer, sizeof buffer, 0);
    if (got <= 0) return false;
    request.append(buffer, static_cast<std::size_t>(got));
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

RawServer::RawServer(std::string reply, bool hold)
    : reply_(std::move(reply)), hold_(hold), listener_(ListenOnLoopback(port_)) {
  thread_ = std::thread([this] {
    for (;;) {
      const support::UniqueFd connection(accept(listener_.get(), nullptr, nullptr));
      if (!connection) return;  // the listener was shut down
      serve(connection.get());
    }
  });
}

RawServer::~RawServer() {
  shutdown(listener_.get(), SHUT_RDWR);  // wakes the blocked accept
  thread_.join();
}

std::string RawServer::Address() const { return "127.0.0.1:" + std::to_string(port_); }

void RawServer::serve(int connection) const {
  // A client that never hangs up must not hold the test forever.
  const timeval limit{5, 0};
  setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  if (!readRequest(connection)) return;
  if (send(connection, reply_.data(), reply_.size(), MSG_NOSIGNAL) < 0) return;
  // Closing with unread input would reset the connection and could drop the
  // reply on the client's side; so end our half and wait for the client's.
  if (!hold_) shutdown(connection, SHUT_WR);
  WaitForClose(connection);
}

}  // namespace testsupport
