#pragma once
// The live view of a run: its counters and latency histograms at
// http://HOST:PORT/metrics in the Prometheus text format, served from
// construction to destruction; once the run has ended, the final numbers.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "net/http_listener.h"
#include "stats/summary.h"

namespace logic {

class MetricsServer {
 public:
  // What a scrape shows while the run lasts; called on the listener's threads.
  using Snapshot = std::function<stats::RunSummary()>;

  // Throws std::runtime_error when the address cannot be bound.
  MetricsServer(const support::HostPort& address, Snapshot snapshot);
  ~MetricsServer();
  MetricsServer(const MetricsServer&) = delete;
  MetricsServer& operator=(const MetricsServer&) = delete;

  // From now on every scrape sees `final`: the totals and the elapsed time
  // as the run ended.
  void Freeze(const stats::RunSummary& final);

  // "HOST:PORT" with the port actually bound.
  std::string Address() const;

 private:
  std::string Text();

  Snapshot snapshot_;
  std::mutex frozenLock_;
  std::optional<std::string> frozen_;
  std::string host_;
  std::unique_ptr<net::HttpListener> listener_;
};

}  // namespace logic
