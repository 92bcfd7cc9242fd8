#pragma once
// imtest-server as an object: the database, the endpoint, and the listener
// serving POST /test_model on its own threads from construction to
// destruction.
#include <chrono>
#include <cstddef>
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

// What the command line may change; each default is the server's usual.
struct ServerSettings {
  // Open connections served at once; past them a new one gets 503.
  std::size_t maxConnections = 4096;
  // How long a connection may wait for a request to arrive in full (a new
  // one, or one kept alive after a reply) before it is closed without a
  // reply. Short, so that idle and trickling clients cost little; a driver
  // whose teams are many for its CPU may need longer.
  std::chrono::milliseconds requestTimeout{5000};
};

inline constexpr std::size_t kMostMaxConnections = 2147483647;
inline constexpr std::chrono::seconds kLongestRequestTimeout{3600};

// The values as a command line gives them; nothing when out of range or not
// a number. A cap: a whole number from 1 to kMostMaxConnections, digits
// only. A time-out: seconds above 0 and up to kLongestRequestTimeout,
// fractions allowed, taken to the millisecond.
std::optional<std::size_t> ParseMaxConnections(std::string_view text);
std::optional<std::chrono::milliseconds> ParseRequestTimeout(std::string_view text);

class Server {
 public:
  // Opens the database, binds the address and starts serving. Throws
  // StorageError when the database cannot be opened, std::runtime_error
  // when the address cannot be bound.
  Server(const ListenAddress& listen, const std::string& dbPath, const ServerSettings& settings = {});
  // Stops serving, waits for the requests under way, closes the database.
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // "HOST:PORT" with the port actually bound.
  std::string Address() const;
  int Port() const { return listener_->Port(); }
  // The cap on connections in effect: the one asked for, or fewer when the
  // process may not open that many files.
  std::size_t MaxConnections() const { return listener_->MaxConnections(); }

 private:
  Database db_;
  Endpoint endpoint_;
  std::string host_;
  std::unique_ptr<net::HttpListener> listener_;
};

}  // namespace server
