/*
 * Turns the servers setting into Server values. ParseServers trims the text and expands the
 * kPublicServers keyword into the built-in name list on kPort. Empty text gives an empty list.
 * Otherwise the text is split on commas and each trimmed entry is parsed with ParseServer; the
 * first bad entry fails the whole list. ServersFromEnvironment reads the text from the variable
 * named kServersVariable and treats an unset variable like empty text.
 */
#include "ntp/servers.h"

#include <array>
#include <cstdlib>

#include "support/host_port.h"

namespace ntp {
namespace {

constexpr auto kPublicServerNames = std::to_array<std::string_view>({
    "time.cloudflare.com",   "time.google.com",       "time1.google.com",     "time2.google.com",
    "time3.google.com",      "time4.google.com",      "time.apple.com",       "time.euro.apple.com",
    "time.asia.apple.com",   "time.windows.com",      "time.aws.com",         "time.facebook.com",
    "time1.facebook.com",    "time2.facebook.com",    "time3.facebook.com",   "time4.facebook.com",
    "time5.facebook.com",    "ntp.ubuntu.com",        "time.android.com",     "pool.ntp.org",
    "0.pool.ntp.org",        "1.pool.ntp.org",        "2.pool.ntp.org",       "3.pool.ntp.org",
    "europe.pool.ntp.org",   "north-america.pool.ntp.org", "asia.pool.ntp.org", "oceania.pool.ntp.org",
    "south-america.pool.ntp.org", "africa.pool.ntp.org", "time.nist.gov",     "time-a-g.nist.gov",
    "time-b-g.nist.gov",     "time-c-g.nist.gov",     "time-a-wwv.nist.gov",  "time-a-b.nist.gov",
    "tick.usno.navy.mil",    "tock.usno.navy.mil",    "ptbtime1.ptb.de",      "ptbtime2.ptb.de",
    "ptbtime3.ptb.de",       "ntp1.npl.co.uk",        "ntp2.npl.co.uk",       "ntp.metas.ch",
    "ntp1.inrim.it",         "ntp2.inrim.it",         "time.nrc.ca",          "time.chu.nrc.ca",
    "ntp.nict.jp",           "ntp.ntsc.ac.cn",        "time.stdtime.gov.tw",  "stdtime.gov.hk",
    "sth1.ntp.se",           "gbg1.ntp.se",           "ts1.aco.net",          "time.fu-berlin.de",
    "ntp1.fau.de",
});

// Only spaces and tabs are trimmed; text that is all blanks gives an empty view.
std::string_view Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

support::ValueWithFailure<Server> ParseServer(std::string_view entry) {
  const auto bad = [entry](std::string_view why) {
    return support::ValueWithFailure<Server>{
        {}, support::Failure(std::string(kServersVariable) + ": \"" + std::string(entry) + "\" " + std::string(why))};
  };
  if (entry.empty()) return bad("is no server: an empty entry");
  const bool bracketed = entry.front() == '[';
  // A bare host without a colon, or an entry both opened and closed by brackets, takes the default
  // port. Anything else, such as "[::1]:123", goes to ParseHostPort.
  if (bracketed ? entry.back() == ']' : entry.find(':') == std::string_view::npos) {
    const std::string_view host = bracketed ? entry.substr(1, entry.size() - 2) : entry;
    // "[]" ends here.
    if (host.empty()) return bad("is no server: the host is missing");
    return {{std::string(host), kPort}, {}};
  }
  const auto address = support::ParseHostPort(entry);
  if (!address) return bad("is no host[:port] (an IPv6 address goes in brackets)");
  // Port 0 is refused even when ParseHostPort accepts it.
  if (address->port == 0) return bad("has port 0");
  return {{address->host, address->port}, {}};
}

}  // namespace

std::span<const std::string_view> PublicServerNames() { return kPublicServerNames; }

support::ValueWithFailure<std::vector<Server>> ParseServers(std::string_view text) {
  text = Trimmed(text);
  std::vector<Server> servers;
  if (text == kPublicServers) {
    for (const std::string_view name : kPublicServerNames) servers.push_back({std::string(name), kPort});
    return {std::move(servers), {}};
  }
  // Empty text is not a failure: the result is an empty list with no failure.
  if (text.empty()) return {};
  // Each comma ends one entry, so a trailing comma or ",," yields an empty entry, and that entry
  // fails.
  for (std::size_t from = 0;;) {
    const auto comma = text.find(',', from);
    // When no comma is left, comma - from is still huge, so substr takes the rest of the text.
    auto [server, err] = ParseServer(Trimmed(text.substr(from, comma - from)));
    if (err) return {{}, std::move(err)};
    servers.push_back(std::move(server));
    if (comma == std::string_view::npos) break;
    from = comma + 1;
  }
  return {std::move(servers), {}};
}

support::ValueWithFailure<std::vector<Server>> ServersFromEnvironment() {
  const char* text = std::getenv(std::string(kServersVariable).c_str());
  // An unset variable gives an empty list and no failure.
  return text ? ParseServers(text) : support::ValueWithFailure<std::vector<Server>>{};
}

std::string ServerText(const Server& server) { return support::FormatHostPort(server.host, server.port); }

}  // namespace ntp
