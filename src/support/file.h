#pragma once
// Whole files and whole writes.
#include <string>
#include <string_view>

#include "support/failure.h"

namespace support {

// Reads a whole file into `out`; "open PATH: …" or "read PATH: …" on failure.
Failure ReadWholeFile(const std::string& path, std::string& out);

// Writes all of `text` to `fd`, going on after short writes and interrupts;
// false with errno set when the write fails.
[[nodiscard]] bool WriteAll(int fd, std::string_view text);

}  // namespace support
