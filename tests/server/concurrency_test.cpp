// Requests from many threads at once: every write is one transaction, so no
// version is handed out twice and none is lost.
#include <set>
#include <thread>

#include "server/server_fixture.h"

namespace {

using namespace testsupport;

TEST(ServerConcurrency, WritesFromManyThreadsEachGetTheirOwnVersion) {
  ServerFixture f;
  // cpp-httplib, a library built without ThreadSanitizer, fills function-local
  // statics on first use; one request before the threads start has them
  // filled where ThreadSanitizer sees the threads synchronise with it.
  ASSERT_EQ(f.Post("Ping", "{}").code, 200);
  constexpr int kThreads = 4;
  constexpr int kWrites = 50;
  std::vector<std::vector<std::int64_t>> versions(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      httplib::Client client("127.0.0.1", f.server.Port());
      for (int i = 0; i < kWrites; ++i) {
        const std::string body = i % 2 ? R"({"type":"WriteUser","data":"{\"addr\":\"A\"}"})"
                                        : R"({"type":"WriteDevice","data":"{\"user_addr\":\"A\",\"mid\":\"m\"}"})";
        const auto res = client.Post("/test_model", body, "application/json");
        if (!res) continue;
        wire::HttpRespond_st<std::int64_t> reply;
        if (!json::decode(res->body, reply) && reply.Code == 200 && i % 2) versions[t].push_back(reply.Data);
      }
    });
  }
  for (auto& t : threads) t.join();
  std::set<std::int64_t> seen;
  std::size_t count = 0;
  for (const auto& v : versions) {
    seen.insert(v.begin(), v.end());
    count += v.size();
  }
  // The first WriteDevice of a thread may come before A exists and fail.
  EXPECT_EQ(count, static_cast<std::size_t>(kThreads * kWrites / 2));
  EXPECT_EQ(seen.size(), count) << "a version handed out twice";
  const Reply user = f.Post("ReadUser", R"({"addr":"A"})");
  models::Users read;
  ASSERT_FALSE(json::decode(user.raw, read));
  EXPECT_EQ(read.Version, static_cast<std::int64_t>(count));
}

}  // namespace
