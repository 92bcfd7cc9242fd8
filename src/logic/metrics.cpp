#include "logic/metrics.h"

#include <httplib.h>

#include "stats/prometheus.h"

namespace logic {

MetricsServer::MetricsServer(const support::HostPort& address, const stats::RecordBook& book)
    : http_(std::make_unique<httplib::Server>()), host_(address.host) {
  http_->Get("/metrics", [&book](const httplib::Request&, httplib::Response& res) {
    res.set_content(stats::PrometheusText(book.Summarize(stats::RecordBook::Clock::now(), false)),
                    "text/plain; version=0.0.4; charset=utf-8");
  });
  listener_ = std::make_unique<net::HttpListener>(*http_, address);
}

// Members go in reverse order: the listener stops before the server it serves.
MetricsServer::~MetricsServer() = default;

std::string MetricsServer::Address() const { return support::FormatHostPort(host_, listener_->Port()); }

}  // namespace logic
