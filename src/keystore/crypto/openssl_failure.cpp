/*
 * Reports only the earliest queued OpenSSL error, then clears the rest so they never show up in a
 * later failure's text.
 */
#include "keystore/crypto/openssl_failure.h"

#include <openssl/err.h>

#include <string>

namespace keystore::crypto {

Failure OpenSslFailure(std::string_view what) {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return Failure(std::string(what));
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return Failure(std::string(what) + ": " + text);
}

}  // namespace keystore::crypto
