/*
 * Converts wallets and key stores to protocol-buffers messages and back, and moves them through a
 * Store. Saving runs Conver, then Encoded, which checks UTF-8 and then serializes, then
 * SaveEncoded, then Store::Save. Loading runs Store::Load, then Decoded, then file::CheckLimits,
 * then TakeContent under the record's write lock, then CheckIntact. A record therefore changes
 * only after its bytes decode and pass the bounds. ParseWallet and ParseKeystore decode the same
 * way from bytes alone, with no store.
 */
#include "keystore/file/wallet_file.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <limits>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "json/utf8.h"
#include "keystore/coin/registry.h"
#include "keystore/file/wallet_limits.h"
#include "keystore/file/wallet_proto.h"
#include "keystore/records/keystore.h"

namespace keystore {
namespace {

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;

// These are the CheckHash lengths CheckIntact expects: 32 bytes beside a sealed seed, 64 bytes
// when CryptedSeed is empty.
constexpr std::size_t kCheckHashWithSeed = 32;
constexpr std::size_t kCheckHashWithoutSeed = 64;

std::string Text(ByteView bytes) { return std::string(AsText(bytes)); }
Bytes BytesOf(const std::string& field) { return ToBytes(AsBytes(field)); }

// proto3 text must be UTF-8. The library would only log a bad one and write
// it, and the file would then fail to decode: refuse it before writing.
Failure CheckUtf8(const Message& message) {
  // Reflection lists only the fields that are set. count is 1 for a singular field, so one loop
  // serves singular and repeated fields alike, and nested messages are checked recursively.
  const auto* reflection = message.GetReflection();
  std::vector<const FieldDescriptor*> fields;
  reflection->ListFields(message, &fields);
  for (const FieldDescriptor* field : fields) {
    const int count = field->is_repeated() ? reflection->FieldSize(message, field) : 1;
    for (int i = 0; i < count; ++i) {
      if (field->type() == FieldDescriptor::TYPE_STRING) {
        // scratch gives reflection somewhere to put the string when it cannot return a reference
        // to stored data.
        std::string scratch;
        const std::string& text = field->is_repeated()
                                      ? reflection->GetRepeatedStringReference(message, field, i, &scratch)
                                      : reflection->GetStringReference(message, field, &scratch);
        if (!json::isValidUtf8(text)) return Failure("proto: field " + field->full_name() + " holds invalid UTF-8");
      } else if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
        const Message& inner =
            field->is_repeated() ? reflection->GetRepeatedMessage(message, field, i) : reflection->GetMessage(message, field);
        if (auto err = CheckUtf8(inner)) return err;
      }
    }
  }
  return {};
}

ValueWithFailure<Bytes> Encoded(const Message& message) {
  // The check runs before serializing, so a field that is not UTF-8 never reaches the store.
  if (auto err = CheckUtf8(message)) return {{}, err};
  std::string out;
  if (!message.SerializeToString(&out)) return {{}, Failure("proto: cannot encode " + message.GetTypeName())};
  return {BytesOf(out), {}};
}

template <class M>
ValueWithFailure<M> Decoded(ByteView bytes) {
  M message;
  // ParseFromArray takes an int length, so input longer than INT_MAX is refused before the cast
  // could shrink it.
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
      !message.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) {
    return {{}, Failure("proto: cannot parse invalid wire-format data as " + message.GetTypeName())};
  }
  return {std::move(message), {}};
}

// A decoded message within the bounds of what a save writes.
template <class M>
ValueWithFailure<M> DecodedWithinLimits(ByteView bytes) {
  auto decoded = Decoded<M>(bytes);
  // A parse failure is returned as it is; the limits are checked only on a parsed message.
  if (decoded.err) return decoded;
  if (auto err = file::CheckLimits(decoded.value)) return {{}, err};
  return decoded;
}

ERROR SaveEncoded(Store* store, const char* owner, const ValueWithFailure<Bytes>& encoded) {
  // Both failures return before Store::Save, so the file is untouched. Both become system failures
  // carrying their text.
  if (encoded.err) return SystemFail(encoded.err);
  if (store == nullptr) return SystemFail(Failure(std::string(owner) + " has no store to save to"));
  return store->Save(encoded.value);
}

// Fields 1 to 7 and 12 and the entries of the message in place of the key
// store's, with what the file does not hold reset.
void TakeContent(Keystore& keystore, const ::protobuf::Keystore& message) {
  // Every field the file holds is overwritten, and the temporaries it does not hold are reset. The
  // four lists are cleared and then refilled through the Add and Append methods, so their lookups
  // are rebuilt together with the entries, and a reused key store keeps nothing from its earlier
  // content.
  keystore.KeystoreIndex = static_cast<std::int64_t>(message.keystoreindex());
  keystore.Nickname = message.nickname();
  keystore.addrPre = message.addrpre();
  keystore.CryptedSeed = BytesOf(message.cryptedseed());
  keystore.Salt = BytesOf(message.salt());
  keystore.Rounds = message.rounds();
  keystore.CheckHash = BytesOf(message.checkhash());
  keystore.Version = message.version();
  keystore.CheckHashTemp.clear();
  keystore.RoundsTemp = 1;
  keystore.MnemonicLang = mnemonic::English();
  keystore.Addrs.Clear();
  keystore.NetAddrs.clear();
  keystore.DHAddrs.clear();
  keystore.AddrsOther.Clear();
  for (const auto& item : message.coinaddr()) keystore.AddAddr(ConverProtoCoinAddr(item));
  for (const auto& item : message.netaddr()) keystore.AppendNetAddr(ConverProtoCoinAddr(item));
  for (const auto& item : message.dhaddr()) keystore.AppendDHAddr(ConverProtoCoinAddr(item));
  for (const auto& item : message.coinaddrother()) keystore.AddAddrOther(ConverProtoCoinAddr(item));
}

// The message's content in place of the wallet's; its file path, store, lock
// and CheckPwd stay.
void TakeContent(Wallet& wallet, const ::protobuf::Wallet& message) {
  wallet.addrPre = message.addrpre();
  wallet.KeystoreIndexIncrement = static_cast<std::int64_t>(message.keystoreindexincrement());
  wallet.UseKeystore = static_cast<std::int64_t>(message.usekeystore());
  // Key stores are re-added one by one through AddKeystore. Both collection converters clear their
  // collection first, so no older entry survives.
  wallet.Keystore.Clear();
  for (const auto& item : message.keystore()) wallet.AddKeystore(ConverProtoKeystore(item));
  ConverProtoPrkCoinAddrs(wallet.PrkCoinAddrs, message.prkcoinaddrs());
  ConverProtoPrks(wallet.Prks, message.prks());
}

}  // namespace

::protobuf::CoinAddress Conver(const CoinAddressInfo& entry) {
  ::protobuf::CoinAddress message;
  message.set_coinname(entry.CoinName);
  message.set_purpose(entry.Purpose);
  message.set_cointype(entry.CoinType);
  message.set_account(entry.Account);
  message.set_change(entry.Change);
  message.set_index(entry.Index);
  message.set_nickname(entry.Nickname);
  // An entry without an address leaves addr unset, which encodes the same as an empty address. On
  // decoding, the builder is then handed the empty bytes.
  if (entry.Addr) message.set_addr(Text(entry.Addr->Bytes()));
  message.set_cryptedpuk(Text(entry.CryptedPuk));
  message.set_cryptedprk(Text(entry.CryptedPrk));
  message.set_checkhash(Text(entry.CheckHash));
  message.set_prkencryptpwd(Text(entry.PrkEncryptPwd));
  message.set_prkencryptpwdcheckhash(Text(entry.PrkEncryptPwdCheckHash));
  return message;
}

::protobuf::Keystore Conver(const Keystore& keystore) {
  ::protobuf::Keystore message;
  message.set_keystoreindex(static_cast<std::uint64_t>(keystore.KeystoreIndex));
  message.set_nickname(keystore.Nickname);
  message.set_addrpre(GetAddrPre(keystore));
  message.set_cryptedseed(Text(keystore.CryptedSeed));
  message.set_salt(Text(keystore.Salt));
  message.set_rounds(keystore.Rounds);
  message.set_checkhash(Text(keystore.CheckHash));
  for (const CoinAddressInfo* entry : keystore.Addrs.Items()) *message.add_coinaddr() = Conver(*entry);
  for (const auto& entry : keystore.NetAddrs) *message.add_netaddr() = Conver(*entry);
  for (const auto& entry : keystore.DHAddrs) *message.add_dhaddr() = Conver(*entry);
  for (const CoinAddressInfo* entry : keystore.AddrsOther.Items()) *message.add_coinaddrother() = Conver(*entry);
  message.set_version(keystore.Version);
  return message;
}

::protobuf::PrkCoinAddrs Conver(const PrkCoinAddrs& collection) {
  ::protobuf::PrkCoinAddrs message;
  message.set_salt(Text(collection.Salt));
  message.set_rounds(collection.Rounds);
  for (const CoinAddressInfo* entry : collection.Addrs.Items()) *message.add_coinaddr() = Conver(*entry);
  message.set_version(collection.Version);
  return message;
}

::protobuf::Prks Conver(const Prks& collection) {
  ::protobuf::Prks message;
  message.set_salt(Text(collection.Salt));
  message.set_rounds(collection.Rounds);
  message.set_checkhash(Text(collection.CheckHash));
  for (const PrkInfo* info : collection.PrkList.Items()) {
    ::protobuf::PrkInfo& item = *message.add_prklist();
    item.set_index(info->Index);
    item.set_nickname(info->Nickname);
    item.set_cryptedprk(Text(info->CryptedPrk));
  }
  return message;
}

::protobuf::Wallet Conver(const Wallet& wallet) {
  ::protobuf::Wallet message;
  message.set_addrpre(wallet.addrPre);
  for (const Keystore* keystore : wallet.Keystore.Items()) *message.add_keystore() = Conver(*keystore);
  // Both counters are cast to unsigned here and back to int64 in TakeContent, so the round trip
  // restores the same bit pattern.
  message.set_keystoreindexincrement(static_cast<std::uint64_t>(wallet.KeystoreIndexIncrement));
  message.set_usekeystore(static_cast<std::uint64_t>(wallet.UseKeystore));
  // Present even when empty: readers expect both collections.
  *message.mutable_prkcoinaddrs() = Conver(wallet.PrkCoinAddrs);
  *message.mutable_prks() = Conver(wallet.Prks);
  return message;
}

std::unique_ptr<CoinAddressInfo> ConverProtoCoinAddr(const ::protobuf::CoinAddress& message) {
  auto entry = std::make_unique<CoinAddressInfo>();
  entry->CoinName = message.coinname();
  entry->Purpose = message.purpose();
  entry->CoinType = message.cointype();
  entry->Account = message.account();
  entry->Change = message.change();
  entry->Index = message.index();
  entry->Nickname = message.nickname();
  // With no builder registered for CoinName, Addr stays null and the stored bytes are dropped. A
  // later save then writes no addr.
  if (const coin::BuilderPtr builder = coin::GetCoinTypeFactory(entry->CoinName)) {
    entry->Addr = builder->NewAddress(AsBytes(message.addr()));
  }
  entry->CryptedPuk = BytesOf(message.cryptedpuk());
  entry->CryptedPrk = BytesOf(message.cryptedprk());
  entry->CheckHash = BytesOf(message.checkhash());
  entry->PrkEncryptPwd = BytesOf(message.prkencryptpwd());
  entry->PrkEncryptPwdCheckHash = BytesOf(message.prkencryptpwdcheckhash());
  return entry;
}

std::unique_ptr<Keystore> ConverProtoKeystore(const ::protobuf::Keystore& message) {
  auto keystore = std::make_unique<Keystore>();
  TakeContent(*keystore, message);
  return keystore;
}

void ConverProtoPrkCoinAddrs(PrkCoinAddrs& collection, const ::protobuf::PrkCoinAddrs& message) {
  collection.Addrs.Clear();
  collection.Salt = BytesOf(message.salt());
  collection.Rounds = message.rounds();
  collection.RoundsTemp = 1;
  collection.Version = message.version();
  collection.detached.reset();
  // No entries: detached stays reset and nothing else is built.
  if (message.coinaddr().empty()) return;
  // Each imported entry's keystore pointer is aimed at this detached key store, which carries the
  // collection's Salt, Rounds and RoundsTemp.
  collection.detached = std::make_unique<Keystore>();
  collection.detached->Salt = collection.Salt;
  collection.detached->Rounds = collection.Rounds;
  collection.detached->RoundsTemp = collection.RoundsTemp;
  for (const auto& item : message.coinaddr()) {
    auto entry = ConverProtoCoinAddr(item);
    entry->keystore = collection.detached.get();
    // Entries are looked up by coin name and Index, not by their position in the message.
    const std::string key = OtherAddressKey(entry->CoinName, entry->Index);
    collection.Addrs.Add(key, std::move(entry));
  }
}

void ConverProtoPrks(Prks& collection, const ::protobuf::Prks& message) {
  collection.PrkList.Clear();
  collection.Salt = BytesOf(message.salt());
  collection.Rounds = message.rounds();
  collection.RoundsTemp = 1;
  collection.CheckHash = BytesOf(message.checkhash());
  collection.CheckHashTemp.clear();
  for (const auto& item : message.prklist()) {
    auto info = std::make_unique<PrkInfo>();
    info->Index = item.index();
    info->Nickname = item.nickname();
    info->CryptedPrk = BytesOf(item.cryptedprk());
    // Private keys are looked up by their Index.
    const std::uint32_t key = info->Index;
    collection.PrkList.Add(key, std::move(info));
  }
}

ValueWithFailure<Bytes> Proto(const Wallet& wallet) { return Encoded(Conver(wallet)); }

ERROR Save(Wallet& wallet) { return SaveEncoded(wallet.store.get(), "wallet", Proto(wallet)); }

ERROR Load(Wallet& wallet) {
  if (wallet.store == nullptr) return SystemFail(Failure("wallet has no store to load from"));
  auto [bytes, err] = wallet.store->Load();
  // The store's error passes through unchanged.
  if (err.CheckFail()) return err;
  auto [message, decodeErr] = Decoded<::protobuf::Wallet>(bytes);
  if (decodeErr) return Fail(ERROR_code_wallet_file_not_exist, decodeErr.Text());
  // On this failure and the one above, the wallet has not been touched yet, because nothing is
  // taken until the bytes decode and pass the limits.
  if (auto err = file::CheckLimits(message)) return Fail(ERROR_code_wallet_incomplete, err.Text());
  {
    // The write lock covers only the replacement. CheckIntact takes this same lock for reading, so
    // calling it inside this block would lock a mutex this thread already holds.
    std::unique_lock guard(wallet.lock);
    TakeContent(wallet, message);
  }
  // An incomplete key store leaves the loaded content in place; only the returned result reports
  // it.
  return CheckIntact(wallet) ? Success() : Fail(ERROR_code_wallet_incomplete);
}

ValueWithFailure<std::unique_ptr<Wallet>> ParseWallet(ByteView bytes) {
  auto [message, err] = DecodedWithinLimits<::protobuf::Wallet>(bytes);
  if (err) return {nullptr, err};
  // The wallet gets empty strings and a null store, so Save and Load on it return a failure until
  // it is given a store.
  auto wallet = std::make_unique<Wallet>(std::string(), std::string(), nullptr);
  // TakeContent never touches CheckPwd, so it starts as this false flag.
  wallet->CheckPwd = std::make_unique<std::atomic<bool>>(false);
  TakeContent(*wallet, message);
  return {std::move(wallet), {}};
}

ValueWithFailure<Bytes> Proto(const Keystore& keystore) { return Encoded(Conver(keystore)); }

ERROR Save(Keystore& keystore) {
  // A key store inside a wallet has no file of its own here: the whole wallet is encoded and
  // saved.
  if (keystore.wallet != nullptr) return Save(*keystore.wallet);
  return SaveEncoded(keystore.store.get(), "key store", Proto(keystore));
}

ERROR Load(Keystore& keystore) {
  if (keystore.store == nullptr) return SystemFail(Failure("key store has no store to load from"));
  auto [bytes, err] = keystore.store->Load();
  if (err.CheckFail()) return err;
  auto [message, decodeErr] = Decoded<::protobuf::Keystore>(bytes);
  // Unlike the wallet's load, undecodable bytes here give a system failure.
  if (decodeErr) return SystemFail(decodeErr);
  if (auto err = file::CheckLimits(message)) return Fail(ERROR_code_wallet_incomplete, err.Text());
  {
    std::unique_lock guard(keystore.lock);
    // TakeContent overwrites KeystoreIndex and Version from the file, so both are saved first and
    // restored afterwards. Example: a key store at index 3 that loads a file recording 5 stays at
    // 3.
    const std::int64_t index = keystore.KeystoreIndex;
    const std::uint64_t version = keystore.Version;
    TakeContent(keystore, message);
    keystore.KeystoreIndex = index;
    keystore.Version = version;
  }
  // CheckIntact on a key store takes no lock, so it runs after the guard is released.
  return CheckIntact(keystore) ? Success() : Fail(ERROR_code_wallet_incomplete);
}

ValueWithFailure<std::unique_ptr<Keystore>> ParseKeystore(ByteView bytes) {
  auto [message, err] = DecodedWithinLimits<::protobuf::Keystore>(bytes);
  if (err) return {nullptr, err};
  return {ConverProtoKeystore(message), {}};
}

bool CheckIntact(const Keystore& keystore) {
  // Example: with a sealed seed present, a 32-byte CheckHash is intact. The same 32 bytes with an
  // empty CryptedSeed are reported as incomplete.
  return keystore.CheckHash.size() == (keystore.CryptedSeed.empty() ? kCheckHashWithoutSeed : kCheckHashWithSeed);
}

bool CheckIntact(const Wallet& wallet) {
  // A wallet with no key stores returns true.
  std::shared_lock guard(wallet.lock);
  for (const Keystore* keystore : wallet.Keystore.Items()) {
    if (!CheckIntact(*keystore)) return false;
  }
  return true;
}

}  // namespace keystore
