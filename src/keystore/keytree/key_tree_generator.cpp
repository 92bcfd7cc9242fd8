/*
 * Builds a BIP-32 key tree from a mnemonic and keeps every derived key in a map keyed by its path
 * text. NewKeyTreeGeneratorByMnemonic computes the BIP-39 seed and master key once, and the
 * generator keeps them together with the mnemonic and passphrase. Each Get...Key call builds its
 * array of child numbers and goes through KeyAt. On a miss, KeyAt derives the parent first,
 * recursively, so every ancestor is cached as well. lock_ guards only the map and is never held
 * while a key is derived.
 */
#include "keystore/keytree/key_tree_generator.h"

#include <array>

#include "keystore/mnemonic/mnemonic.h"

namespace keystore::keytree {
namespace {

// Purpose, coin type and account are written with an apostrophe.
constexpr std::size_t kApostropheLevels = 3;

}  // namespace

// Numbers are printed in full decimal with the hardened bit included, so distinct number lists
// give distinct texts; e.g. {Hardened(44), 0} gives m/2147483692'/0'.
std::string KeyTreePathText(std::span<const std::uint32_t> numbers) {
  std::string text = "m";
  for (std::size_t level = 0; level < numbers.size(); ++level) {
    text += "/" + std::to_string(numbers[level]);
    if (level < kApostropheLevels) text += "'";
  }
  return text;
}

KeyTreeGenerator::KeyTreeGenerator(SecretText mnemonic, SecretText passphrase, const ExtendedKey& masterKey)
    : mnemonic_(std::move(mnemonic)), passphrase_(std::move(passphrase)), masterKey_(masterKey) {}

// The seed is recomputed from the stored mnemonic and passphrase on each call, including the 2048
// PBKDF2 rounds.
ValueWithFailure<SecureBytes> KeyTreeGenerator::GetSeed() const {
  return mnemonic::Bip39Seed(mnemonic_.view(), passphrase_.view());
}

std::size_t KeyTreeGenerator::CachedKeys() const {
  std::lock_guard guard(lock_);
  return keys_.size();
}

ValueWithFailure<ExtendedKey> KeyTreeGenerator::KeyAt(std::span<const std::uint32_t> numbers) {
  const std::string path = KeyTreePathText(numbers);
  {
    std::lock_guard guard(lock_);
    // A hit returns a copy of the cached key.
    if (const auto found = keys_.find(path); found != keys_.end()) return {found->second, {}};
  }
  // Derived outside the lock: two threads may both derive a key, and both are equal.
  // The master key is the one made from the same seed at construction.
  ValueWithFailure<ExtendedKey> key{masterKey_, {}};
  // An empty path is the master key itself. Otherwise the prefix is fetched through KeyAt, so
  // deriving five levels after three are cached costs two child steps.
  if (!numbers.empty()) {
    auto [parent, err] = KeyAt(numbers.first(numbers.size() - 1));
    if (err) return {{}, err};
    key = parent.NewChildKey(numbers.back());
    // Failures are not cached, so a later call derives again.
    if (key.err) return key;
  }
  std::lock_guard guard(lock_);
  // If another thread stored the same path in the meantime, its equal key is overwritten.
  keys_.insert_or_assign(path, key.value);
  return key;
}

// The empty span has the text "m" and yields the master key given at construction.
ValueWithFailure<ExtendedKey> KeyTreeGenerator::GetMasterKey() { return KeyAt({}); }

ValueWithFailure<ExtendedKey> KeyTreeGenerator::GetPurposeKey(std::uint32_t purpose) {
  const std::array numbers{purpose};
  return KeyAt(numbers);
}

ValueWithFailure<ExtendedKey> KeyTreeGenerator::GetCoinTypeKey(std::uint32_t purpose, std::uint32_t coinType) {
  const std::array numbers{purpose, coinType};
  return KeyAt(numbers);
}

ValueWithFailure<ExtendedKey> KeyTreeGenerator::GetAccountKey(std::uint32_t purpose, std::uint32_t coinType,
                                                              std::uint32_t account) {
  const std::array numbers{purpose, coinType, account};
  return KeyAt(numbers);
}

ValueWithFailure<ExtendedKey> KeyTreeGenerator::GetChangeKey(std::uint32_t purpose, std::uint32_t coinType,
                                                             std::uint32_t account, std::uint32_t change) {
  const std::array numbers{purpose, coinType, account, change};
  return KeyAt(numbers);
}

ValueWithFailure<IndexKey> KeyTreeGenerator::GetIndexKey(std::uint32_t purpose, std::uint32_t coinType,
                                                         std::uint32_t account, std::uint32_t change,
                                                         std::uint32_t index) {
  const std::array numbers{purpose, coinType, account, change, index};
  auto [key, err] = KeyAt(numbers);
  // The path text is returned even on failure, paired with a default key.
  return {{KeyTreePathText(numbers), key}, err};
}

ValueWithError<std::unique_ptr<KeyTreeGenerator>> NewKeyTreeGeneratorByMnemonic(std::string_view mnemonic,
                                                                                std::string_view passphrase) {
  auto [seed, err] = mnemonic::Bip39Seed(mnemonic, passphrase);
  if (err) return {nullptr, SystemFail(err)};
  auto [master, masterErr] = NewMasterKey(seed);
  // A seed whose master key BIP-32 rejects maps to ERROR_code_unusable_seed; every other failure
  // becomes a system failure.
  if (masterErr == ErrInvalidKey) return {nullptr, Fail(ERROR_code_unusable_seed)};
  if (masterErr) return {nullptr, SystemFail(masterErr)};
  return {std::make_unique<KeyTreeGenerator>(SecretText(mnemonic), SecretText(passphrase), master), Success()};
}

}  // namespace keystore::keytree
