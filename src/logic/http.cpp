/*
 * Sends HTTP POST requests through libcurl and reuses easy handles across calls. Post takes an
 * idle handle from a mutex-guarded list or makes a new one. It resets the handle, applies the
 * request's options, performs the exchange and gives the handle back. A failure is sorted into a
 * build or a send kind, with a text naming the URL; on success the status code is read.
 */
#include "logic/http.h"

#include <curl/curl.h>

#include <mutex>

namespace logic {
namespace {

// libcurl's global setup runs once per process, before the first handle, however many clients are
// built.
void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// libcurl's write callback appends each received chunk to the string set as WRITEDATA; returning
// the full byte count tells libcurl the chunk was taken.
std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

struct HeaderList {
  curl_slist* list = nullptr;
  ~HeaderList() { curl_slist_free_all(list); }
  // On an allocation failure curl_slist_append returns null, and the list built so far stays here
  // for the destructor to free.
  bool add(const std::string& line) {
    curl_slist* next = curl_slist_append(list, line.c_str());
    if (!next) return false;
    list = next;
    return true;
  }
};

}  // namespace

struct HttpClient::Handle {
  CURL* curl = curl_easy_init();
  ~Handle() {
    if (curl) curl_easy_cleanup(curl);
  }
};

HttpClient::HttpClient(std::chrono::nanoseconds timeout) {
  initCurlOnce();
  // A zero or negative time-out leaves 0, which libcurl takes as no limit; 1500 µs gives 1 ms.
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
  auto handle = takeHandle();
  CURL* curl = handle->curl;
  HeaderList headerList;
  bool built = curl != nullptr;
  // Once one header fails, the short-circuit skips the rest and built stays false.
  for (const auto& [name, value] : headers) built = built && headerList.add(name + ": " + value);
  if (!built) {
    result.failure = HttpResult::Failure::Build;
    result.error = "cannot create the request";
    return result;
  }
  char errorText[CURL_ERROR_SIZE] = {};
  // Clears every option left by the handle's previous request, so nothing carries over between
  // calls that share a pooled handle.
  curl_easy_reset(curl);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headerList.list);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs_);
  // Keeps libcurl's time-out handling from using signals, which it needs when handles run on
  // several threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.response.body);
  const CURLcode code = curl_easy_perform(curl);
  if (code == CURLE_URL_MALFORMAT || code == CURLE_UNSUPPORTED_PROTOCOL) {
    result.failure = HttpResult::Failure::Build;
  } else if (code != CURLE_OK) {
    result.failure = HttpResult::Failure::Send;
  }
  if (code != CURLE_OK) {
    result.error = errorText[0] ? errorText : curl_easy_strerror(code);
    result.error = "Post \"" + url + "\": " + result.error;
  } else {
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.response.status);
  }
  // errorText lives in this call's stack frame, so the handle must stop pointing at it before it
  // goes back to the pool.
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
  giveBack(std::move(handle));
  return result;
}

}  // namespace logic
