/*
 * Builds WalletPasswords from two environment variables, each read through EnvironmentOr, which
 * returns the variable's text when it is set and non-empty and the fallback otherwise.
 */
#include "keystore/store/wallet_passwords.h"

#include <cstdlib>

namespace keystore::store {
namespace {

std::string EnvironmentOr(const char* name, const char* fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != '\0' ? text : fallback;
}

}  // namespace

WalletPasswords WalletPasswordsFromEnvironment() {
  return {EnvironmentOr("IMTEST_WALLET_PASSWORD", kDefaultWalletPassword),
          EnvironmentOr("IMTEST_NET_PASSWORD", kDefaultNetPassword)};
}

}  // namespace keystore::store
