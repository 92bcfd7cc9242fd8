// The typed exchange: envelope bytes, decoding per result type, and every
// failure class with its message and its effect on the thread.
#include "im/request.h"

#include <gtest/gtest.h>

#include "im/front_fixture.h"

namespace {

using testsupport::FakeServer;

// A payload with no fields, which encodes as "{}".
struct Empty {};
constexpr auto jsonFields(std::type_identity<Empty>) { return std::tuple{}; }

struct Item {
  std::int64_t Id = 0;
  std::string Addr;
};
// The field list maps JSON names to members. The decoding at 513 matches "id" and "ADDR"
// regardless of letter case and skips the unknown "more".
constexpr auto jsonFields(std::type_identity<Item>) {
  return std::tuple{json::field("Id", &Item::Id), json::field("Addr", &Item::Addr)};
}

class Request : public ::testing::Test {
 protected:
  testsupport::ProgramFixture f;
};

TEST_F(Request, SendsTheEnvelopeAndLogsTheTraffic) {
  ASSERT_TRUE(f.ready);
  // Requests of type Ping get status 200, this body and no delay.
  f.server.OnType("Ping", {200, R"({"code":200,"data":7})", {}});
  auto thread = f.Thread();
  const auto result = f.OnLoop(im::PostRequestTest<std::int64_t>(*thread, "Ping", Empty{}));
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, 7);
  // The data of the envelope is the payload's JSON text, so "{}" appears as a string, not an
  // object.
  EXPECT_EQ(f.server.Bodies(), std::vector<std::string>{R"({"type":"Ping","data":"{}"})"});
  EXPECT_EQ(f.LogLines(), (std::vector<std::string>{R"(|0|["Http请求",{"type":"Ping","data":"{}"}])",
                                                    R"(|0|["Http应答","{\"code\":200,\"data\":7}"])"}));
  EXPECT_FALSE(thread->IsStop());
}

TEST_F(Request, PayloadIsJsonTextInsideTheEnvelope) {
  auto thread = f.Thread();
  ASSERT_TRUE(f.OnLoop(im::PostRequestTest<std::int64_t>(*thread, "WriteUser", Item{3, "<a&b>"})));
  EXPECT_EQ(f.server.Bodies()[0], R"({"type":"WriteUser","data":"{\"Id\":3,\"Addr\":\"\\u003ca\\u0026b\\u003e\"}"})");
}

TEST_F(Request, AbsentOrNullDataIsTheZeroValue) {
  auto thread = f.Thread();
  // With data absent the result is an empty vector; with data null (509) it is an empty optional.
  f.server.SetDefault({200, R"({"code":200})", {}});
  const auto list = f.OnLoop(im::PostRequestTest<std::vector<Item>>(*thread, "ReadContacts", Empty{}));
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->empty());
  f.server.SetDefault({200, R"({"code":200,"data":null})", {}});
  const auto maybe = f.OnLoop(im::PostRequestTest<std::optional<std::int64_t>>(*thread, "WriteSingleMsgOp", Empty{}));
  ASSERT_TRUE(maybe);
  EXPECT_FALSE(*maybe);
  f.server.SetDefault({200, R"({"code":200,"data":[{"id":4,"ADDR":"x","more":1}]})", {}});
  const auto items = f.OnLoop(im::PostRequestTest<std::vector<Item>>(*thread, "ReadContacts", Empty{}));
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 1u);
  EXPECT_EQ((*items)[0].Id, 4);
  EXPECT_EQ((*items)[0].Addr, "x");
  EXPECT_FALSE(thread->IsStop());
}

TEST_F(Request, EachFailureClassHasItsMessageAndStopsWhereItShould) {
  // The rows cover a non-200 status, a refusing code, a missing code, data of the wrong type, an
  // empty body and a body that is not JSON.
  struct Case {
    FakeServer::Reply reply;
    const char* linePrefix;  // after the mark
    bool stopsThread;
  } cases[] = {
      {{500, "oops", {}}, "请求失败，异常应答[test_model][oops] - {\"type\":\"Ping\",\"data\":\"{}\"}", false},
      {{200, R"({"code":401,"message":"denied"})", {}}, "|0|请求失败，失败应答[test_model][denied] - {Ping {}}", true},
      {{200, R"({"message":"no code"})", {}}, "|0|请求失败，失败应答[test_model][no code] - {Ping {}}", true},
      {{200, R"({"code":200,"data":"7"})", {}}, "|0|请求失败，解析应答失败[test_model][json: cannot unmarshal", true},
      {{200, "", {}}, "|0|请求失败，解析应答失败[test_model][", true},
      {{200, "not json", {}}, "|0|请求失败，解析应答失败[test_model][", true},
  };
  for (const auto& c : cases) {
    testsupport::ProgramFixture fresh;
    fresh.server.SetDefault(c.reply);
    auto thread = fresh.Thread();
    EXPECT_FALSE(fresh.OnLoop(im::PostRequestTest<std::int64_t>(*thread, "Ping", Empty{})));
    EXPECT_EQ(thread->IsStop(), c.stopsThread) << c.linePrefix;
    const auto lines = fresh.LogLines();
    ASSERT_FALSE(lines.empty());
    // A failure that stops the thread is logged last. One that does not stop it is the second
    // line, right after the request line.
    const std::string& failure = c.stopsThread ? lines.back() : lines[1];
    EXPECT_EQ(failure.rfind(std::string("▲") + c.linePrefix, 0), 0u) << failure;
  }
}

TEST_F(Request, TimeOutIsASendFailure) {
  auto rule = testsupport::ProgramFixture::DefaultRule();
  // The 0.2 s timeout is shorter than the 1000 ms reply delay, so the post gives up first.
  rule.Timeout = 0.2f;
  testsupport::ProgramFixture slow(rule);
  slow.server.SetDefault({200, R"({"code":200})", std::chrono::milliseconds(1000)});
  auto thread = slow.Thread();
  EXPECT_FALSE(slow.OnLoop(im::PostRequestTest<std::int64_t>(*thread, "Ping", Empty{})));
  const auto lines = slow.LogLines();
  // Only the request line and the failure appear; no reply line is logged.
  ASSERT_EQ(lines.size(), 2u);
  // The line carries no thread number after the mark, as with the 500 status row.
  EXPECT_EQ(lines[1].rfind("▲请求失败，发送失败[test_model][", 0), 0u) << lines[1];
}

}  // namespace
