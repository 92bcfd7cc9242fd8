/*
 * Checks the json codec against demo records whose field lists come from jsonFields overloads
 * picked through std::type_identity. Each list pairs keys with members: field writes the key
 * whatever its value, omitEmpty drops the key when the value is empty or zero, and embed writes a
 * nested record's keys into the enclosing object. decode returns an error that is empty on
 * success. The tests cover output order and escaping, reading with case-folded keys and null, type
 * errors, float32 and int64 bounds, encodeList and round trips.
 */
#include "json/codec.h"

#include <gtest/gtest.h>

namespace demo {

struct Base {
  std::string Type;
  std::int64_t Count = 0;
  float Time = 0;
  std::vector<std::string> Dynamic;
};
constexpr auto jsonFields(std::type_identity<Base>) {
  return std::tuple{json::field("操作", &Base::Type), json::field("数量", &Base::Count),
                    json::field("时间", &Base::Time), json::field("动态", &Base::Dynamic)};
}

struct Entry {
  Base base;
  std::int64_t UserIndex = 0;
  std::string Content;
  std::vector<std::int64_t> Ids;
};
constexpr auto jsonFields(std::type_identity<Entry>) {
  // embed puts Base's keys at the top level of an Entry's object, ahead of Entry's own, in the
  // order listed here.
  return std::tuple{json::embed(&Entry::base), json::omitEmpty("用户索引", &Entry::UserIndex),
                    json::omitEmpty("内容", &Entry::Content), json::omitEmpty("编码集", &Entry::Ids)};
}

struct Wire {
  std::string Addr;
  std::optional<std::string> Nickname;
  std::optional<std::int64_t> State;
  std::optional<std::int64_t> Range;
  json::Bytes Content;
  std::int8_t Small = 0;
  bool Flag = false;
  std::vector<Base> List;
  std::shared_ptr<Base> Slot;
};
constexpr auto jsonFields(std::type_identity<Wire>) {
  // On optionals, omitEmpty drops only an empty optional, so a nickname set to "" or a state of 0
  // is still written. range uses field and is written as null when empty.
  return std::tuple{json::field("addr", &Wire::Addr),       json::omitEmpty("nickname", &Wire::Nickname),
                    json::omitEmpty("state", &Wire::State), json::field("range", &Wire::Range),
                    json::field("content", &Wire::Content), json::field("small", &Wire::Small),
                    json::field("flag", &Wire::Flag),       json::field("list", &Wire::List),
                    json::field("slot", &Wire::Slot)};
}

}  // namespace demo

namespace {

TEST(JsonCodec, WritesFieldsInOrderWithTheirOmitRules) {
  demo::Entry e;
  e.base.Type = "睡眠";
  e.base.Time = 0.25f;
  // A UserIndex of 0 and empty Content and Ids are dropped, while Base's zero Count and empty
  // Dynamic are written.
  EXPECT_EQ(json::encode(e), R"({"操作":"睡眠","数量":0,"时间":0.25,"动态":[]})");
  e.UserIndex = 3;
  e.Ids = {1, -2};
  e.Content = "<hi>";
  EXPECT_EQ(json::encode(e),
            R"({"操作":"睡眠","数量":0,"时间":0.25,"动态":[],"用户索引":3,"内容":"\u003chi\u003e","编码集":[1,-2]})");

  demo::Wire w;
  // In a default Wire, empty optionals under omitEmpty vanish, while the one under field and the
  // null shared_ptr become null.
  EXPECT_EQ(json::encode(w), R"({"addr":"","range":null,"content":"","small":0,"flag":false,"list":[],"slot":null})");
  w.Nickname = "";
  w.State = 0;
  w.Range = 7;
  w.Content = {0x00, 0xff};
  w.Slot = std::make_shared<demo::Base>();
  // Bytes are written as base64 text, so {0x00, 0xff} gives AP8=.
  EXPECT_EQ(json::encode(w),
            R"({"addr":"","nickname":"","state":0,"range":7,"content":"AP8=","small":0,"flag":false,"list":[],)"
            R"("slot":{"操作":"","数量":0,"时间":0,"动态":[]}})");
}

TEST(JsonCodec, ReadsExactKeysFirstThenIgnoringCase) {
  demo::Wire w;
  // Keys match whatever their case. Unknown keys with any value are skipped, so ADDR and Small
  // fill addr and small.
  ASSERT_FALSE(json::decode(R"({"ADDR":"x","unknown":[1,{}],"Small":-5,"flag":true})", w));
  EXPECT_EQ(w.Addr, "x");
  EXPECT_EQ(w.Small, -5);
  EXPECT_TRUE(w.Flag);

  demo::Wire exact;
  ASSERT_FALSE(json::decode(R"({"addr":"exact","Addr":"folded"})", exact));
  EXPECT_EQ(exact.Addr, "folded") << "a later key overrides, as in the text";
}

TEST(JsonCodec, NullLeavesZeroAndEmptiesOptionals) {
  demo::Wire w;
  w.Addr = "keep";
  w.State = 4;
  w.List.resize(2);
  // null leaves a plain string as it was, but empties an optional, a vector and a shared_ptr.
  ASSERT_FALSE(json::decode(R"({"addr":null,"state":null,"list":null,"slot":null,"content":null})", w));
  EXPECT_EQ(w.Addr, "keep");
  EXPECT_FALSE(w.State);
  EXPECT_TRUE(w.List.empty());
  EXPECT_FALSE(w.Slot);
}

TEST(JsonCodec, EmbeddedFieldsShareTheObject) {
  demo::Entry e;
  ASSERT_FALSE(json::decode(R"({"操作":"循环开始","数量":3,"用户索引":2,"编码集":[5],"动态":["a","#Team#"]})", e));
  EXPECT_EQ(e.base.Type, "循环开始");
  EXPECT_EQ(e.base.Count, 3);
  EXPECT_EQ(e.UserIndex, 2);
  EXPECT_EQ(e.Ids, std::vector<std::int64_t>{5});
  EXPECT_EQ(e.base.Dynamic, (std::vector<std::string>{"a", "#Team#"}));
}

TEST(JsonCodec, WrongTypesFailTheWholeDocument) {
  // Each text must fail. Integers must be whole, without fraction or exponent, and fit int64;
  // floats must fit float32; types must match; the document must be one object with nothing after
  // it; a trailing comma is refused.
  const char* bad[] = {
      R"({"数量":"3"})",                  // text for an integer
      R"({"数量":1.5})",                  // fraction
      R"({"数量":1.0})",                  // still a fraction in the text
      R"({"数量":1e2})",                  // exponent form
      R"({"数量":9223372036854775808})",  // past int64
      R"({"时间":"0.5"})",
      R"({"时间":1e40})",  // past float32
      R"({"动态":"x"})",
      R"({"动态":[1]})",
      R"({"操作":true})",
      R"([])",
      R"({"操作":"a"} trailing)",
      R"()",
      R"({"操作":"a",})",
  };
  for (const char* text : bad) {
    demo::Entry e;
    EXPECT_TRUE(json::decode(text, e)) << text;
  }
  demo::Wire w;
  // 128 is one past the int8 maximum, !! is not base64, 1 is not a bool and {} is not a list.
  EXPECT_TRUE(json::decode(R"({"small":128})", w));
  EXPECT_TRUE(json::decode(R"({"content":"!!"})", w));
  EXPECT_TRUE(json::decode(R"({"flag":1})", w));
  EXPECT_TRUE(json::decode(R"({"list":{}})", w));
}

// The largest float32 is written 3.4028235e+38, which is past it as a double.
TEST(JsonCodec, Float32ReadsWhatRoundsToAFiniteValue) {
  constexpr float kMax = std::numeric_limits<float>::max();
  const struct {
    const char* text;
    std::optional<float> time;  // none: the document fails
  } cases[] = {
      {R"({"时间":3.4028235e+38})", kMax},
      {R"({"时间":-3.4028235e38})", -kMax},
      {R"({"时间":3.4028234e38})", kMax},
      {R"({"时间":3.4028235677973362e38})", kMax},          // just below halfway to 2^128
      {R"({"时间":3.4028235677973366e38})", std::nullopt},  // halfway: rounds to infinity
      {R"({"时间":1e39})", std::nullopt},
  };
  for (const auto& c : cases) {
    demo::Base b;
    const auto err = json::decode(c.text, b);
    EXPECT_EQ(!err, c.time.has_value()) << c.text;
    if (c.time && !err) {
      EXPECT_EQ(b.Time, *c.time) << c.text;
    }
  }
  // Writing the largest float32 and reading it back must give the same value, so the written text
  // rounds to a finite float.
  demo::Base written{"", 0, kMax, {}}, back;
  ASSERT_FALSE(json::decode(json::encode(written), back)) << json::encode(written);
  EXPECT_EQ(back.Time, kMax);
}

TEST(JsonCodec, ErrorTextNamesFieldAndType) {
  demo::Entry e;
  auto err = json::decode(R"({"数量":"3"})", e);
  ASSERT_TRUE(err);
  EXPECT_NE(err->find("数量"), std::string::npos) << *err;
  EXPECT_NE(err->find("int64"), std::string::npos) << *err;
}

TEST(JsonCodec, IntegerBoundsAndNegativeZero) {
  demo::Entry e;
  // The int64 minimum is read without overflow, and -0 reads as the integer 0.
  ASSERT_FALSE(json::decode(R"({"数量":-9223372036854775808})", e));
  EXPECT_EQ(e.base.Count, std::numeric_limits<std::int64_t>::min());
  ASSERT_FALSE(json::decode(R"({"数量":-0})", e));
  EXPECT_EQ(e.base.Count, 0);
}

TEST(JsonCodec, ListsOfMixedValues) {
  EXPECT_EQ(json::encodeList("测试失败，参数不足", 1), R"(["测试失败，参数不足",1])");
  demo::Base b;
  b.Type = "x";
  // RawText is copied in verbatim, strings are escaped, and a record is written as its object.
  EXPECT_EQ(json::encodeList("a", b, std::string("&"), json::RawText{"{\"k\":1}"}),
            R"(["a",{"操作":"x","数量":0,"时间":0,"动态":[]},"\u0026",{"k":1}])");
  EXPECT_EQ(json::encodeList(), "[]");
}

TEST(JsonCodec, RoundTripsRecords) {
  demo::Wire w;
  w.Addr = "a\xff";
  w.Nickname = "n";
  w.Content = {1, 2, 3};
  w.List = {demo::Base{"t", 2, 1.5f, {"x"}}};
  demo::Wire back;
  ASSERT_FALSE(json::decode(json::encode(w), back));
  // 0xff is not valid UTF-8, so the address reads back with EF BF BD (U+FFFD) in its place.
  EXPECT_EQ(back.Addr, "a\xEF\xBF\xBD");
  EXPECT_EQ(back.Nickname, "n");
  EXPECT_EQ(back.Content, w.Content);
  ASSERT_EQ(back.List.size(), 1u);
  EXPECT_EQ(back.List[0].Time, 1.5f);
  // Apart from that replaced byte, re-encoding the decoded record gives the same text as the
  // original.
  EXPECT_EQ(json::encode(back), json::encode([&] {
              auto c = w;
              c.Addr = back.Addr;
              return c;
            }()));
}

}  // namespace
