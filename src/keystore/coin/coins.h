#pragma once
// The coin table: the nineteen coin names with their type numbers and
// builders, and the BIP-44 style purpose of each.
#include <cstdint>
#include <string_view>

namespace keystore::coin {

inline constexpr std::string_view kSolanaName = "SOL";
inline constexpr std::uint32_t kHardened = 0x80000000;
inline constexpr std::uint32_t kAccount = kHardened;  // account 0'
inline constexpr std::uint32_t kChange = 0;

// Start-up, after InitCoinTypeCustom: registers every name of the table in order.
void RegisterCoinBuilders();

// 49' for the nested SegWit names, 84' for native SegWit, 86' for Taproot,
// 44' for every other name.
std::uint32_t PurposeOf(std::string_view coinName);

}  // namespace keystore::coin
