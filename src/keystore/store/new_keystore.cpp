/*
 * Makes wallets and grows new key stores in them. NewAddKeystore holds the wallet's lock and makes
 * an empty key store with the next index. initRand then grows it from random bytes through
 * initBySeed. There, SealSeed fixes the salt, Version, Rounds, check hashes and sealed seed. After
 * that the coin addresses, one network entry and one key-agreement entry are made by operations
 * that each take the key store's lock and save, and a last save follows. All random bytes come
 * from the wallet's KeyMaking through MakingOf.
 */
#include "keystore/store/new_keystore.h"

#include <mutex>

#include "keystore/crypto/kdf.h"
#include "keystore/file/file_helpers.h"
#include "keystore/file/store_file.h"
#include "keystore/file/wallet_file.h"
#include "keystore/result/log_zero.h"
#include "keystore/sealing/check_hash.h"
#include "keystore/store/chain_entries.h"
#include "keystore/store/create_address.h"
#include "keystore/store/passwords.h"
#include "keystore/store/read_entries.h"
#include "keystore/store/reseal.h"

namespace keystore::store {
namespace {

// 16 random bytes of seed.
constexpr std::size_t kSeedSize = 16;
constexpr std::size_t kSaltSize = 16;

// Salt, Rounds by calibration, the check hashes and the sealed seed under
// the seed password. The key store is marked with the authenticated version
// first: it says how everything in it is sealed.
ERROR SealSeed(Keystore& keystore, ByteView seed, std::string_view password) {
  const KeyMaking& making = MakingOf(keystore);
  auto [salt, saltErr] = RandomOf(making, kSaltSize);
  if (saltErr) return SystemFail(saltErr);
  keystore.Salt = ToBytes(salt);
  // Set before the check hash and PasswordOfSlow, which branch on Authenticated(Version), so both
  // take the authenticated path.
  keystore.Version = kKeystoreVersionComplete;
  auto [slow, slowErr] = sealing::GetCheckHashForDifficult(password, keystore.Salt, making.slowHash);
  if (slowErr) return SystemFail(slowErr);
  // Rounds is what the calibration settled on for the slow hash.
  keystore.Rounds = static_cast<std::uint64_t>(slow.rounds);
  // The fast hash is made at RoundsTemp, one round here, so a check against the in-memory fast
  // hash costs almost nothing.
  keystore.RoundsTemp = 1;
  // Reuses the calibration's slow hash, so the password is not slowly hashed a second time.
  auto [made, madeErr] = PasswordOfSlow(keystore, password, std::move(slow.hash));
  if (madeErr) return SystemFail(madeErr);
  auto [sealed, sealErr] = SealValue(keystore, made.key, sealing::kSealedSeed, seed);
  if (sealErr.CheckFail()) return sealErr;
  // These are set only after sealing succeeded; Salt and Version stay changed on an earlier
  // failure.
  keystore.CheckHash = std::move(made.checkHash);
  keystore.CheckHashTemp = std::move(made.fastHash);
  keystore.SlowKeyTemp = std::move(made.slowKey);
  keystore.CryptedSeed = std::move(sealed);
  return Success();
}

}  // namespace

const KeyMaking& MakingOf(const Keystore& keystore) {
  // The same default KeyMaking is shared by every key store without a wallet, and it lives for the
  // whole program.
  static const KeyMaking standalone;
  return keystore.wallet != nullptr ? keystore.wallet->making : standalone;
}

std::unique_ptr<Wallet> NewWallet(std::string filepath, std::string addrPre, KeyMaking making) {
  auto store = file::NewStoreFile(filepath);
  return std::make_unique<Wallet>(std::move(filepath), std::move(addrPre), std::move(store), std::move(making));
}

std::unique_ptr<Wallet> NewWalletFile(std::string filepath, std::string addrPre, KeyMaking making) {
  auto store = std::make_unique<file::StoreFile>(filepath, file::SaveMode::CreateOnly);
  return std::make_unique<Wallet>(std::move(filepath), std::move(addrPre), std::move(store), std::move(making));
}

std::unique_ptr<Wallet> WalletToLookAt(std::string filepath) {
  // Replace save mode with the Look load mode, and an empty addrPre.
  auto store = std::make_unique<file::StoreFile>(filepath, file::SaveMode::Replace, file::StoreFile::LoadMode::Look);
  return std::make_unique<Wallet>(std::move(filepath), std::string(), std::move(store));
}

ValueWithError<std::int64_t> NewAddKeystore(Wallet& wallet, const NewKeystoreRequest& request) {
  std::unique_lock guard(wallet.lock);
  // The first key store takes the current KeystoreIndexIncrement, and each later one takes it plus
  // one. The counter moves before initRand runs, so a creation that fails still uses up its index.
  if (!wallet.Keystore.Empty()) ++wallet.KeystoreIndexIncrement;
  auto keystore = std::make_unique<Keystore>();
  keystore->wallet = &wallet;
  keystore->addrPre = wallet.addrPre;
  keystore->KeystoreIndex = wallet.KeystoreIndexIncrement;
  // On failure the key store is dropped and the wallet is not saved.
  if (ERROR err = initRand(*keystore, request); err.CheckFail()) {
    ReportFailure(err);
    return {-1, err};
  }
  const std::int64_t index = keystore->KeystoreIndex;
  wallet.AddKeystore(std::move(keystore));
  // The index comes back together with the save's result, even when the save failed.
  return {index, Save(wallet)};
}

ValueWithError<std::int64_t> AddKeystoreRand(Wallet& wallet, std::string_view password) {
  // The coin address password is the same as the seed password, as buildCoinAddrByCoinType
  // requires.
  return NewAddKeystore(wallet, {"", password, password, password, password, 1});
}

ValueWithError<Keystore*> GetKeystore(const Wallet& wallet, std::int64_t index) {
  Keystore* found = wallet.Keystore.Find(index);
  if (found == nullptr) return {nullptr, Fail(ERROR_code_keystore_index_not_exist, "未找到索引对应密钥库")};
  return {found, Success()};
}

ValueWithError<Keystore*> GetKeystoreUse(const Wallet& wallet) { return GetKeystore(wallet, wallet.UseKeystore); }

ERROR initRand(Keystore& keystore, const NewKeystoreRequest& request) {
  const std::string dir = file::DirOf(GetFilePath(keystore));
  // A path with no directory part gives an empty dir, and nothing is created for it.
  if (!dir.empty()) {
    if (auto err = file::CheckCreateDir(dir)) return SystemFail(err);
  }
  auto [seed, err] = RandomOf(MakingOf(keystore), kSeedSize);
  if (err) return SystemFail(err);
  return initBySeed(keystore, seed, request);
}

ERROR initBySeed(Keystore& keystore, ByteView seed, const NewKeystoreRequest& request) {
  keystore.Nickname = std::string(request.nickname);
  if (ERROR err = SealSeed(keystore, seed, request.password); err.CheckFail()) return err;
  // A coinAddrNum of 0 or less makes no coin address. With 3, CreateCoinAddr makes indexes 0, 1
  // and 2, each with an empty nickname.
  for (std::int64_t i = 0; i < request.coinAddrNum; ++i) {
    auto [address, err] = CreateCoinAddr(keystore, "", request.password, request.coinAddrPassword);
    if (err.CheckFail()) return err;
  }
  if (ERROR err = CreateNetAddr(keystore, request.password, request.netAddrPassword).err; err.CheckFail()) return err;
  if (ERROR err = CreateDHKey(keystore, request.password, request.dhPassword).err; err.CheckFail()) return err;
  keystore.Version = kKeystoreVersionComplete;
  return Save(keystore);
}

ValueWithError<Bytes> CreateNetAddr(Keystore& keystore, std::string_view seedPassword,
                                    std::string_view netAddrPassword) {
  std::unique_lock guard(keystore.lock);
  const std::string_view given[] = {netAddrPassword};
  // The entry's password is passed along, so an older key store can be re-sealed when these
  // passwords open all of it.
  if (ERROR err = ResealOlder(keystore, seedPassword, given).err; err.CheckFail()) return {{}, err};
  auto [entry, err] = buildNetAddrByHkdfChain(keystore, seedPassword, netAddrPassword);
  if (err.CheckFail()) return {{}, err};
  keystore.AppendNetAddr(std::move(entry));
  // The network entry's bytes are not returned, only the save's result.
  return {{}, Save(keystore)};
}

ValueWithError<CoinAddressInfo*> CreateDHKey(Keystore& keystore, std::string_view seedPassword,
                                             std::string_view dhKeyPassword) {
  std::unique_lock guard(keystore.lock);
  const std::string_view given[] = {dhKeyPassword};
  if (ERROR err = ResealOlder(keystore, seedPassword, given).err; err.CheckFail()) return {nullptr, err};
  auto [entry, err] = buildDHAddrByHkdfChain(keystore, seedPassword, dhKeyPassword);
  if (err.CheckFail()) return {nullptr, err};
  CoinAddressInfo& added = keystore.AppendDHAddr(std::move(entry));
  // A failed save returns no pointer, but the entry stays appended.
  if (ERROR saved = Save(keystore); saved.CheckFail()) return {nullptr, saved};
  return {&added, Success()};
}

}  // namespace keystore::store
