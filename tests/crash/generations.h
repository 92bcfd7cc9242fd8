#pragma once
// The contents the crash writer saves and the crash tests expect: a resource
// store and a wallet for every generation number (from 1). Each carries its
// number, and the bytes of its file tell whether the rest matches: two
// generations differ throughout and mostly in length, so a file torn between
// them matches neither.
#include <cstdint>
#include <optional>
#include <string>

#include "im/resource.h"
#include "keystore/records/wallet.h"

namespace crashtest {

// The store holds many users (a few slots empty) and groups; the wallet a
// few key stores with many addresses and both collections of imported keys.
// One generation saved to `file` by the program's own save of a fresh store
// or wallet: the failure's text, or empty.
std::string SaveStore(const std::string& file, std::uint64_t generation);
std::string SaveWallet(const std::string& file, std::uint64_t generation);

// The bytes of the file of a generation.
std::string StoreBytes(std::uint64_t generation);
std::string WalletBytes(std::uint64_t generation);

// The number a loaded store or wallet carries.
std::optional<std::uint64_t> StoreNumber(const im::Resource_st& content);
std::optional<std::uint64_t> WalletNumber(const keystore::Wallet& wallet);

}  // namespace crashtest
