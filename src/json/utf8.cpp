/*
 * Decodes, checks, repairs and trims UTF-8 byte strings. utf8SequenceLength decodes one sequence
 * and rejects stray or truncated bytes, overlong forms, surrogates and values past U+10FFFF.
 * toValidUtf8 and isValidUtf8 walk a text with it, and shortened moves a byte cut back off
 * continuation bytes.
 */
#include "json/utf8.h"

namespace json {

std::size_t utf8SequenceLength(std::string_view text, std::size_t i, char32_t& rune) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b0 = byte(i);
  std::size_t len;
  char32_t min;
  if (b0 < 0x80) {
    rune = b0;
    return 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    len = 2, min = 0x80, rune = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, min = 0x800, rune = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, min = 0x10000, rune = b0 & 0x07;
  } else {
    return 0;
  }
  if (i + len > text.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    rune = (rune << 6) | (byte(i + k) & 0x3F);
  }
  // Checked only after decoding: E0 80 80 decodes to 0, below min 0x800, so it fails as overlong
  // in the same way a surrogate or a value past U+10FFFF does.
  if (rune < min || rune > 0x10FFFF || (rune >= 0xD800 && rune <= 0xDFFF)) return 0;
  return len;
}

std::string toValidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t rune = 0;
    const std::size_t len = utf8SequenceLength(text, i, rune);
    if (len == 0) {
      // Only the first byte is replaced and the scan resumes at the next one, so each bad byte
      // becomes its own U+FFFD.
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(text.substr(i, len));
      i += len;
    }
  }
  return out;
}

std::string shortened(std::string text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  // The loop below steps back over continuation bytes (10xxxxxx) so the cut lands on a sequence
  // start: for "ab", a 3-byte character, then "c", with maxBytes 4, text[4] and text[3] are
  // continuation bytes, so cut ends at 2 and the result is "ab…".
  std::size_t cut = maxBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text.resize(cut);
  text += "…";
  return text;
}

bool isValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    // ASCII bytes are skipped without decoding; any other byte must begin a whole valid sequence
    // or the text fails.
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    char32_t rune = 0;
    const std::size_t len = utf8SequenceLength(text, i, rune);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

}  // namespace json
