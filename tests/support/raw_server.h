#pragma once
// A TCP server on 127.0.0.1 and a free port that answers every connection
// with the same scripted bytes, for replies no HTTP library would send.
#include <string>
#include <thread>

namespace testsupport {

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
  struct Socket {
    int fd = -1;
    ~Socket();
  };
  void serve(int connection) const;

  std::string reply_;
  bool hold_;
  Socket listener_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace testsupport
