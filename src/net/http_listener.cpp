#include "net/http_listener.h"

#include <sys/resource.h>

#include <array>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <strings.h>
#include <thread>
#include <unordered_map>
#include <vector>

namespace net {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using error_code = beast::error_code;

// After a refusal the connection stops sending and drops what the client
// still sends for a while before it closes: closing with unread bytes would
// reset the connection, and the client could lose the reply.
constexpr auto kLinger = std::chrono::seconds(1);
constexpr std::size_t kLingerBytes = std::size_t{4} << 20;

// Once stopping, a reply being written gets this long.
constexpr auto kStopWrite = std::chrono::milliseconds(500);

// Descriptors kept for everything else than connections (the database,
// its journal, the acceptor ...).
constexpr rlim_t kReservedDescriptors = 64;

// Connections past the cap get 503; past the cap and this many more, they
// are closed without a word.
constexpr std::size_t kRefusingConnections = 64;

bool carriesBody(http::verb method) {
  return method == http::verb::post || method == http::verb::put || method == http::verb::patch;
}

bool isParseError(const error_code& ec) { return &ec.category() == &make_error_code(http::error::bad_target).category(); }

std::size_t connectionCap(std::size_t wanted) {
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY) return wanted;
  const rlim_t room = files.rlim_cur > 2 * kReservedDescriptors ? files.rlim_cur - kReservedDescriptors
                                                                : files.rlim_cur / 2;
  return std::min<std::size_t>(wanted, static_cast<std::size_t>(room));
}

class Session;

// What the threads share: the limits, the handlers, the acceptor and the
// open connections. Each thread runs an event loop of its own, and a new
// connection goes to the next loop: a request is read, handled and answered
// on one thread, with no hand-over between threads, and a loop serves its
// connections in turn. Members in this order: the loops go before the
// registry, since the handlers they still hold at the end own sessions that
// leave the registry as they go.
class Service {
 public:
  enum class Admission { Serve, Refuse, Drop };

  Service(HttpListener::Handler handler, HttpListener::Refusal refusal, const ListenerLimits& limits)
      : handler(std::move(handler)),
        refusal(std::move(refusal)),
        limits(limits),
        maxConnections_(connectionCap(limits.maxConnections)),
        loops(std::max<std::size_t>(limits.threads, 1)) {
    for (auto& loop : loops) busy_.emplace_back(loop.get_executor());
  }

  Admission Admit(const std::shared_ptr<Session>& session, Session* key) {
    const std::lock_guard lock(mutex_);
    if (stopping_ || sessions_.size() >= maxConnections_ + kRefusingConnections) return Admission::Drop;
    const bool over = sessions_.size() >= maxConnections_;
    sessions_.emplace(key, session);
    return over ? Admission::Refuse : Admission::Serve;
  }

  void Forget(Session* key) {
    const std::lock_guard lock(mutex_);
    sessions_.erase(key);
  }

  bool Stopping() {
    const std::lock_guard lock(mutex_);
    return stopping_;
  }

  void Bind(const support::HostPort& address);
  int Port() const { return acceptor_.local_endpoint().port(); }
  std::size_t MaxConnections() const { return maxConnections_; }
  void Accept();
  void Stop();

  const HttpListener::Handler handler;
  const HttpListener::Refusal refusal;
  const ListenerLimits limits;

 private:
  const std::size_t maxConnections_;
  std::mutex mutex_;
  std::unordered_map<Session*, std::weak_ptr<Session>> sessions_;
  bool stopping_ = false;

 public:
  std::vector<asio::io_context> loops;

 private:
  // Keep each loop running while it has no connection, until Stop.
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> busy_;
  std::size_t next_ = 0;  // the loop of the next connection
  tcp::acceptor acceptor_{loops.front()};
  asio::steady_timer retry_{loops.front()};
};

// One connection, on one loop: reads a request within the
// deadline, refuses it or runs the handler, writes the reply, and reads the
// next one while the client keeps the connection alive.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, Service& service)
      : stream_(std::move(socket)), service_(service), again_(stream_.get_executor()) {}
  ~Session() { service_.Forget(this); }

  void Start(bool refuse) {
    asio::dispatch(stream_.get_executor(), [self = shared_from_this(), refuse] {
      if (refuse) {
        self->refuse(503);
      } else {
        self->readNext();
      }
    });
  }

  void Stop() {
    asio::post(stream_.get_executor(), [self = shared_from_this()] { self->onStop(); });
  }

 private:
  enum class State { Reading, Waiting, Writing, Lingering, Closed };

  const ListenerLimits& limits() const { return service_.limits; }

  void readNext() {
    if (stopping_) return close();
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(limits().maxHeaderBytes));
    parser_->body_limit(limits().maxBodyBytes);
    state_ = State::Reading;
    stream_.expires_after(limits().requestDeadline);
    http::async_read_header(stream_, buffer_, *parser_, beast::bind_front_handler(&Session::onHeader, shared_from_this()));
  }

  // Failures of reading: the limits get their status; a broken request 400;
  // a deadline, a closed or reset connection end it without a reply (the
  // stream has closed the socket on a deadline).
  void onReadFailure(const error_code& ec) {
    if (ec == http::error::header_limit) return refuse(431);
    if (ec == http::error::body_limit) return refuse(413);
    if (ec == http::error::end_of_stream || ec == http::error::partial_message || !isParseError(ec)) return close();
    refuse(400);
  }

  void onHeader(error_code ec, std::size_t) {
    if (ec) return onReadFailure(ec);
    arrived_ = std::chrono::steady_clock::now();
    const auto& request = parser_->get();
    if (static_cast<std::size_t>(std::distance(request.begin(), request.end())) > limits().maxHeaderFields)
      return refuse(431);
    if (request.find(http::field::transfer_encoding) != request.end()) return refuse(411);
    if (const auto coding = request.find(http::field::content_encoding);
        coding != request.end() && !beast::iequals(coding->value(), "identity"))
      return refuse(415);
    const auto length = parser_->content_length();
    if (carriesBody(request.method()) && !length) return refuse(411);
    if (length && *length > limits().maxBodyBytes) return refuse(413);
    if (parser_->is_done()) return handle();
    if (const auto expect = request.find(http::field::expect);
        expect != request.end() && beast::iequals(expect->value(), "100-continue")) {
      static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      return asio::async_write(stream_, asio::buffer(kContinue.data(), kContinue.size()),
                               [self = shared_from_this()](error_code ec, std::size_t) {
                                 if (ec || self->stopping_) return self->close();
                                 self->readBody();
                               });
    }
    readBody();
  }

  void readBody() {
    http::async_read(stream_, buffer_, *parser_, beast::bind_front_handler(&Session::onBody, shared_from_this()));
  }

  void onBody(error_code ec, std::size_t) {
    if (ec) return onReadFailure(ec);
    handle();
  }

  void handle() {
    auto& message = parser_->get();
    request_ = HttpRequest{std::string(message.method_string()), std::string(message.target()),
                           std::move(message.body()), arrived_};
    keepAlive_ = message.keep_alive();
    run();
  }

  void run() {
    HttpReply reply;
    try {
      reply = service_.handler(request_);
    } catch (...) {
      reply = service_.refusal(500);
    }
    if (reply.again.count() <= 0) return write(std::move(reply));
    if (stopping_) return refuse(503);
    state_ = State::Waiting;
    again_.expires_after(reply.again);
    again_.async_wait([self = shared_from_this()](error_code ec) {
      if (self->state_ != State::Waiting) return;
      if (ec || self->stopping_) return self->refuse(503);
      self->run();
    });
  }

  void refuse(int status) {
    keepAlive_ = false;
    linger_ = true;
    write(service_.refusal(status));
  }

  void write(HttpReply reply) {
    response_ = {};
    response_.version(11);
    response_.result(static_cast<unsigned>(reply.status));
    if (!reply.contentType.empty()) response_.set(http::field::content_type, reply.contentType);
    response_.keep_alive(keepAlive_ && !stopping_);
    response_.body() = std::move(reply.body);
    response_.prepare_payload();
    state_ = State::Writing;
    stream_.expires_after(stopping_ ? std::chrono::milliseconds(kStopWrite) : limits().writeTimeout);
    http::async_write(stream_, response_, beast::bind_front_handler(&Session::onWrite, shared_from_this()));
  }

  void onWrite(error_code ec, std::size_t) {
    if (ec) return close();
    if (linger_ && !stopping_) return lingerThenClose();
    if (!keepAlive_ || stopping_) return close();
    readNext();
  }

  void lingerThenClose() {
    error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    state_ = State::Lingering;
    stream_.expires_after(kLinger);
    drain();
  }

  void drain() {
    stream_.async_read_some(asio::buffer(drained_), [self = shared_from_this()](error_code ec, std::size_t n) {
      self->lingered_ += n;
      if (ec || self->lingered_ > kLingerBytes) return self->close();
      self->drain();
    });
  }

  void onStop() {
    stopping_ = true;
    switch (state_) {
      case State::Reading:
      case State::Lingering:
        return close();
      case State::Waiting:
        again_.cancel();
        return refuse(503);
      case State::Writing:
        stream_.expires_after(std::chrono::milliseconds(kStopWrite));
        return;
      case State::Closed:
        return;
    }
  }

  void close() {
    if (state_ == State::Closed) return;
    state_ = State::Closed;
    error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.close();
  }

  beast::tcp_stream stream_;
  Service& service_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  HttpRequest request_;
  asio::steady_timer again_;
  http::response<http::string_body> response_;
  std::chrono::steady_clock::time_point arrived_;
  State state_ = State::Reading;
  bool stopping_ = false;
  bool keepAlive_ = false;
  bool linger_ = false;
  std::size_t lingered_ = 0;
  std::array<char, 16384> drained_{};
};

void Service::Bind(const support::HostPort& address) {
  error_code ec;
  tcp::resolver resolver(loops.front());
  const auto found = resolver.resolve(address.host, std::to_string(address.port), tcp::resolver::passive, ec);
  const tcp::endpoint endpoint = ec || found.empty() ? tcp::endpoint() : found.begin()->endpoint();
  if (!ec && found.empty()) ec = asio::error::host_not_found;
  if (!ec) acceptor_.open(endpoint.protocol(), ec);
  // Without SO_REUSEPORT: a second server on a port in use must fail, not share it.
  if (!ec) acceptor_.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor_.bind(endpoint, ec);
  if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) throw std::runtime_error("cannot listen on " + support::FormatHostPort(address.host, address.port));
}

void Service::Accept() {
  next_ = (next_ + 1) % loops.size();
  acceptor_.async_accept(loops[next_], [this](error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !acceptor_.is_open()) return;
    if (ec) {
      // Out of descriptors, most likely: try again shortly instead of spinning.
      retry_.expires_after(std::chrono::milliseconds(10));
      retry_.async_wait([this](error_code waited) {
        if (!waited) Accept();
      });
      return;
    }
    error_code ignored;
    // A reply written in two pieces would otherwise wait for the client's
    // delayed acknowledgement.
    socket.set_option(tcp::no_delay(true), ignored);
    auto session = std::make_shared<Session>(std::move(socket), *this);
    const Admission admission = Admit(session, session.get());
    if (admission != Admission::Drop) session->Start(admission == Admission::Refuse);
    Accept();
  });
}

void Service::Stop() {
  std::vector<std::shared_ptr<Session>> open;
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    for (const auto& [key, weak] : sessions_)
      if (auto session = weak.lock()) open.push_back(std::move(session));
  }
  asio::post(loops.front(), [this] {
    error_code ignored;
    acceptor_.close(ignored);
    retry_.cancel();
  });
  for (const auto& session : open) session->Stop();
  for (auto& guard : busy_) guard.reset();
}

}  // namespace

struct HttpListener::Impl {
  Impl(Handler handler, Refusal refusal, const ListenerLimits& limits)
      : service(std::move(handler), std::move(refusal), limits) {}
  ~Impl() {
    service.Stop();
    for (auto& thread : threads) thread.join();
  }
  Service service;
  std::vector<std::thread> threads;
};

HttpListener::HttpListener(const support::HostPort& address, Handler handler, Refusal refusal,
                           const ListenerLimits& limits)
    : impl_(std::make_unique<Impl>(std::move(handler), std::move(refusal), limits)) {
  impl_->service.Bind(address);
  impl_->service.Accept();
  port_ = impl_->service.Port();
  for (auto& loop : impl_->service.loops) {
    impl_->threads.emplace_back([&loop] {
      for (;;) {
        try {
          loop.run();
          return;
        } catch (...) {
          // A handler that threw past its own catch: the other connections go on.
        }
      }
    });
  }
}

HttpListener::~HttpListener() = default;

std::size_t HttpListener::MaxConnections() const { return impl_->service.MaxConnections(); }

}  // namespace net
