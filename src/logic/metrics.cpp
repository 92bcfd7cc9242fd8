#include "logic/metrics.h"

#include <httplib.h>

#include "stats/prometheus.h"

namespace logic {

MetricsServer::MetricsServer(const support::HostPort& address, Snapshot snapshot)
    : snapshot_(std::move(snapshot)), http_(std::make_unique<httplib::Server>()), host_(address.host) {
  http_->Get("/metrics", [this](const httplib::Request&, httplib::Response& res) {
    res.set_content(Text(), "text/plain; version=0.0.4; charset=utf-8");
  });
  listener_ = std::make_unique<net::HttpListener>(*http_, address);
}

// Members go in reverse order: the listener stops before the server it serves.
MetricsServer::~MetricsServer() = default;

void MetricsServer::Freeze(const stats::RunSummary& final) {
  std::string text = stats::PrometheusText(final);
  const std::lock_guard lock(frozenLock_);
  frozen_ = std::move(text);
}

std::string MetricsServer::Text() {
  {
    const std::lock_guard lock(frozenLock_);
    if (frozen_) return *frozen_;
  }
  return stats::PrometheusText(snapshot_());
}

std::string MetricsServer::Address() const { return support::FormatHostPort(host_, listener_->Port()); }

}  // namespace logic
