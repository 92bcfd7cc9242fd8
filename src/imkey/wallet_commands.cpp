/*
 * Implements imkey's two wallet commands. WalletCreate refuses a path that already exists, builds
 * a new wallet file with one key store from passwords taken from the environment, then reads that
 * key store back to derive its network address and prints the file, index and address. WalletShow
 * loads a wallet, turns each key store into counts and address texts, adds what a later load would
 * settle, and prints the result. Each output struct has a jsonFields table, found by
 * argument-dependent lookup, that gives its JSON keys in table order.
 */
#include "imkey/wallet_commands.h"

#include <cstdint>
#include <vector>

#include "keystore/file/file_helpers.h"
#include "keystore/file/wallet_file.h"
#include "keystore/store/new_keystore.h"
#include "keystore/store/read_entries.h"
#include "keystore/store/wallet_passwords.h"
#include "netid/address_net.h"

namespace keystore::cli {
namespace {

struct WalletCreateOut {
  std::string file;
  std::int64_t index = 0;
  std::string userAddr;
};
constexpr auto jsonFields(std::type_identity<WalletCreateOut>) {
  // The output keys follow this tuple's order, not the struct's member order.
  return std::tuple{json::field("file", &WalletCreateOut::file), json::field("index", &WalletCreateOut::index),
                    json::field("userAddr", &WalletCreateOut::userAddr)};
}

struct OtherAddressOut {
  std::string coin;
  std::uint32_t index = 0;
  std::string address;
};
constexpr auto jsonFields(std::type_identity<OtherAddressOut>) {
  return std::tuple{json::field("coin", &OtherAddressOut::coin), json::field("index", &OtherAddressOut::index),
                    json::field("address", &OtherAddressOut::address)};
}

struct KeystoreOut {
  std::int64_t index = 0;
  std::string nickname;
  std::uint64_t version = 0;
  std::uint64_t rounds = 0;
  std::vector<std::string> coinAddresses;
  std::size_t netAddrs = 0;
  std::size_t dhAddrs = 0;
  std::vector<OtherAddressOut> otherAddresses;
};
constexpr auto jsonFields(std::type_identity<KeystoreOut>) {
  return std::tuple{json::field("index", &KeystoreOut::index),
                    json::field("nickname", &KeystoreOut::nickname),
                    json::field("version", &KeystoreOut::version),
                    json::field("rounds", &KeystoreOut::rounds),
                    json::field("coinAddresses", &KeystoreOut::coinAddresses),
                    json::field("netAddrs", &KeystoreOut::netAddrs),
                    json::field("dhAddrs", &KeystoreOut::dhAddrs),
                    json::field("otherAddresses", &KeystoreOut::otherAddresses)};
}

struct WalletShowOut {
  std::string file;
  std::string prefix;
  std::int64_t useKeystore = 0;
  std::int64_t keystoreIndexIncrement = 0;
  std::vector<KeystoreOut> keystores;
  std::vector<std::string> settle;  // what the next load renames or removes; show touches nothing
};
constexpr auto jsonFields(std::type_identity<WalletShowOut>) {
  return std::tuple{json::field("file", &WalletShowOut::file), json::field("prefix", &WalletShowOut::prefix),
                    json::field("useKeystore", &WalletShowOut::useKeystore),
                    json::field("keystoreIndexIncrement", &WalletShowOut::keystoreIndexIncrement),
                    json::field("keystores", &WalletShowOut::keystores), json::field("settle", &WalletShowOut::settle)};
}

// "remove PATH" and "adopt PATH" of what a load would settle.
std::vector<std::string> SettleTexts(const std::string& file) {
  std::vector<std::string> texts;
  // Each leftover temporary path becomes a "remove" line, listed before the single "adopt" line if
  // there is one. A plan with two temporary files and one adoption gives three texts.
  const auto [plan, err] = file::PlanSettle(file);
  for (const std::string& temp : plan.remove) texts.push_back("remove " + temp);
  if (!plan.adopt.empty()) texts.push_back("adopt " + plan.adopt);
  return texts;
}

// The address text of the key store's current network entry.
ValueWithError<std::string> UserAddr(Keystore& keystore, std::string_view netPassword) {
  // A failing status from the store is passed through unchanged. Only a failure to build the
  // address is wrapped as SystemFail.
  auto [net, err] = store::GetNetAddrKeyPair(keystore, netPassword);
  if (err.CheckFail()) return {{}, err};
  auto [addr, addrErr] = netid::BuildAddr(net.puk);
  if (addrErr) return {{}, SystemFail(addrErr)};
  return {addr.B58String(), Success()};
}

KeystoreOut Structure(Keystore& keystore) {
  // These braces fill KeystoreOut in its declaration order. Reordering that struct's members would
  // shift which value lands where. Both lists start empty and are filled below.
  KeystoreOut out{keystore.KeystoreIndex, keystore.Nickname, keystore.Version, keystore.Rounds, {},
                  keystore.NetAddrs.size(), keystore.DHAddrs.size(), {}};
  // A coin address keeps only its text. Other addresses also carry their coin name and index.
  for (CoinAddressInfo* entry : keystore.Addrs.Items()) out.coinAddresses.push_back(store::GetAddrStr(*entry));
  for (CoinAddressInfo* entry : keystore.AddrsOther.Items()) {
    out.otherAddresses.push_back({entry->CoinName, entry->Index, store::GetAddrStr(*entry)});
  }
  return out;
}

// Why the wallet would not load, on one line.
std::string LoadFailure(const std::string& file, const ERROR& err) {
  // An incomplete wallet whose error has an empty message still gets a reason: the missing check
  // hash.
  if (err.Code == ERROR_code_wallet_incomplete) {
    return file + ": incomplete wallet (" + (err.Msg.empty() ? "a key store lacks its check hash" : err.Msg) + ")";
  }
  if (err.Code == ERROR_code_wallet_file_not_exist) {
    // The not-exist code is split by checking the path again. A path that is absent reads "no such
    // wallet file". A path that exists, or that cannot be checked, is reported as not a wallet
    // file, with the load error's text.
    const auto [exists, existsErr] = file::PathExists(file);
    if (!exists && !existsErr) return file + ": no such wallet file";
    return file + ": not a wallet file: " + ResultText(err);
  }
  return file + ": " + ResultText(err);
}

}  // namespace

Answer WalletCreate(const std::string& file, const std::string& prefix) {
  // The existence check runs before anything is written. A failed check refuses just as an
  // existing file does.
  const auto [exists, err] = file::PathExists(file);
  if (err) return Refuse(file + ": " + err.Text());
  if (exists) return Refuse(file + ": exists already; a wallet file is never overwritten");
  KeyMaking making;
  // Standard output holds the JSON line alone: the calibration's notes are dropped.
  making.slowHash.note = [](std::string_view) {};
  const auto wallet = store::NewWalletFile(file, prefix, std::move(making));
  const auto [seedPassword, netPassword] = store::WalletPasswordsFromEnvironment();
  const auto [index, added] =
      store::NewAddKeystore(*wallet, {"", seedPassword, seedPassword, netPassword, netPassword, 1});
  if (added.CheckFail()) return Refuse(ResultText(added));
  // The new key store is looked up again by the index NewAddKeystore returned. The address
  // therefore comes from the stored entry.
  const auto [keystore, found] = store::GetKeystore(*wallet, index);
  if (found.CheckFail()) return Refuse(ResultText(found));
  auto [userAddr, addrErr] = UserAddr(*keystore, netPassword);
  if (addrErr.CheckFail()) return Refuse(ResultText(addrErr));
  return Print(WalletCreateOut{file, index, std::move(userAddr)});
}

Answer WalletShow(const std::string& file) {
  const auto wallet = store::WalletToLookAt(file);
  // A failed load is turned into a one-line reason by LoadFailure before anything is printed.
  if (const ERROR err = Load(*wallet); err.CheckFail()) return Refuse(LoadFailure(file, err));
  WalletShowOut out{file, wallet->addrPre, wallet->UseKeystore, wallet->KeystoreIndexIncrement, {}, SettleTexts(file)};
  // Key stores are listed in the order the wallet's Items() yields them.
  for (Keystore* keystore : wallet->Keystore.Items()) out.keystores.push_back(Structure(*keystore));
  return Print(out);
}

}  // namespace keystore::cli
