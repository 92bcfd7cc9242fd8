/*
 * Checks a decoded wallet or key store message against size and range bounds before any of it is
 * used. CheckLimits walks the message from the top, building a dotted, indexed name such as
 * "Keystore[1].CoinAddr[0].Addr" for each field, and returns the first failure it finds. An empty
 * Failure means every bound holds.
 */
#include "keystore/file/wallet_limits.h"

#include <string>

#include "keystore/coin/default_coin_address.h"
#include "keystore/sealing/password_key.h"

namespace keystore::file {
namespace {

constexpr std::size_t kSaltSize = 16;
constexpr std::size_t kMaxPrefix = coin::kMaxPrefixSize;
constexpr std::size_t kMaxHash = 64;  // exact sizes are the completeness check's
constexpr std::size_t kMaxText = 1024;  // nicknames and coin names
// The default coin's long form: prefix, 32-byte hash, checksum, prefix length.
constexpr std::size_t kMaxAddress = coin::kMaxPrefixSize + 32 + 4 + 1;
// A 64-byte key sealed either way, with room to spare.
constexpr std::size_t kMaxSealedKey = 256;
constexpr std::size_t kMaxSealedPassword = 4096;

Failure TooLong(const std::string& field, std::size_t size, std::size_t max) {
  return Failure(field + ": " + std::to_string(size) + " bytes, at most " + std::to_string(max));
}

Failure Sized(const std::string& field, const std::string& value, std::size_t max) {
  // Only a value longer than max fails; one of exactly max bytes passes. Example: a 1025-byte
  // nickname gives "Nickname: 1025 bytes, at most 1024".
  return value.size() > max ? TooLong(field, value.size(), max) : Failure();
}

Failure SaltAndRounds(const std::string& where, const std::string& salt, std::uint64_t rounds, bool required) {
  // An optional collection may be wholly unset, with an empty salt and zero rounds. Any other mix
  // is checked in full, so an empty salt with 5000 rounds fails on Salt.
  if (!required && salt.empty() && rounds == 0) return {};
  if (salt.size() != kSaltSize) {
    return Failure(where + ".Salt: " + std::to_string(salt.size()) + " bytes, want " + std::to_string(kSaltSize));
  }
  // Rounds are bounded both ways: 999 fails, and so does 100,000,001.
  if (rounds < kMinRounds || rounds > kMaxRounds) {
    return Failure(where + ".Rounds: " + std::to_string(rounds) + ", want " + std::to_string(kMinRounds) + " to " +
                   std::to_string(kMaxRounds));
  }
  return {};
}

Failure Entry(const std::string& where, const ::protobuf::CoinAddress& entry) {
  // All eight checks are built before the loop, which then returns the first failure in list
  // order.
  for (const Failure& err : {Sized(where + ".CoinName", entry.coinname(), kMaxText),
                             Sized(where + ".Nickname", entry.nickname(), kMaxText),
                             Sized(where + ".Addr", entry.addr(), kMaxAddress),
                             Sized(where + ".CryptedPuk", entry.cryptedpuk(), kMaxSealedKey),
                             Sized(where + ".CryptedPrk", entry.cryptedprk(), kMaxSealedKey),
                             Sized(where + ".CheckHash", entry.checkhash(), kMaxHash),
                             Sized(where + ".PrkEncryptPwd", entry.prkencryptpwd(), kMaxSealedPassword),
                             Sized(where + ".PrkEncryptPwdCheckHash", entry.prkencryptpwdcheckhash(), kMaxHash)}) {
    if (err) return err;
  }
  return {};
}

template <class List>
Failure Entries(const std::string& where, const List& list) {
  // The int index matches protobuf's int size and Get.
  for (int i = 0; i < list.size(); ++i) {
    if (auto err = Entry(where + "[" + std::to_string(i) + "]", list.Get(i))) return err;
  }
  return {};
}

Failure KeystoreLimits(const std::string& where, const ::protobuf::Keystore& message) {
  // Version is checked before any size, so a file newer than this program is reported as such
  // rather than as an odd field.
  if (message.version() > sealing::kAuthenticatedVersion) {
    return Failure(where + ".Version: " + std::to_string(message.version()) + " is newer than this program reads");
  }
  for (const Failure& err : {Sized(where + ".Nickname", message.nickname(), kMaxText),
                             Sized(where + ".AddrPre", message.addrpre(), kMaxPrefix),
                             Sized(where + ".CryptedSeed", message.cryptedseed(), kMaxSealedKey),
                             Sized(where + ".CheckHash", message.checkhash(), kMaxHash),
                             SaltAndRounds(where, message.salt(), message.rounds(), true),
                             Entries(where + ".CoinAddr", message.coinaddr()),
                             Entries(where + ".NetAddr", message.netaddr()),
                             Entries(where + ".DHAddr", message.dhaddr()),
                             Entries(where + ".CoinAddrOther", message.coinaddrother())}) {
    if (err) return err;
  }
  return {};
}

}  // namespace

Failure CheckLimits(const ::protobuf::Keystore& message) { return KeystoreLimits("Keystore", message); }

Failure CheckLimits(const ::protobuf::Wallet& message) {
  // When both collections are missing, the message names PrkCoinAddrs.
  if (!message.has_prkcoinaddrs() || !message.has_prks()) {
    return Failure(std::string(message.has_prkcoinaddrs() ? "Prks" : "PrkCoinAddrs") +
                   ": missing, which every complete save writes");
  }
  if (auto err = Sized("AddrPre", message.addrpre(), kMaxPrefix)) return err;
  for (int i = 0; i < message.keystore_size(); ++i) {
    if (auto err = KeystoreLimits("Keystore[" + std::to_string(i) + "]", message.keystore(i))) return err;
  }
  const auto& addrs = message.prkcoinaddrs();
  if (auto err = SaltAndRounds("PrkCoinAddrs", addrs.salt(), addrs.rounds(), false)) return err;
  if (auto err = Entries("PrkCoinAddrs.CoinAddr", addrs.coinaddr())) return err;
  const auto& prks = message.prks();
  if (auto err = SaltAndRounds("Prks", prks.salt(), prks.rounds(), false)) return err;
  if (auto err = Sized("Prks.CheckHash", prks.checkhash(), kMaxHash)) return err;
  // Private key entries are not CoinAddress messages, so only their nickname and sealed key are
  // bounded here.
  for (int i = 0; i < prks.prklist_size(); ++i) {
    const std::string where = "Prks.PrkList[" + std::to_string(i) + "]";
    if (auto err = Sized(where + ".Nickname", prks.prklist(i).nickname(), kMaxText)) return err;
    if (auto err = Sized(where + ".CryptedPrk", prks.prklist(i).cryptedprk(), kMaxSealedKey)) return err;
  }
  return {};
}

}  // namespace keystore::file
