#pragma once
// How one HTTP exchange of the driver ended: the reply, or the stage at which
// it failed and the client's text for it.
#include <string>
#include <string_view>

namespace net {

struct HttpResponse {
  long status = 0;
  std::string body;
};

struct HttpResult {
  // Build: the URL or request was refused before anything was sent.
  // Send: the exchange failed before the reply's status line and headers arrived.
  // Read: they arrived, but the body could not be read in full.
  enum class Failure { None, Build, Send, Read };
  Failure failure = Failure::None;
  std::string error;  // the client's text when failure != None
  HttpResponse response;
};

inline constexpr std::string_view kUserAgent = "imtest/1.0.0";

}  // namespace net
