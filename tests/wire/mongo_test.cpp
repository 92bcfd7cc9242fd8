// Chat message records and their object identifier and date-time values.
#include <gtest/gtest.h>

#include "check.h"
#include "wire/catalogue.h"

namespace {

using wiretest::decoded;
using wiretest::decodes;

// This is the identifier as 24 lower-case hex digits, the form hex() returns and encode writes.
constexpr const char* kIdHex = "5f1a2b3c4d5e6f7081920a1b";

TEST(MongoRecords, SingleMessageReadsAndLogsBack) {
  // The identifier arrives in the {"$oid":…} form with upper-case digits. "_id" matches no field
  // and is skipped. The two dates carry different offsets.
  const auto messages = decoded<decltype(wire::kReadSingleMsg)::Reply>(
      R"([{"id":{"$oid":"5F1A2B3C4D5E6F7081920A1B"},"msgKey":"a1_b9","MsgID":42,"FromAddr":"a1","ToAddr":"b9",)"
      R"("Content":"5L2g5aW9","MsgType":1,"State":2,"SendTime":1700000000000,"ReadTime":0,"IsOld":0,)"
      R"("updateAt":"2024-02-29T12:34:56.5+08:00","createAt":"2024-02-29T04:34:56Z","_id":"ignored"}])");
  ASSERT_EQ(messages.size(), 1u);
  const mongo::SingleMsg& m = messages[0];
  // Upper-case input comes back as lower-case hex.
  EXPECT_EQ(m.ID.hex(), kIdHex);
  EXPECT_EQ(m.MsgKey, "a1_b9");
  EXPECT_EQ(m.MsgID, 42);
  // Content arrives as base64 text and is held as raw bytes.
  EXPECT_EQ(std::string(m.Content.begin(), m.Content.end()), "你好");
  // The State value 2 equals MSG_STATE_REMOVE.
  EXPECT_EQ(m.State, wire::MSG_STATE_REMOVE);
  // 12:34:56+08:00 minus eight hours is 04:34:56Z, so both dates hold the same unixSeconds.
  EXPECT_EQ(m.UpdateAt.unixSeconds, m.CreateAt.unixSeconds) << "the same instant in two offsets";
  // The fraction ".5" becomes 500000000 nanoseconds.
  EXPECT_EQ(m.UpdateAt.nanos, 500000000);

  // Encoding writes id as plain hex and not as $oid, spells keys as declared, writes Content back
  // as base64, keeps each date in the offset it was read with, and drops the skipped "_id".
  EXPECT_EQ(json::encode(m),
            R"({"id":"5f1a2b3c4d5e6f7081920a1b","MsgKey":"a1_b9","MsgID":42,"FromAddr":"a1","ToAddr":"b9",)"
            R"("Content":"5L2g5aW9","MsgType":1,"State":2,"SendTime":1700000000000,"ReadTime":0,"IsOld":0,)"
            R"("updateAt":"2024-02-29T12:34:56.5+08:00","createAt":"2024-02-29T04:34:56Z"})");
}

TEST(MongoRecords, GroupMessageKeysAndZeroValues) {
  // A zero identifier writes 24 zeros, and a zero date writes midnight of year 1 in UTC.
  EXPECT_EQ(json::encode(mongo::GroupMsg{}),
            R"({"id":"000000000000000000000000","MsgKey":"","MsgID":0,"FromAddr":"","Content":"","MsgType":0,)"
            R"("State":0,"AtList":"","IsOld":0,"updateAt":"0001-01-01T00:00:00Z","createAt":"0001-01-01T00:00:00Z"})");
  // "ID" reaches id by letter case, null on the identifier and the date leaves both at zero, and
  // -3 fits MsgType.
  const auto m = decoded<mongo::GroupMsg>(R"({"ID":null,"AtList":"u1","updateAt":null,"MsgType":-3})");
  EXPECT_TRUE(m.ID.isZero());
  EXPECT_TRUE(m.UpdateAt.isZero());
  EXPECT_EQ(m.AtList, "u1");
  EXPECT_EQ(m.MsgType, -3);
}

TEST(MongoRecords, MessageFieldsOfTheWrongTypeFailTheReply) {
  // 128 is refused while -3 was accepted above, which places MsgType in the signed 8-bit range. A
  // number is refused where a date-time text is expected.
  for (const char* text : {
           R"([{"MsgType":128}])",  // past 8 bits
           R"([{"State":"1"}])", R"([{"Content":"not base64!"}])", R"([{"id":"xyz"}])", R"([{"createAt":"yesterday"}])",
           R"([{"createAt":1700000000}])",  // a number is no date-time
       })
    EXPECT_FALSE(decodes<decltype(wire::kReadGroupMsg)::Reply>(text)) << text;
}

// An identifier is accepted only as a 24-digit hex string in either case, or as an object holding
// exactly one "$oid" key with such a string.
TEST(ObjectId, ReadsHexDigitsTheExtendedFormAndNull) {
  const struct {
    const char* text;
    const char* hex;
  } good[] = {
      {R"("5f1a2b3c4d5e6f7081920a1b")", kIdHex},
      {R"("5F1A2B3C4D5E6F7081920A1B")", kIdHex},
      {R"({"$oid":"5f1a2b3c4d5e6f7081920a1b"})", kIdHex},
      {R"("000000000000000000000000")", "000000000000000000000000"},
  };
  for (const auto& c : good) {
    const auto id = decoded<mongo::ObjectId>(c.text);
    EXPECT_EQ(id.hex(), c.hex) << c.text;
    // Whatever the input form, encoding writes the lower-case hex in quotes.
    EXPECT_EQ(json::encode(id), std::string("\"") + c.hex + "\"");
  }

  auto kept = *mongo::ObjectId::fromHex(kIdHex);
  // decode returns an error that is empty on success. Null counts as success and leaves an
  // existing identifier untouched.
  ASSERT_FALSE(json::decode("null", kept));
  EXPECT_EQ(kept.hex(), kIdHex) << "null leaves the value";

  // Length must be exactly 24 with no padding, and a 12-character raw string is refused. The
  // "$oid" key is case-sensitive and must stand alone.
  for (const char* text : {
           R"("5f1a2b3c4d5e6f7081920a1")",    // 23 digits
           R"("5f1a2b3c4d5e6f7081920a1b0")",  // 25
           R"("5f1a2b3c4d5e6f7081920a1g")",   // not hexadecimal
           R"(" 5f1a2b3c4d5e6f7081920a1")",
           R"("")",
           R"("abcdefghijkl")",  // 12 raw bytes are not an identifier here
           "12345",
           "true",
           R"(["5f1a2b3c4d5e6f7081920a1b"])",
           "{}",
           R"({"$oid":5})",
           R"({"$oid":null})",
           R"({"oid":"5f1a2b3c4d5e6f7081920a1b"})",
           R"({"$OID":"5f1a2b3c4d5e6f7081920a1b"})",
           R"({"$oid":"5f1a2b3c4d5e6f7081920a1b","x":1})",
       })
    EXPECT_FALSE(decodes<mongo::ObjectId>(text)) << text;
}

TEST(ObjectId, ErrorNamesTheField) {
  mongo::SingleMsg m;
  // A decode failure returns error text that quotes the offending value and names the target
  // field.
  const auto error = json::decode(R"({"id":"nope"})", m);
  ASSERT_TRUE(error);
  EXPECT_NE(error->find("\"nope\""), std::string::npos) << *error;
  EXPECT_NE(error->find("into id"), std::string::npos) << *error;
}

// Each case gives the input text, the fields expected from it, and the text expected when it is
// encoded back.
TEST(DateTime, ReadsRfc3339AndWritesItBackInItsOffset) {
  const struct {
    const char* text;
    std::int64_t unixSeconds;
    std::int32_t nanos;
    std::int32_t offsetMinutes;
    const char* written;
  } cases[] = {
      {"2024-02-29T12:34:56Z", 1709210096, 0, 0, "2024-02-29T12:34:56Z"},
      {"2024-02-29T12:34:56.5Z", 1709210096, 500000000, 0, "2024-02-29T12:34:56.5Z"},
      {"2024-02-29T12:34:56.123456789+08:00", 1709181296, 123456789, 480, "2024-02-29T12:34:56.123456789+08:00"},
      {"2024-02-29T12:34:56.000-05:30", 1709229896, 0, -330, "2024-02-29T12:34:56-05:30"},
      {"2024-02-29T12:34:56.000100Z", 1709210096, 100000, 0, "2024-02-29T12:34:56.0001Z"},
      // Digits past the nanosecond are dropped, not rounded.
      {"2023-12-31T23:59:59.9999999999Z", 1704067199, 999999999, 0, "2023-12-31T23:59:59.999999999Z"},
      // The offset carries the instant back over a leap day.
      {"2024-03-01T00:30:00+01:00", 1709249400, 0, 60, "2024-03-01T00:30:00+01:00"},
      {"2024-01-01t00:00:00z", 1704067200, 0, 0, "2024-01-01T00:00:00Z"},
      {"2024-01-01T00:00:00+00:00", 1704067200, 0, 0, "2024-01-01T00:00:00Z"},
      {"2024-01-01T00:00:00-00:00", 1704067200, 0, 0, "2024-01-01T00:00:00Z"},
      {"1969-12-31T23:59:59.75Z", -1, 750000000, 0, "1969-12-31T23:59:59.75Z"},
      {"0001-01-01T00:00:00Z", mongo::DateTime::kZeroUnixSeconds, 0, 0, "0001-01-01T00:00:00Z"},
      {"9999-12-31T23:59:59Z", 253402300799, 0, 0, "9999-12-31T23:59:59Z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto t = decoded<mongo::DateTime>(std::string("\"") + c.text + "\"");
    EXPECT_EQ(t.unixSeconds, c.unixSeconds);
    EXPECT_EQ(t.nanos, c.nanos);
    EXPECT_EQ(t.offsetMinutes, c.offsetMinutes);
    // When written back, trailing zeros are trimmed from the fraction, a zero fraction is left
    // out, a zero offset (including "+00:00" and "-00:00") becomes Z, and lower-case t and z
    // become upper case.
    EXPECT_EQ(json::encode(t), std::string("\"") + c.written + "\"");
  }
}

TEST(DateTime, RefusesWhatIsNotAFullRfc3339Text) {
  for (const char* text : {
           "",
           "2024-02-29",
           "2024-02-29T12:34:56",   // no offset
           "2024-02-29 12:34:56Z",  // blank for T
           "2023-02-29T00:00:00Z",  // no leap day that year
           "2024-04-31T00:00:00Z",
           "2024-13-01T00:00:00Z",
           "2024-00-10T00:00:00Z",
           "2024-01-00T00:00:00Z",
           "2024-01-01T24:00:00Z",
           "2024-01-01T23:60:00Z",
           "2024-01-01T23:59:60Z",   // leap second
           "2024-01-01T00:00:00.Z",  // empty fraction
           "2024-01-01T00:00:00,5Z",
           "2024-01-01T00:00:00+0800",
           "2024-01-01T00:00:00+08",
           "2024-01-01T00:00:00+24:00",
           "2024-01-01T00:00:00+08:60",
           "2024-01-01T00:00:00Zjunk",
           "2024-01-01T00:00:00+08:00 ",
           " 2024-01-01T00:00:00Z",
           "24-01-01T00:00:00Z",
           "2024-1-01T00:00:00Z",
           "2024-01-01T0:00:00Z",
           "+2024-01-01T00:00:00Z",
           "2024-01-01T00:00:00.5",
       }) {
    // parse and JSON decoding apply the same rules, so each text must be refused by both.
    EXPECT_FALSE(mongo::DateTime::parse(text)) << text;
    EXPECT_FALSE(decodes<mongo::DateTime>(std::string("\"") + text + "\"")) << text;
  }
  // Date-times are read only from strings, not from numbers or extended-form objects.
  EXPECT_FALSE(decodes<mongo::DateTime>("1709210096"));
  EXPECT_FALSE(decodes<mongo::DateTime>(R"({"$date":"2024-01-01T00:00:00Z"})"));

  auto kept = *mongo::DateTime::parse("2024-01-01T00:00:00Z");
  // As with identifiers, null succeeds and leaves the earlier instant in place.
  ASSERT_FALSE(json::decode("null", kept));
  EXPECT_EQ(kept.unixSeconds, 1704067200) << "null leaves the value";
}

TEST(DateTime, FormatsAnyInstantInItsOffset) {
  // The default value formats as year 1 midnight UTC, the instant kZeroUnixSeconds stands for.
  EXPECT_EQ(mongo::DateTime{}.format(), "0001-01-01T00:00:00Z");
  // At -90 minutes, epoch second 0 reads as 22:30 on the previous day, and 1000 nanoseconds print
  // as ".000001".
  EXPECT_EQ((mongo::DateTime{.unixSeconds = 0, .nanos = 1000, .offsetMinutes = -90}.format()),
            "1969-12-31T22:30:00.000001-01:30");
  // 345 minutes adds 20700 seconds, which moves 12:34:56 UTC to 18:19:56, and 10 nanoseconds print
  // as ".00000001".
  EXPECT_EQ((mongo::DateTime{.unixSeconds = 1709210096, .nanos = 10, .offsetMinutes = 345}.format()),
            "2024-02-29T18:19:56.00000001+05:45");
}

}  // namespace
