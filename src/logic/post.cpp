// The plain POST to the server: knows nothing of the envelope it carries.
#include "logic/test.h"

namespace logic {
namespace {

bool safeHeaderValue(std::string_view value) { return value.find_first_of("\r\n") == std::string_view::npos; }

}  // namespace

std::optional<std::string> Test_cl::PostRequest(HttpClient& httpClient, std::string_view serverUrl,
                                                std::string_view message, std::string_view account,
                                                std::string_view password, const std::string& body,
                                                stats::Outcome* failure) {
  const auto failed = [failure](stats::Outcome outcome) -> std::optional<std::string> {
    if (failure) *failure = outcome;
    return std::nullopt;
  };
  const std::string path(message);
  const std::string url = "http://" + std::string(serverUrl) + "/" + path;
  std::vector<std::pair<std::string, std::string>> headers = {{"Content-Type", "application/json"},
                                                              {"User-Agent", std::string(kUserAgent)}};
  if (!account.empty()) {
    // A line break in a credential would smuggle further headers.
    if (!safeHeaderValue(account) || !safeHeaderValue(password)) {
      Log(LOG_ERROR, "请求失败，创建失败[" + path + "][invalid header value]");
      return failed(stats::Outcome::SendFailure);
    }
    headers.emplace_back("User", account);
    headers.emplace_back("Password", password);
  }
  HttpResult result = httpClient.Post(url, headers, body);
  switch (result.failure) {
    case HttpResult::Failure::Build:
      Log(LOG_ERROR, "请求失败，创建失败[" + path + "][" + result.error + "]");
      return failed(stats::Outcome::SendFailure);
    case HttpResult::Failure::Send:
      Log(LOG_ERROR, "请求失败，发送失败[" + path + "][" + result.error + "]");
      return failed(stats::Outcome::SendFailure);
    case HttpResult::Failure::Read:
      return failed(stats::Outcome::SendFailure);  // the task that gets none reports its own failure
    case HttpResult::Failure::None:
      break;
  }
  if (result.response.status != 200) {
    Log(LOG_ERROR, "请求失败，异常应答[" + path + "][" + result.response.body + "] - " + body);
    return failed(stats::Outcome::HttpStatus);
  }
  return std::move(result.response.body);
}

}  // namespace logic
