#include "server/server.h"

#include <httplib.h>


#include "wire/envelope.h"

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
  listener_ = std::make_unique<net::HttpListener>(*http_, listen);
}

// The listener goes first (members go in reverse order): requests under way
// still find the endpoint and the database.
Server::~Server() = default;

std::string Server::Address() const { return support::FormatHostPort(host_, Port()); }

}  // namespace server
