#pragma once
// An SNTP server on 127.0.0.1 and a free UDP port whose clock runs a chosen
// offset away from the local one; it can also answer badly or not at all.
// Its replies are built here, by hand, not with the client's own encoder.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <thread>

#include "support/file.h"

namespace testsupport {

class FakeSntpServer {
 public:
  enum class Mode {
    Good,            // a valid reply, its times `offset` away from the local clock
    WrongOriginate,  // as Good, but the originate time stamp is not the request's
    KissOfDeath,     // stratum 0, kiss code RATE
    Truncated,       // the first 40 bytes of a good reply
    Silent,          // no reply
    OtherAddress,    // a good reply, sent from another port
  };

  explicit FakeSntpServer(Mode mode = Mode::Good, std::chrono::nanoseconds offset = {});
  ~FakeSntpServer();
  FakeSntpServer(const FakeSntpServer&) = delete;
  FakeSntpServer& operator=(const FakeSntpServer&) = delete;

  int Port() const { return port_; }
  // "127.0.0.1:PORT", the text for IMTEST_NTP_SERVERS.
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
  // Requests received so far.
  std::size_t Requests() const { return requests_.load(); }

 private:
  void serve();

  const Mode mode_;
  const std::chrono::nanoseconds offset_;
  support::UniqueFd socket_;
  support::UniqueFd other_;
  int port_ = 0;
  std::atomic<std::size_t> requests_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace testsupport
