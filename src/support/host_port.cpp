/*
 * Splits and joins HOST:PORT texts, bracketing IPv6 hosts.
 */
#include "support/host_port.h"

#include <charconv>

namespace support {

std::optional<HostPort> ParseHostPort(std::string_view text) {
  // Splits at the last colon, so "[::1]:80" gives host "[::1]" and port "80".
  const auto colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view host = text.substr(0, colon);
  const std::string_view port = text.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  } else if (host.find(':') != std::string_view::npos) {
    return std::nullopt;
  }
  int number = -1;
  const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
  // from_chars accepts "-1", which number < 0 catches; "80x" leaves end short.
  if (host.empty() || port.empty() || ec != std::errc() || end != port.data() + port.size() || number < 0 ||
      number > 65535)
    return std::nullopt;
  return HostPort{std::string(host), number};
}

std::string FormatHostPort(const std::string& host, int port) {
  // Any colon marks the host as IPv6, which gets brackets.
  const bool v6 = host.find(':') != std::string::npos;
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

}  // namespace support
