/*
 * Checks the JSON writer's output helpers against exact expected text: string escaping, float
 * formatting at 32 or 64 bits, Base64 in both directions, ASCII-only case folding and UTF-8
 * repair. Each test runs a table of inputs through one function and compares the result byte for
 * byte.
 */
#include "json/writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Wraps appendString into an empty buffer so each case compares the whole quoted output.
std::string str(std::string_view text) {
  std::string out;
  json::appendString(out, text);
  return out;
}

TEST(JsonWriter, EscapesTextTheWayPeersExpect) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", R"("plain")"},
      {"a<b>&c", R"("a\u003cb\u003e\u0026c")"},
      {"q\"b\\", R"("q\"b\\")"},
      {"\n\r\t", R"("\n\r\t")"},
      {std::string("\x01\x1f", 2), R"("\u0001\u001f")"},
      {"\x7f", "\"\x7f\""},
      {"中文", "\"中文\""},
      {"\xE2\x80\xA8\xE2\x80\xA9", R"("\u2028\u2029")"},
      {"bad\xff!", R"("bad\ufffd!")"},
      {"\xC0\x80", R"("\ufffd\ufffd")"},            // overlong NUL
      {"\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},  // surrogate half
      {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
      {"\xE4\xB8", R"("\ufffd\ufffd")"},  // cut short
  };
  for (const auto& c : cases) EXPECT_EQ(str(c.in), c.out) << c.in;
}

TEST(JsonWriter, FloatsUseShortestFormAtTheirWidth) {
  // `bits` picks the width whose shortest form is printed: 0.1f prints as 0.1 at 32 bits but shows
  // its full double value at 64. Plain notation holds up to 1e20 and down to 0.000001; 1e21 and
  // 1e-7 switch to exponents, and NaN becomes null.
  struct Case {
    double value;
    int bits;
    const char* out;
  } cases[] = {
      {0.5, 32, "0.5"},
      {0.1f, 32, "0.1"},
      {0.1f, 64, "0.10000000149011612"},
      {0, 64, "0"},
      {-2.25, 64, "-2.25"},
      {1e20, 64, "100000000000000000000"},
      {1e21, 64, "1e+21"},
      {1e-7, 64, "1e-7"},
      {1.5e-10, 64, "1.5e-10"},
      {0.000001, 64, "0.000001"},
      {3, 32, "3"},
      {std::nan(""), 64, "null"},
  };
  for (const auto& c : cases) {
    std::string out;
    json::appendFloat(out, c.value, c.bits);
    EXPECT_EQ(out, c.out) << c.value;
  }
}

TEST(JsonWriter, Base64RoundTripsAndRejectsBadText) {
  const std::string samples[] = {"", "f", "fo", "foo", "foob", "fooba", "foobar", std::string("\0\xff\x10", 3)};
  const char* encoded[] = {"", "Zg==", "Zm8=", "Zm9v", "Zm9vYg==", "Zm9vYmE=", "Zm9vYmFy", "AP8Q"};
  for (std::size_t i = 0; i < std::size(samples); ++i) {
    const auto& s = samples[i];
    EXPECT_EQ(json::base64Encode(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()), encoded[i]);
    std::string back;
    ASSERT_TRUE(json::base64Decode(encoded[i], back));
    EXPECT_EQ(back, s);
  }
  // Padding must complete a group of four and end the text, and spaces and the URL-safe characters
  // - and _ are refused.
  for (const char* bad : {"Zg=", "Z===", "Zm9v YmFy", "Zg==Zg==", "Zm-_", "=Zg="}) {
    std::string out;
    EXPECT_FALSE(json::base64Decode(bad, out)) << bad;
  }
}

TEST(JsonWriter, FoldsOnlyAsciiLetters) {
  EXPECT_TRUE(json::equalFoldAscii("UserAddr", "useraddr"));
  EXPECT_FALSE(json::equalFoldAscii("UserAddr", "user_addr"));
  // Only ASCII letters fold, so Ä and ä stay different; toValidUtf8 turns the stray byte into EF
  // BF BD, the UTF-8 form of U+FFFD.
  EXPECT_FALSE(json::equalFoldAscii("Ä", "ä"));
  EXPECT_EQ(json::toValidUtf8("a\xff"
                              "b"),
            "a\xEF\xBF\xBD"
            "b");
}

}  // namespace
