#include "logic/metrics.h"

#include "stats/prometheus.h"

namespace logic {
namespace {

net::HttpReply plain(int status, std::string body) { return {status, "text/plain; charset=utf-8", std::move(body)}; }

}  // namespace

MetricsServer::MetricsServer(const support::HostPort& address, const stats::RecordBook& book) : host_(address.host) {
  listener_ = std::make_unique<net::HttpListener>(
      address,
      [&book](const net::HttpRequest& request) {
        if (request.method != "GET" || request.target != "/metrics") return plain(404, "GET /metrics\n");
        return net::HttpReply{200, "text/plain; version=0.0.4; charset=utf-8", stats::PrometheusText(book.Summarize())};
      },
      [](int status) { return plain(status, "HTTP status " + std::to_string(status) + "\n"); });
}

MetricsServer::~MetricsServer() = default;

std::string MetricsServer::Address() const { return support::FormatHostPort(host_, listener_->Port()); }

}  // namespace logic
