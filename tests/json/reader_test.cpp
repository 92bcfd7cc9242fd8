// Reading hostile text: nesting limits, invalid UTF-8 and bounded error texts.
#include "json/reader.h"

#include <gtest/gtest.h>

#include "json/codec.h"

namespace {

// Builds `levels` opening brackets followed by as many closing ones, so nested(3) is "[[[]]]":
// valid JSON whose depth is exactly `levels`.
std::string nested(std::size_t levels, char open = '[', char close = ']') {
  return std::string(levels, open) + std::string(levels, close);
}

TEST(JsonReader, NestingIsLimitedOutsideStringsOnly) {
  // The wrapping object counts as one level, so {"a": around kMaxDepth - 1 arrays reaches
  // kMaxDepth and passes, while kMaxDepth arrays inside it go one over. In the string case the
  // escaped quote does not close the text, so its 2003 brackets never count. In the last case "\\"
  // is an escaped backslash, so the quote after it does close the text, and the arrays that
  // follow, inside the outer array, reach kMaxDepth + 1.
  struct Case {
    std::string text;
    bool tooDeep;
  } cases[] = {
      {nested(json::kMaxDepth), false},
      {nested(json::kMaxDepth + 1), true},
      {nested(100000), true},
      {R"({"a":)" + nested(json::kMaxDepth - 1) + "}", false},
      {R"({"a":)" + nested(json::kMaxDepth) + "}", true},
      // Brackets and escaped quotes inside texts do not nest.
      {R"(["\"[[[)" + std::string(2000, '[') + R"("])", false},
      {R"(["\\",)" + nested(json::kMaxDepth) + "]", true},
  };
  for (const auto& c : cases) {
    // Only the first 40 characters go into the trace, since some inputs are 100000 characters
    // long.
    SCOPED_TRACE(c.text.substr(0, 40));
    json::Document doc;
    std::string error;
    try {
      doc = json::parseDocument(c.text);
    } catch (const json::DecodeError& e) {
      error = e.what();
    }
    // An empty error means parsing succeeded; the literal message ties these cases to a limit of
    // 512.
    EXPECT_EQ(error, c.tooDeep ? "json: nesting deeper than 512 levels" : "");
  }
}

// An object of n keys costs n² / 2 comparisons in the ordered document.
TEST(JsonReader, KeysAreLimitedPerObjectOutsideStringsOnly) {
  // Writes keys k0, k1, ... each mapped to `value`, so object(2) is {"k0":0,"k1":0}; passing
  // another object as `value` nests it under every key.
  const auto object = [](std::size_t keys, const std::string& value = "0") {
    std::string text = "{";
    for (std::size_t i = 0; i < keys; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + value;
    return text + "}";
  };
  // The nested case holds kMaxObjectKeys objects of kMaxObjectKeys keys each, far more keys in
  // total than one object may have, yet it passes because the limit applies to each object, not to
  // the document.
  struct Case {
    std::string text;
    bool tooMany;
  } cases[] = {
      {object(json::kMaxObjectKeys), false},
      {object(json::kMaxObjectKeys + 1), true},
      {object(80000), true},
      // Each object counts its own keys, nested ones too.
      {object(json::kMaxObjectKeys, object(json::kMaxObjectKeys)), false},
      {"[" + object(json::kMaxObjectKeys) + "," + object(json::kMaxObjectKeys) + "]", false},
      {object(2, object(json::kMaxObjectKeys + 1)), true},
      // Colons inside texts are no keys.
      {R"({"a":")" + std::string(5000, ':') + R"("})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    std::string error;
    try {
      json::parseDocument(c.text);
    } catch (const json::DecodeError& e) {
      error = e.what();
    }
    EXPECT_EQ(error, c.tooMany ? "json: an object of more than 256 keys" : "");
  }
}

// Decoding reports no error for bad bytes: each byte that cannot start or continue a valid
// character becomes its own U+FFFD. So the cut three-byte sequence E4 B8 gives two replacements
// and the surrogate encoding ED A0 80 gives three.
TEST(JsonReader, InvalidUtf8ReadsAsReplacementCharacters) {
  struct Case {
    std::string text;
    std::string value;
  } cases[] = {
      {"\"cut \xE4\xB8\"", "cut \uFFFD\uFFFD"},
      {"\"\xFF\"", "\uFFFD"},
      {"\"\xC0\xAF\"", "\uFFFD\uFFFD"},      // overlong slash
      {"\"\xED\xA0\x80\"", "\uFFFD\uFFFD\uFFFD"},  // surrogate
      {"\"好\"", "好"},
  };
  for (const auto& c : cases) {
    std::string value;
    EXPECT_FALSE(json::decode(c.text, value)) << c.text;
    EXPECT_EQ(value, c.value);
  }
}

TEST(JsonReader, ErrorTextsQuoteAtMostABoundedPiece) {
  const std::string huge(100000, '7');
  std::int64_t n = 0;
  // One hundred thousand digits do not fit in an int64, so decoding fails, and its message must
  // still stay near kMaxErrorBytes; the extra 3 allows for the three-byte ellipsis "…".
  auto err = json::decode(huge, n);
  ASSERT_TRUE(err);
  EXPECT_LE(err->size(), json::kMaxErrorBytes + 3);
  err = json::decode("\"" + std::string(100000, 'x') + "\\q\"", n);
  ASSERT_TRUE(err) << "a bad escape at the end of a huge text";
  EXPECT_LE(err->size(), json::kMaxErrorBytes + 3);
  // The excerpt keeps the opening quote and 63 characters of the serialized text, then appends the
  // ellipsis.
  EXPECT_EQ(json::excerpt(json::Document(std::string(1000, 'y'))), "\"" + std::string(63, 'y') + "…");
  // Never cut inside a character.
  const std::string cut = json::excerpt(json::Document(std::string(100, 'a') + "好"));
  EXPECT_TRUE(json::isValidUtf8(cut));
}

}  // namespace
