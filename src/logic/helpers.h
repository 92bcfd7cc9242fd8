#pragma once
// Small helpers shared by the framework and the task types: time points and
// their texts, random texts and numbers, number and file-name texts.
#include <charconv>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "json/codec.h"

namespace logic {

// Millisecond resolution reaches back to year 0, which the time-of-day form
// of FromTimeString needs.
using TimePoint = std::chrono::sys_time<std::chrono::milliseconds>;

TimePoint Now();

// Local date and time texts: "2024-03-02 09:05:03.007", "2024-03-02", "09:05:03".
std::string GetDateTimeString();
std::string GetDateString();
std::string GetTimeString();
std::string FormatDateTime(TimePoint when);
// FormatDateTime's text added to the end of `out`, for lines built in place.
void AppendDateTime(std::string& out, TimePoint when);

// Reads a text in one of the forms above, chosen by its length (10: date,
// 19: date and time, 23: with milliseconds, else time of day on 0000-01-01),
// in the local time zone. Returns the error text when it does not match.
support::Failure FromTimeString(std::string_view text, TimePoint& out);

// Milliseconds since 1970-01-01 UTC, rounded down.
std::int64_t UnixMilli(TimePoint when);

// Random letters and digits for file names and group addresses; not for
// secrets. Callers at the same instant still get different texts.
std::string GetRandomString(std::size_t length);
// A pseudo-random non-negative 63-bit number; not for secrets.
std::int64_t RandomInt63();

// The last path component without the extension of the whole path:
// C:\tests\load.json gives "load", tests.v2\scenario gives "scenario".
std::string GetFileTitle(std::string_view path);

// A duration in Chinese units: 3661 gives "1小时1分1秒", 0 gives "0秒".
std::string GetTimeIntervalString(std::int64_t seconds);

// A duration text: seconds ("90", "1.5") or a number with the unit s, m or h
// ("90s", "15m", "2h", "0.5h"). None when it is not one, or negative.
std::optional<std::chrono::nanoseconds> ParseDuration(std::string_view text);

// Shortest text that reads back as the same double, exponent form when the
// exponent is below -4 or at least 6 (1e+06).
std::string FormatShortestDouble(double value);

template <class T>
std::string ToString(const T& value) {
  using V = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<V, bool>) {
    return value ? "true" : "false";
  } else if constexpr (std::is_integral_v<V>) {
    return std::to_string(value);
  } else if constexpr (std::is_floating_point_v<V>) {
    return FormatShortestDouble(static_cast<double>(value));
  } else if constexpr (std::is_convertible_v<const V&, std::string_view>) {
    return std::string(std::string_view(value));
  } else {
    return json::encode(value);
  }
}

// Reads a decimal integer with an optional sign into `out`; fails when the
// text is not one or does not fit. `out` is left alone on failure.
template <class T>
support::Failure ParseNumber(T& out, std::string_view text) {
  if constexpr (std::is_same_v<T, std::int64_t>) {
    const std::string quoted = "strconv.ParseInt: parsing \"" + std::string(text) + "\": ";
    std::string_view digits = text;
    const bool plus = !digits.empty() && digits.front() == '+';
    if (plus) digits.remove_prefix(1);
    if (digits.empty() || (plus && digits.front() == '-')) return support::Failure(quoted + "invalid syntax");
    T value{};
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (end != digits.data() + digits.size() || ec == std::errc::invalid_argument) {
      return support::Failure(quoted + "invalid syntax");
    }
    if (ec == std::errc::result_out_of_range) return support::Failure(quoted + "value out of range");
    out = value;
    return {};
  } else {
    return support::Failure("类型不正确");
  }
}

// The list grown to at least n entries; new entries are empty values.
template <class T>
std::vector<T> ArrayExtend(std::vector<T> list, std::size_t n) {
  if (list.size() < n) list.resize(n);
  return list;
}

}  // namespace logic

