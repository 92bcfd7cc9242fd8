#pragma once
// A run summary in the Prometheus text exposition format 0.0.4: what
// `--metrics` serves at /metrics while a run lasts.
//   imtest_requests_total{operation,outcome}          counter, every outcome of
//                                                     kOutcomeNames, zeros too
//   imtest_request_duration_seconds{operation,le}     histogram (every outcome)
//   imtest_run_elapsed_seconds                        gauge, frozen once the run ended
//   imtest_run_start_time_seconds                     gauge, Unix seconds on the run's clock
//   imtest_info{run_id,scenario}                      gauge, always 1: names the run
#include <array>
#include <string>
#include <string_view>

#include "stats/summary.h"

namespace stats {

// The upper bounds (le) of every duration histogram's buckets, besides +Inf:
// 1, 2.5 and 5 a decade from 50 µs to 60 s, so that a loopback exchange of a
// tenth of a millisecond and a stall of a minute both fall between bounds.
inline constexpr std::array<double, 19> kPrometheusBoundsSeconds = {
    0.00005, 0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
    0.1,     0.25,   0.5,     1,      2.5,   5,      10,    30,   60};

// Operations in the order of the summary; the total is left out, as
// Prometheus sums over the operation label itself.
std::string PrometheusText(const RunSummary& summary);

// One histogram sample set of `family` (`_bucket` per bound of
// kPrometheusBoundsSeconds and +Inf, `_sum`, `_count`) with `labels` (one or
// more `name="value"` joined by commas) on every line.
void AppendPrometheusHistogram(std::string& out, std::string_view family, const std::string& labels,
                               const HistogramData& data);

}  // namespace stats
