#include "stats/format.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace stats {

namespace {

// `format` takes one double. A negative value that rounds to zero reads as
// zero: "-0.00" would suggest a sign the value hardly has.
std::string Printed(const char* format, double value) {
  if (!std::isfinite(value)) return "n/a";
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  const std::string_view printed = text;
  if (printed.starts_with('-') && printed.find_first_not_of("-0.") == std::string_view::npos)
    return std::string(printed.substr(1));
  return text;
}

}  // namespace

std::string FormatCount(std::uint64_t count) { return std::to_string(count); }

std::string FormatRate(double perSecond) { return Printed("%.1f", perSecond); }

// %#.3g rounds 0.9996 up to "1.00" itself; below 0.1 µs, which no exchange
// takes, two decimals again (%g would turn to an exponent there).
std::string FormatMs(double ms) { return Printed(ms >= 1e-4 && ms < 1 ? "%#.3g" : "%.2f", ms); }

std::string FormatBytes(std::uint64_t bytes) {
  static constexpr std::string_view kUnits[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
  if (bytes < 1000) return std::to_string(bytes) + " B";
  double value = static_cast<double>(bytes);
  std::size_t unit = 0;
  for (value /= 1000; value >= 999.5 && unit + 1 < std::size(kUnits); ++unit) value /= 1000;
  return Printed(value < 9.995 ? "%.2f" : value < 99.95 ? "%.1f" : "%.0f", value) + " " + std::string(kUnits[unit]);
}

std::string FormatSeconds(double seconds) { return Printed("%.1f", seconds); }

}  // namespace stats
