/*
 * Runs the imkey key store tool. TakeSecrets first moves secret values (the words, passphrase,
 * seed, the entropy of "mnemonic" and stray positionals) out of the arguments into SecretText, and
 * gives the CLI11 parser placeholders in their place. Run then builds the subcommands; their
 * callbacks read the real values from SecretArgs, resolve "-" from the input, and call a command
 * function that returns an Answer. The overload taking char* also wipes the taken bytes in the
 * argument memory. The result is an exit code, the JSON line held as SecretText, and the error
 * text.
 */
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

// Exit code for a command that ran and refused its input.
constexpr int kFailed = 1;
// Exit code for a command line the parser rejected.
constexpr int kUsage = 2;

// Secret values (words, entropy, seeds, private keys, chain codes) are
// SecretText all the way to the output line.
struct MnemonicOut {
  SecretText mnemonic;
};
// Each jsonFields overload, chosen through type_identity, names the record's JSON keys in output
// order for json::write.
constexpr auto jsonFields(std::type_identity<MnemonicOut>) {
  return std::tuple{json::field("mnemonic", &MnemonicOut::mnemonic)};
}

struct EntropyOut {
  SecretText entropy;
};
constexpr auto jsonFields(std::type_identity<EntropyOut>) {
  return std::tuple{json::field("entropy", &EntropyOut::entropy)};
}

struct SeedOut {
  SecretText seed;
};
constexpr auto jsonFields(std::type_identity<SeedOut>) { return std::tuple{json::field("seed", &SeedOut::seed)}; }

// Path and public key are plain text; the private key and chain code stay secret.
struct DeriveOut {
  std::string path;
  SecretText private_key;
  SecretText chain_code;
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
  SecretText private_key;
  std::string public_key;
};
constexpr auto jsonFields(std::type_identity<AddressOut>) {
  return std::tuple{json::field("coin", &AddressOut::coin), json::field("address", &AddressOut::address),
                    json::field("private_key", &AddressOut::private_key),
                    json::field("public_key", &AddressOut::public_key)};
}

// Filled by IdentityCommand: userAddr from the network public key, edPrk and edPuk the network
// pair, curPuk and changePrk the key-agreement pair.
struct IdentityOut {
  std::string userAddr;
  SecretText edPrk;
  std::string edPuk;
  std::string curPuk;
  SecretText changePrk;
};
constexpr auto jsonFields(std::type_identity<IdentityOut>) {
  return std::tuple{json::field("userAddr", &IdentityOut::userAddr), json::field("edPrk", &IdentityOut::edPrk),
                    json::field("edPuk", &IdentityOut::edPuk), json::field("curPuk", &IdentityOut::curPuk),
                    json::field("changePrk", &IdentityOut::changePrk)};
}

ValueWithFailure<mnemonic::WordListRef> ListByName(const std::string& name) {
  if (auto list = mnemonic::WordListByName(name)) return {list, {}};
  std::string known;
  // Builds the comma-separated list of known names for the error, with no separator before the
  // first.
  for (std::string_view each : mnemonic::WordListNames()) known += (known.empty() ? "" : ", ") + std::string(each);
  return {nullptr, Failure("unknown word list \"" + name + "\" (one of " + known + ")")};
}

// The list of the words; English when no list holds them all, so that the
// error names the first unknown word.
mnemonic::WordListRef ListOfWords(std::string_view words) {
  // WordListOf gives null when no list holds every word.
  auto list = mnemonic::WordListOf(words);
  return list ? list : mnemonic::English();
}

Answer MnemonicCommand(std::string_view entropyHex, const std::string& lang) {
  auto [list, listErr] = ListByName(lang);
  if (listErr) return Refuse(listErr.Text());
  // The language is checked first, so a bad --lang is reported even when the entropy is bad too.
  // Length rules are left to NewMnemonic.
  const auto entropy = support::FromHex<SecureBytes>(entropyHex);
  if (!entropy) return Refuse("entropy must be hexadecimal");
  auto [words, err] = mnemonic::NewMnemonic(*entropy, *list);
  if (err) return Refuse(err.Text());
  return Print(MnemonicOut{std::move(words)});
}

Answer EntropyCommand(std::string_view words, const std::string& lang) {
  auto [list, listErr] = ListByName(lang);
  if (listErr) return Refuse(listErr.Text());
  // The words are decoded only against the list named by --lang, never by detection.
  auto [entropy, err] = mnemonic::EntropyFromMnemonic(words, *list);
  if (err) return Refuse(err.Text());
  return Print(EntropyOut{SecretHex(entropy)});
}

ValueWithFailure<SecureBytes> SeedOfWords(std::string_view words, std::string_view passphrase) {
  // Unlike EntropyCommand, the list is picked from the words themselves, since seed takes no
  // --lang.
  return mnemonic::NewSeedWithErrorChecking(words, passphrase, *ListOfWords(words));
}

Answer SeedCommand(std::string_view words, std::string_view passphrase) {
  auto [seed, err] = SeedOfWords(words, passphrase);
  if (err) return Refuse(err.Text());
  return Print(SeedOut{SecretHex(seed)});
}

ValueWithFailure<SecureBytes> SeedFromHex(std::string_view seedHex) {
  auto seed = support::FromHex<SecureBytes>(seedHex);
  if (!seed) return {{}, Failure("seed must be hexadecimal")};
  // 32 hex digits give 16 bytes and pass; 30 digits give 15 bytes and are refused, as are more
  // than 128 digits.
  if (seed->size() < 16 || seed->size() > 64) return {{}, Failure("seed must be 16 to 64 bytes")};
  return {std::move(*seed), {}};
}

Answer DeriveCommand(std::string_view words, std::string_view passphrase, std::string_view seedHex,
                     const std::string& path) {
  // Refuses both none and both: with neither option, both views are empty and equal.
  if (words.empty() == seedHex.empty()) return Refuse("give exactly one of --mnemonic and --seed");
  // The path is parsed before any seed work, so a bad path is reported without deriving anything.
  auto [numbers, pathErr] = keytree::ParsePath(path);
  if (pathErr) return Refuse(pathErr.Text());
  // The passphrase is used only with words; the parser already refuses it beside --seed.
  auto [seed, seedErr] = words.empty() ? SeedFromHex(seedHex) : SeedOfWords(words, passphrase);
  if (seedErr) return Refuse(seedErr.Text());
  auto [master, masterErr] = keytree::NewMasterKey(seed);
  if (masterErr) return Refuse(masterErr.Text());
  auto [key, keyErr] = keytree::DerivePath(master, numbers);
  if (keyErr) return Refuse(keyErr.Text());
  auto [publicKey, publicErr] = key.PublicKey();
  if (publicErr) return Refuse(publicErr.Text());
  return Print(DeriveOut{path, SecretHex(key.privateKey), SecretHex(key.chainCode), support::Hex(publicKey)});
}

Answer AddressCommand(const std::string& coinName, std::string_view words, std::uint32_t index,
                      const std::string& prefix) {
  const coin::BuilderPtr builder = coin::GetCoinTypeFactory(coinName);
  if (!builder) {
    std::string known;
    for (const std::string& each : coin::RegisteredCoinNames()) known += (known.empty() ? "" : ", ") + each;
    return Refuse("unknown coin \"" + coinName + "\" (one of " + known + ")");
  }
  // Only checks the words, so a bad word gets the mnemonic error naming it; the entropy is
  // dropped.
  if (auto [entropy, err] = mnemonic::EntropyFromMnemonic(words, *ListOfWords(words)); err) return Refuse(err.Text());
  auto [keys, keysErr] = coin::MnemonicCoinKeys(coinName, words, index);
  // These results use the ERROR type, tested with CheckFail and worded by ResultText.
  if (keysErr.CheckFail()) return Refuse(ResultText(keysErr));
  auto [address, err] = builder->BuildAddress(prefix, keys.publicKey);
  if (err.CheckFail()) return Refuse(ResultText(err));
  // A null address becomes an empty string in the output.
  return Print(AddressOut{coinName, address ? address->String() : std::string(),
                          coin::CoinTypeAddressPrkBytesToString(keys.privateKey, coinName),
                          support::Hex(keys.publicKey)});
}

// The network and key-agreement keys that a key store grown from the words holds.
Answer IdentityCommand(std::string_view words) {
  // The identity keys grow from the entropy, so the passphrase plays no part here.
  auto [entropy, err] = mnemonic::EntropyFromMnemonic(words, *ListOfWords(words));
  if (err) return Refuse(err.Text());
  auto [net, netErr] = keytree::ChainNetKeyPair(entropy);
  if (netErr) return Refuse(netErr.Text());
  auto [dh, dhErr] = keytree::ChainDHKeyPair(entropy);
  if (dhErr.CheckFail()) return Refuse(ResultText(dhErr));
  auto [addr, addrErr] = netid::BuildAddr(net.publicKey);
  if (addrErr) return Refuse(addrErr.Text());
  return Print(IdentityOut{addr.B58String(), SecretHex(net.privateKey), support::Hex(net.publicKey),
                           dh.PublicKey.String(), SecretHex(dh.PrivateKey.bytes)});
}

// One line: the first line of a CLI11 message.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// What the parser gets in place of a secret value: it checks that the option
// has a value, and the value itself never reaches its plain strings.
constexpr std::string_view kSecretTaken = "(secret)";

// The options whose values are no secret.
constexpr std::string_view kPlainOptions[] = {"--lang", "--path", "--coin", "--index", "--prefix"};

// The secret values of a command line, taken out of the arguments before the
// parser sees them: the words, passphrase and seed options, and the entropy
// of "mnemonic" (its first argument that is no option). Outside the wallet
// commands, every other argument that is no option and no plain option's
// value is taken too, unused: words typed without quotes must not come back
// in the parser's error.
struct SecretArgs {
  // The secret values, empty when not given; entropyHex is filled only for "mnemonic".
  SecretText words, passphrase, seedHex, entropyHex;
  std::vector<std::string> forParser;  // the arguments with each secret value replaced
  // Where the values stood: argument index and the value's offset in it.
  std::vector<std::pair<std::size_t, std::size_t>> taken;
};

// Example: "seed --mnemonic=a b" gives words "a" and forParser "seed", "--mnemonic=(secret)",
// "(secret)". The stray "b" is taken too, so the parser reports it without echoing it.
SecretArgs TakeSecrets(std::span<const std::string_view> args) {
  SecretArgs out;
  const std::pair<std::string_view, SecretText*> options[] = {
      {"--mnemonic", &out.words}, {"--passphrase", &out.passphrase}, {"--seed", &out.seedHex}};
  // Wallet commands keep their positionals, the file paths, for the parser.
  const bool walletCommand = !args.empty() && args[0] == "wallet";
  SecretText stray;
  // Only the first positional of "mnemonic" is kept; every other goes to stray, which each take
  // overwrites.
  SecretText* positional = !args.empty() && args[0] == "mnemonic" ? &out.entropyHex : &stray;
  // True for the value right after a plain option, e.g. "3" in "--index 3", which must reach the
  // parser.
  const auto plainValue = [&](std::size_t i) {
    return i > 0 && std::find(std::begin(kPlainOptions), std::end(kPlainOptions), args[i - 1]) != std::end(kPlainOptions);
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    const auto take = [&](SecretText& target, std::string_view value, std::string replaced) {
      target = SecretText(value);
      // The offset is where the value starts in the argument. For "--mnemonic=abc", 14 minus 3
      // gives 11, so the wipe spares the option name.
      out.taken.emplace_back(i, args[i].size() - value.size());
      out.forParser.push_back(std::move(replaced));
    };
    bool matched = false;
    for (const auto& [name, target] : options) {
      // A trailing "--mnemonic" with nothing after it is passed on as is, and the parser reports
      // the missing value.
      if (arg == name && i + 1 < args.size()) {
        out.forParser.emplace_back(arg);
        ++i;
        take(*target, args[i], std::string(kSecretTaken));
        matched = true;
      } else if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=') {
        take(*target, arg.substr(name.size() + 1), std::string(name) + "=" + std::string(kSecretTaken));
        matched = true;
      }
      if (matched) break;
    }
    if (matched) continue;
    // Arguments starting with "-", a lone "-" included, go to the parser unchanged.
    if (!walletCommand && i > 0 && !arg.starts_with("-") && !plainValue(i)) {
      take(*positional, arg, std::string(kSecretTaken));
      positional = &stray;
      continue;
    }
    out.forParser.emplace_back(arg);
  }
  return out;
}

// A secret given as "-" is the next line of the input, read into secret
// memory a character at a time (main leaves standard input unbuffered).
void ResolveFromInput(SecretText& text, std::istream& input) {
  // Only the exact value "-" reads from the input; any other value is used as given.
  if (text.view() != "-") return;
  text.clear();
  // Reading stops at a newline or at end of input; text before end of input without a newline is
  // kept.
  for (int c = input.get(); c != std::char_traits<char>::eof() && c != '\n'; c = input.get()) {
    text += static_cast<char>(c);
  }
  // Drops one trailing carriage return, so "abc\r\n" gives "abc".
  if (text.view().ends_with('\r')) {
    SecretText trimmed(text.view().substr(0, text.size() - 1));
    text = std::move(trimmed);
  }
}

// Parses the arguments with the secrets taken out and runs the command.
CommandOutput Run(SecretArgs& secrets, std::istream& input) {
  CLI::App app("imkey: the key store tool", "imkey");
  app.require_subcommand(1);
  Answer answer;

  // The parser's own copies of the secret options: kSecretTaken, never a secret.
  std::string entropyHex, words, lang = "english", passphrase, seedHex, path;
  // The words are read before the passphrase: when both are "-", the first line is the words and
  // the second the passphrase.
  const auto fromInput = [&] {
    ResolveFromInput(secrets.words, input);
    ResolveFromInput(secrets.passphrase, input);
  };
  auto* mnemonicCmd = app.add_subcommand("mnemonic", "entropy (hex) to mnemonic words");
  mnemonicCmd->add_option("ENTROPY_HEX", entropyHex, "16 to 32 bytes, a multiple of 4")->required();
  mnemonicCmd->add_option("--lang", lang, "word list");
  // No fromInput here: the entropy is never read from the input, so "-" reaches the hex check as
  // it is.
  mnemonicCmd->callback([&] { answer = MnemonicCommand(secrets.entropyHex.view(), lang); });

  auto* entropyCmd = app.add_subcommand("entropy", "mnemonic words to entropy (hex)");
  entropyCmd->add_option("--mnemonic", words, "the words, or - to read them from standard input")->required();
  entropyCmd->add_option("--lang", lang, "word list");
  entropyCmd->callback([&] {
    fromInput();
    answer = EntropyCommand(secrets.words.view(), lang);
  });

  auto* seedCmd = app.add_subcommand("seed", "mnemonic words to the 64-byte BIP-39 seed");
  seedCmd->add_option("--mnemonic", words, "the words, or - to read them from standard input")->required();
  seedCmd->add_option("--passphrase", passphrase, "BIP-39 passphrase, or - to read it from standard input");
  seedCmd->callback([&] {
    fromInput();
    answer = SeedCommand(secrets.words.view(), secrets.passphrase.view());
  });

  auto* deriveCmd = app.add_subcommand("derive", "the BIP-32 key at a path");
  auto* deriveWords = deriveCmd->add_option("--mnemonic", words, "the words, or - to read them from standard input");
  auto* derivePassphrase =
      deriveCmd->add_option("--passphrase", passphrase, "BIP-39 passphrase, or - to read it from standard input");
  auto* deriveSeed = deriveCmd->add_option("--seed", seedHex, "the seed (hex)");
  // Giving --seed with the words or the passphrase makes the parser fail with usage exit 2.
  deriveSeed->excludes(deriveWords)->excludes(derivePassphrase);
  deriveCmd->add_option("--path", path, "e.g. m/44'/0'/0'/0/0")->required();
  deriveCmd->callback([&] {
    fromInput();
    answer = DeriveCommand(secrets.words.view(), secrets.passphrase.view(), secrets.seedHex.view(), path);
  });

  // prefix is shared by address and wallet create; both default to "Test".
  std::string coinName, prefix = "Test";
  std::uint32_t index = 0;
  auto* addressCmd = app.add_subcommand("address", "the address of a coin at an index of mnemonic words");
  addressCmd->add_option("--coin", coinName, "coin name, e.g. QVZ, BTC, ETH, SOL")->required();
  addressCmd->add_option("--mnemonic", words, "the words, or - to read them from standard input")->required();
  addressCmd->add_option("--index", index, "address index");
  addressCmd->add_option("--prefix", prefix, "address prefix of the default coins");
  addressCmd->callback([&] {
    fromInput();
    answer = AddressCommand(coinName, secrets.words.view(), index, prefix);
  });

  auto* identityCmd = app.add_subcommand("identity", "the network identity of a key store grown from mnemonic words");
  identityCmd->add_option("--mnemonic", words, "the words, or - to read them from standard input")->required();
  identityCmd->callback([&] {
    fromInput();
    answer = IdentityCommand(secrets.words.view());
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

  // CLI11's vector overload of parse takes the arguments in reverse order. The list starts at the
  // subcommand, with no program name.
  std::vector<std::string> reversed(secrets.forParser.rbegin(), secrets.forParser.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp& help) {
    std::ostringstream out, err;
    // Help text goes to the output, and app.exit picks the exit code.
    const int code = app.exit(help, out, err);
    return {code, SecretText(out.str()), err.str()};
  } catch (const CLI::ParseError& e) {
    // Only the message's first line is kept, so the error stays one line.
    return {kUsage, {}, "imkey: " + FirstLine(e.what()) + "\n"};
  }
  // A refusing command gives exit 1 and no output.
  if (!answer.error.empty()) return {kFailed, {}, "imkey: " + answer.error + "\n"};
  // The newline is appended inside secret memory, keeping the whole line there.
  answer.json += '\n';
  return {0, std::move(answer.json), {}};
}

}  // namespace

CommandOutput RunImkey(std::span<const std::string_view> args, std::istream& input) {
  SecretArgs secrets = TakeSecrets(args);
  return Run(secrets, input);
}

CommandOutput RunImkey(std::span<char*> args, std::istream& input) {
  const std::vector<std::string_view> views(args.begin(), args.end());
  SecretArgs secrets = TakeSecrets(views);
  // TakeSecrets has already copied each value into SecretText, so the argument bytes from the
  // value's offset to its end can now be wiped.
  for (const auto& [i, offset] : secrets.taken) Wipe(args[i] + offset, views[i].size() - offset);
  return Run(secrets, input);
}

// Reads "-" values from standard input.
CommandOutput RunImkey(const std::vector<std::string>& args) { return RunImkey(args, std::cin); }

CommandOutput RunImkey(const std::vector<std::string>& args, std::istream& input) {
  const std::vector<std::string_view> views(args.begin(), args.end());
  return RunImkey(views, input);
}

}  // namespace keystore::cli
