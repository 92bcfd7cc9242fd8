#pragma once
// imtest-server as an object: the database, the endpoint, and cpp-httplib
// serving POST /test_model on its own thread from construction to
// destruction.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "server/database.h"
#include "server/endpoint.h"

namespace httplib {
class Server;
}

namespace server {

struct ListenAddress {
  std::string host;
  int port = 0;  // 0: any free port
};

// "HOST:PORT", the host in brackets when it is an IPv6 address; nothing when
// either part is missing or the port is not 0 to 65535.
std::optional<ListenAddress> ParseListenAddress(std::string_view text);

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
  int Port() const { return port_; }

 private:
  Database db_;
  Endpoint endpoint_;
  std::unique_ptr<httplib::Server> http_;
  std::string host_;
  int port_ = 0;
  std::atomic<bool> ended_ = false;
  std::thread thread_;
};

}  // namespace server
