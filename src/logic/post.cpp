// The plain POST to the server: knows nothing of the envelope it carries.
#include "logic/post.h"

#include "logic/test.h"

namespace logic {
namespace {

bool safeHeaderValue(std::string_view value) { return value.find_first_of("\r\n") == std::string_view::npos; }

// The transport's failure lines go through the test object, so the run's
// table of failure texts learns of them here. `detail` (the request) is
// left out of the counted text, or every request would be a text of its own.
void logFailure(Test_cl& test, const std::string& text, const std::string& detail = {}) {
  test.Log(LOG_ERROR, detail.empty() ? text : text + detail);
  test.Records().RecordFailure(text);
}

// What every request carries; built once, not for each request.
const net::HttpHeaders& jsonHeaders() {
  static const net::HttpHeaders headers = {{"Content-Type", "application/json"},
                                           {"User-Agent", std::string(net::kUserAgent)}};
  return headers;
}

}  // namespace

PostTarget::PostTarget(std::string_view hostPort, std::string_view path)
    : url("http://" + std::string(hostPort) + "/" + std::string(path)), path(path) {}

const net::ResolvedTarget& PostTarget::Resolved() const {
  std::call_once(lookup_->once, [this] { lookup_->result = net::ResolveTarget(url); });
  return lookup_->result;
}

ClientPool::Lease ClientPool::Take(const Executor& executor, const std::shared_ptr<const net::LoopTarget>& target,
                                   std::chrono::nanoseconds timeout) {
  const void* loop = &boost::asio::query(executor, boost::asio::execution::context);
  std::unique_ptr<net::LoopClient> client;
  {
    const std::lock_guard lock(mutex_);
    // The most recently used first: its connection is the likeliest still open.
    for (auto it = idle_.rbegin(); it != idle_.rend(); ++it) {
      if (it->loop != loop || it->target != target) continue;
      client = std::move(it->client);
      idle_.erase(std::next(it).base());
      break;
    }
  }
  if (!client) client = std::make_unique<net::LoopClient>(executor, target, timeout);
  return Lease(*this, loop, target, std::move(client));
}

void ClientPool::giveBack(const void* loop, std::shared_ptr<const net::LoopTarget> target,
                          std::unique_ptr<net::LoopClient> client) {
  const std::lock_guard lock(mutex_);
  idle_.push_back({loop, std::move(target), std::move(client)});
}

Awaitable<Posted> PostRequest(Test_cl& test, ClientPool& clients, const PostTarget& target, std::string_view account,
                              std::string_view password, const std::string& body) {
  const auto failed = [](stats::Outcome outcome) { return Posted{std::nullopt, outcome}; };
  const std::string& path = target.path;
  const net::HttpHeaders* headers = &jsonHeaders();
  net::HttpHeaders withAccount;
  if (!account.empty()) {
    // A line break in a credential would smuggle further headers.
    if (!safeHeaderValue(account) || !safeHeaderValue(password)) {
      logFailure(test, "请求失败，创建失败[" + path + "][invalid header value]");
      co_return failed(stats::Outcome::SendFailure);
    }
    withAccount = jsonHeaders();
    withAccount.emplace_back("User", account);
    withAccount.emplace_back("Password", password);
    headers = &withAccount;
  }
  const net::ResolvedTarget& resolved = target.Resolved();
  net::HttpResult result = resolved.failure;
  if (resolved.target) {
    const auto lease = clients.Take(co_await boost::asio::this_coro::executor, resolved.target, test.GetTimeout());
    result = co_await (*lease).Post(*headers, body);
  }
  switch (result.failure) {
    case net::HttpResult::Failure::Build:
      logFailure(test, "请求失败，创建失败[" + path + "][" + result.error + "]");
      co_return failed(stats::Outcome::SendFailure);
    case net::HttpResult::Failure::Send:
      logFailure(test, "请求失败，发送失败[" + path + "][" + result.error + "]");
      co_return failed(stats::Outcome::SendFailure);
    case net::HttpResult::Failure::Read:
      // Tasks without a failure line of their own would stop the run with no reason.
      logFailure(test, "请求失败，读取应答失败[" + path + "][" + result.error + "]");
      co_return failed(stats::Outcome::SendFailure);
    case net::HttpResult::Failure::None:
      break;
  }
  const std::uint64_t received = result.response.body.size();
  if (result.response.status != 200) {
    logFailure(test, "请求失败，异常应答[" + path + "][" + result.response.body + "]", " - " + body);
    co_return Posted{std::nullopt, stats::Outcome::HttpStatus, received};
  }
  co_return Posted{std::move(result.response.body), stats::Outcome::Success, received};
}

Awaitable<stats::Outcome> TimedPost(Test_cl& test, ClientPool& clients, const PostTarget& target,
                                    std::string_view operation, const std::string& body, const ReadReply& read,
                                    std::int64_t passLatenessNs) {
  stats::Exchange exchange(test.Records(), operation, passLatenessNs);
  Posted posted = co_await PostRequest(test, clients, target, "", "", body);
  const stats::Outcome outcome = posted.reply ? read(*posted.reply) : posted.outcome;
  exchange.End(outcome, {body.size(), posted.receivedBytes});
  co_return outcome;
}

}  // namespace logic
