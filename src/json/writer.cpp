/*
 * Number, Base64 and comparison helpers behind the JSON writer. appendFloat formats a double, or
 * the same value narrowed to float when bits is 32, with std::to_chars, and chooses exponent form
 * by magnitude. The Base64 pair wraps OpenSSL's EVP block coders, with base64Decode checking the
 * alphabet and padding itself before decoding. equalFoldAscii is a byte compare that folds only
 * A-Z.
 */
#include "json/writer.h"

#include <openssl/evp.h>

#include <charconv>
#include <cmath>
#include <cstring>

namespace json {

void appendFloat(std::string& out, double value, int bits) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  const double magnitude = std::fabs(value);
  // With bits 32 the thresholds are tested on the float value, so a double whose float rounding
  // reaches 1e21f takes exponent form; zero always stays fixed.
  const bool scientific =
      magnitude != 0 && (bits == 32 ? (static_cast<float>(magnitude) < 1e-6f || static_cast<float>(magnitude) >= 1e21f)
                                    : (magnitude < 1e-6 || magnitude >= 1e21));
  const auto format = scientific ? std::chars_format::scientific : std::chars_format::fixed;
  char buf[64];
  std::to_chars_result res = bits == 32 ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(value), format)
                                        : std::to_chars(buf, buf + sizeof buf, value, format);
  std::size_t n = static_cast<std::size_t>(res.ptr - buf);
  // One exponent digit where the second is not needed: e-07 becomes e-7.
  if (scientific && n >= 4 && buf[n - 4] == 'e' && buf[n - 3] == '-' && buf[n - 2] == '0') {
    buf[n - 2] = buf[n - 1];
    --n;
  }
  out.append(buf, n);
}

std::string base64Encode(const std::uint8_t* data, std::size_t size) {
  // Four characters per started group of three bytes: 5 bytes give 4 * (7 / 3) = 8 characters.
  std::string out(4 * ((size + 2) / 3), '\0');
  if (size == 0) return out;
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(size));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

bool base64Decode(std::string_view text, std::string& out) {
  out.clear();
  if (text.size() % 4 != 0) return false;
  std::size_t padding = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool alpha =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
    if (c == '=') {
      // '=' may sit only in the last two places, and only '=' may follow it: "QQ==" passes, "Q=Q="
      // fails at its first '=', "QQ=Q" fails at the last Q.
      if (i + 2 < text.size()) return false;
      ++padding;
    } else if (!alpha || padding > 0) {
      return false;
    }
  }
  // Empty input is valid and decodes to empty output without calling EVP_DecodeBlock.
  if (text.empty()) return true;
  out.resize(text.size() / 4 * 3);
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return false;
  // EVP_DecodeBlock counts each padded group as three bytes, so the padding is taken off: "QQ=="
  // yields 3, minus 2, leaving 1 byte.
  out.resize(static_cast<std::size_t>(n) - padding);
  return true;
}

bool equalFoldAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace json
