#pragma once
// The live view of a run: the record book's counters and latency histograms
// at http://HOST:PORT/metrics in the Prometheus text format, served from
// construction to destruction.
#include <memory>
#include <string>

#include "net/http_listener.h"
#include "stats/record_book.h"

namespace logic {

class MetricsServer {
 public:
  // Throws std::runtime_error when the address cannot be bound.
  MetricsServer(const support::HostPort& address, const stats::RecordBook& book);
  ~MetricsServer();
  MetricsServer(const MetricsServer&) = delete;
  MetricsServer& operator=(const MetricsServer&) = delete;

  // "HOST:PORT" with the port actually bound.
  std::string Address() const;

 private:
  std::string host_;
  std::unique_ptr<net::HttpListener> listener_;
};

}  // namespace logic
