#pragma once
// The wallet file: a wallet as one encoded protocol-buffers Wallet message
// (wallet.proto), with no header; a key store without a wallet as one
// Keystore message. Secrets are sealed field by field before they get here.
//
// Saving reads the records without taking their locks: the caller holds the
// wallet's lock for writing, or the saving key store's, for the whole save.
// Loading is done before the wallet or key store is shared.
#include <memory>

#include "keystore/common/bytes.h"
#include "keystore/common/results.h"
#include "keystore/records/keystore.h"
#include "keystore/records/wallet.h"
#include "keystore/result/error.h"

namespace keystore {

// The wallet's encoded message; a failure for a text field that is not UTF-8.
ValueWithFailure<Bytes> Proto(const Wallet& wallet);
// Encodes the wallet and hands it to its store; code 2 with the text when
// the encoding fails (the file untouched) or the wallet has no store.
ERROR Save(Wallet& wallet);
// Reads the wallet's store and replaces the wallet's content with it (its
// file path, store, lock and CheckPwd stay): the store's result when it
// fails, 40009 with the decoder's text when the bytes are no Wallet message
// and 40007 naming the field when a field is out of its bounds or a part
// every save writes is missing (the wallet unchanged either way), 40007 when
// a key store is incomplete (the content loaded all the same).
ERROR Load(Wallet& wallet);
// A wallet of no file and no store, with a CheckPwd flag, from a message
// within the bounds of what a save writes.
ValueWithFailure<std::unique_ptr<Wallet>> ParseWallet(ByteView bytes);

ValueWithFailure<Bytes> Proto(const Keystore& keystore);
// Saves the owning wallet; a key store without a wallet saves its own
// Keystore message to its own store.
ERROR Save(Keystore& keystore);
// Reads a key store file of its own store into the key store, keeping its
// KeystoreIndex and Version: the store's result when it fails, code 2 when
// the bytes are no Keystore message, 40007 when a field is out of its
// bounds (nothing taken) or the key store is incomplete.
ERROR Load(Keystore& keystore);
// A key store of no wallet from a Keystore message.
ValueWithFailure<std::unique_ptr<Keystore>> ParseKeystore(ByteView bytes);

// Complete: a CheckHash of 32 bytes beside a sealed seed, or of 64 bytes
// without one.
bool CheckIntact(const Keystore& keystore);
// Every key store complete (true for none); takes the wallet's read lock.
bool CheckIntact(const Wallet& wallet);

}  // namespace keystore
