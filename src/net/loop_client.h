#pragma once
// HTTP/1.1 POST on an event loop, for code that runs as C++20 coroutines:
// a request suspends the coroutine that makes it, never the loop's thread.
// A LoopClient is one kept-alive connection, used by one coroutine at a time
// on a loop (io_context) that one thread runs; the server's name is resolved
// once, off the loop, into a LoopTarget that any number of clients share.
#include <utility>  // before Asio: its coroutine header needs std::exchange

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/http_result.h"

namespace net {

// Where clients post: the URL's parts and the server's addresses.
struct LoopTarget {
  std::string url;   // as given, for the failure texts
  std::string host;  // the Host header: HOST[:PORT] as the URL names it
  std::string path;  // the request target, "/" at least
  std::vector<boost::asio::ip::tcp::endpoint> endpoints;
};

struct ResolvedTarget {
  std::shared_ptr<const LoopTarget> target;  // none when `failure` says why
  HttpResult failure;
};

// Checks "http://HOST[:PORT][/PATH]" and looks HOST up. Blocks: call it off
// the loops. A URL that cannot name a server is a Build failure; a name that
// does not resolve, a Send failure, as if the request had been tried.
ResolvedTarget ResolveTarget(const std::string& url);

// Why `url` could not be posted to (the Build failure's text), or none:
// asked without any lookup or connection.
std::optional<std::string> UrlProblem(const std::string& url);

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

class LoopClient {
 public:
  // `timeout` bounds each exchange as a whole (connecting, a retry and the
  // reply included); zero or less means no bound.
  LoopClient(boost::asio::any_io_executor executor, std::shared_ptr<const LoopTarget> target,
             std::chrono::nanoseconds timeout);
  ~LoopClient();
  LoopClient(const LoopClient&) = delete;
  LoopClient& operator=(const LoopClient&) = delete;

  // POSTs `body` with `headers` (Host and Content-Length are added); the
  // reply or the stage the exchange failed at. Both arguments must live until
  // the exchange ends.
  boost::asio::awaitable<HttpResult> Post(const HttpHeaders& headers, const std::string& body);

 private:
  struct Connection;
  boost::asio::awaitable<HttpResult> exchange(const HttpHeaders& headers, const std::string& body);

  std::shared_ptr<const LoopTarget> target_;
  std::chrono::nanoseconds timeout_;
  boost::asio::steady_timer deadline_;
  // The request line and headers up to the length's value, built again only
  // when the caller's headers change: a team sends the same ones over and over.
  std::string head_;
  HttpHeaders sentHeaders_;  // the caller's headers in `head_`
  // The kept connection, shared with the deadline's handler that may close it.
  std::shared_ptr<Connection> connection_;
};

}  // namespace net
