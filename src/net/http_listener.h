#pragma once
// A configured cpp-httplib server, bound and serving on its own thread from
// construction to destruction: the reference endpoint and the live metrics
// both start and stop this way.
#include <atomic>
#include <thread>

#include "support/host_port.h"

namespace httplib {
class Server;
}

namespace net {

class HttpListener {
 public:
  // Binds `address` (port 0: any free port) and serves. Throws
  // std::runtime_error when the address cannot be bound. `http` must outlive
  // the listener and be fully configured before.
  HttpListener(httplib::Server& http, const support::HostPort& address);
  // Stops serving and waits for the requests under way.
  ~HttpListener();
  HttpListener(const HttpListener&) = delete;
  HttpListener& operator=(const HttpListener&) = delete;

  int Port() const { return port_; }

 private:
  httplib::Server& http_;
  int port_ = -1;
  std::atomic<bool> ended_ = false;
  std::thread thread_;
};

}  // namespace net
