#include "imkey/imkey.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <iostream>
#include <sstream>

#include "imkey/answer.h"
#include "imkey/wallet_commands.h"
#include "keystore/coin/coin_keys.h"
#include "keystore/coin/private_key_text.h"
#include "keystore/coin/registry.h"
#include "keystore/keytree/bip32.h"
#include "keystore/keytree/hkdf_chain.h"
#include "keystore/mnemonic/mnemonic.h"
#include "netid/address_net.h"
#include "support/hex.h"

namespace keystore::cli {
namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;

struct MnemonicOut {
  std::string mnemonic;
};
constexpr auto jsonFields(std::type_identity<MnemonicOut>) {
  return std::tuple{json::field("mnemonic", &MnemonicOut::mnemonic)};
}

struct EntropyOut {
  std::string entropy;
};
constexpr auto jsonFields(std::type_identity<EntropyOut>) {
  return std::tuple{json::field("entropy", &EntropyOut::entropy)};
}

struct SeedOut {
  std::string seed;
};
constexpr auto jsonFields(std::type_identity<SeedOut>) { return std::tuple{json::field("seed", &SeedOut::seed)}; }

struct DeriveOut {
  std::string path;
  std::string private_key;
  std::string chain_code;
  std::string public_key;
};
constexpr auto jsonFields(std::type_identity<DeriveOut>) {
  return std::tuple{json::field("path", &DeriveOut::path), json::field("private_key", &DeriveOut::private_key),
                    json::field("chain_code", &DeriveOut::chain_code),
                    json::field("public_key", &DeriveOut::public_key)};
}

struct AddressOut {
  std::string coin;
  std::string address;
  std::string private_key;
  std::string public_key;
};
constexpr auto jsonFields(std::type_identity<AddressOut>) {
  return std::tuple{json::field("coin", &AddressOut::coin), json::field("address", &AddressOut::address),
                    json::field("private_key", &AddressOut::private_key),
                    json::field("public_key", &AddressOut::public_key)};
}

struct IdentityOut {
  std::string userAddr;
  std::string edPrk;
  std::string edPuk;
  std::string curPuk;
  std::string changePrk;
};
constexpr auto jsonFields(std::type_identity<IdentityOut>) {
  return std::tuple{json::field("userAddr", &IdentityOut::userAddr), json::field("edPrk", &IdentityOut::edPrk),
                    json::field("edPuk", &IdentityOut::edPuk), json::field("curPuk", &IdentityOut::curPuk),
                    json::field("changePrk", &IdentityOut::changePrk)};
}

ValueWithFailure<mnemonic::WordListRef> ListByName(const std::string& name) {
  if (auto list = mnemonic::WordListByName(name)) return {list, {}};
  std::string known;
  for (std::string_view each : mnemonic::WordListNames()) known += (known.empty() ? "" : ", ") + std::string(each);
  return {nullptr, Failure("unknown word list \"" + name + "\" (one of " + known + ")")};
}

// The list of the words; English when no list holds them all, so that the
// error names the first unknown word.
mnemonic::WordListRef ListOfWords(const std::string& words) {
  auto list = mnemonic::WordListOf(words);
  return list ? list : mnemonic::English();
}

Answer MnemonicCommand(const std::string& entropyHex, const std::string& lang) {
  auto [list, listErr] = ListByName(lang);
  if (listErr) return Refuse(listErr.Text());
  const auto entropy = support::FromHex(entropyHex);
  if (!entropy) return Refuse("entropy must be hexadecimal");
  const SecureBytes secret = ToSecure(*entropy);
  auto [words, err] = mnemonic::NewMnemonic(secret, *list);
  if (err) return Refuse(err.Text());
  return Print(MnemonicOut{words.str()});
}

Answer EntropyCommand(const std::string& words, const std::string& lang) {
  auto [list, listErr] = ListByName(lang);
  if (listErr) return Refuse(listErr.Text());
  auto [entropy, err] = mnemonic::EntropyFromMnemonic(words, *list);
  if (err) return Refuse(err.Text());
  return Print(EntropyOut{support::Hex(entropy)});
}

ValueWithFailure<SecureBytes> SeedOfWords(const std::string& words, const std::string& passphrase) {
  return mnemonic::NewSeedWithErrorChecking(words, passphrase, *ListOfWords(words));
}

Answer SeedCommand(const std::string& words, const std::string& passphrase) {
  auto [seed, err] = SeedOfWords(words, passphrase);
  if (err) return Refuse(err.Text());
  return Print(SeedOut{support::Hex(seed)});
}

ValueWithFailure<SecureBytes> SeedFromHex(const std::string& seedHex) {
  const auto seed = support::FromHex(seedHex);
  if (!seed) return {{}, Failure("seed must be hexadecimal")};
  if (seed->size() < 16 || seed->size() > 64) return {{}, Failure("seed must be 16 to 64 bytes")};
  return {ToSecure(*seed), {}};
}

Answer DeriveCommand(const std::string& words, const std::string& passphrase, const std::string& seedHex,
                     const std::string& path) {
  if (words.empty() == seedHex.empty()) return Refuse("give exactly one of --mnemonic and --seed");
  auto [numbers, pathErr] = keytree::ParsePath(path);
  if (pathErr) return Refuse(pathErr.Text());
  auto [seed, seedErr] = words.empty() ? SeedFromHex(seedHex) : SeedOfWords(words, passphrase);
  if (seedErr) return Refuse(seedErr.Text());
  auto [master, masterErr] = keytree::NewMasterKey(seed);
  if (masterErr) return Refuse(masterErr.Text());
  auto [key, keyErr] = keytree::DerivePath(master, numbers);
  if (keyErr) return Refuse(keyErr.Text());
  auto [publicKey, publicErr] = key.PublicKey();
  if (publicErr) return Refuse(publicErr.Text());
  return Print(DeriveOut{path, support::Hex(key.privateKey), support::Hex(key.chainCode), support::Hex(publicKey)});
}

Answer AddressCommand(const std::string& coinName, const std::string& words, std::uint32_t index,
                      const std::string& prefix) {
  const coin::BuilderPtr builder = coin::GetCoinTypeFactory(coinName);
  if (!builder) {
    std::string known;
    for (const std::string& each : coin::RegisteredCoinNames()) known += (known.empty() ? "" : ", ") + each;
    return Refuse("unknown coin \"" + coinName + "\" (one of " + known + ")");
  }
  if (auto [entropy, err] = mnemonic::EntropyFromMnemonic(words, *ListOfWords(words)); err) return Refuse(err.Text());
  auto [keys, keysErr] = coin::MnemonicCoinKeys(coinName, words, index);
  if (keysErr.CheckFail()) return Refuse(ResultText(keysErr));
  auto [address, err] = builder->BuildAddress(prefix, keys.publicKey);
  if (err.CheckFail()) return Refuse(ResultText(err));
  return Print(AddressOut{coinName, address ? address->String() : std::string(),
                          coin::CoinTypeAddressPrkBytesToString(keys.privateKey, coinName).str(),
                          support::Hex(keys.publicKey)});
}

// The network and key-agreement keys that a key store grown from the words holds.
Answer IdentityCommand(const std::string& words) {
  auto [entropy, err] = mnemonic::EntropyFromMnemonic(words, *ListOfWords(words));
  if (err) return Refuse(err.Text());
  auto [net, netErr] = keytree::ChainNetKeyPair(entropy);
  if (netErr) return Refuse(netErr.Text());
  auto [dh, dhErr] = keytree::ChainDHKeyPair(entropy);
  if (dhErr.CheckFail()) return Refuse(ResultText(dhErr));
  auto [addr, addrErr] = netid::BuildAddr(net.publicKey);
  if (addrErr) return Refuse(addrErr.Text());
  return Print(IdentityOut{addr.B58String(), support::Hex(net.privateKey), support::Hex(net.publicKey),
                           dh.PublicKey.String(), dh.PrivateKey.String()});
}

// One line: the first line of a CLI11 message.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// Secret texts given as "-" come from the next line of the input.
class SecretsFromInput {
 public:
  explicit SecretsFromInput(std::istream& input) : input_(input) {}
  SecretsFromInput(const SecretsFromInput&) = delete;
  SecretsFromInput& operator=(const SecretsFromInput&) = delete;
  ~SecretsFromInput() {
    for (std::string* text : read_) Wipe(text->data(), text->size());
  }

  void Resolve(std::string& text) {
    read_.push_back(&text);
    if (text != "-") return;
    text.clear();
    std::getline(input_, text);
    if (!text.empty() && text.back() == '\r') text.pop_back();
  }

 private:
  std::istream& input_;
  std::vector<std::string*> read_;  // wiped at the end
};

}  // namespace

CommandOutput RunImkey(const std::vector<std::string>& args) { return RunImkey(args, std::cin); }

CommandOutput RunImkey(const std::vector<std::string>& args, std::istream& input) {
  CLI::App app("imkey: the key store tool", "imkey");
  app.require_subcommand(1);
  Answer answer;

  std::string entropyHex, words, lang = "english", passphrase, seedHex, path;
  SecretsFromInput secrets(input);
  const auto fromInput = [&] {
    secrets.Resolve(words);
    secrets.Resolve(passphrase);
  };
  auto* mnemonicCmd = app.add_subcommand("mnemonic", "entropy (hex) to mnemonic words");
  mnemonicCmd->add_option("ENTROPY_HEX", entropyHex, "16 to 32 bytes, a multiple of 4")->required();
  mnemonicCmd->add_option("--lang", lang, "word list");
  mnemonicCmd->callback([&] { answer = MnemonicCommand(entropyHex, lang); });

  auto* entropyCmd = app.add_subcommand("entropy", "mnemonic words to entropy (hex)");
  entropyCmd->add_option("--mnemonic", words, "the words, or - to read them from standard input")->required();
  entropyCmd->add_option("--lang", lang, "word list");
  entropyCmd->callback([&] {
    fromInput();
    answer = EntropyCommand(words, lang);
  });

  auto* seedCmd = app.add_subcommand("seed", "mnemonic words to the 64-byte BIP-39 seed");
  seedCmd->add_option("--mnemonic", words, "the words, or - to read them from standard input")->required();
  seedCmd->add_option("--passphrase", passphrase, "BIP-39 passphrase, or - to read it from standard input");
  seedCmd->callback([&] {
    fromInput();
    answer = SeedCommand(words, passphrase);
  });

  auto* deriveCmd = app.add_subcommand("derive", "the BIP-32 key at a path");
  auto* deriveWords = deriveCmd->add_option("--mnemonic", words, "the words, or - to read them from standard input");
  auto* derivePassphrase = deriveCmd->add_option("--passphrase", passphrase, "BIP-39 passphrase, or - to read it from standard input");
  auto* deriveSeed = deriveCmd->add_option("--seed", seedHex, "the seed (hex)");
  deriveSeed->excludes(deriveWords)->excludes(derivePassphrase);
  deriveCmd->add_option("--path", path, "e.g. m/44'/0'/0'/0/0")->required();
  deriveCmd->callback([&] {
    fromInput();
    answer = DeriveCommand(words, passphrase, seedHex, path);
  });

  std::string coinName, prefix = "Test";
  std::uint32_t index = 0;
  auto* addressCmd = app.add_subcommand("address", "the address of a coin at an index of mnemonic words");
  addressCmd->add_option("--coin", coinName, "coin name, e.g. QVZ, BTC, ETH, SOL")->required();
  addressCmd->add_option("--mnemonic", words, "the words, or - to read them from standard input")->required();
  addressCmd->add_option("--index", index, "address index");
  addressCmd->add_option("--prefix", prefix, "address prefix of the default coins");
  addressCmd->callback([&] {
    fromInput();
    answer = AddressCommand(coinName, words, index, prefix);
  });

  auto* identityCmd = app.add_subcommand("identity", "the network identity of a key store grown from mnemonic words");
  identityCmd->add_option("--mnemonic", words, "the words, or - to read them from standard input")->required();
  identityCmd->callback([&] {
    fromInput();
    answer = IdentityCommand(words);
  });

  std::string walletFile;
  auto* walletCmd = app.add_subcommand("wallet", "wallet files");
  walletCmd->require_subcommand(1);
  auto* createCmd = walletCmd->add_subcommand("create", "a new wallet file with one key store");
  createCmd->add_option("FILE", walletFile, "the wallet file; must not exist")->required();
  createCmd->add_option("--prefix", prefix, "address prefix of the default coins");
  createCmd->callback([&] { answer = WalletCreate(walletFile, prefix); });
  auto* showCmd = walletCmd->add_subcommand("show", "the structure of a wallet file, without secrets");
  showCmd->add_option("FILE", walletFile, "the wallet file")->required();
  showCmd->callback([&] { answer = WalletShow(walletFile); });

  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp& help) {
    std::ostringstream out, err;
    return {app.exit(help, out, err), out.str(), err.str()};
  } catch (const CLI::ParseError& e) {
    return {kUsage, {}, "imkey: " + FirstLine(e.what()) + "\n"};
  }
  if (!answer.error.empty()) return {kFailed, {}, "imkey: " + answer.error + "\n"};
  return {0, answer.json + "\n", {}};
}

}  // namespace keystore::cli
