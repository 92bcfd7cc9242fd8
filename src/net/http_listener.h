#pragma once
// An HTTP/1.1 listener on Boost.Beast, bound and serving on its own threads
// from construction to destruction: the reference endpoint and the live
// metrics both serve with it.
//
// It is built for clients that may be careless or hostile. Connections are
// served asynchronously by event loops, one thread each, so an idle or
// trickling one holds no thread; a loop is busy only while a handler runs,
// and serves its connections in turn. Every request is bounded before
// its handler sees it: header size and field count (431), a body only with
// Content-Length and at most the limit (411, 413), no Transfer-Encoding
// (411) nor Content-Encoding (415), and one deadline for waiting for and
// reading the whole request, past which the connection is closed. Past the
// cap on open connections a new one gets 503 and is closed.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "support/host_port.h"

namespace net {

struct HttpRequest {
  std::string method;  // "POST"
  std::string target;  // "/test_model"
  std::string body;
  // When its header was complete: deadlines of the handler's own count from here.
  std::chrono::steady_clock::time_point arrived;
};

struct HttpReply {
  int status = 200;
  std::string contentType;
  std::string body;
  // Above zero: no reply yet, the handler runs again on the same request
  // after this pause (waiting for a lock, say) and holds no thread meanwhile.
  // A listener that is stopping answers such a request with its 503 instead.
  std::chrono::milliseconds again{0};
};

struct ListenerLimits {
  // Event loops, one thread each; a connection stays on the loop it came to,
  // and a handler that blocks keeps the loop's other connections waiting.
  std::size_t threads = 4;
  // Open connections; also kept below the process's file descriptor limit.
  std::size_t maxConnections = 4096;
  std::size_t maxBodyBytes = std::size_t{1} << 20;
  // The request line and every header field together.
  std::size_t maxHeaderBytes = std::size_t{16} << 10;
  std::size_t maxHeaderFields = 100;
  // From the moment a connection waits for a request (kept alive or new)
  // until the request is read in full.
  std::chrono::milliseconds requestDeadline{5000};
  // Writing one reply.
  std::chrono::milliseconds writeTimeout{5000};
};

class HttpListener {
 public:
  // Answers one request; an exception it throws is answered as 500.
  using Handler = std::function<HttpReply(const HttpRequest&)>;
  // The reply to a request the listener refuses itself (400, 411, 413, 415,
  // 431, 500, 503), by its status.
  using Refusal = std::function<HttpReply(int status)>;

  // Binds `address` (port 0: any free port) and serves. Throws
  // std::runtime_error when the address cannot be bound.
  HttpListener(const support::HostPort& address, Handler handler, Refusal refusal, const ListenerLimits& limits = {});
  // Stops accepting, closes the connections that wait for or are sending a
  // request, answers the requests whose handlers run (their connections
  // close then), answers 503 to those waiting to run again, and returns once
  // every thread has ended.
  ~HttpListener();
  HttpListener(const HttpListener&) = delete;
  HttpListener& operator=(const HttpListener&) = delete;

  int Port() const { return port_; }
  // The cap on open connections in effect: `maxConnections`, or fewer when
  // the process may not open that many files.
  std::size_t MaxConnections() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int port_ = -1;
};

}  // namespace net
