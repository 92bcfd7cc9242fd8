#include "server/server.h"

#include <httplib.h>
#include <sys/socket.h>

#include <charconv>
#include <chrono>
#include <stdexcept>

#include "im/wire/envelope.h"

namespace server {
namespace {

// A connection kept alive holds its worker for as long as it lasts, so the
// pool has room for the clients of a large run; idle workers only sleep.
constexpr std::size_t kWorkers = 64;

// Requests on one connection before the server closes it: reconnecting
// then costs little, and connections waiting for a worker get their turn.
constexpr std::size_t kRequestsPerConnection = 1000;

// How long a connection may stay idle between two requests.
constexpr time_t kIdleSeconds = 1;

std::string httpErrorMessage(int status) {
  switch (status) {
    case 404:
    case 405:
      return "no such resource: the endpoint is POST /" + std::string(wire::kTestModelPath);
    case 413:
      return "the body is larger than " + std::to_string(kMaxBodyBytes) + " bytes";
    default:
      return "HTTP status " + std::to_string(status);
  }
}

}  // namespace

std::optional<ListenAddress> ParseListenAddress(std::string_view text) {
  const auto colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view host = text.substr(0, colon);
  const std::string_view port = text.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  } else if (host.find(':') != std::string_view::npos) {
    return std::nullopt;
  }
  int number = -1;
  const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
  if (host.empty() || port.empty() || ec != std::errc() || end != port.data() + port.size() || number < 0 ||
      number > 65535)
    return std::nullopt;
  return ListenAddress{std::string(host), number};
}

Server::Server(const ListenAddress& listen, const std::string& dbPath)
    : db_(dbPath), endpoint_(db_), http_(std::make_unique<httplib::Server>()), host_(listen.host) {
  // cpp-httplib takes ownership of the queue it is handed.
  http_->new_task_queue = [] { return std::make_unique<httplib::ThreadPool>(kWorkers).release(); };
  http_->set_keep_alive_max_count(kRequestsPerConnection);
  // A worker waits this long on an idle connection, and stopping waits for
  // the workers.
  http_->set_keep_alive_timeout(kIdleSeconds);
  // A reply written in two pieces would otherwise wait for the client's
  // delayed acknowledgement.
  http_->set_tcp_nodelay(true);
  // cpp-httplib's default also sets SO_REUSEPORT, with which a second
  // server on a port in use would share it instead of failing.
  http_->set_socket_options([](socket_t sock) {
    const int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  http_->set_payload_max_length(kMaxBodyBytes);
  std::string path = "/";
  path += wire::kTestModelPath;
  http_->Post(path, [this](const httplib::Request& req, httplib::Response& res) {
    const HttpAnswer answer = endpoint_.Handle(req.body);
    res.status = answer.status;
    res.set_content(answer.body, "application/json");
  });
  // Whatever fails outside the endpoint (another path or method, a body
  // over the limit, a broken request line) still gets an envelope.
  http_->set_error_handler(
      httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        res.set_content(FailureEnvelope(res.status, httpErrorMessage(res.status)), "application/json");
        return httplib::Server::HandlerResponse::Handled;
      }));
  http_->set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    res.status = 500;
    res.set_content(FailureEnvelope(kInternal, "internal error"), "application/json");
  });
  if (listen.port == 0) {
    port_ = http_->bind_to_any_port(listen.host);
  } else if (http_->bind_to_port(listen.host, listen.port)) {
    port_ = listen.port;
  } else {
    port_ = -1;
  }
  if (port_ < 0) throw std::runtime_error("cannot listen on " + listen.host + ":" + std::to_string(listen.port));
  thread_ = std::thread([this] {
    http_->listen_after_bind();
    ended_ = true;
  });
  // A stop() before the server runs would be lost.
  while (!http_->is_running() && !ended_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

Server::~Server() {
  http_->stop();
  thread_.join();
}

std::string Server::Address() const {
  const bool v6 = host_.find(':') != std::string::npos;
  return (v6 ? "[" + host_ + "]" : host_) + ":" + std::to_string(port_);
}

}  // namespace server
