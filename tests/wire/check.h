#pragma once
// Shared checks of the wire record tests.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "json/codec.h"

namespace wiretest {

// `value` is written exactly as `expected`, and what a server reads back from
// that text is written the same way again.
template <class R>
void expectWritten(const R& value, std::string_view expected) {
  const std::string text = json::encode(value);
  EXPECT_EQ(text, expected);
  R back{};
  const auto error = json::decode(text, back);
  ASSERT_FALSE(error) << *error;
  EXPECT_EQ(json::encode(back), text) << "after reading it back";
}

// The value read from `text`; fails the test when it does not decode.
template <class T>
T decoded(std::string_view text) {
  T value{};
  const auto error = json::decode(text, value);
  EXPECT_FALSE(error) << text << ": " << error;
  return value;
}

// Whether `text` decodes as a T; for tables of texts that must fail.
template <class T>
bool decodes(std::string_view text) {
  T value{};
  return !json::decode(text, value);
}

}  // namespace wiretest
