#pragma once
// A run summary in the Prometheus text exposition format 0.0.4: what
// `--metrics` serves at /metrics while a run lasts.
//   imtest_requests_total{operation,outcome}          counter, every outcome of
//                                                     kOutcomeNames, zeros too
//   imtest_request_duration_seconds{operation,le}     histogram (every outcome)
//   imtest_run_elapsed_seconds                        gauge
#include <array>
#include <string>

#include "stats/summary.h"

namespace stats {

// The upper bounds (le) of the duration histogram's buckets, besides +Inf.
inline constexpr std::array<double, 15> kPrometheusBoundsSeconds = {0.0005, 0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1,
                                                                    0.2,    0.5,   1,     2,     5,    10,   30};

// Operations in the order of the summary; the total is left out, as
// Prometheus sums over the operation label itself.
std::string PrometheusText(const RunSummary& summary);

}  // namespace stats
