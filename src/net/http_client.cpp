#include "net/http_client.h"

#include <curl/curl.h>

#include <mutex>
#include <string_view>

namespace net {
namespace {

void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* target) noexcept {
  try {
    static_cast<std::string*>(target)->append(data, size * count);
  } catch (...) {
    return 0;  // libcurl ends the transfer with a write error
  }
  return size * count;
}

// Where the exchange stands: once the headers of the final reply are in, an
// error is a failure to read the body rather than to send the request.
struct ReplyProgress {
  CURL* curl;
  bool headersDone = false;
};

std::size_t watchHeaders(char* data, std::size_t size, std::size_t count, void* target) noexcept {
  auto* progress = static_cast<ReplyProgress*>(target);
  const std::string_view line(data, size * count);
  if (line == "\r\n" || line == "\n") {
    // A blank line ends a header block; interim 1xx blocks come before the real one.
    long status = 0;
    curl_easy_getinfo(progress->curl, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200) progress->headersDone = true;
  }
  return size * count;
}

// Parses `url` into `parsed` before anything is sent.
CURLUcode parseUrl(CURLU* parsed, const std::string& url) {
  // Cleared first: a URL without a scheme would otherwise resolve against the last one.
  curl_url_set(parsed, CURLUPART_URL, nullptr, 0);
  if (const CURLUcode code = curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0); code != CURLUE_OK) return code;
  // libcurl takes one to three slashes after the scheme, so "http:///test_model"
  // (an empty server address) would make the path the host.
  const std::string_view rest = std::string_view(url).substr(url.find(':') + 1);
  if (!rest.starts_with("//") || rest.starts_with("///")) return CURLUE_NO_HOST;
  return CURLUE_OK;
}

}  // namespace

std::optional<std::string> UrlProblem(const std::string& url) {
  CURLU* parsed = curl_url();
  if (!parsed) return "cannot create the request";
  const CURLUcode code = parseUrl(parsed, url);
  curl_url_cleanup(parsed);
  if (code == CURLUE_OK) return std::nullopt;
  return "Post \"" + url + "\": " + curl_url_strerror(code);
}

// One request at a time: its connections stay open for the next request
// that takes it.
struct HttpClient::Handle {
  CURL* curl;
  CURLU* url;  // the easy handle reads the request's URL from here
  std::string parsedUrl;  // the URL `url` holds, once accepted; a run posts to one URL
  // The headers of the last request and their list: a run sends the same
  // ones over and over.
  std::vector<std::pair<std::string, std::string>> sentHeaders;
  curl_slist* headerList = nullptr;
  Handle() : curl((initCurlOnce(), curl_easy_init())), url(curl_url()) {
    if (!curl) return;
    // What every request sets alike is set once: no reset between requests.
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, watchHeaders);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
  }
  ~Handle() {
    curl_slist_free_all(headerList);
    if (curl) curl_easy_cleanup(curl);
    if (url) curl_url_cleanup(url);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  // False when the list could not be built.
  bool setHeaders(const std::vector<std::pair<std::string, std::string>>& headers) {
    if (headerList && headers == sentHeaders) return true;
    curl_slist_free_all(headerList);
    headerList = nullptr;
    sentHeaders.clear();
    for (const auto& [name, value] : headers) {
      // libcurl keeps its own copy of the line.
      curl_slist* next = curl_slist_append(headerList, (name + ": " + value).c_str());
      if (!next) {
        curl_slist_free_all(headerList);
        headerList = nullptr;
        return false;
      }
      headerList = next;
    }
    sentHeaders = headers;
    return true;
  }
};

HttpClient::HttpClient(std::chrono::nanoseconds timeout) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(timeout).count();
  // A positive time-out below one millisecond still bounds the exchange.
  timeoutMs_ = ms > 0 ? static_cast<long>(ms) : (timeout.count() > 0 ? 1 : 0);
}

HttpClient::~HttpClient() = default;

std::unique_ptr<HttpClient::Handle> HttpClient::takeHandle() {
  {
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      auto handle = std::move(idle_.back());
      idle_.pop_back();
      return handle;
    }
  }
  return std::make_unique<Handle>();
}

void HttpClient::giveBack(std::unique_ptr<Handle> handle) {
  std::lock_guard lock(mutex_);
  idle_.push_back(std::move(handle));
}

HttpResult HttpClient::Post(const std::string& url, const std::vector<std::pair<std::string, std::string>>& headers,
                            const std::string& body) {
  HttpResult result;
  std::unique_ptr<Handle> owned = takeHandle();
  Handle& handle = *owned;
  // Given back on every way out, unless libcurl could not make it.
  struct GiveBack {
    HttpClient& client;
    std::unique_ptr<Handle> handle;
    ~GiveBack() {
      if (handle->curl && handle->url) client.giveBack(std::move(handle));
    }
  } giveBack{*this, std::move(owned)};
  CURL* curl = handle.curl;
  if (!curl || !handle.url || !handle.setHeaders(headers)) {
    result.failure = HttpResult::Failure::Build;
    result.error = "cannot create the request";
    return result;
  }
  // A URL that cannot name a server is refused before any lookup or connection.
  if (url != handle.parsedUrl) {
    if (const CURLUcode urlCode = parseUrl(handle.url, url); urlCode != CURLUE_OK) {
      handle.parsedUrl.clear();
      result.failure = HttpResult::Failure::Build;
      result.error = "Post \"" + url + "\": " + curl_url_strerror(urlCode);
      return result;
    }
    handle.parsedUrl = url;
  }
  char errorText[CURL_ERROR_SIZE] = {};
  ReplyProgress progress{curl};
  curl_easy_setopt(curl, CURLOPT_CURLU, handle.url);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, handle.headerList);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs_);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &progress);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.response.body);
  const CURLcode code = curl_easy_perform(curl);
  if (code == CURLE_OK && progress.headersDone) {
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.response.status);
  } else if (code == CURLE_OK) {
    // libcurl takes a connection closed inside the headers of a reply
    // without a length for a whole reply with an empty body; no reply came.
    result.failure = HttpResult::Failure::Send;
    result.error = "Post \"" + url + "\": connection closed inside the reply's headers";
  } else {
    result.failure = progress.headersDone ? HttpResult::Failure::Read : HttpResult::Failure::Send;
    result.error = "Post \"" + url + "\": " + (errorText[0] ? errorText : curl_easy_strerror(code));
  }
  // Nothing of this request may stay pointed to by the handle.
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, nullptr);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, nullptr);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, nullptr);
  return result;
}

}  // namespace net
