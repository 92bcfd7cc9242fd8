/*
 * Builds a new key store entry from the seed. StartChain exports the mnemonic with the seed
 * password, turns it back into entropy with the store's word list, and makes the entry password. A
 * key pair is then derived from that entropy, and SealedEntry seals its public and private keys
 * under the entry password and records the password's hashes and slow key. The net variant also
 * passes the private key to prkEncryptionPwd with the entry password.
 */
#include "keystore/store/chain_entries.h"

#include "keystore/keytree/hkdf_chain.h"
#include "keystore/mnemonic/mnemonic.h"
#include "keystore/result/log_zero.h"
#include "keystore/store/passwords.h"

namespace keystore::store {
namespace {

// What both entries start from: the entry password, made new, and the
// seed's entropy that the chain grows from.
struct ChainStart {
  NewPassword password;
  SecureBytes entropy;
};

ValueWithError<ChainStart> StartChain(Keystore& keystore, std::string_view seedPassword,
                                      std::string_view entryPassword) {
  // A wrong seed password ends here, reported and returned unchanged before any new-password work
  // is done.
  auto [words, err] = exportMnemonic(keystore, seedPassword);
  if (err.CheckFail()) {
    ReportFailure(err);
    return {{}, err};
  }
  ChainStart start;
  auto [password, passwordErr] = MakePassword(keystore, entryPassword);
  if (passwordErr) return {{}, SystemFail(passwordErr)};
  start.password = std::move(password);
  // Falls back to English when the store names no word list, since the entropy depends on which
  // list the words are read against.
  const auto& list = keystore.MnemonicLang ? *keystore.MnemonicLang : *mnemonic::English();
  auto [entropy, entropyErr] = mnemonic::EntropyFromMnemonic(words.view(), list);
  if (entropyErr) return {{}, SystemFail(entropyErr)};
  start.entropy = std::move(entropy);
  return {std::move(start), Success()};
}

// A new entry of the key store holding the sealed keys and the password's check hashes.
ValueWithError<std::unique_ptr<CoinAddressInfo>> SealedEntry(Keystore& keystore, const ChainStart& start, ByteView puk,
                                                             ByteView prk) {
  const NewPassword& password = start.password;
  // Seals the public key first, then the private; a failure of either returns a null entry.
  auto [sealedPuk, pukErr] = SealValue(keystore, password.key, sealing::kSealedPuk, puk);
  if (pukErr.CheckFail()) return {nullptr, pukErr};
  auto [sealedPrk, prkErr] = SealValue(keystore, password.key, sealing::kSealedPrk, prk);
  if (prkErr.CheckFail()) return {nullptr, prkErr};
  auto entry = std::make_unique<CoinAddressInfo>();
  entry->keystore = &keystore;
  entry->CryptedPuk = std::move(sealedPuk);
  entry->CryptedPrk = std::move(sealedPrk);
  // The entry keeps the password's check hash, fast hash and slow key beside the sealed keys,
  // copied from start, which the caller still owns.
  entry->CheckHash = password.checkHash;
  entry->CheckHashTemp = password.fastHash;
  entry->SlowKeyTemp = password.slowKey;
  return {std::move(entry), Success()};
}

}  // namespace

ValueWithError<std::unique_ptr<CoinAddressInfo>> buildNetAddrByHkdfChain(Keystore& keystore,
                                                                         std::string_view seedPassword,
                                                                         std::string_view coinAddrPassword) {
  auto [start, err] = StartChain(keystore, seedPassword, coinAddrPassword);
  if (err.CheckFail()) return {nullptr, err};
  auto [pair, pairErr] = keytree::ChainNetKeyPair(start.entropy);
  if (pairErr) return {nullptr, SystemFail(pairErr)};
  auto made = SealedEntry(keystore, start, pair.publicKey, pair.privateKey);
  // On failure, made already carries its error and a null entry, so it is returned as it is.
  if (made.err.CheckFail()) return made;
  if (ERROR sealErr = prkEncryptionPwd(*made.value, coinAddrPassword, pair.privateKey); sealErr.CheckFail()) {
    return {nullptr, sealErr};
  }
  return made;
}

ValueWithError<std::unique_ptr<CoinAddressInfo>> buildDHAddrByHkdfChain(Keystore& keystore,
                                                                        std::string_view seedPassword,
                                                                        std::string_view coinAddrPassword) {
  auto [start, err] = StartChain(keystore, seedPassword, coinAddrPassword);
  if (err.CheckFail()) return {nullptr, err};
  auto [pair, pairErr] = keytree::ChainDHKeyPair(start.entropy);
  // The DH pair's error is already an ERROR, so it passes through without SystemFail.
  if (pairErr.CheckFail()) return {nullptr, pairErr};
  return SealedEntry(keystore, start, pair.PublicKey.bytes, pair.PrivateKey.bytes);
}

}  // namespace keystore::store
