/*
 * Tests the logic helpers. Local-time formatting and parsing run under a fixed zone, and the pure
 * text and number helpers are checked against tables of inputs and expected outputs. Parsers are
 * tested both on accepted forms and on rejected ones, including how each one reports failure.
 */
#include "logic/helpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <thread>

namespace {

// Sets TZ for the whole process before each test and re-reads it with tzset, so local-time results
// are fixed at UTC+8. There is no TearDown, so the setting stays in effect afterwards.
class LocalTime : public ::testing::Test {
 protected:
  // A fixed zone with an offset, so local-time mistakes show.
  void SetUp() override {
    ::setenv("TZ", "Asia/Shanghai", 1);
    ::tzset();
  }
};

TEST_F(LocalTime, FormatsDateTimeZeroPadded) {
  // 2024-03-02 09:05:03.007 in UTC+8
  const logic::TimePoint when = logic::TimePoint(std::chrono::milliseconds(1709341503007LL));
  EXPECT_EQ(logic::FormatDateTime(when), "2024-03-02 09:05:03.007");
  // These lengths fix the shapes: 23 characters for date, space, time and three-digit
  // milliseconds; 10 for the date alone; 8 for hh:mm:ss.
  EXPECT_EQ(logic::GetDateTimeString().size(), 23u);
  EXPECT_EQ(logic::GetDateString().size(), 10u);
  EXPECT_EQ(logic::GetTimeString().size(), 8u);
}

TEST_F(LocalTime, ReadsEachTextFormByLength) {
  struct Case {
    const char* text;
    std::int64_t millis;
  } cases[] = {
      {"2024-03-02", 1709308800000LL},
      {"2024-03-02 09:05:03", 1709341503000LL},
      {"2024-03-02 09:05:03.007", 1709341503007LL},
      {"2024-02-29", 1709136000000LL},
  };
  // FromTimeString returns false on success, so ASSERT_FALSE expects each text to parse. The form
  // is picked from the text's length: date, date-time, or date-time with milliseconds.
  for (const auto& c : cases) {
    logic::TimePoint t;
    ASSERT_FALSE(logic::FromTimeString(c.text, t)) << c.text;
    EXPECT_EQ(logic::UnixMilli(t), c.millis) << c.text;
  }
  logic::TimePoint t;
  // A time of day alone is accepted; its date part falls in year 0, far before the Unix epoch.
  ASSERT_FALSE(logic::FromTimeString("09:05:03", t));
  EXPECT_LT(logic::UnixMilli(t), -62000000000000LL) << "a time of day alone lies in year 0";
}

TEST_F(LocalTime, RejectsTextsThatDoNotMatchTheirForm) {
  // Each text has a known length or a near form but fails on content: a wrong separator, a day or
  // hour out of range, a comma before the milliseconds, a missing leading zero, or text that is
  // empty or not digits.
  for (const char* bad : {"2024-03-02x", "2023-02-29", "2024-13-01", "2024/03/02", "2024-03-02T09:05:03",
                          "2024-03-02 25:00:00", "2024-03-02 09:05:03,007", "9:05:03", "", "abcdefgh"}) {
    logic::TimePoint t;
    EXPECT_TRUE(logic::FromTimeString(bad, t)) << bad;
  }
}

TEST(Text, FileTitle) {
  struct Case {
    const char* path;
    const char* title;
  } cases[] = {
      {"C:\\tests\\load.json", "load"},
      {"a.b.c", "a.b"},
      {"tests.v2\\scenario", "scenario"},
      {".json", ""},
      {"D:\\runs\\smoke.test.json", "smoke.test"},
      {"/x/y/run", "run"},
      {"plain", "plain"},
      {"dir.d/", ""},
  };
  // The title is what follows the last slash or backslash, minus its last extension. For example,
  // "a.b.c" gives "a.b", a dot in a directory such as "tests.v2" is ignored, and a trailing
  // separator gives "".
  for (const auto& c : cases) EXPECT_EQ(logic::GetFileTitle(c.path), c.title) << c.path;
}

TEST(Text, TimeIntervalInChineseUnits) {
  struct Case {
    std::int64_t seconds;
    const char* text;
  } cases[] = {{0, "0秒"},
               {59, "59秒"},
               {60, "1分"},
               {3600, "1小时"},
               {3661, "1小时1分1秒"},
               {90061, "1天1小时1分1秒"},
               {34560000, "1年35天"},
               {-5, ""}};
  // Zero units are omitted, and 34560000 s is 400 days, which gives 1年35天, so a year counts 365
  // days. Negative input gives "", and zero gives 0秒.
  for (const auto& c : cases) EXPECT_EQ(logic::GetTimeIntervalString(c.seconds), c.text) << c.seconds;
}

TEST(Text, RandomStringsUseTheAlphabetAndDifferAcrossThreads) {
  const std::string s = logic::GetRandomString(32);
  ASSERT_EQ(s.size(), 32u);
  EXPECT_EQ(s.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"), std::string::npos);

  constexpr int kThreads = 8;
  std::vector<std::string> results(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) threads.emplace_back([&, i] { results[i] = logic::GetRandomString(32); });
  for (auto& t : threads) t.join();
  // All eight strings must differ, which fails if threads draw the same sequence.
  EXPECT_EQ(std::set<std::string>(results.begin(), results.end()).size(), static_cast<std::size_t>(kThreads));
}

TEST(Text, ToStringOfEachKind) {
  EXPECT_EQ(logic::ToString(true), "true");
  EXPECT_EQ(logic::ToString(std::int64_t{7}), "7");
  EXPECT_EQ(logic::ToString(std::uint8_t{200}), "200");
  // A float is printed as its widened double value, so 0.1f shows every digit of its binary value.
  // Exponent form appears at 1e6 and 1e-5, while 123456 and 0.0001 stay fixed.
  EXPECT_EQ(logic::ToString(0.5f), "0.5");
  EXPECT_EQ(logic::ToString(0.1f), "0.10000000149011612");
  EXPECT_EQ(logic::ToString(1e6), "1e+06");
  EXPECT_EQ(logic::ToString(123456.0), "123456");
  EXPECT_EQ(logic::ToString(0.0001), "0.0001");
  EXPECT_EQ(logic::ToString(0.00001), "1e-05");
  EXPECT_EQ(logic::ToString(std::string("a")), "a");
  EXPECT_EQ(logic::ToString(std::vector<std::int64_t>{1, 2}), "[1,2]");
}

TEST(Text, ParseNumberReadsSignedDecimals) {
  struct Case {
    const char* text;
    bool ok;
    std::int64_t value;
  } cases[] = {{"42", true, 42},
               {"-7", true, -7},
               {"+7", true, 7},
               {"9223372036854775807", true, INT64_MAX},
               {"9223372036854775808", false, 0},
               {"", false, 0},
               {"1.5", false, 0},
               {" 1", false, 0},
               {"+-1", false, 0},
               {"0x10", false, 0}};
  for (const auto& c : cases) {
    std::int64_t out = -99;
    // A returned error text means failure, and an empty result means success. On failure the
    // output keeps its prior value of -99. One leading sign is allowed.
    const auto err = logic::ParseNumber(out, c.text);
    EXPECT_EQ(!err, c.ok) << c.text;
    EXPECT_EQ(out, c.ok ? c.value : -99) << c.text;
  }
  std::int64_t out = 0;
  EXPECT_NE(logic::ParseNumber(out, "9223372036854775808")->find("out of range"), std::string::npos);
  double unsupported = 0;
  // A target type other than the integer ones gets this fixed message without any parsing.
  EXPECT_EQ(logic::ParseNumber(unsupported, "1"), "类型不正确");
}

TEST(Text, ArrayExtendGrowsButNeverShrinks) {
  // Shorter vectors are padded with value-initialized elements, and a smaller size leaves the
  // vector unchanged.
  EXPECT_EQ(logic::ArrayExtend(std::vector<int>{1, 2, 3, 4, 5}, 3).size(), 5u);
  EXPECT_EQ(logic::ArrayExtend(std::vector<int>{7, 8}, 4), (std::vector<int>{7, 8, 0, 0}));
}

}  // namespace

namespace {

TEST(Text, DurationsInSecondsOrWithAUnit) {
  using std::chrono::milliseconds;
  // Bare numbers are seconds, and s, m or h are the only units; fractions scale, so 1.25 gives
  // 1250 ms. Input of 1e9h is rejected because it does not fit in nanoseconds.
  const std::pair<const char*, std::optional<std::chrono::nanoseconds>> cases[] = {
      {"90", std::chrono::seconds(90)},  {"90s", std::chrono::seconds(90)}, {"15m", std::chrono::minutes(15)},
      {"2h", std::chrono::hours(2)},     {"0.5h", std::chrono::minutes(30)}, {"1.25", milliseconds(1'250)},
      {"0", std::chrono::seconds(0)},    {"", std::nullopt},                 {"s", std::nullopt},
      {"-1", std::nullopt},              {"5 s", std::nullopt},              {"5ms", std::nullopt},
      {"1e9h", std::nullopt},            {"nan", std::nullopt},              {"2d", std::nullopt},
      {"+1", std::nullopt},              {"inf", std::nullopt},              {"1m1s", std::nullopt},
      {"1.5h", std::chrono::minutes(90)}};
  for (const auto& [text, expected] : cases) EXPECT_EQ(logic::ParseDuration(text), expected) << text;
}

}  // namespace
