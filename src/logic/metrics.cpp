/*
 * Serves Prometheus text on GET /metrics through an HTTP listener. Until Freeze is called, each
 * scrape renders live text from the snapshot callback. After Freeze stores the final text, every
 * later scrape returns that stored text as it is.
 */
#include "logic/metrics.h"

#include "stats/prometheus.h"

namespace logic {
namespace {

net::HttpReply plain(int status, std::string body) { return {status, "text/plain; charset=utf-8", std::move(body)}; }

}  // namespace

MetricsServer::MetricsServer(const support::HostPort& address, Snapshot snapshot)
    : snapshot_(std::move(snapshot)), host_(address.host) {
  listener_ = std::make_unique<net::HttpListener>(
      address,
      [this](const net::HttpRequest& request) {
        // Any other method or path gets a 404 whose body names the one path served.
        if (request.method != "GET" || request.target != "/metrics") return plain(404, "GET /metrics\n");
        return net::HttpReply{200, "text/plain; version=0.0.4; charset=utf-8", Text()};
      },
      [](int status) { return plain(status, "HTTP status " + std::to_string(status) + "\n"); });
}

// The listener is the last member: it stops before what its handler reads.
MetricsServer::~MetricsServer() = default;

void MetricsServer::Freeze(const stats::RunSummary& final) {
  // The text is rendered before the lock is taken, so a scrape waits only for the swap.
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
