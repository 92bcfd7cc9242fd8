#include "server/server.h"

#include <charconv>

#include "wire/envelope.h"

namespace server {
namespace {

// Event loops. A connection holds none while it waits, so this is about
// requests at work at once: a write that queues for the one writer blocks
// its loop, and the connections of the other loops go on meanwhile.
constexpr std::size_t kThreads = 32;

std::string refusalMessage(int status) {
  switch (status) {
    case 400:
      return "not an HTTP/1.1 request";
    case 404:
      return "no such resource: the endpoint is POST /" + std::string(wire::kTestModelPath);
    case 411:
      return "the body must come with a Content-Length and without Transfer-Encoding";
    case 413:
      return "the body is larger than " + std::to_string(kMaxBodyBytes) + " bytes";
    case 415:
      return "the body must not have a Content-Encoding";
    case 431:
      return "the header is larger than " + std::to_string(kMaxHeaderBytes) + " bytes or has more than " +
             std::to_string(kMaxHeaderFields) + " fields";
    case 503:
      return "the server cannot take the request now: too many connections, or stopping";
    case 500:
      return "internal error";
    default:
      return "HTTP status " + std::to_string(status);
  }
}

net::HttpReply envelopeReply(int status, std::string body) { return {status, "application/json", std::move(body)}; }

net::HttpReply refusal(int status) { return envelopeReply(status, FailureEnvelope(status, refusalMessage(status))); }

}  // namespace

std::optional<std::size_t> ParseMaxConnections(std::string_view text) {
  std::size_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < 1 ||
      value > kMostMaxConnections)
    return std::nullopt;
  return value;
}

std::optional<std::chrono::milliseconds> ParseRequestTimeout(std::string_view text) {
  double seconds = 0;
  const auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), seconds, std::chars_format::fixed);
  // Written so that "nan" and "inf", which from_chars reads, fail too.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !(seconds > 0) ||
      !(seconds <= static_cast<double>(kLongestRequestTimeout.count())))
    return std::nullopt;
  const auto ms = std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000 + 0.5));
  if (ms.count() < 1) return std::nullopt;
  return ms;
}

Server::Server(const ListenAddress& listen, const std::string& dbPath, const ServerSettings& settings)
    : db_(dbPath), endpoint_(db_), host_(listen.host) {
  // Appended, not "/" + text: GCC 12 warns falsely (-Wrestrict) on that.
  std::string path = "/";
  path += wire::kTestModelPath;
  net::ListenerLimits limits;
  limits.threads = kThreads;
  limits.maxConnections = settings.maxConnections;
  limits.requestDeadline = settings.requestTimeout;
  limits.maxBodyBytes = kMaxBodyBytes;
  limits.maxHeaderBytes = kMaxHeaderBytes;
  limits.maxHeaderFields = kMaxHeaderFields;
  listener_ = std::make_unique<net::HttpListener>(
      listen,
      [this, path](const net::HttpRequest& request) {
        if (request.method != "POST" || request.target != path) return refusal(404);
        HttpAnswer answer = endpoint_.Handle(request.body, request.arrived);
        net::HttpReply reply = envelopeReply(answer.status, std::move(answer.body));
        reply.again = answer.again;
        return reply;
      },
      refusal, limits);
}

// The listener goes first (members go in reverse order): requests under way
// still find the endpoint and the database.
Server::~Server() = default;

std::string Server::Address() const { return support::FormatHostPort(host_, Port()); }

}  // namespace server
