#pragma once
// The result code catalogue: every code is registered once with its
// description; a second registration of a code is refused. The catalogue is
// made on first use with the support codes 0 to 2 and then the key store codes
// 40001 to 40021; a repeated code among them stops the process.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "keystore/common/results.h"

namespace keystore {

inline constexpr std::uint64_t ERROR_CODE_success = 0;
inline constexpr std::uint64_t ERROR_CODE_system_error_remote = 1;
inline constexpr std::uint64_t ERROR_CODE_system_error_self = 2;

inline constexpr std::uint64_t ERROR_code_Invalid_mnenomic = 40001;
inline constexpr std::uint64_t ERROR_code_password_fail = 40002;
inline constexpr std::uint64_t ERROR_code_seed_password_fail = 40003;
inline constexpr std::uint64_t ERROR_code_coinAddr_password_fail = 40004;
inline constexpr std::uint64_t ERROR_code_netAddr_password_fail = 40005;
inline constexpr std::uint64_t ERROR_code_dhkey_password_fail = 40006;
inline constexpr std::uint64_t ERROR_code_wallet_incomplete = 40007;
inline constexpr std::uint64_t ERROR_code_keystore_index_maximum = 40008;
inline constexpr std::uint64_t ERROR_code_wallet_file_not_exist = 40009;
inline constexpr std::uint64_t ERROR_code_wallet_file_exist = 40010;
inline constexpr std::uint64_t ERROR_code_addr_not_found = 40011;
inline constexpr std::uint64_t ERROR_code_size_too_small = 40012;
inline constexpr std::uint64_t ERROR_code_salt_size_too_small = 40013;
inline constexpr std::uint64_t ERROR_code_version_old = 40014;
inline constexpr std::uint64_t ERROR_code_coin_type_not_exist = 40015;
inline constexpr std::uint64_t ERROR_code_coin_type_addr_not_achieve = 40016;
inline constexpr std::uint64_t ERROR_code_unusable_seed = 40017;
inline constexpr std::uint64_t ERROR_code_private_key_error = 40018;
inline constexpr std::uint64_t ERROR_code_address_already_exists = 40019;
inline constexpr std::uint64_t ERROR_code_keystore_index_not_exist = 40020;
inline constexpr std::uint64_t ERROR_code_addr_password_unequal_seed_password = 40021;

// Inserts the pair when the code is new. A repeated code keeps its first
// description, is logged, and fails with "error code repeat:<code>".
Failure RegisterErrorCode(std::uint64_t code, std::string_view description);

// The registered description of a code, if any.
std::optional<std::string> ErrorCodeDescription(std::uint64_t code);

// Makes the catalogue now rather than on first use.
void BuildErrorCodes();

}  // namespace keystore
