// curl_ceiling URL THREADS SECONDS: the request rate of THREADS threads that
// do nothing but POST a small body to URL with libcurl's easy interface, each
// over its own kept-alive connection. The fastest any thread-per-connection
// client on libcurl can be on this machine: imtest's rate is read against it.
#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

std::size_t keepBody(char* data, std::size_t size, std::size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

void postLoop(const char* url, const std::atomic<bool>& stop, std::atomic<long>& done) {
  CURL* curl = curl_easy_init();
  if (!curl) return;
  std::string body;
  curl_easy_setopt(curl, CURLOPT_URL, url);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, R"({"code":0})");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, keepBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  while (!stop.load(std::memory_order_relaxed)) {
    body.clear();
    if (curl_easy_perform(curl) == CURLE_OK) done.fetch_add(1, std::memory_order_relaxed);
  }
  curl_easy_cleanup(curl);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: curl_ceiling URL THREADS SECONDS\n");
    return 2;
  }
  const int threads = std::atoi(argv[2]);
  const int seconds = std::atoi(argv[3]);
  curl_global_init(CURL_GLOBAL_DEFAULT);
  std::atomic<bool> stop{false};
  std::atomic<long> done{0};
  std::vector<std::thread> posters;
  for (int i = 0; i < threads; ++i) posters.emplace_back(postLoop, argv[1], std::cref(stop), std::ref(done));
  // The first second warms the connections up and is not counted.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const long before = done.load();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const long after = done.load();
  stop = true;
  for (auto& t : posters) t.join();
  curl_global_cleanup();
  std::printf("%.0f\n", static_cast<double>(after - before) / seconds);
  return 0;
}
