/*
 * Time, random and text helpers: the current time to the millisecond and its local text, parsing
 * date and clock texts as local time, random numbers and strings, file titles, interval texts in
 * Chinese units, shortest double formatting and duration parsing. The date and time getters cut
 * fixed slices from one formatted date-time text. FromTimeString checks each field by hand before
 * handing them to mktime.
 */
#include "logic/helpers.h"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <random>

#include "support/dates.h"

namespace logic {
namespace {

// Reads exactly `count` decimal digits starting at `at`. It returns false at a non-digit or at the
// end of the text. For example, "2024-…" read at 0 with count 4 gives 2024.
bool readDigits(std::string_view text, std::size_t at, std::size_t count, int& out) {
  out = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
    out = out * 10 + (text[i] - '0');
  }
  return true;
}

// The Gregorian rule: 1900 is not a leap year, 2000 is.
bool isLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must be 1 to 12; readDate checks that before calling.
int daysIn(int year, int month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeap(year) ? 29 : days[month - 1];
}

struct Fields {
  // The defaults fill fields a text does not carry; for example, a date-only text gives
  // 00:00:00.000.
  int year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0, milli = 0;
};

// Expects "YYYY-MM-DD" at the start of a text of at least 10 characters, which FromTimeString
// ensures. The day is checked against the month's length: "2023-02-29" fails and "2024-02-29"
// passes.
support::Failure readDate(std::string_view text, Fields& f) {
  if (!readDigits(text, 0, 4, f.year) || text[4] != '-' || !readDigits(text, 5, 2, f.month) || text[7] != '-' ||
      !readDigits(text, 8, 2, f.day))
    return support::Failure("cannot parse \"" + std::string(text) + "\" as \"2006-01-02\"");
  if (f.month < 1 || f.month > 12) return support::Failure("month out of range");
  if (f.day < 1 || f.day > daysIn(f.year, f.month)) return support::Failure("day out of range");
  return {};
}

// Reads "HH:MM:SS" at `at`; the caller ensures at + 8 characters exist. Only upper bounds are
// checked, since digits alone cannot be negative.
support::Failure readClock(std::string_view text, std::size_t at, Fields& f) {
  if (!readDigits(text, at, 2, f.hour) || text[at + 2] != ':' || !readDigits(text, at + 3, 2, f.minute) ||
      text[at + 5] != ':' || !readDigits(text, at + 6, 2, f.second))
    return support::Failure("cannot parse \"" + std::string(text) + "\" as \"15:04:05\"");
  if (f.hour > 23) return support::Failure("hour out of range");
  if (f.minute > 59) return support::Failure("minute out of range");
  if (f.second > 59) return support::Failure("second out of range");
  return {};
}

// A generator seeded with the time in nanoseconds. The clock alone can
// repeat between threads; a call counter keeps seeds apart.
std::mt19937_64 SeededGenerator() {
  // Shared by all threads, so two seeds drawn in the same nanosecond still differ in their second
  // word.
  static std::atomic<std::uint64_t> calls{0};
  const auto nanos =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  std::seed_seq seed{static_cast<std::uint64_t>(nanos), calls.fetch_add(1, std::memory_order_relaxed)};
  return std::mt19937_64(seed);
}

}  // namespace

// floor keeps the earlier millisecond, so UnixMilli counts whole milliseconds.
TimePoint Now() { return std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now()); }

void AppendDateTime(std::string& out, TimePoint when) { support::AppendLocalDateTime(out, UnixMilli(when)); }

std::string FormatDateTime(TimePoint when) {
  std::string out;
  AppendDateTime(out, when);
  return out;
}

std::string GetDateTimeString() { return FormatDateTime(Now()); }
// Characters 0–9 and 11–18 of the one date-time text.
std::string GetDateString() { return GetDateTimeString().substr(0, 10); }
std::string GetTimeString() { return GetDateTimeString().substr(11, 8); }

support::Failure FromTimeString(std::string_view text, TimePoint& out) {
  Fields f;
  support::Failure err;
  // The length picks the form: 10 is a date, 19 a date and clock, 23 adds ".mmm", and 8 is a clock
  // only. Any other length fails.
  switch (text.size()) {
    case 10:
      err = readDate(text, f);
      break;
    case 19:
    case 23:
      err = readDate(text, f);
      if (!err && text[10] != ' ') err = support::Failure("cannot parse \"" + std::string(text) + "\" as \"2006-01-02 15:04:05\"");
      if (!err) err = readClock(text, 11, f);
      if (!err && text.size() == 23 && (text[19] != '.' || !readDigits(text, 20, 3, f.milli)))
        err = support::Failure("cannot parse \"" + std::string(text) + "\" as \".000\"");
      break;
    case 8:
      err = readClock(text, 0, f);
      break;
    default:
      err = support::Failure("cannot parse \"" + std::string(text) + "\" as \"15:04:05\"");
  }
  if (err) return err;
  std::tm tm{};
  tm.tm_year = f.year - 1900;
  tm.tm_mon = f.month - 1;
  tm.tm_mday = f.day;
  tm.tm_hour = f.hour;
  tm.tm_min = f.minute;
  tm.tm_sec = f.second;
  // -1 lets mktime decide daylight saving, so the text is read as local time.
  tm.tm_isdst = -1;
  const std::time_t seconds = std::mktime(&tm);
  // The milliseconds are added after mktime, which works in whole seconds.
  out = TimePoint(std::chrono::seconds(seconds)) + std::chrono::milliseconds(f.milli);
  return {};
}

std::int64_t UnixMilli(TimePoint when) { return when.time_since_epoch().count(); }

std::int64_t RandomInt63() {
  // Each thread seeds its own generator once. Dropping the top bit keeps the result between 0 and
  // 2^63−1.
  thread_local std::mt19937_64 generator = SeededGenerator();
  return static_cast<std::int64_t>(generator() >> 1);
}

std::string GetRandomString(std::size_t length) {
  static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::mt19937_64 generator = SeededGenerator();
  // 0 to 61 covers the 62 letters and digits and leaves out the array's trailing '\0'.
  std::uniform_int_distribution<int> pick(0, 61);
  std::string out(length, '\0');
  for (auto& c : out) c = alphabet[pick(generator)];
  return out;
}

std::string GetFileTitle(std::string_view path) {
  const auto sep = path.find_last_of("/\\");
  const std::string_view last = sep == std::string_view::npos ? path : path.substr(sep + 1);
  const auto dot = path.find_last_of('.');
  std::string_view extension;
  // A dot counts only after the last separator, so "a/b.tar.gz" gives "b.tar" and "dir.v2/file"
  // gives "file".
  if (dot != std::string_view::npos && (sep == std::string_view::npos || dot > sep)) extension = path.substr(dot);
  if (!extension.empty() && last.ends_with(extension))
    return std::string(last.substr(0, last.size() - extension.size()));
  return std::string(last);
}

std::string GetTimeIntervalString(std::int64_t seconds) {
  // Units run from largest to smallest, and a unit with no whole count is skipped: 3661 gives
  // "1小时1分1秒". A year is 365 days, and a negative input gives an empty text.
  if (seconds == 0) return "0秒";
  static constexpr std::pair<std::int64_t, const char*> units[] = {
      {31536000, "年"}, {86400, "天"}, {3600, "小时"}, {60, "分"}, {1, "秒"}};
  std::string out;
  for (const auto& [size, name] : units) {
    if (seconds >= size) {
      out += std::to_string(seconds / size) + name;
      seconds %= size;
    }
  }
  return out;
}

std::string FormatShortestDouble(double value) {
  char buf[64];
  // Scientific with the fewest digits that round-trip. When the exponent is within [-4, 6), the
  // fixed form is used instead: 123456 gives "123456", while 1e6 stays "1e+06".
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  const std::string sci(buf, res.ptr);
  if (sci == "inf" || sci == "-inf") return sci == "inf" ? "+Inf" : "-Inf";
  if (sci.find("nan") != std::string::npos) return "NaN";
  const int exponent = std::stoi(sci.substr(sci.find('e') + 1));
  if (exponent < -4 || exponent >= 6) return sci;
  res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  return std::string(buf, res.ptr);
}

std::optional<std::chrono::nanoseconds> ParseDuration(std::string_view text) {
  // An optional s, m or h suffix scales the number, and no suffix means seconds: "1.5m" gives 90
  // s.
  static constexpr std::pair<char, double> kUnits[] = {{'s', 1}, {'m', 60}, {'h', 3600}};
  double scale = 1;
  if (!text.empty()) {
    for (const auto& [unit, seconds] : kUnits) {
      if (text.back() == unit) {
        scale = seconds;
        text.remove_suffix(1);
        break;
      }
    }
  }
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A year is beyond any run; the bound keeps the conversion in range.
  constexpr double kMostSeconds = 366.0 * 24 * 3600;
  // An empty number, trailing characters, a negative value or NaN all give nullopt.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !(value >= 0) ||
      value * scale > kMostSeconds)
    return std::nullopt;
  return std::chrono::nanoseconds(static_cast<std::int64_t>(value * scale * 1e9));
}

}  // namespace logic
