#pragma once
// A TCP server on 127.0.0.1 and a free port that answers every connection
// with the same scripted bytes, for replies no HTTP library would send.
// Each connection is served on a thread of its own.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/file.h"

namespace testsupport {

// A socket of `type` (SOCK_STREAM, SOCK_DGRAM) bound to 127.0.0.1 and a
// free port, written to `port`; throws when there is none.
support::UniqueFd BindLoopback(int type, int& port);

// A listening TCP socket on 127.0.0.1 and a free port, written to `port`;
// throws when there is none.
support::UniqueFd ListenOnLoopback(int& port);

// Reads and drops what arrives until the client closes its side (or the
// socket is shut down).
void WaitForClose(int fd);

// How a RawServer answers on each connection.
struct RawScript {
  std::string reply;
  bool hold = false;        // after the last answer, keep the connection open until the client gives up
  int answers = 1;          // requests answered with `reply` before the connection ends
  bool byteByByte = false;  // `reply` written one byte at a time, with pauses between
};

class RawServer {
 public:
  // Writes `reply` once the request has arrived; then closes the connection,
  // or with `hold` keeps it open until the client gives up.
  RawServer(std::string reply, bool hold);
  explicit RawServer(RawScript script);
  ~RawServer();
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  // "127.0.0.1:PORT", the text for "服务器地址".
  std::string Address() const;
  // The connections accepted so far.
  int Connections() const { return connections_.load(); }
  // Every request read so far, headers and body, in order.
  std::vector<std::string> Requests() const;

 private:
  void serve(support::UniqueFd connection);

  RawScript script_;
  std::atomic<int> connections_{0};
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;  // guarded by mutex_
  int port_ = 0;  // before the listener, which sets it
  support::UniqueFd listener_;
  std::thread thread_;  // accepts
  std::vector<std::thread> serving_;  // one a connection; touched by thread_ only, until it ended
};

}  // namespace testsupport
