#pragma once
// A TCP server on 127.0.0.1 and a free port that answers every connection
// with the same scripted bytes, for replies no HTTP library would send.
#include <string>
#include <thread>
#include <utility>

namespace testsupport {

// An owned socket descriptor, closed at the end.
class Socket {
 public:
  explicit Socket(int fd = -1) : fd_(fd) {}
  Socket(Socket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Socket& operator=(Socket&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~Socket();
  int fd() const { return fd_; }

 private:
  int fd_;
};

// A listening socket on 127.0.0.1 and a free port, written to `port`;
// throws when there is none.
Socket ListenOnLoopback(int& port);

class RawServer {
 public:
  // Writes `reply` once the request has arrived; then closes the connection,
  // or with `hold` keeps it open until the client gives up.
  RawServer(std::string reply, bool hold);
  ~RawServer();
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  // "127.0.0.1:PORT", the text for "服务器地址".
  std::string Address() const;

 private:
  void serve(int connection) const;

  std::string reply_;
  bool hold_;
  int port_ = 0;  // before the listener, which sets it
  Socket listener_;
  std::thread thread_;
};

}  // namespace testsupport
