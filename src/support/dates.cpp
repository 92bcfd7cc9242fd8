#include "support/dates.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace support {
namespace {

// Floor division, so that times before 1970 keep a non-negative remainder.
std::int64_t floorSeconds(std::int64_t unixMs) { return unixMs >= 0 ? unixMs / 1000 : (unixMs - 999) / 1000; }

// Formatting the local time is the hot part of every log line, so each thread
// keeps the text of the second it formatted last.
struct SecondCache {
  std::time_t second = -1;
  char text[48] = {};
};

const char* secondText(std::time_t seconds) {
  thread_local SecondCache cache;
  if (cache.second != seconds) {
    std::tm tm{};
    localtime_r(&seconds, &tm);
    std::snprintf(cache.text, sizeof cache.text, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    cache.second = seconds;
  }
  return cache.text;
}

// ".007": the milliseconds after the second, without a format call.
void appendMillis(std::string& out, std::int64_t unixMs) {
  const int millis = static_cast<int>(unixMs - floorSeconds(unixMs) * 1000);
  const char tail[] = {'.', static_cast<char>('0' + millis / 100), static_cast<char>('0' + millis / 10 % 10),
                       static_cast<char>('0' + millis % 10)};
  out.append(tail, sizeof tail);
}

}  // namespace

void AppendLocalDateTime(std::string& out, std::int64_t unixMs) {
  out += secondText(static_cast<std::time_t>(floorSeconds(unixMs)));
  appendMillis(out, unixMs);
}

std::string LocalDateTime(std::int64_t unixMs) {
  std::string out;
  AppendLocalDateTime(out, unixMs);
  return out;
}

std::string IsoDateTime(std::int64_t unixSeconds) {
  using namespace std::chrono;
  const sys_seconds when{seconds{unixSeconds}};
  const auto midnight = floor<days>(when);
  const year_month_day date{midnight};
  const hh_mm_ss clock{when - midnight};
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  return text;
}

std::string FormatUtc(std::int64_t unixMs) {
  std::string out = IsoDateTime(floorSeconds(unixMs));
  appendMillis(out, unixMs);
  out += 'Z';
  return out;
}

}  // namespace support
