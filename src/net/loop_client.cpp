#include "net/loop_client.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/write.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/basic_parser.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <array>
#include <cctype>
#include <limits>
#include <string_view>

#include "support/host_port.h"

namespace net {
namespace asio = boost::asio;
namespace http = boost::beast::http;
using boost::system::error_code;
using tcp = asio::ip::tcp;

namespace {

// Headers of a reply larger than this are refused as a broken reply.
constexpr std::uint32_t kHeaderLimit = 100 * 1024;

HttpResult failed(HttpResult::Failure failure, const std::string& url, std::string_view text) {
  HttpResult result;
  result.failure = failure;
  result.error = "Post \"" + url + "\": " + std::string(text);
  return result;
}

bool hostCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_';
}

// HOST[:PORT] of a URL (port 80 when none is given) into `parsed`; the text
// of what is wrong, or empty.
std::string_view parseAuthority(std::string_view authority, support::HostPort& parsed) {
  const bool v6 = authority.starts_with('[');
  const auto close = v6 ? authority.find(']') : 0;
  if (close == std::string_view::npos) return "Bad IPv6 address";
  const bool hasPort = authority.find(':', close) != std::string_view::npos;
  const auto found = support::ParseHostPort(hasPort ? std::string(authority) : std::string(authority) + ":80");
  if (!found) {
    if (authority.empty() || authority.front() == ':') return "No host part in the URL";
    if (v6 && close + 1 < authority.size() && authority[close + 1] != ':') return "Bad IPv6 address";
    return "Port number was not a decimal number between 0 and 65535";
  }
  for (const char c : found->host)
    if (v6 ? !(std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.') : !hostCharacter(c))
      return v6 ? "Bad IPv6 address" : "Bad hostname";
  parsed = *found;
  return {};
}

// A reply's status and body. Its header fields are not kept: nobody reads
// them, and the parser itself follows Content-Length, Transfer-Encoding and
// Connection. Storing each field would cost an allocation a line.
class ReplyParser final : public http::basic_parser<false> {
 public:
  int status = 0;
  std::string body;

 private:
  using string_view = boost::beast::string_view;
  // A claimed length is reserved only this far: the body must arrive first.
  static constexpr std::uint64_t kMostReserved = 1 << 20;

  void on_request_impl(http::verb, string_view, string_view, int, error_code&) override {}
  void on_response_impl(int code, string_view, int, error_code&) override { status = code; }
  void on_field_impl(http::field, string_view, string_view, error_code&) override {}
  void on_header_impl(error_code&) override {}
  void on_body_init_impl(const boost::optional<std::uint64_t>& length, error_code&) override {
    if (length) body.reserve(static_cast<std::size_t>(std::min(*length, kMostReserved)));
  }
  std::size_t on_body_impl(string_view data, error_code&) override {
    body.append(data.data(), data.size());
    return data.size();
  }
  void on_chunk_header_impl(std::uint64_t, string_view, error_code&) override {}
  std::size_t on_chunk_body_impl(std::uint64_t, string_view data, error_code&) override {
    body.append(data.data(), data.size());
    return data.size();
  }
  void on_finish_impl(error_code&) override {}
};

// What a failed read of a reply says, once or before its headers were in.
std::string readFailureText(const error_code& error, bool headersDone) {
  if (error == http::error::end_of_stream) return "Empty reply from server";
  if (error == http::error::partial_message)
    return headersDone ? "Transferred a partial file" : "connection closed inside the reply's headers";
  if (error.category() == http::make_error_code(http::error::partial_message).category())
    return "Weird server reply: " + error.message();
  return "Recv failure: " + error.message();
}

}  // namespace

namespace {

// The URL's parts, with HOST[:PORT] in `server`; or the Build failure that
// refuses it. Looks nothing up.
ResolvedTarget parseTarget(const std::string& url, support::HostPort& server) {
  using Failure = HttpResult::Failure;
  constexpr std::string_view scheme = "http://";
  if (!std::string_view(url).starts_with(scheme))
    return {nullptr, failed(Failure::Build, url, "Unsupported or missing URL scheme")};
  const std::string_view rest = std::string_view(url).substr(scheme.size());
  const auto pathStart = rest.find_first_of("/?#");
  auto target = std::make_shared<LoopTarget>();
  target->url = url;
  target->host = rest.substr(0, pathStart);
  target->path = pathStart == std::string_view::npos ? "/" : std::string(rest.substr(pathStart));
  if (target->path.front() != '/') target->path.insert(0, "/");
  if (const std::string_view wrong = parseAuthority(target->host, server); !wrong.empty())
    return {nullptr, failed(Failure::Build, url, wrong)};
  return {std::move(target), {}};
}

}  // namespace

std::optional<std::string> UrlProblem(const std::string& url) {
  support::HostPort server;
  ResolvedTarget parsed = parseTarget(url, server);
  if (parsed.target) return std::nullopt;
  return std::move(parsed.failure.error);
}

ResolvedTarget ResolveTarget(const std::string& url) {
  using Failure = HttpResult::Failure;
  support::HostPort server;
  ResolvedTarget parsed = parseTarget(url, server);
  if (!parsed.target) return parsed;
  auto target = std::const_pointer_cast<LoopTarget>(parsed.target);
  asio::io_context context;
  tcp::resolver resolver(context);
  error_code error;
  const auto found = resolver.resolve(server.host, std::to_string(server.port), error);
  if (error || found.empty())
    return {nullptr, failed(Failure::Send, url, "Could not resolve host: " + server.host)};
  for (const auto& entry : found) target->endpoints.push_back(entry.endpoint());
  return {std::move(target), {}};
}

struct LoopClient::Connection {
  explicit Connection(const asio::any_io_executor& executor) : socket(executor) {}
  void close() {
    error_code ignored;
    socket.close(ignored);
    buffer.clear();
  }
  tcp::socket socket;
  boost::beast::flat_buffer buffer;  // what arrived beyond the last reply
  unsigned exchange = 0;  // counts exchanges' starts and ends, so that a late deadline spares what follows
  bool timedOut = false;
};

LoopClient::LoopClient(asio::any_io_executor executor, std::shared_ptr<const LoopTarget> target,
                       std::chrono::nanoseconds timeout)
    : target_(std::move(target)),
      timeout_(timeout),
      deadline_(executor),
      connection_(std::make_shared<Connection>(executor)) {}

LoopClient::~LoopClient() = default;

asio::awaitable<HttpResult> LoopClient::Post(const HttpHeaders& headers, const std::string& body) {
  Connection& connection = *connection_;
  const unsigned exchange = ++connection.exchange;
  connection.timedOut = false;
  if (timeout_.count() > 0) {
    deadline_.expires_after(timeout_);
    // Closing the socket ends whatever the exchange waits for. The handler
    // may run after the exchange or the client ended: it holds only a weak
    // reference and checks it is still this exchange's deadline.
    deadline_.async_wait([weak = std::weak_ptr(connection_), exchange](const error_code& error) {
      const auto connection = weak.lock();
      if (error || !connection || connection->exchange != exchange) return;
      connection->timedOut = true;
      error_code ignored;
      connection->socket.close(ignored);  // the buffer may be in use until the read ends
    });
  }
  HttpResult result = co_await this->exchange(headers, body);
  ++connection.exchange;  // a deadline already due but not yet run spares the idle connection
  deadline_.cancel();
  co_return result;
}

asio::awaitable<HttpResult> LoopClient::exchange(const HttpHeaders& headers, const std::string& body) {
  using Failure = HttpResult::Failure;
  Connection& connection = *connection_;
  const std::string& url = target_->url;
  const auto timedOut = [&](Failure stage) {
    connection.close();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(timeout_).count();
    return failed(stage, url, "Operation timed out after " + std::to_string(ms) + " milliseconds");
  };
  if (headers != sentHeaders_ || head_.empty()) {
    head_ = "POST " + target_->path + " HTTP/1.1\r\nHost: " + target_->host + "\r\n";
    for (const auto& [name, value] : headers) head_ += name + ": " + value + "\r\n";
    head_ += "Content-Length: ";
    sentHeaders_ = headers;
  }
  const std::string length = std::to_string(body.size()) + "\r\n\r\n";
  const std::array<asio::const_buffer, 3> request{asio::buffer(head_), asio::buffer(length), asio::buffer(body)};

  error_code error;
  auto token = asio::redirect_error(asio::use_awaitable, error);
  // A kept connection the server dropped while idle shows as an error before
  // any byte of the reply: the request is sent once more, on a new one.
  for (bool mayRetry = true;; mayRetry = false) {
    const bool kept = connection.socket.is_open();
    if (!kept) {
      co_await asio::async_connect(connection.socket, target_->endpoints, token);
      if (connection.timedOut) co_return timedOut(Failure::Send);
      if (error) {
        connection.close();
        co_return failed(Failure::Send, url, "Failed to connect to " + target_->host + ": " + error.message());
      }
      connection.socket.set_option(tcp::no_delay(true), error);
    }
    const bool retry = mayRetry && kept;
    co_await asio::async_write(connection.socket, request, token);
    if (connection.timedOut) co_return timedOut(Failure::Send);
    if (error) {
      connection.close();
      if (retry) continue;
      co_return failed(Failure::Send, url, "Send failure: " + error.message());
    }
    bool receivedAny = false;
    for (;;) {
      ReplyParser parser;
      // No bound, as before; not boost::none, which Beast 1.74 compares as
      // below every length in some paths.
      parser.body_limit(std::numeric_limits<std::uint64_t>::max());
      parser.header_limit(kHeaderLimit);
      co_await http::async_read(connection.socket, connection.buffer, parser, token);
      if (connection.timedOut) co_return timedOut(parser.is_header_done() ? Failure::Read : Failure::Send);
      if (error) {
        const bool nothing = !receivedAny && !parser.got_some() && connection.buffer.size() == 0;
        connection.close();
        if (nothing && retry) break;
        co_return failed(parser.is_header_done() ? Failure::Read : Failure::Send, url,
                         readFailureText(error, parser.is_header_done()));
      }
      receivedAny = true;
      if (parser.status < 200) continue;  // an interim reply: the real one follows
      if (!parser.keep_alive()) connection.close();
      HttpResult result;
      result.response.status = parser.status;
      result.response.body = std::move(parser.body);
      co_return result;
    }
  }
}

}  // namespace net
