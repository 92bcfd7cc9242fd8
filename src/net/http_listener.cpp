#include "net/http_listener.h"

#include <httplib.h>
#include <sys/socket.h>

#include <chrono>
#include <stdexcept>

namespace net {

HttpListener::HttpListener(httplib::Server& http, const support::HostPort& address) : http_(http) {
  // cpp-httplib's default also sets SO_REUSEPORT, with which a second
  // server on a port in use would share it instead of failing.
  http_.set_socket_options([](socket_t sock) {
    const int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  if (address.port == 0) {
    port_ = http_.bind_to_any_port(address.host);
  } else if (http_.bind_to_port(address.host, address.port)) {
    port_ = address.port;
  }
  if (port_ < 0) throw std::runtime_error("cannot listen on " + support::FormatHostPort(address.host, address.port));
  thread_ = std::thread([this] {
    http_.listen_after_bind();
    ended_ = true;
  });
  // A stop() before the server runs would be lost.
  while (!http_.is_running() && !ended_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

HttpListener::~HttpListener() {
  http_.stop();
  thread_.join();
}

}  // namespace net
