/*
 * Implements the ObjectId and DateTime value types and their JSON codecs. The read side accepts a
 * string, an extended-JSON object (ObjectId only) or null, checks it through fromHex or parse, and
 * reports failures as DecodeError. The write side emits hex() or format() as a JSON string.
 */
#include "wire/mongo.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "support/dates.h"
#include "support/hex.h"

namespace mongo {
namespace {

// The decimal number in text[pos, pos + n), or -1 unless all are ASCII digits.
int decimal(std::string_view text, std::size_t pos, std::size_t n) {
  // Checking the span first lets callers probe positions past the end, which parse relies on for
  // short texts; with n at most 4 the value cannot overflow.
  if (pos + n > text.size()) return -1;
  int value = 0;
  for (std::size_t i = pos; i < pos + n; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

std::optional<ObjectId> ObjectId::fromHex(std::string_view text) {
  ObjectId id;
  // The length check makes the decoded bytes exactly 12, so the copy below fills id without
  // overrunning it.
  if (text.size() != 2 * id.bytes.size()) return std::nullopt;
  const auto bytes = support::FromHex(text);
  if (!bytes) return std::nullopt;
  std::copy(bytes->begin(), bytes->end(), id.bytes.begin());
  return id;
}

std::string ObjectId::hex() const { return support::Hex(bytes); }

bool ObjectId::isZero() const { return *this == ObjectId{}; }

std::optional<DateTime> DateTime::parse(std::string_view text) {
  using namespace std::chrono;
  const int year = decimal(text, 0, 4), month = decimal(text, 5, 2), day = decimal(text, 8, 2);
  const int hour = decimal(text, 11, 2), minute = decimal(text, 14, 2), second = decimal(text, 17, 2);
  if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0) return std::nullopt;
  // Indexing is in range here: the seconds field parsed, so text has at least 19 characters.
  if (text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != 't') || text[13] != ':' || text[16] != ':')
    return std::nullopt;
  if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
  const year_month_day date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                            std::chrono::day{static_cast<unsigned>(day)}};
  if (!date.ok()) return std::nullopt;

  std::size_t pos = 19;
  std::int32_t nanos = 0;
  if (pos < text.size() && text[pos] == '.') {
    const std::size_t first = ++pos;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
      if (pos - first < 9) nanos = nanos * 10 + (text[pos] - '0');
    }
    if (pos == first) return std::nullopt;
    // Scales a short fraction up to nanoseconds: ".5" gives 5, then eight multiplications by 10
    // give 500,000,000.
    for (std::size_t kept = pos - first; kept < 9; ++kept) nanos *= 10;
  }

  std::int32_t offset = 0;
  if (pos < text.size() && (text[pos] == 'Z' || text[pos] == 'z')) {
    ++pos;
  } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    const int offHours = decimal(text, pos + 1, 2), offMinutes = decimal(text, pos + 4, 2);
    // The minutes probe reaching pos + 5 ensures that text[pos + 3] exists before it is read.
    if (offHours < 0 || offMinutes < 0 || text[pos + 3] != ':' || offHours > 23 || offMinutes > 59) return std::nullopt;
    // For "-05:30" this gives -330.
    offset = (text[pos] == '-' ? -1 : 1) * (offHours * 60 + offMinutes);
    pos += 6;
  } else {
    return std::nullopt;
  }
  if (pos != text.size()) return std::nullopt;

  DateTime t;
  const auto local = sys_days{date} + hours{hour} + minutes{minute} + seconds{second};
  // Subtracting the offset turns local wall time into UTC: 12:00:00+02:00 yields the Unix time of
  // 10:00:00Z.
  t.unixSeconds = local.time_since_epoch().count() - std::int64_t{offset} * 60;
  t.nanos = nanos;
  t.offsetMinutes = offset;
  return t;
}

std::string DateTime::format() const {
  // Adding the kept offset back prints the same wall time that the parsed text had.
  std::string out = support::IsoDateTime(unixSeconds + std::int64_t{offsetMinutes} * 60);
  char buf[48];
  if (nanos != 0) {
    std::snprintf(buf, sizeof buf, ".%09d", static_cast<int>(nanos));
    std::string fraction = buf;
    // Drops trailing zeros: 500,000,000 prints as .500000000 and becomes .5; nanos is nonzero, so
    // at least one digit always remains.
    fraction.erase(fraction.find_last_not_of('0') + 1);
    out += fraction;
  }
  if (offsetMinutes == 0) {
    out += 'Z';
  } else {
    const int magnitude = std::abs(offsetMinutes);
    std::snprintf(buf, sizeof buf, "%c%02d:%02d", offsetMinutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
    out += buf;
  }
  return out;
}

}  // namespace mongo

namespace json {
namespace {

[[noreturn]] void badValue(const Document& j, std::string_view what, std::string_view where) {
  throw DecodeError("json: cannot read " + excerpt(j) + " as " + std::string(what) + " into " +
                    std::string(where.empty() ? std::string_view("value") : where));
}

}  // namespace

void Codec<mongo::ObjectId>::write(std::string& out, const mongo::ObjectId& v) { appendString(out, v.hex()); }

void Codec<mongo::ObjectId>::read(const Document& j, mongo::ObjectId& out, std::string_view where) {
  if (j.is_null()) return;
  const Document* digits = &j;
  if (j.is_object()) {
    const auto oid = j.find("$oid");
    // The object must have exactly one member, $oid; a non-string $oid reaches the fromHex test as
    // nullopt and fails there.
    if (j.size() != 1 || oid == j.end()) badValue(j, "an extended JSON ObjectId", where);
    digits = &*oid;
  } else if (!j.is_string()) {
    typeError(j, name(), where);
  }
  const auto id = digits->is_string() ? mongo::ObjectId::fromHex(digits->get_ref<const std::string&>()) : std::nullopt;
  if (!id) badValue(j, "an ObjectId of 24 hexadecimal digits", where);
  out = *id;
}

void Codec<mongo::DateTime>::write(std::string& out, const mongo::DateTime& v) { appendString(out, v.format()); }

void Codec<mongo::DateTime>::read(const Document& j, mongo::DateTime& out, std::string_view where) {
  if (j.is_null()) return;
  if (!j.is_string()) typeError(j, name(), where);
  const auto t = mongo::DateTime::parse(j.get_ref<const std::string&>());
  if (!t) badValue(j, "an RFC 3339 date-time", where);
  out = *t;
}

}  // namespace json
