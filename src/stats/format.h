#pragma once
// The numbers of a run summary as a person reads them. Every view that shows
// them to people (the console table, the HTML report) writes them here, so a
// number reads the same in each; machine formats (the summary file,
// Prometheus text) keep full precision instead.
#include <cstdint>
#include <string>

#include "support/dates.h"

namespace stats {

// A plain integer: "1234".
std::string FormatCount(std::uint64_t count);

// The decimals below never print "-0.0" and say "n/a" for a value that is
// not finite.

// Requests a second with one decimal: "8.1".
std::string FormatRate(double perSecond);
// Milliseconds with two decimals ("12.35"), or three significant digits
// below 1 ms ("0.457", "0.00123"), where two decimals would hide most of it.
std::string FormatMs(double ms);
// Bytes in decimal units with three significant digits: "512 B", "1.23 kB",
// "45.6 MB", "7.89 GB".
std::string FormatBytes(std::uint64_t bytes);
// A duration in seconds with one decimal: "7.3".
std::string FormatSeconds(double seconds);

// A Unix time in milliseconds as ISO 8601 UTC: "2024-03-02T09:05:03.007Z".
using support::FormatUtc;

}  // namespace stats
