#pragma once
// "HOST:PORT" as a listening address: the host in brackets when it is an
// IPv6 address, port 0 … 65535 (0: any free port).
#include <optional>
#include <string>
#include <string_view>

namespace support {

struct HostPort {
  std::string host;
  int port = 0;
};

// Nothing when either part is missing, the port is out of range, or an IPv6
// host lacks its brackets.
std::optional<HostPort> ParseHostPort(std::string_view text);

// The text again, with brackets around an IPv6 host.
std::string FormatHostPort(const std::string& host, int port);

}  // namespace support
