/*
 * Makes a simulated user's keys by creating a wallet file with a random name, adding a key store
 * to it, and reading back its mnemonic, network key pair, network identity and key-agreement pair,
 * then deleting the file. The whole creation runs under keyStoreLock. Each failed step logs its
 * own message and ends the creation with no result. Func_CreateKeyStore turns the identity into a
 * user record with a test nickname, a random avatar and version 1, while
 * IdentitySettings::FromEnvironment supplies the passwords and the hash target.
 */
#include "im/identity.h"

#include <unistd.h>

#include <cstdio>

#include "keystore/sealing/check_hash.h"
#include "keystore/store/new_keystore.h"
#include "keystore/store/passwords.h"
#include "keystore/store/read_entries.h"
#include "keystore/store/wallet_passwords.h"
#include "logic/helpers.h"
#include "netid/id_info.h"
#include "netid/p2p_use_keystore.h"
#include "support/hex.h"

namespace im {
namespace {

// Milliseconds handed to KdfTargetNanoseconds for the wallet's slow check hash.
constexpr std::int64_t kWalletKdfTargetMs = 1;
// Length of the random part of the temporary wallet file name.
constexpr std::size_t kWalletNameRandom = 32;
// Avatar ids run from 1 to this count.
constexpr std::int64_t kAvatarCount = 10;

// Reports a failed step: the message and the text of the result that the
// creation holds at that moment.
std::nullopt_t Report(logic::ITask_cl& task, const char* message, const keystore::ERROR& held) {
  // Returning nullopt_t lets a creation step write `return Report(...)` straight from a function
  // returning an optional.
  task.Log(logic::LOG_ERROR, logic::List(message, held.String()));
  return std::nullopt;
}

}  // namespace

std::string TestNickname(std::int64_t slot) {
  char text[32];
  // %04lld pads to four digits but keeps longer numbers whole: slot 7 gives Test0007, slot 12345
  // gives Test12345; the buffer fits "Test" and any 64-bit value.
  std::snprintf(text, sizeof text, "Test%04lld", static_cast<long long>(slot));
  return text;
}

IdentitySettings IdentitySettings::FromEnvironment() {
  IdentitySettings settings;
  auto [seed, net] = keystore::store::WalletPasswordsFromEnvironment();
  settings.PassWord = std::move(seed);
  settings.ImPassWord = std::move(net);
  // Only the slow hash target is set; the other making settings keep their defaults.
  settings.making.slowHash.targetNs = keystore::sealing::KdfTargetNanoseconds(kWalletKdfTargetMs);
  return settings;
}

std::optional<KeyStore_st> CreateKeyStore(logic::ITask_cl& task, const IdentitySettings& settings) {
  namespace store = keystore::store;
  // Held until return, so for other threads in the process the file's creation, reads and deletion
  // happen as one step.
  std::lock_guard guard(keyStoreLock);
  const std::string& pw = settings.PassWord;
  const std::string& im = settings.ImPassWord;
  // A random name keeps wallet files made in the same working directory apart.
  const std::string path = "./wallet_" + logic::GetRandomString(kWalletNameRandom) + ".bin";
  const auto wallet = store::NewWallet(path, "Test", settings.making);

  const auto [index, added] = store::NewAddKeystore(*wallet, {"", pw, pw, im, im, 1});
  if (added.CheckFail()) return Report(task, "创建钱包失败", added);
  const auto [keystore, found] = store::GetKeystore(*wallet, index);
  if (found.CheckFail()) return Report(task, "创建钱包失败2", found);
  const auto [words, exported] = store::ExportMnemonic(*keystore, pw);
  if (exported.CheckFail()) return Report(task, "创建钱包失败4----", exported);
  const auto [net, opened] = store::GetNetAddrKeyPair(*keystore, im);
  if (opened.CheckFail()) return Report(task, "创建钱包失败3", opened);
  auto [adapter, refused] = netid::NewP2PUseKeystore(keystore, net.prk);
  if (refused) return Report(task, "创建钱包失败5", opened);
  const auto [id, unbuilt] = netid::BuildIdinfo(*adapter, im);
  if (unbuilt) return Report(task, "创建钱包失败6", opened);
  const auto [dh, dhRead] = store::GetDhAddrKeyPair(*keystore, im);
  if (dhRead.CheckFail()) return Report(task, "创建钱包失败7", dhRead);
  // The identity is out; a file left behind only costs disk.
  (void)::unlink(path.c_str());

  // The network private key, the identity's two public keys and the key-agreement private key
  // become texts, and the mnemonic words become one string.
  return KeyStore_st{id.Id.B58String(),        support::Hex(net.prk),         support::Hex(id.EPuk),
                     support::Hex(id.CPuk),    dh.PrivateKey.String(),        words.str()};
}

std::optional<UserInfo_st> Func_CreateKeyStore(logic::ITask_cl& task, const IdentitySettings& settings,
                                               std::int64_t userIndex, std::int64_t slot) {
  // Nothing is logged here on failure, since CreateKeyStore has already logged it.
  auto identity = CreateKeyStore(task, settings);
  if (!identity) return std::nullopt;
  task.Log(logic::LOG_INFO, "创建用户[" + std::to_string(userIndex) + "]");
  UserInfo_st user;
  user.UserAddr = std::move(identity->UserAddr);
  user.EDPrk = std::move(identity->EDPrk);
  user.EDPuk = std::move(identity->EDPuk);
  user.CurPuk = std::move(identity->CurPuk);
  user.ChangePrk = std::move(identity->ChangePrk);
  user.Mnemonic = std::move(identity->Mnemonic);
  user.Nickname = TestNickname(slot);
  // For a non-negative draw the id runs from 1 to kAvatarCount, e.g. 37 gives 37 % 10 + 1 = 8.
  user.AvatarId = logic::RandomInt63() % kAvatarCount + 1;
  user.Version = 1;
  return user;
}

}  // namespace im
