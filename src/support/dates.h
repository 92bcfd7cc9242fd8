#pragma once
// Date and time texts of Unix times, written in one place: the local form of
// log lines and the ISO 8601 form of files and replies.
#include <cstdint>
#include <string>

namespace support {

// Local time: "2024-03-02 09:05:03.007".
std::string LocalDateTime(std::int64_t unixMs);
// LocalDateTime's text added to the end of `out`, for lines built in place.
void AppendLocalDateTime(std::string& out, std::int64_t unixMs);

// The calendar of `unixSeconds` read as UTC, no zone: "2024-03-02T09:05:03".
std::string IsoDateTime(std::int64_t unixSeconds);
// UTC with milliseconds: "2024-03-02T09:05:03.007Z".
std::string FormatUtc(std::int64_t unixMs);

}  // namespace support
