#pragma once
// KeyTreeGenerator: the BIP-32 tree of a mnemonic's BIP-39 seed, walked along
// BIP-44 style paths, every key it derives kept in a cache by path text.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "keystore/common/bytes.h"
#include "keystore/keytree/bip32.h"
#include "keystore/result/error.h"

namespace keystore::keytree {

struct IndexKey {
  std::string path;
  ExtendedKey key;
};

class KeyTreeGenerator {
 public:
  KeyTreeGenerator(SecretText mnemonic, SecretText passphrase, const ExtendedKey& masterKey);
  KeyTreeGenerator(const KeyTreeGenerator&) = delete;
  KeyTreeGenerator& operator=(const KeyTreeGenerator&) = delete;

  ValueWithFailure<SecureBytes> GetSeed() const;
  ValueWithFailure<ExtendedKey> GetMasterKey();
  ValueWithFailure<ExtendedKey> GetPurposeKey(std::uint32_t purpose);
  ValueWithFailure<ExtendedKey> GetCoinTypeKey(std::uint32_t purpose, std::uint32_t coinType);
  ValueWithFailure<ExtendedKey> GetAccountKey(std::uint32_t purpose, std::uint32_t coinType, std::uint32_t account);
  ValueWithFailure<ExtendedKey> GetChangeKey(std::uint32_t purpose, std::uint32_t coinType, std::uint32_t account,
                                             std::uint32_t change);
  ValueWithFailure<IndexKey> GetIndexKey(std::uint32_t purpose, std::uint32_t coinType, std::uint32_t account,
                                         std::uint32_t change, std::uint32_t index);
  std::string_view GetMnemonic() const { return mnemonic_.view(); }
  std::string_view GetPassphrase() const { return passphrase_.view(); }

  // How many keys the cache holds.
  std::size_t CachedKeys() const;

 private:
  ValueWithFailure<ExtendedKey> KeyAt(std::span<const std::uint32_t> numbers);

  SecretText mnemonic_;
  SecretText passphrase_;
  ExtendedKey masterKey_;
  mutable std::mutex lock_;
  std::map<std::string, ExtendedKey> keys_;
};

// The generator of a mnemonic (an empty passphrase unless given); 40017 when
// its seed gives no valid master key.
ValueWithError<std::unique_ptr<KeyTreeGenerator>> NewKeyTreeGeneratorByMnemonic(std::string_view mnemonic,
                                                                                std::string_view passphrase = {});

// Cache text of a path: hardened-style "'" on the first three levels as the
// numbers are passed, e.g. m/2147483692'/2147484381'/2147483648'/0/0.
std::string KeyTreePathText(std::span<const std::uint32_t> numbers);

}  // namespace keystore::keytree
