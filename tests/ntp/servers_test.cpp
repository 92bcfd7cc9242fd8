// IMTEST_NTP_SERVERS: off when unset or empty, the built-in list for
// "public", otherwise host[:port] entries; a bad entry is named.
#include "ntp/servers.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using ntp::Server;

TEST(NtpServers, ParsesListsAndNamesTheBadEntry) {
  const struct {
    std::string text;
    std::vector<Server> servers;
    std::string error;  // a part of it; empty: no failure
  } cases[] = {
      {"", {}, ""},
      {" \t ", {}, ""},
      {"a:1,b", {{"a", 1}, {"b", 123}}, ""},
      {" a , b:65535 ", {{"a", 123}, {"b", 65535}}, ""},
      {"127.0.0.1:40123", {{"127.0.0.1", 40123}}, ""},
      {"[::1]:1234,[fe80::1]", {{"::1", 1234}, {"fe80::1", 123}}, ""},
      {"a:0", {}, "IMTEST_NTP_SERVERS: \"a:0\" has port 0"},
      {"a:65536", {}, "\"a:65536\" is no host[:port]"},
      {"a:x", {}, "\"a:x\" is no host[:port]"},
      {"a:", {}, "\"a:\" is no host[:port]"},
      {"::1", {}, "an IPv6 address goes in brackets"},
      {"[]", {}, "the host is missing"},
      {"a,,b", {}, "an empty entry"},
      {"a,", {}, "an empty entry"},
  };
  for (const auto& c : cases) {
    const auto [servers, err] = ntp::ParseServers(c.text);
    if (c.error.empty()) {
      EXPECT_FALSE(err) << c.text << ": " << err;
      EXPECT_EQ(servers, c.servers) << c.text;
    } else {
      EXPECT_NE(err.Text().find(c.error), std::string::npos) << c.text << ": " << err;
      EXPECT_TRUE(servers.empty()) << c.text;
    }
  }
  EXPECT_EQ(ntp::ServerText({"::1", 123}), "[::1]:123");
}

// Parsed only: no test ever starts a service on the public list.
TEST(NtpServers, PublicIsTheBuiltInListInItsOrder) {
  const auto [servers, err] = ntp::ParseServers(" public ");
  ASSERT_FALSE(err) << err;
  const auto names = ntp::PublicServerNames();
  ASSERT_EQ(servers.size(), names.size());
  EXPECT_GE(servers.size(), 20u);
  std::set<std::string> distinct;
  for (std::size_t i = 0; i < servers.size(); ++i) {
    EXPECT_EQ(servers[i], (Server{std::string(names[i]), 123})) << i;
    EXPECT_TRUE(distinct.insert(servers[i].host).second) << servers[i].host << " twice";
  }
}

}  // namespace
