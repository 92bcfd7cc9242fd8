#pragma once
// The framework's exchange with a server: a plain POST that knows nothing of
// the envelope it carries, and the timed exchange that every request of a run
// goes through, which classes how it ended.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "net/http_client.h"
#include "stats/record_book.h"
#include "stats/summary.h"

namespace logic {

class Test_cl;

// Where a run posts: http://HOST:PORT/path, built once when the run is set up.
struct PostTarget {
  PostTarget() = default;
  PostTarget(std::string_view hostPort, std::string_view path);
  std::string url;
  std::string path;  // what log lines name
};

// The reply body when the server answered 200; otherwise none and how the
// exchange failed.
struct Posted {
  std::optional<std::string> reply;
  stats::Outcome outcome = stats::Outcome::Success;
  std::uint64_t receivedBytes = 0;  // the reply body, whatever its status
};

// POSTs `body` to `target`; every failure is logged through `test`.
Posted PostRequest(Test_cl& test, net::HttpClient& client, const PostTarget& target, std::string_view account,
                   std::string_view password, const std::string& body);

// A reply of 200 as the caller reads it (it may take the text): Success or
// the class of what it found wrong.
using ReadReply = std::function<stats::Outcome(std::string& reply)>;

// One exchange under `operation` in the run's record book, timed from before
// the POST to the end of `read` (called only with a reply of 200); the class
// it ended with. Made in a paced pass, `passLatenessNs` is how late that
// pass started, and the exchange's response time is recorded too.
stats::Outcome TimedPost(Test_cl& test, net::HttpClient& client, const PostTarget& target, std::string_view operation,
                         const std::string& body, const ReadReply& read,
                         std::int64_t passLatenessNs = stats::RecordBook::kNotPaced);

}  // namespace logic
