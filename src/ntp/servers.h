#pragma once
// The SNTP servers the time service asks, from the setting
// IMTEST_NTP_SERVERS: unset or empty, none (the service stays off and sends
// nothing); "public", the built-in list of public servers; otherwise
// comma-separated host[:port] in order of preference.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/failure.h"

namespace ntp {

inline constexpr int kPort = 123;
inline constexpr std::string_view kServersVariable = "IMTEST_NTP_SERVERS";
inline constexpr std::string_view kPublicServers = "public";

struct Server {
  std::string host;  // a name or an address (IPv6 without brackets)
  int port = kPort;

  friend bool operator==(const Server&, const Server&) = default;
};

// Public SNTP servers of vendors, cloud providers, the NTP pool and national
// time institutes, in order of preference.
std::span<const std::string_view> PublicServerNames();

// The servers `text` names; the failure names the entry that is no
// host[:port] (an IPv6 address in brackets, the port 1 to 65535).
support::ValueWithFailure<std::vector<Server>> ParseServers(std::string_view text);

// ParseServers of the variable's value; none when it is unset.
support::ValueWithFailure<std::vector<Server>> ServersFromEnvironment();

// host:port, the host in brackets when it is an IPv6 address.
std::string ServerText(const Server& server);

}  // namespace ntp
