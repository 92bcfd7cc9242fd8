/*
 * Returns the NFKD form of UTF-8 text via utf8proc, kept as SecretText. Pure ASCII text is already
 * in NFKD and is copied without calling the library.
 */
#include "keystore/mnemonic/normalize.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstdlib>

namespace keystore::mnemonic {

SecretText Nfkd(std::string_view text) {
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return SecretText(text);
  }
  utf8proc_uint8_t* mapped = nullptr;
  const utf8proc_ssize_t size =
      utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()), static_cast<utf8proc_ssize_t>(text.size()),
                   &mapped, static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPAT | UTF8PROC_DECOMPOSE));
  // A negative size is a utf8proc error code, e.g. for invalid UTF-8; the text is then returned as
  // given.
  if (size < 0) return SecretText(text);
  SecretText out(std::string_view(reinterpret_cast<const char*>(mapped), static_cast<std::size_t>(size)));
  // utf8proc's buffer may be larger than the text; the text is what was written.
  Wipe(mapped, static_cast<std::size_t>(size));
  // utf8proc_map allocates with malloc, so the buffer is released with free.
  std::free(mapped);
  return out;
}

}  // namespace keystore::mnemonic
