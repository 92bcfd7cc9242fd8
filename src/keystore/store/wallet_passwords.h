#pragma once
// The two passwords of the wallets that the programs make on their own (the
// temporary wallets of user creation, imkey wallet create): never on a
// command line, only from the environment, an unset or empty variable giving
// the default.
#include <string>

namespace keystore::store {

inline constexpr const char* kDefaultWalletPassword = "907135";  // seed and coin addresses
inline constexpr const char* kDefaultNetPassword = "qwmzrt";     // network address and key agreement

struct WalletPasswords {
  std::string seed;
  std::string net;
};

// IMTEST_WALLET_PASSWORD and IMTEST_NET_PASSWORD.
WalletPasswords WalletPasswordsFromEnvironment();

}  // namespace keystore::store
