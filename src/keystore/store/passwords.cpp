/*
 * Turns password texts into check hashes and sealing keys, and checks texts against them.
 * MakePassword and PasswordOfSlow derive the stored check hash, the fast hash, the slow derivation
 * and the key, following the older or the authenticated way according to Version. Unlock checks a
 * text against the cached fast hash when it can, and otherwise slowly, filling the caches through
 * its references. UnlockSeed and UnlockEntry choose whose hashes apply, and openSeed turns the
 * opened seed into words together with the key that seals new values.
 */
#include "keystore/store/passwords.h"

#include <mutex>

#include "keystore/mnemonic/mnemonic.h"
#include "keystore/sealing/check_hash.h"
#include "keystore/sealing/gcm.h"
#include "keystore/store/new_keystore.h"

namespace keystore::store {
namespace {

// Shared by every operation here that gets an entry whose keystore pointer is null.
const Failure kNoKeystore("entry has no key store");

// Passes a failure through unchanged; otherwise it wraps the key as an Unlocked holding a value.
template <class T>
ValueWithFailure<Unlocked> Opened(ValueWithFailure<T> made) {
  if (made.err) return {std::nullopt, made.err};
  return {std::move(made.value), {}};
}

// Checks a password against the fast hash when there is one, else against
// the stored slow one, and gives the key of its values. A right password
// leaves its fast hash and, for Version 3, its slow derivation in memory, so
// that one operation derives slowly at most once per password.
ValueWithFailure<Unlocked> Unlock(std::string_view text, ByteView checkHash, SecureBytes& fast, SecureBytes& slowKey,
                                  const Keystore& owner) {
  const bool authenticated = sealing::Authenticated(owner.Version);
  if (!fast.empty()) {
    auto [ok, err] = sealing::ValidateCheckHash(text, fast, owner.Salt, owner.RoundsTemp);
    // Once a fast hash exists it decides alone: a wrong text fails here without the slow check.
    if (err || !ok) return {std::nullopt, err};
    if (!authenticated) return Opened(sealing::OlderKey(text, owner.Salt));
    // With a Version 3 key store and a fast hash but no slow key, the code falls through to the
    // slow path below.
    if (!slowKey.empty()) return Opened(sealing::KeyOfSlow(slowKey, owner.Salt));
  }
  auto [made, err] = MakePassword(owner, text);
  if (err) return {std::nullopt, err};
  // A wrong password gives no key and no failure; only a failed derivation is a failure.
  if (!ConstantTimeEqual(made.checkHash, checkHash)) return {std::nullopt, {}};
  // An existing fast hash is kept, while the slow key is always replaced.
  if (fast.empty()) fast = std::move(made.fastHash);
  slowKey = std::move(made.slowKey);
  return {std::move(made.key), {}};
}

}  // namespace

ValueWithFailure<NewPassword> MakePassword(const Keystore& owner, std::string_view text) {
  // The slow hash is made at the key store's Rounds; PasswordOfSlow adds the fast one.
  auto [slow, err] = sealing::HashPassword(text, owner.Salt, owner.Rounds);
  if (err) return {{}, err};
  return PasswordOfSlow(owner, text, std::move(slow));
}

ValueWithFailure<NewPassword> PasswordOfSlow(const Keystore& owner, std::string_view text, SecureBytes slow) {
  NewPassword made;
  auto [fast, fastErr] = sealing::HashPassword(text, owner.Salt, owner.RoundsTemp);
  if (fastErr) return {{}, fastErr};
  made.fastHash = std::move(fast);
  // Before Version 3 the stored check hash is the slow hash itself, and the key comes from the
  // text and salt alone, so no slow key is kept.
  if (!sealing::Authenticated(owner.Version)) {
    auto [key, keyErr] = sealing::OlderKey(text, owner.Salt);
    if (keyErr) return {{}, keyErr};
    made.key = std::move(key);
    made.checkHash = ToBytes(slow);
    return {std::move(made), {}};
  }
  // For Version 3, the check hash and the key both come from the slow derivation and the salt, and
  // the slow derivation is kept in memory for later fast opens.
  auto [check, checkErr] = sealing::CheckHashOfSlow(slow, owner.Salt);
  if (checkErr) return {{}, checkErr};
  auto [key, keyErr] = sealing::KeyOfSlow(slow, owner.Salt);
  if (keyErr) return {{}, keyErr};
  made.checkHash = ToBytes(check);
  made.key = std::move(key);
  made.slowKey = std::move(slow);
  return {std::move(made), {}};
}

ValueWithError<Bytes> SealValue(const Keystore& owner, const sealing::PasswordKey& key, std::string_view name,
                                ByteView plain) {
  SecureBytes nonce;
  // Only authenticated keys get a fresh nonce; older keys seal with an empty one.
  if (key.authenticated) {
    auto [fresh, err] = RandomOf(MakingOf(owner), sealing::kGcmNonceSize);
    if (err) return {{}, SystemFail(err)};
    nonce = std::move(fresh);
  }
  return sealing::Seal(key, name, plain, owner.Salt, nonce);
}

ValueWithFailure<Unlocked> UnlockSeed(Keystore& keystore, std::string_view password) {
  return Unlock(password, keystore.CheckHash, keystore.CheckHashTemp, keystore.SlowKeyTemp, keystore);
}

ValueWithFailure<bool> CheckSeedPassword(Keystore& keystore, std::string_view password) {
  auto [unlocked, err] = UnlockSeed(keystore, password);
  return {unlocked.has_value(), err};
}

ValueWithError<Unlocked> UnlockEntry(CoinAddressInfo& entry, std::string_view password) {
  if (entry.keystore == nullptr) return {std::nullopt, SystemFail(kNoKeystore)};
  // An entry with neither hash is checked as the seed password, against the key store's own
  // caches.
  ValueWithFailure<Unlocked> checked =
      entry.CheckHashTemp.empty() && entry.CheckHash.empty()
          ? UnlockSeed(*entry.keystore, password)
          : Unlock(password, entry.CheckHash, entry.CheckHashTemp, entry.SlowKeyTemp, *entry.keystore);
  // A failed derivation becomes a system failure; a wrong password is told apart by an empty
  // value.
  if (checked.err) return {std::move(checked.value), SystemFail(checked.err)};
  return {std::move(checked.value), Success()};
}

ValueWithError<bool> CheckPassword(CoinAddressInfo& entry, std::string_view password) {
  auto [unlocked, err] = UnlockEntry(entry, password);
  return {unlocked.has_value(), err};
}

ERROR prkEncryptionPwd(CoinAddressInfo& entry, std::string_view pwd, ByteView prk) {
  if (entry.keystore == nullptr) return SystemFail(kNoKeystore);
  const Keystore& owner = *entry.keystore;
  // The private key's hex text serves as the password, derived at the key store's Rounds.
  const SecretText prkHex = SecretHex(prk);
  auto [made, err] = MakePassword(owner, prkHex.view());
  if (err) return SystemFail(err);
  auto [sealed, sealErr] = SealValue(owner, made.key, sealing::kSealedPwd, AsBytes(pwd));
  if (sealErr.CheckFail()) return sealErr;
  // The fields are set only after sealing succeeded, so a failure leaves the entry as it was.
  entry.PrkEncryptPwdCheckHash = std::move(made.checkHash);
  entry.PrkEncryptPwdCheckHashTemp = std::move(made.fastHash);
  entry.PrkEncryptPwdSlowKeyTemp = std::move(made.slowKey);
  entry.PrkEncryptPwd = std::move(sealed);
  return Success();
}

ValueWithError<SecretText> prkDecryptPwd(CoinAddressInfo& entry, ByteView prk) {
  if (entry.keystore == nullptr) return {{}, SystemFail(kNoKeystore)};
  const Keystore& owner = *entry.keystore;
  const SecretText prkHex = SecretHex(prk);
  auto [unlocked, err] = Unlock(prkHex.view(), entry.PrkEncryptPwdCheckHash, entry.PrkEncryptPwdCheckHashTemp,
                                entry.PrkEncryptPwdSlowKeyTemp, owner);
  if (err) return {{}, SystemFail(err)};
  // A wrong private key gives no key here.
  if (!unlocked) return {{}, Fail(ERROR_code_private_key_error)};
  auto [pwd, openErr] = sealing::Open(*unlocked, sealing::kSealedPwd, entry.PrkEncryptPwd, owner.Salt);
  if (openErr.CheckFail()) return {{}, openErr};
  return {SecretText(AsText(pwd)), Success()};
}

ValueWithError<SecretText> ExportMnemonic(Keystore& keystore, std::string_view pwd) {
  std::unique_lock guard(keystore.lock);
  return exportMnemonic(keystore, pwd);
}

ValueWithError<SecretText> exportMnemonic(Keystore& keystore, std::string_view pwd) {
  auto [opened, err] = openSeed(keystore, pwd);
  // The mnemonic is returned as it stands even on failure, together with the error.
  return {std::move(opened.mnemonic), err};
}

ValueWithError<OpenedSeed> openSeed(Keystore& keystore, std::string_view pwd) {
  auto [unlocked, err] = UnlockSeed(keystore, pwd);
  if (err) return {{}, SystemFail(err)};
  if (!unlocked) return {{}, Fail(ERROR_code_seed_password_fail)};
  auto [seed, openErr] = sealing::Open(*unlocked, sealing::kSealedSeed, keystore.CryptedSeed, keystore.Salt);
  if (openErr.CheckFail()) return {{}, openErr};
  // The process-wide selection follows the key store; the conversion itself
  // uses the key store's list, whatever another thread selects meanwhile.
  const mnemonic::WordListRef list = keystore.MnemonicLang ? keystore.MnemonicLang : mnemonic::English();
  mnemonic::SetWordList(list);
  auto [words, wordsErr] = mnemonic::NewMnemonic(seed, *list);
  if (wordsErr) return {{}, SystemFail(wordsErr)};
  // The key comes back with the words, so new values can be sealed without a second derivation.
  return {{std::move(words), std::move(*unlocked)}, Success()};
}

}  // namespace keystore::store
