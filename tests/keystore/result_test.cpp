/*
 * Tests for the result layer. ERROR values and their JSON and proto3 encodings come first, then
 * the process-wide error-code registry and the LogZero logger, which writes one JSON line per
 * record to standard error. Last come the byte helpers and the TimerTask scheduler with its
 * dispatch of named tick classes. Several tests capture stderr to read what was logged. The
 * registry and the tick-class table live for the whole process, so a registration made here stays
 * for every later test.
 */
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "keystore/result/codes.h"
#include "keystore/result/error.h"
#include "keystore/result/log_zero.h"
#include "keystore/result/helpers.h"
#include "keystore/result/timer_task.h"

namespace keystore {
namespace {

TEST(ErrorTest, OnlyCodeZeroIsSuccessWhateverTheMessage) {
  struct Case {
    std::uint64_t code;
    std::string msg;
    bool success;
  };
  // Success depends on the code alone. The message never changes CheckSuccess, and CheckFail is
  // always its negation.
  for (const auto& c : std::vector<Case>{{0, "", true},
                                         {0, "some text", true},
                                         {1, "", false},
                                         {2, "disk full", false},
                                         {40001, "", false},
                                         {40021, "", false}}) {
    const ERROR err{c.code, c.msg};
    EXPECT_EQ(err.CheckSuccess(), c.success) << c.code;
    EXPECT_EQ(err.CheckFail(), !c.success) << c.code;
  }
}

TEST(ErrorTest, StringIsCompactJsonWithStandardEscapes) {
  EXPECT_EQ(Fail(40021).String(), R"({"c":40021,"m":""})");
  EXPECT_EQ(Fail(2, "a\"b\\c<d>&e\n").String(), R"({"c":2,"m":"a\"b\\c\u003cd\u003e\u0026e\n"})");
  EXPECT_EQ(Fail(40003, "种子密码错误").String(), "{\"c\":40003,\"m\":\"种子密码错误\"}");
  EXPECT_EQ(Fail(40002).Error(), Fail(40002).String());
}

TEST(ErrorTest, ProtoFollowsProto3Encoding) {
  // Proto3 leaves out fields holding default values, so code 0 with an empty message encodes to no
  // bytes at all.
  EXPECT_TRUE(Success().Proto().value.empty());
  // Field 1 varint 40002 (c2 b8 02), field 2 "ab".
  EXPECT_EQ(Fail(40002, "ab").Proto().value, (Bytes{0x08, 0xc2, 0xb8, 0x02, 0x12, 0x02, 'a', 'b'}));
  // The varint 40002 works out as 40002 mod 128 = 66 → 0xc2 with the continuation bit, then 312
  // mod 128 = 56 → 0xb8, then 2. With code 0 that field is dropped, leaving only tag 0x12 (field
  // 2, length-delimited), length 1 and 'x'.
  EXPECT_EQ(Fail(0, "x").Proto().value, (Bytes{0x12, 0x01, 'x'}));
  // 0xff 0xfe is not valid UTF-8, which proto3 string fields require. Proto therefore reports an
  // error and yields no bytes.
  const auto invalid = Fail(2, std::string("\xff\xfe", 2)).Proto();
  EXPECT_TRUE(invalid.err);
  EXPECT_TRUE(invalid.value.empty());
}

TEST(CodesTest, EveryCodeIsRegisteredAtStartUpWithItsDescription) {
  EXPECT_EQ(ErrorCodeDescription(0), "成功");
  EXPECT_EQ(ErrorCodeDescription(1), "系统错误--远程节点");
  EXPECT_EQ(ErrorCodeDescription(2), "系统错误--自己节点");
  EXPECT_EQ(ErrorCodeDescription(ERROR_code_Invalid_mnenomic), "助记词无效");
  EXPECT_EQ(ErrorCodeDescription(ERROR_code_salt_size_too_small), "加解密盐字节长度太小");
  EXPECT_EQ(ErrorCodeDescription(ERROR_code_addr_password_unequal_seed_password), "地址密码与钱包密码不一至");
  // Codes 40001 through 40021 are all registered. The neighbours 3 and 40022 are not.
  for (std::uint64_t code = 40001; code <= 40021; ++code) EXPECT_TRUE(ErrorCodeDescription(code)) << code;
  EXPECT_FALSE(ErrorCodeDescription(3));
  EXPECT_FALSE(ErrorCodeDescription(40022));
}

TEST(CodesTest, SecondRegistrationFailsLogsAndKeepsTheFirstDescription) {
  ::testing::internal::CaptureStderr();
  // A repeated code returns the Failure text "error code repeat:<code>" and logs a JSON error line
  // under that key. The first description stays in place.
  const Failure err = RegisterErrorCode(0, "other");
  const std::string logged = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "error code repeat:0");
  EXPECT_EQ(ErrorCodeDescription(0), "成功");
  EXPECT_TRUE(logged.starts_with(R"({"l":"error","error code repeat":0,"t":")")) << logged;

  EXPECT_EQ(RegisterErrorCode(40001, "again"), "error code repeat:40001");
  // A fresh code registers with an empty Failure. The same code then counts as a repeat for the
  // rest of the process.
  EXPECT_FALSE(RegisterErrorCode(987654321, "a code of this test"));
  EXPECT_EQ(RegisterErrorCode(987654321, "x"), "error code repeat:987654321");
}

TEST(LogZeroTest, FailureReportHasKeysInOrderAndNoMessage) {
  ::testing::internal::CaptureStderr();
  // ReportFailure records its call site as file:line under "c", so the expected line is the one
  // holding the call.
  const int line = __LINE__ + 1;
  ReportFailure(Fail(40003));
  const std::string logged = ::testing::internal::GetCapturedStderr();
  // The keys come in the order l, ERR, t, c. ERR holds the error's own JSON escaped a second time
  // as a string, and t is a timestamp to the millisecond.
  const std::regex shape(
      R"re(\{"l":"error","ERR":"\{\\"c\\":40003,\\"m\\":\\"\\"\}","t":"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}","c":"result_test\.cpp:(\d+)"\}
)re");
  std::smatch match;
  ASSERT_TRUE(std::regex_match(logged, match, shape)) << logged;
  EXPECT_EQ(match[1], std::to_string(line));
}

TEST(LogZeroTest, MessageComesLastAndErrorFieldIsE) {
  ::testing::internal::CaptureStderr();
  // Fields appear in the order they are added, followed by t and c, with the message last under
  // "m". Err writes under the key "e".
  LogZero().Error().Str("k", "v").Err(Failure("boom")).Int("n", -3).Msg("done <ok>");
  const std::string logged = ::testing::internal::GetCapturedStderr();
  const std::regex shape(
      R"re(\{"l":"error","k":"v","e":"boom","n":-3,"t":"[^"]+","c":"result_test\.cpp:\d+","m":"done \\u003cok\\u003e"\}
)re");
  EXPECT_TRUE(std::regex_match(logged, shape)) << logged;
}

// Four threads each write 50 records of more than 3000 bytes. If records from different threads
// interleaved, some line would lack the record's opening or closing brace, or the count of 200
// lines would be off.
TEST(LogZeroTest, ConcurrentRecordsGiveWholeLines) {
  ::testing::internal::CaptureStderr();
  const std::string payload(3000, 'x');
  {
    std::vector<std::jthread> writers;
    for (int t = 0; t < 4; ++t) {
      writers.emplace_back([&, t] {
        for (int i = 0; i < 50; ++i) LogZero().Error().Int("thread", t).Str("p", payload).Send();
      });
    }
  }
  std::istringstream lines(::testing::internal::GetCapturedStderr());
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    ASSERT_TRUE(line.starts_with(R"({"l":"error","thread":)") && line.ends_with("}")) << line.substr(0, 80);
  }
  EXPECT_EQ(count, 200);
}

TEST(SupportTest, Uint64Bytes) {
  const std::uint64_t n = 0x0102030405060708;
  // Uint64ToBytes puts the least significant byte first, so 101 (0x65) lands in byte 0. The
  // big-endian form reverses the order.
  EXPECT_EQ(Uint64ToBytes(n), (std::array<std::uint8_t, 8>{8, 7, 6, 5, 4, 3, 2, 1}));
  EXPECT_EQ(Uint64ToBytesByBigEndian(n), (std::array<std::uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(Uint64ToBytes(101), (std::array<std::uint8_t, 8>{0x65, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(SupportTest, Rand16ByteGivesFreshBytes) {
  const auto a = Rand16Byte();
  const auto b = Rand16Byte();
  ASSERT_FALSE(a.err);
  EXPECT_EQ(a.value.size(), 16u);
  // The two draws differ, so each call draws fresh random bytes.
  EXPECT_NE(a.value, b.value);
}

TEST(TimerTaskTest, DueGroupsReachTheHandlerInOrderOnce) {
  std::mutex lock;
  std::condition_variable done;
  std::vector<std::string> seen;
  TimerTask task([&](std::string_view name, ByteView params) {
    std::lock_guard guard(lock);
    seen.push_back(std::string(name) + ":" + std::to_string(params.size()));
    done.notify_all();
  });
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  // The earlier group, added last, still comes first.
  task.Add(now + 2, {"b", {1, 2}});
  // Items that share a due time run in insertion order, so b comes before c. The handler gets the
  // item's name and bytes, recorded here as name:size.
  task.Add(now + 2, {"c", {3}});
  task.Add(now + 1, {"a", {}});
  // Due an hour from now, this group cannot run within the 10-second wait, so exactly three calls
  // are expected.
  task.Add(now + 3600, {"later", {}});
  std::unique_lock guard(lock);
  ASSERT_TRUE(done.wait_for(guard, std::chrono::seconds(10), [&] { return seen.size() >= 3; }));
  EXPECT_EQ(seen, (std::vector<std::string>{"a:0", "b:2", "c:1"}));
}

TEST(TimerTaskTest, DispatchCallsRegisteredClassesOnly) {
  int calls = 0;
  // Dispatch looks handlers up by class name in a process-wide table. An unknown name is skipped
  // without a call, so only the first dispatch's three bytes are counted.
  RegisterTickClass("counter-of-this-test", [&](std::string_view, ByteView params) { calls += params.size(); });
  DispatchTick("counter-of-this-test", Bytes{1, 2, 3});
  DispatchTick("unknown-class", Bytes{1});
  EXPECT_EQ(calls, 3);
}

}  // namespace
}  // namespace keystore
