#pragma once
// A thread's HTTP client: safe for concurrent requests, each exchange bounded
// by one overall time-out. Each calling thread sends over its own connections,
// kept and reused between its requests.
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace net {

struct HttpResponse {
  long status = 0;
  std::string body;
};

struct HttpResult {
  // Build: the URL or request was refused before anything was sent.
  // Send: the exchange failed before the reply's status line and headers arrived.
  // Read: they arrived, but the body could not be read in full.
  enum class Failure { None, Build, Send, Read };
  Failure failure = Failure::None;
  std::string error;  // the client's text when failure != None
  HttpResponse response;
};

class HttpClient {
 public:
  explicit HttpClient(std::chrono::nanoseconds timeout);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  HttpResult Post(const std::string& url, const std::vector<std::pair<std::string, std::string>>& headers,
                  const std::string& body);

 private:
  struct Handle;
  std::unique_ptr<Handle> takeHandle();
  void giveBack(std::unique_ptr<Handle> handle);

  long timeoutMs_;
  std::mutex mutex_;
  // Idle handles; each keeps its own connections open for reuse.
  std::vector<std::unique_ptr<Handle>> idle_;
};

// Why `url` could not be posted to (the reason a request would fail to be
// built), or none: asked without any lookup or connection.
std::optional<std::string> UrlProblem(const std::string& url);

inline constexpr std::string_view kUserAgent = "imtest/1.0.0";

}  // namespace net
