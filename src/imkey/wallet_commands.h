#pragma once
// imkey's wallet commands: a new wallet file with one key store, and the
// structure of a wallet file. Passwords come from the environment
// (IMTEST_WALLET_PASSWORD, IMTEST_NET_PASSWORD), never from the command line.
#include <string>

#include "imkey/answer.h"

namespace keystore::cli {


// Refuses a file that exists: overwriting it would lose the sealed seed it holds.
Answer WalletCreate(const std::string& file, const std::string& prefix);
// Key stores, entry counts and address texts; never a secret.
Answer WalletShow(const std::string& file);

}  // namespace keystore::cli
