// The wallet file: read by `imkey wallet show` as a file (temporary files
// settled, the protobuf message decoded into the records, every key store's
// completeness checked, every address written as text), and decoded as a
// wallet and as a key store of its own. A decoded wallet or key store saved
// again keeps the bytes of its first save.
#include <google/protobuf/stubs/logging.h>

#include <cstdint>
#include <string>
#include <vector>

#include "harness.h"
#include "imkey/imkey.h"
#include "keystore/file/wallet_file.h"
#include "keystore/runtime.h"
#include "keystore/store/read_entries.h"

namespace {

using keystore::AsBytes;
using keystore::CoinAddressInfo;

void WriteAddress(CoinAddressInfo& entry) {
  keystore::store::GetAddrStr(entry);
  if (!entry.Addr) return;
  (void)entry.Addr->B58String();
  (void)entry.Addr->Bytes();
  (void)entry.Addr->Data();
}

void WriteAddresses(keystore::Keystore& keystore) {
  for (CoinAddressInfo* entry : keystore.Addrs.Items()) WriteAddress(*entry);
  for (const auto& entry : keystore.NetAddrs) WriteAddress(*entry);
  for (const auto& entry : keystore.DHAddrs) WriteAddress(*entry);
  for (CoinAddressInfo* entry : keystore.AddrsOther.Items()) WriteAddress(*entry);
}

// What the file holds may go at the first save (unknown fields, the address
// bytes of an unknown coin), but a save of that save's decoding is the same.
template <class Record, class Parse>
void RequireStableSave(const Record& decoded, Parse parse, std::string_view what) {
  auto [saved, saveErr] = keystore::Proto(decoded);
  fuzz::Require(!saveErr, what);
  auto [again, againErr] = parse(saved);
  fuzz::Require(!againErr, what);
  auto [twice, twiceErr] = keystore::Proto(*again);
  fuzz::Require(!twiceErr && twice == saved, what);
}

// The parsed wallet, or none.
std::unique_ptr<keystore::Wallet> CheckWallet(std::string_view bytes) {
  auto [wallet, err] = keystore::ParseWallet(AsBytes(bytes));
  if (err) return nullptr;
  for (keystore::Keystore* keystore : wallet->Keystore.Items()) WriteAddresses(*keystore);
  for (CoinAddressInfo* entry : wallet->PrkCoinAddrs.Addrs.Items()) WriteAddress(*entry);
  RequireStableSave(*wallet, keystore::ParseWallet, "a decoded wallet saved twice gives the same bytes");
  return std::move(wallet);
}

void CheckKeystore(std::string_view bytes) {
  auto [keystore, err] = keystore::ParseKeystore(AsBytes(bytes));
  if (err) return;
  keystore::CheckIntact(*keystore);
  WriteAddresses(*keystore);
  RequireStableSave(*keystore, keystore::ParseKeystore, "a decoded key store saved twice gives the same bytes");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietConsole();
  // protobuf notes text that is not UTF-8 on standard error before it refuses it.
  google::protobuf::SetLogHandler(nullptr);
  static const keystore::Runtime runtime;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::Text(data, size);
  const std::string path = fuzz::ScratchFile("wallet.bin", bytes);
  const auto shown = keystore::cli::RunImkey({"wallet", "show", path});
  const auto wallet = CheckWallet(bytes);
  fuzz::Require((shown.exitCode == 0) == (wallet && keystore::CheckIntact(*wallet)),
                "wallet show accepts exactly the complete wallets");
  CheckKeystore(bytes);
  return 0;
}
