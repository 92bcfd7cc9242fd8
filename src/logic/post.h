#pragma once
// The framework's exchange with a server: a plain POST that knows nothing of
// the envelope it carries, and the timed exchange that every request of a run
// goes through, which classes how it ended.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logic/loops.h"
#include "net/loop_client.h"
#include "stats/record_book.h"
#include "stats/summary.h"

namespace logic {

class Test_cl;

// Where a run posts: http://HOST:PORT/path, built once when the run is set
// up. The server's name is looked up once, the first time Resolved is asked
// (it blocks: a run asks before its loops start).
struct PostTarget {
  PostTarget() = default;
  PostTarget(std::string_view hostPort, std::string_view path);
  std::string url;
  std::string path;  // what log lines name
  const net::ResolvedTarget& Resolved() const;

 private:
  struct Lookup {
    std::once_flag once;
    net::ResolvedTarget result;
  };
  std::shared_ptr<Lookup> lookup_ = std::make_shared<Lookup>();
};

// A run thread's connections: one per request in flight at once (its
// parallel runs each take one), kept alive between requests. Each stays on
// the loop it was made on.
class ClientPool {
 public:
  class Lease {
   public:
    Lease(ClientPool& pool, const void* loop, std::shared_ptr<const net::LoopTarget> target,
          std::unique_ptr<net::LoopClient> client)
        : pool_(pool), loop_(loop), target_(std::move(target)), client_(std::move(client)) {}
    ~Lease() { pool_.giveBack(loop_, std::move(target_), std::move(client_)); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    net::LoopClient& operator*() const { return *client_; }

   private:
    ClientPool& pool_;
    const void* loop_;
    std::shared_ptr<const net::LoopTarget> target_;
    std::unique_ptr<net::LoopClient> client_;
  };

  // An idle client of `executor`'s loop to `target`, or a new one.
  Lease Take(const Executor& executor, const std::shared_ptr<const net::LoopTarget>& target,
             std::chrono::nanoseconds timeout);

 private:
  // Clients are told apart by their loop's io_context, not by executors,
  // which are costly to copy and compare on every request.
  struct Idle {
    const void* loop;
    std::shared_ptr<const net::LoopTarget> target;
    std::unique_ptr<net::LoopClient> client;
  };
  void giveBack(const void* loop, std::shared_ptr<const net::LoopTarget> target,
                std::unique_ptr<net::LoopClient> client);
  std::mutex mutex_;
  std::vector<Idle> idle_;
};

// The reply body when the server answered 200; otherwise none and how the
// exchange failed.
struct Posted {
  std::optional<std::string> reply;
  stats::Outcome outcome = stats::Outcome::Success;
  std::uint64_t receivedBytes = 0;  // the reply body, whatever its status
};

// POSTs `body` to `target` over a client of `clients`; every failure is
// logged through `test`.
Awaitable<Posted> PostRequest(Test_cl& test, ClientPool& clients, const PostTarget& target, std::string_view account,
                              std::string_view password, const std::string& body);

// A reply of 200 as the caller reads it (it may take the text): Success or
// the class of what it found wrong.
using ReadReply = std::function<stats::Outcome(std::string& reply)>;

// One exchange under `operation` in the run's record book, timed from before
// the POST to the end of `read` (called only with a reply of 200); the class
// it ended with. Made in a paced pass, `passLatenessNs` is how late that
// pass started, and the exchange's response time is recorded too.
Awaitable<stats::Outcome> TimedPost(Test_cl& test, ClientPool& clients, const PostTarget& target,
                                    std::string_view operation, const std::string& body, const ReadReply& read,
                                    std::int64_t passLatenessNs = stats::RecordBook::kNotPaced);

}  // namespace logic
