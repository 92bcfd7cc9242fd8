#pragma once
// The records as wallet.proto messages and back. Encoding follows proto3:
// zero values are left out, the wallet's two collections are always present.
// Decoding rebuilds what the file does not hold: every lookup (later entries
// win a shared key), the back-references, RoundsTemp 1, empty fast check
// hashes and caches, the English word list.
#include <memory>

#include "keystore/proto/wallet.pb.h"
#include "keystore/records/coin_address_info.h"
#include "keystore/records/keystore.h"
#include "keystore/records/wallet.h"

namespace keystore {

::protobuf::Wallet Conver(const Wallet& wallet);
// AddrPre is the owning wallet's prefix, or the key store's own without one.
::protobuf::Keystore Conver(const Keystore& keystore);
::protobuf::CoinAddress Conver(const CoinAddressInfo& entry);
::protobuf::PrkCoinAddrs Conver(const PrkCoinAddrs& collection);
::protobuf::Prks Conver(const Prks& collection);

// A key store of no wallet, its entries pointing back at it.
std::unique_ptr<Keystore> ConverProtoKeystore(const ::protobuf::Keystore& message);
// An entry without back-reference; its address is the Addr bytes wrapped by
// the builder of its CoinName, and absent when no builder is registered for
// it or the builder makes none (the key-agreement coin).
std::unique_ptr<CoinAddressInfo> ConverProtoCoinAddr(const ::protobuf::CoinAddress& message);
// Refill a wallet's collection from a message (an absent message reads as
// the empty one). The imported coin addresses point at the collection's
// detached key store.
void ConverProtoPrkCoinAddrs(PrkCoinAddrs& collection, const ::protobuf::PrkCoinAddrs& message);
void ConverProtoPrks(Prks& collection, const ::protobuf::Prks& message);

}  // namespace keystore
