/*
 * Keeps the process-wide catalogue of result codes and their descriptions, built by a
 * function-local static on first use. The constructor registers the support group and then the key
 * store group through the same Register path that later callers use. A repeat among these built-in
 * codes stops the process, because a constructor has no result to return. Registrations and
 * lookups share one mutex, so they may run from any thread.
 */
#include "keystore/result/codes.h"

#include <map>
#include <mutex>
#include <span>

#include "keystore/result/log_zero.h"
#include "keystore/result/helpers.h"

namespace keystore {
namespace {

struct CodeEntry {
  std::uint64_t code;
  std::string_view description;
};

// The support package's codes, each group in ascending order.
constexpr CodeEntry kSupportCodes[] = {
    {ERROR_CODE_success, "成功"},
    {ERROR_CODE_system_error_remote, "系统错误--远程节点"},
    {ERROR_CODE_system_error_self, "系统错误--自己节点"},
};

// The key store configuration's codes.
constexpr CodeEntry kKeystoreCodes[] = {
    {ERROR_code_Invalid_mnenomic, "助记词无效"},
    {ERROR_code_password_fail, "密码错误"},
    {ERROR_code_seed_password_fail, "种子密码错误"},
    {ERROR_code_coinAddr_password_fail, "钱包地址密码错误"},
    {ERROR_code_netAddr_password_fail, "网络地址密码错误"},
    {ERROR_code_dhkey_password_fail, "协商密钥密码错误"},
    {ERROR_code_wallet_incomplete, "密钥文件损坏，不完整"},
    {ERROR_code_keystore_index_maximum, "传入的密钥库索引太大，对应密钥库不存在"},
    {ERROR_code_wallet_file_not_exist, "钱包文件不存在"},
    {ERROR_code_wallet_file_exist, "钱包文件已存在"},
    {ERROR_code_addr_not_found, "未找到此地址"},
    {ERROR_code_size_too_small, "字节长度太小"},
    {ERROR_code_salt_size_too_small, "加解密盐字节长度太小"},
    {ERROR_code_version_old, "版本太旧，需要升级新版本"},
    {ERROR_code_coin_type_not_exist, "CoinType不存在"},
    {ERROR_code_coin_type_addr_not_achieve, "CoinType地址生成算法未实现"},
    {ERROR_code_unusable_seed, "不能使用的种子"},
    {ERROR_code_private_key_error, "私钥不合法"},
    {ERROR_code_address_already_exists, "该地址已经存在"},
    {ERROR_code_keystore_index_not_exist, "未找到索引对应密钥库"},
    {ERROR_code_addr_password_unequal_seed_password, "地址密码与钱包密码不一至"},
};

struct Catalogue {
  Catalogue() {
    // The support group goes in first, so a key store code equal to a support code is the one
    // reported as the repeat.
    for (const auto& group : {std::span<const CodeEntry>(kSupportCodes), std::span<const CodeEntry>(kKeystoreCodes)}) {
      for (const auto& [code, description] : group) {
        // Later registrations get this Failure back instead; only the built-in tables are fatal.
        if (Failure err = Register(code, description)) FatalStop(err.Text());
      }
    }
  }

  Failure Register(std::uint64_t code, std::string_view description) {
    {
      std::lock_guard guard(lock);
      // try_emplace leaves an existing entry untouched, so .second is false for a repeat and the
      // first description stays.
      if (descriptions.try_emplace(code, description).second) return {};
    }
    LogZero().Error().Uint("error code repeat", code).Send();
    return Failure("error code repeat:" + std::to_string(code));
  }

  std::mutex lock;
  std::map<std::uint64_t, std::string> descriptions;
};

Catalogue& TheCatalogue() {
  // C++ constructs a function-local static exactly once, even when several threads call this for
  // the first time together.
  static Catalogue catalogue;
  return catalogue;
}

}  // namespace

Failure RegisterErrorCode(std::uint64_t code, std::string_view description) {
  return TheCatalogue().Register(code, description);
}

std::optional<std::string> ErrorCodeDescription(std::uint64_t code) {
  Catalogue& catalogue = TheCatalogue();
  // The lock is needed because Register may insert into descriptions while this lookup runs.
  std::lock_guard guard(catalogue.lock);
  const auto found = catalogue.descriptions.find(code);
  if (found == catalogue.descriptions.end()) return std::nullopt;
  // The description is copied into the optional, so the returned text stays valid after the lock
  // is released.
  return found->second;
}

// The accessor is called only to construct the catalogue, so a built-in repeat stops the process
// here rather than at the first lookup.
void BuildErrorCodes() { TheCatalogue(); }

}  // namespace keystore
