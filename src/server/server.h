#pragma once
// imtest-server as an object: the database, the endpoint, and the listener
// serving POST /test_model on its own threads from construction to
// destruction.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "net/http_listener.h"
#include "server/database.h"
#include "server/endpoint.h"
#include "support/host_port.h"

namespace server {

// "HOST:PORT"; port 0 takes any free port.
using ListenAddress = support::HostPort;

class Server {
 public:
  // Opens the database, binds the address and starts serving. Throws
  // StorageError when the database cannot be opened, std::runtime_error
  // when the address cannot be bound.
  Server(const ListenAddress& listen, const std::string& dbPath);
  // Stops serving, waits for the requests under way, closes the database.
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // "HOST:PORT" with the port actually bound.
  std::string Address() const;
  int Port() const { return listener_->Port(); }

 private:
  Database db_;
  Endpoint endpoint_;
  std::string host_;
  std::unique_ptr<net::HttpListener> listener_;
};

}  // namespace server
