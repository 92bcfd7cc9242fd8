#include "keystore/store/passwords.h"

#include <mutex>

#include "keystore/mnemonic/mnemonic.h"
#include "keystore/sealing/cbc.h"
#include "keystore/sealing/check_hash.h"

namespace keystore::store {
namespace {

const Failure kNoKeystore("entry has no key store");

// Validates against a fast hash when present; else against the slow one,
// keeping the fast hash on success.
ValueWithFailure<bool> CheckWithUpgrade(std::string_view text, ByteView slow, SecureBytes& fast,
                                        const Keystore& owner) {
  if (!fast.empty()) return sealing::ValidateCheckHash(text, fast, owner.Salt, owner.RoundsTemp);
  auto [ok, err] = sealing::ValidateCheckHash(text, slow, owner.Salt, owner.Rounds);
  if (err || !ok) return {false, err};
  auto [hash, hashErr] = sealing::HashPassword(text, owner.Salt, owner.RoundsTemp);
  if (hashErr) return {true, hashErr};
  fast = std::move(hash);
  return {true, {}};
}

}  // namespace

ValueWithFailure<bool> CheckSeedPassword(Keystore& keystore, std::string_view password) {
  return CheckWithUpgrade(password, keystore.CheckHash, keystore.CheckHashTemp, keystore);
}

ValueWithError<bool> CheckPassword(CoinAddressInfo& entry, std::string_view password) {
  if (entry.keystore == nullptr) return {false, SystemFail(kNoKeystore)};
  ValueWithFailure<bool> checked =
      entry.CheckHashTemp.empty() && entry.CheckHash.empty()
          ? CheckSeedPassword(*entry.keystore, password)
          : CheckWithUpgrade(password, entry.CheckHash, entry.CheckHashTemp, *entry.keystore);
  if (checked.err) return {checked.value, SystemFail(checked.err)};
  return {checked.value, Success()};
}

ERROR prkEncryptionPwd(CoinAddressInfo& entry, std::string_view pwd, ByteView prk) {
  if (entry.keystore == nullptr) return SystemFail(kNoKeystore);
  const Keystore& owner = *entry.keystore;
  const SecretText prkHex = SecretHex(prk);
  auto [key, keyErr] = sealing::SealingKey(prkHex.view(), owner.Salt);
  if (keyErr) return SystemFail(keyErr);
  auto [slow, slowErr] = sealing::HashPassword(prkHex.view(), owner.Salt, owner.Rounds);
  if (slowErr) return SystemFail(slowErr);
  auto [fast, fastErr] = sealing::HashPassword(prkHex.view(), owner.Salt, owner.RoundsTemp);
  if (fastErr) return SystemFail(fastErr);
  auto [sealed, err] = sealing::EncryptCBC(AsBytes(pwd), key, owner.Salt);
  if (err.CheckFail()) return err;
  entry.PrkEncryptPwdCheckHash = ToBytes(slow);
  entry.PrkEncryptPwdCheckHashTemp = std::move(fast);
  entry.PrkEncryptPwd = std::move(sealed);
  return Success();
}

ValueWithError<SecretText> prkDecryptPwd(CoinAddressInfo& entry, ByteView prk) {
  if (entry.keystore == nullptr) return {{}, SystemFail(kNoKeystore)};
  const Keystore& owner = *entry.keystore;
  const SecretText prkHex = SecretHex(prk);
  auto [ok, err] = CheckWithUpgrade(prkHex.view(), entry.PrkEncryptPwdCheckHash, entry.PrkEncryptPwdCheckHashTemp,
                                    owner);
  if (err) return {{}, SystemFail(err)};
  if (!ok) return {{}, Fail(ERROR_code_private_key_error)};
  auto [key, keyErr] = sealing::SealingKey(prkHex.view(), owner.Salt);
  if (keyErr) return {{}, SystemFail(keyErr)};
  auto [pwd, openErr] = sealing::DecryptCBC(entry.PrkEncryptPwd, key, owner.Salt);
  if (openErr.CheckFail()) return {{}, openErr};
  SecretText text;
  text.append(std::string_view(reinterpret_cast<const char*>(pwd.data()), pwd.size()));
  return {std::move(text), Success()};
}

ValueWithError<SecretText> ExportMnemonic(Keystore& keystore, std::string_view pwd) {
  std::unique_lock guard(keystore.lock);
  return exportMnemonic(keystore, pwd);
}

ValueWithError<SecretText> exportMnemonic(Keystore& keystore, std::string_view pwd) {
  auto [ok, err] = CheckSeedPassword(keystore, pwd);
  if (err) return {{}, SystemFail(err)};
  if (!ok) return {{}, Fail(ERROR_code_seed_password_fail)};
  auto [key, keyErr] = sealing::SealingKey(pwd, keystore.Salt);
  if (keyErr) return {{}, SystemFail(keyErr)};
  auto [seed, openErr] = sealing::DecryptCBC(keystore.CryptedSeed, key, keystore.Salt);
  if (openErr.CheckFail()) return {{}, openErr};
  // The process-wide selection follows the key store; the conversion itself
  // uses the key store's list, whatever another thread selects meanwhile.
  const mnemonic::WordListRef list = keystore.MnemonicLang ? keystore.MnemonicLang : mnemonic::English();
  mnemonic::SetWordList(list);
  auto [words, wordsErr] = mnemonic::NewMnemonic(seed, *list);
  if (wordsErr) return {{}, SystemFail(wordsErr)};
  return {std::move(words), Success()};
}

}  // namespace keystore::store
