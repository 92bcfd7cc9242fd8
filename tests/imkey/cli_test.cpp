/*
 * Runs the imkey command line in process through RunImkey, and once as a separate program, and
 * checks its one-line JSON outputs and its errors. It covers mnemonics and entropy, seeds, derived
 * keys, coin addresses, the identity keys of a phrase, and creating and showing wallet files.
 * Results are compared with published vectors, with keys computed here straight from OpenSSL, and
 * with wallets read back through the key store library. Secrets given on the command line or on
 * standard input must be wiped from argv and never appear in output or errors.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/sha.h>

#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <sstream>
#include <filesystem>

#include "keystore/fixtures.h"
#include "imkey/imkey.h"
#include "keystore/encoding/base58.h"
#include "keystore/file/store_file.h"
#include "keystore/file/wallet_file.h"
#include "keystore/keytree/hkdf_chain.h"
#include "keystore/store/new_keystore.h"
#include "keystore/store/passwords.h"
#include "keystore/store/read_entries.h"
#include "netid/address_net.h"
#include "helpers/process.h"

namespace keystore::cli {
namespace {

using testing::ReadVectors;
using testing::Unhex;

// A fixed twelve-word phrase, eleven abandon and then about, used as input throughout;
// MnemonicAndEntropy checks that it round-trips with 32 zero hex digits.
const std::string kZeroWords =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";

// The keys of a JSON object in their order.
std::vector<std::string> KeysOf(const nlohmann::ordered_json& object) {
  std::vector<std::string> keys;
  // ordered_json keeps keys in the order they were parsed, so tests can check the order in which
  // the program writes them.
  for (const auto& item : object.items()) keys.push_back(item.key());
  return keys;
}

// The one JSON line of a successful run.
std::string Ok(const std::vector<std::string>& args) {
  // EXPECT rather than ASSERT: a failed check is reported, and the line is still returned for the
  // caller's own comparison.
  const auto run = RunImkey(args);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(run.err.empty());
  const std::string out = run.out.str();
  EXPECT_TRUE(out.ends_with("\n"));
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
  // Drops the trailing newline; the checks above require exactly one newline, at the end.
  return out.substr(0, out.size() - 1);
}

TEST(ImkeyTest, MnemonicAndEntropy) {
  // 32 hex digits are 128 bits of entropy, which makes a twelve-word phrase.
  EXPECT_EQ(Ok({"mnemonic", "00000000000000000000000000000000"}), R"({"mnemonic":")" + kZeroWords + R"("})");
  EXPECT_EQ(Ok({"entropy", "--mnemonic", kZeroWords}), R"({"entropy":"00000000000000000000000000000000"})");
  EXPECT_EQ(Ok({"mnemonic", "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"}),
            R"({"mnemonic":"zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo wrong"})");
  // Every list, there and back.
  for (const char* lang : {"english", "chinese_simplified", "chinese_traditional", "czech", "french", "italian",
                           "japanese", "korean", "spanish"}) {
    // Each word list must turn the same entropy into a phrase and back again; the list name is
    // streamed on failure to show which one broke.
    const auto words = nlohmann::json::parse(Ok({"mnemonic", "0123456789abcdef0123456789abcdef", "--lang", lang}))
                           .at("mnemonic")
                           .get<std::string>();
    EXPECT_EQ(Ok({"entropy", "--mnemonic", words, "--lang", lang}), R"({"entropy":"0123456789abcdef0123456789abcdef"})")
        << lang;
  }
}

TEST(ImkeyTest, SeedOfThePublishedVectors) {
  // For every vector in the English file, the phrase and passphrase must give its seed as hex.
  for (const auto& v : ReadVectors("bip39-english.json")) {
    EXPECT_EQ(Ok({"seed", "--mnemonic", v.at("mnemonic"), "--passphrase", v.at("passphrase")}),
              R"({"seed":")" + v.at("seed").get<std::string>() + R"("})");
  }
  // A non-English phrase is checked against its own list.
  const auto french = nlohmann::json::parse(Ok({"mnemonic", "00000000000000000000000000000000", "--lang", "french"}));
  // A 64-byte seed shows as 128 hex digits. Success here means the French phrase passed its
  // checksum with no --lang given.
  EXPECT_EQ(nlohmann::json::parse(Ok({"seed", "--mnemonic", french.at("mnemonic")})).at("seed").get<std::string>().size(), 128u);
}

TEST(ImkeyTest, OddSpacingGivesTheSeedAndAddressOfPlainWords) {
  std::string doubled = kZeroWords;
  // Doubles the first space and appends a newline; both the seed and the addresses must come out
  // as for the plain words.
  doubled.replace(doubled.find(' '), 1, "  ");
  doubled += "\n";
  EXPECT_EQ(Ok({"seed", "--mnemonic", doubled}), Ok({"seed", "--mnemonic", kZeroWords}));
  const auto btc = nlohmann::json::parse(Ok({"address", "--coin", "BTC", "--mnemonic", doubled}));
  EXPECT_EQ(btc.at("address"), "1LqBGSKuX5yYUonjxT5qGfpUsXKYYWeabA");
  const auto sol = [](const std::string& words) {
    return nlohmann::json::parse(Ok({"address", "--coin", "SOL", "--mnemonic", words})).at("address");
  };
  EXPECT_EQ(sol(doubled), sol(kZeroWords)) << "the SLIP-0010 road hashes the words alike";
}

TEST(ImkeyTest, DeriveBySeedAndByMnemonic) {
  // The fourth vector of bip32.json. The line must carry path, private_key, chain_code and
  // public_key in exactly that order.
  const auto v = ReadVectors("bip32.json").at(3);
  EXPECT_EQ(Ok({"derive", "--seed", v.at("seed"), "--path", v.at("path")}),
            R"({"path":")" + v.at("path").get<std::string>() + R"(","private_key":")" +
                v.at("private_key").get<std::string>() + R"(","chain_code":")" + v.at("chain_code").get<std::string>() +
                R"(","public_key":")" + v.at("public_key").get<std::string>() + R"("})");
  const auto byWords = nlohmann::json::parse(Ok({"derive", "--mnemonic", kZeroWords, "--path", "m/44'/733'/0'/0/0"}));
  EXPECT_EQ(byWords.at("private_key"), "fa5f39795639348790130a4528ecab36955b670e1d1417c9e6d886658a4a5879");
  EXPECT_EQ(byWords.at("public_key"), "03c93f9a9a538ea7de87fd9ccdc63c49ff0b5532b8dd1c9842ab619e0c1f9eb18e");
  const auto withPassphrase =
      nlohmann::json::parse(Ok({"derive", "--mnemonic", kZeroWords, "--passphrase", "TREZOR", "--path", "m"}));
  // A passphrase changes the seed, so even the master key at path m must differ.
  EXPECT_NE(withPassphrase.at("private_key"), nlohmann::json::parse(Ok({"derive", "--mnemonic", kZeroWords, "--path",
                                                                       "m"}))
                                                  .at("private_key"));
}

// Secret values go from the arguments straight into secret memory: main's
// copies are wiped once taken, and the parser, which never sees them, cannot
// show them in an error.
TEST(ImkeyTest, SecretArgumentsAreTakenAndWiped) {
  // The passphrase uses the --passphrase=VALUE form here. Each buffer is a writable copy with its
  // terminator, so the program can overwrite it in place.
  const std::vector<std::string> texts = {"seed", "--mnemonic", kZeroWords, "--passphrase=TREZOR"};
  std::vector<std::vector<char>> buffers;
  std::vector<char*> argv;
  for (const std::string& text : texts) buffers.emplace_back(text.c_str(), text.c_str() + text.size() + 1);
  for (auto& buffer : buffers) argv.push_back(buffer.data());
  std::istringstream noInput;
  // Passing the buffers themselves lets the test see what the program leaves in them.
  const auto run = RunImkey(std::span<char*>(argv), noInput);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The = form must give the same seed as the passphrase given as a separate argument.
  EXPECT_EQ(run.out.str(), RunImkey({"seed", "--mnemonic", kZeroWords, "--passphrase", "TREZOR"}).out.str());
  EXPECT_STREQ(argv[0], "seed");
  EXPECT_STREQ(argv[1], "--mnemonic");
  // Every byte of the phrase buffer, terminator included, must be zero.
  EXPECT_EQ(buffers[2], std::vector<char>(kZeroWords.size() + 1, '\0'));
  // Only the value after = is wiped. The 13 bytes of --passphrase= stay, and the 7 bytes from
  // offset 13 (TREZOR's 6 plus the terminator) are zero.
  EXPECT_STREQ(argv[3], "--passphrase=");
  EXPECT_EQ(std::string(argv[3] + 13, 7), std::string(7, '\0'));

  const std::string entropy = "0123456789abcdef0123456789abcdef";
  // Each list is refused for an unknown option, a stray positional or a second entropy. The error
  // must echo neither the phrase words nor the entropy.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"entropy", "--mnemonic", "hidden words here", "--bogus"},
        {"seed", "--mnemonic=hidden words here", "--passphrase", "hidden words here", "--bogus"},
        {"identity", "--mnemonic", "abandon", "hidden", "words"},
        {"mnemonic", entropy, "--bogus"}, {"mnemonic", "--lang", "english", entropy, entropy}}) {
    const auto refused = RunImkey(args);
    EXPECT_NE(refused.exitCode, 0) << args[0];
    EXPECT_EQ(refused.err.find("hidden"), std::string::npos) << refused.err;
    EXPECT_EQ(refused.err.find(entropy), std::string::npos) << refused.err;
  }
  // The entropy is the first argument of "mnemonic" that is neither an option nor its value.
  EXPECT_EQ(Ok({"mnemonic", "--lang", "english", "00000000000000000000000000000000"}),
            R"({"mnemonic":")" + kZeroWords + R"("})");
}

TEST(ImkeyTest, BadInputGivesOneLineAndNonZeroExit) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // -1 and 4294967296 (2^32) fail as --index values. 2147483648 (2^31) passes that parse and is
  // refused as a SOL derivation path instead. A 256-byte prefix is one past the 255 allowed.
  const std::vector<Case> cases = {
      {{"mnemonic", "0000"}, "Entropy length must be [128, 256] and a multiple of 32"},
      {{"mnemonic", "zz000000000000000000000000000000"}, "entropy must be hexadecimal"},
      {{"mnemonic", "00000000000000000000000000000000", "--lang", "klingon"}, "unknown word list \"klingon\""},
      {{"entropy", "--mnemonic", "abandon about"}, "Invalid mnenomic"},
      {{"entropy", "--mnemonic", "qwerty" + kZeroWords.substr(7)}, "word `qwerty` not found in reverse map"},
      {{"seed", "--mnemonic", kZeroWords.substr(0, kZeroWords.size() - 5) + "zoo"}, "Invalid mnenomic"},
      {{"derive", "--seed", "00", "--path", "m"}, "seed must be 16 to 64 bytes"},
      {{"derive", "--seed", "000102030405060708090a0b0c0d0e0f", "--path", "m/x"}, "invalid derivation path"},
      {{"derive", "--path", "m"}, "give exactly one of --mnemonic and --seed"},
      {{"derive", "--seed", "000102030405060708090a0b0c0d0e0f", "--mnemonic", kZeroWords, "--path", "m"}, "excludes"},
      {{"derive", "--seed", "000102030405060708090a0b0c0d0e0f"}, "--path is required"},
      {{"address", "--coin", "DOT", "--mnemonic", kZeroWords}, "unknown coin \"DOT\" (one of QVZ, QVZ_DH, BTC,"},
      {{"address", "--coin", "ETH", "--mnemonic", "abandon about"}, "Invalid mnenomic"},
      {{"address", "--coin", "ETH", "--mnemonic", kZeroWords, "--index", "-1"}, "--index"},
      {{"address", "--coin", "ETH", "--mnemonic", kZeroWords, "--index", "4294967296"}, "--index"},
      {{"address", "--coin", "SOL", "--mnemonic", kZeroWords, "--index", "2147483648"}, "invalid derivation path"},
      {{"address", "--coin", "QVZ", "--mnemonic", kZeroWords, "--prefix", std::string(256, 'p')},
       "address prefix must be at most 255 bytes"},
      {{"address", "--mnemonic", kZeroWords}, "--coin is required"},
      {{"identity", "--mnemonic", kZeroWords.substr(0, kZeroWords.size() - 5) + "zoo"}, "Checksum incorrect"},
      {{"identity"}, "--mnemonic is required"},
      {{"wallet"}, "subcommand"},
      {{"wallet", "create"}, "FILE is required"},
      {{"wallet", "show"}, "FILE is required"},
      {{"wallet", "create", "w.bin", "--password", "x"}, "--password"},
      {{}, "subcommand"},
      {{"wipe"}, ""},
  };
  // Each case must exit non-zero, print nothing on standard output, and print exactly one line on
  // standard error that starts with imkey: and contains the case's text. The empty text for wipe
  // checks only that form.
  for (const auto& c : cases) {
    const auto run = RunImkey(c.args);
    // An empty argument list has no args[0] to show.
    const std::string shown = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_NE(run.exitCode, 0) << shown;
    EXPECT_TRUE(run.out.str().empty()) << shown;
    EXPECT_TRUE(run.err.starts_with("imkey: ")) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
  }
}

TEST(ImkeyTest, AddressOfEveryCoin) {
  // Per vector, the line's keys must come in a fixed order and the address must match. The key
  // pair is compared only when the vector lists a public_key.
  for (const auto& v : ReadVectors("coin-addresses.json")) {
    const std::string coin = v.at("coin");
    const std::string index = std::to_string(v.at("index").get<int>());
    const auto line =
        nlohmann::ordered_json::parse(Ok({"address", "--coin", coin, "--mnemonic", kZeroWords, "--index", index}));
    EXPECT_EQ(KeysOf(line), (std::vector<std::string>{"coin", "address", "private_key", "public_key"})) << coin;
    EXPECT_EQ(line.at("coin"), coin);
    EXPECT_EQ(line.at("address"), v.at("address")) << coin << " " << index;
    if (v.contains("public_key")) {
      EXPECT_EQ(line.at("public_key"), v.at("public_key")) << coin;
      EXPECT_EQ(line.at("private_key"), v.at("private_key")) << coin;
    }
  }
}

TEST(ImkeyTest, AddressIndexAndPrefix) {
  // Builds the QVZ address of the phrase, with the given arguments appended.
  const auto address = [](std::vector<std::string> extra) {
    std::vector<std::string> args = {"address", "--coin", "QVZ", "--mnemonic", kZeroWords};
    args.insert(args.end(), extra.begin(), extra.end());
    return nlohmann::json::parse(Ok(args)).at("address").get<std::string>();
  };
  EXPECT_EQ(address({}), "TestHzQuYGvENzhQAdDxjmBWAUs3Gs64BUAJA5");
  // Index 0 and prefix Test are the defaults, so naming them changes nothing.
  EXPECT_EQ(address({"--index", "0", "--prefix", "Test"}), address({}));
  EXPECT_NE(address({"--index", "1"}), address({}));
  // An empty prefix is accepted and the address then ends in 1; a prefix of Im starts the address.
  EXPECT_TRUE(address({"--prefix", ""}).ends_with("1"));
  EXPECT_TRUE(address({"--prefix", "Im"}).starts_with("Im"));
  // The prefix belongs to the default coins only.
  const auto eth =
      nlohmann::json::parse(Ok({"address", "--coin", "ETH", "--mnemonic", kZeroWords, "--prefix", "Other"}));
  // --prefix is accepted for ETH but leaves its address unchanged.
  EXPECT_EQ(eth.at("address"), "0x9858EfFD232B4033E47d90003D41EC34EcaEda94");
}

// The identity computed here straight from OpenSSL, apart from the key store.
struct PkeyCtxFree {
  // Lets unique_ptr free the context with EVP_PKEY_CTX_free on every return path.
  void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

// HKDF with SHA-256 in OpenSSL's default extract-then-expand mode, with no info, returning size
// bytes. EVP_PKEY_derive writes the length it produced back into size, and that length must equal
// the request. The && chain stops at the first failing step, and the EXPECT reports it.
Bytes Hkdf(ByteView ikm, ByteView salt, std::size_t size) {
  std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr));
  Bytes out(size);
  EXPECT_TRUE(ctx && EVP_PKEY_derive_init(ctx.get()) == 1 && EVP_PKEY_CTX_set_hkdf_md(ctx.get(), EVP_sha256()) == 1 &&
              EVP_PKEY_CTX_set1_hkdf_salt(ctx.get(), salt.data(), static_cast<int>(salt.size())) == 1 &&
              EVP_PKEY_CTX_set1_hkdf_key(ctx.get(), ikm.data(), static_cast<int>(ikm.size())) == 1 &&
              EVP_PKEY_derive(ctx.get(), out.data(), &size) == 1 && size == out.size());
  return out;
}

// Makes a key of the given raw type (Ed25519 or X25519 here) from the private bytes and reads back
// its raw public key, which must be 32 bytes.
Bytes RawPublicKey(int type, ByteView privateKey) {
  std::unique_ptr<EVP_PKEY, PkeyFree> key(
      EVP_PKEY_new_raw_private_key(type, nullptr, privateKey.data(), privateKey.size()));
  Bytes out(32);
  std::size_t size = out.size();
  EXPECT_TRUE(key && EVP_PKEY_get_raw_public_key(key.get(), out.data(), &size) == 1 && size == 32);
  return out;
}

Bytes Sha256(ByteView data) {
  Bytes out(SHA256_DIGEST_LENGTH);
  SHA256(data.data(), data.size(), out.data());
  return out;
}

TEST(ImkeyTest, IdentityIsTheKeysOfTheChainOfTheEntropy) {
  for (const auto& v : ReadVectors("bip39-english.json")) {
    const std::string words = v.at("mnemonic");
    SCOPED_TRACE(words);
    // Root: HKDF of the entropy with the chain salt; then blocks of 64 bytes of
    // HKDF of the root key with the root chain code as salt.
    const Bytes root = Hkdf(Unhex(v.at("entropy").get<std::string>()), AsBytes(keytree::ChainSalt()), 64);
    const Bytes blocks = Hkdf(ByteView(root).first(32), ByteView(root).subspan(32), 128);
    // The Ed25519 seed is the first 32 bytes of the first block. The X25519 private key is the
    // first 32 bytes of the second block, at offset 64. Bytes 32 to 63 and 96 to 127 are unused
    // here.
    const ByteView edSeed = ByteView(blocks).first(32);
    const ByteView curPrk = ByteView(blocks).subspan(64, 32);
    const Bytes edPuk = RawPublicKey(EVP_PKEY_ED25519, edSeed);

    const auto line = nlohmann::ordered_json::parse(Ok({"identity", "--mnemonic", words}));
    EXPECT_EQ(KeysOf(line), (std::vector<std::string>{"userAddr", "edPrk", "edPuk", "curPuk", "changePrk"}));
    // The user address is Base58 of SHA-256 applied twice to the Ed25519 public key.
    EXPECT_EQ(line.at("userAddr"), encoding::Base58Encode(Sha256(Sha256(edPuk))));
    // edPrk is the 32-byte seed followed by the 32-byte public key, 128 hex digits in all.
    // changePrk is the X25519 private key.
    EXPECT_EQ(line.at("edPrk"), support::Hex(edSeed) + support::Hex(edPuk));
    EXPECT_EQ(line.at("edPuk"), support::Hex(edPuk));
    EXPECT_EQ(line.at("curPuk"), support::Hex(RawPublicKey(EVP_PKEY_X25519, curPrk)));
    EXPECT_EQ(line.at("changePrk"), support::Hex(curPrk));
  }
}

TEST(ImkeyTest, HelpIsNotAnError) {
  // --help prints usage on standard output and exits 0, unlike the usage errors above.
  const auto run = RunImkey({"--help"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.out.str().find("derive"), std::string::npos);
}

// Sets (or, for none, unsets) an environment variable for one scope.
class ScopedEnv {
 public:
  // name is kept as a pointer, so the string must outlive the object. The prior value, if any, is
  // copied so the destructor can restore it, or unset the variable when there was none.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    Set(value);
  }
  ~ScopedEnv() { Set(old_ ? old_->c_str() : nullptr); }
  // Not copyable, so the restore runs only once.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // An overwrite flag of 1 replaces any current value.
  void Set(const char* value) {
    if (value != nullptr) {
      ::setenv(name_, value, 1);
    } else {
      ::unsetenv(name_);
    }
  }
  const char* name_;
  std::optional<std::string> old_;
};

// A wallet file in a fresh directory, made and read back through the library.
class WalletCliTest : public ::testing::Test {
 protected:
  // Opens the file as a wallet with an empty second argument and loads it, reporting a failed load
  // through EXPECT. The caller gets the wallet either way.
  static std::unique_ptr<Wallet> Loaded(const std::string& file) {
    auto wallet = store::NewWallet(file, "");
    const ERROR err = Load(*wallet);
    EXPECT_TRUE(err.CheckSuccess()) << err;
    return wallet;
  }

  nlohmann::ordered_json Show() const { return nlohmann::ordered_json::parse(Ok({"wallet", "show", path})); }

  testsupport::TempDir dir;
  // Each test gets a fresh directory; w.bin does not exist until a test creates it.
  const std::string path = dir.File("w.bin");
};

TEST_F(WalletCliTest, CreateThenShow) {
  // Both password variables are unset, so creation uses the default passwords.
  const ScopedEnv seedPassword("IMTEST_WALLET_PASSWORD", nullptr);
  const ScopedEnv netPassword("IMTEST_NET_PASSWORD", nullptr);
  // The program itself: the slow hash's notes must not reach standard output.
  const auto run = testsupport::RunProgram(IMKEY_BIN, {"wallet", "create", path}, dir.Path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  ASSERT_TRUE(run.out.ends_with("}\n")) << run.out;
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
  EXPECT_EQ(run.out.find("x:"), std::string::npos) << run.out;
  const auto created = nlohmann::ordered_json::parse(run.out);
  // create reports the file, keystore index 0 and the user address, in that order.
  EXPECT_EQ(KeysOf(created), (std::vector<std::string>{"file", "index", "userAddr"}));
  EXPECT_EQ(created.at("file"), path);
  EXPECT_EQ(created.at("index"), 0);

  const auto shown = Show();
  EXPECT_EQ(KeysOf(shown),
            (std::vector<std::string>{"file", "prefix", "useKeystore", "keystoreIndexIncrement", "keystores", "settle"}));
  EXPECT_EQ(shown.at("settle"), nlohmann::ordered_json::array());
  EXPECT_EQ(shown.at("file"), path);
  EXPECT_EQ(shown.at("prefix"), "Test");
  EXPECT_EQ(shown.at("useKeystore"), 0);
  EXPECT_EQ(shown.at("keystoreIndexIncrement"), 0);
  ASSERT_EQ(shown.at("keystores").size(), 1u);
  const auto& keystore = shown.at("keystores").at(0);
  EXPECT_EQ(KeysOf(keystore), (std::vector<std::string>{"index", "nickname", "version", "rounds", "coinAddresses",
                                                         "netAddrs", "dhAddrs", "otherAddresses"}));
  EXPECT_EQ(keystore.at("index"), 0);
  EXPECT_EQ(keystore.at("version"), store::kKeystoreVersionComplete);
  EXPECT_GE(keystore.at("rounds").get<std::uint64_t>(), sealing::kCalibrationRounds);
  ASSERT_EQ(keystore.at("coinAddresses").size(), 1u);
  EXPECT_TRUE(keystore.at("coinAddresses").at(0).get<std::string>().starts_with("Test"));
  // netAddrs and dhAddrs are counts, not lists: one of each.
  EXPECT_EQ(keystore.at("netAddrs"), 1);
  EXPECT_EQ(keystore.at("dhAddrs"), 1);
  EXPECT_EQ(keystore.at("otherAddresses"), nlohmann::ordered_json::array());

  // What the lines show is what the file holds, and none of its secrets.
  const auto wallet = Loaded(path);
  // Reading back needs the default net password for the net and DH keys, and the default seed
  // password for the phrase and the coin key.
  Keystore& held = *store::GetKeystore(*wallet, 0).value;
  const auto [net, netErr] = store::GetNetAddrKeyPair(held, "qwmzrt");
  ASSERT_TRUE(netErr.CheckSuccess()) << netErr;
  // userAddr from create is the Base58 form of the address built from the net public key.
  EXPECT_EQ(created.at("userAddr"), netid::BuildAddr(net.puk).value.B58String());
  EXPECT_EQ(keystore.at("coinAddresses").at(0), store::GetAddrStr(*held.Addrs.Items().at(0)));
  const auto [words, wordsErr] = store::ExportMnemonic(held, "907135");
  ASSERT_TRUE(wordsErr.CheckSuccess()) << wordsErr;
  const auto [dh, dhErr] = store::GetDhAddrKeyPair(held, "qwmzrt");
  ASSERT_TRUE(dhErr.CheckSuccess()) << dhErr;
  const auto coin = store::DecryptPrkPuk(*held.Addrs.Items().at(0), "907135");
  ASSERT_TRUE(coin.err.CheckSuccess()) << coin.err;
  for (const std::string& line : {run.out, shown.dump()}) {
    // These must not appear: the full phrase, its first word followed by a space (a partial leak),
    // the net private key and its first 32 bytes, the DH private key and the coin private key.
    for (const std::string& secret :
         {words.str(), words.str().substr(0, words.str().find(' ')) + " ", support::Hex(net.prk),
          support::Hex(ByteView(net.prk).first(32)), dh.PrivateKey.String(), support::Hex(coin.value.prk)}) {
      EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
  }
}

TEST_F(WalletCliTest, Prefix) {
  Ok({"wallet", "create", path, "--prefix", "Im"});
  const auto shown = Show();
  EXPECT_EQ(shown.at("prefix"), "Im");
  const std::string address = shown.at("keystores").at(0).at("coinAddresses").at(0);
  EXPECT_TRUE(address.starts_with("Im")) << address;
}

TEST_F(WalletCliTest, BadPrefixIsRefusedBeforeAnyWrite) {
  // The prefix length is checked before the file is created, so nothing is left on disk.
  const auto run = RunImkey({"wallet", "create", path, "--prefix", std::string(256, 'p')});
  EXPECT_NE(run.exitCode, 0);
  EXPECT_EQ(run.out.str(), "");
  EXPECT_EQ(run.err, "imkey: address prefix must be at most 255 bytes\n");
  EXPECT_FALSE(dir.Exists("w.bin")) << "a retry would be refused as overwriting";
}

TEST_F(WalletCliTest, RefusesAnExistingFile) {
  // A file and a directory at the target are both refused with the same message, and the existing
  // file keeps its contents.
  dir.Write("w.bin", "a wallet of someone else");
  for (const std::string& existing : {path, dir.Path()}) {
    const auto run = RunImkey({"wallet", "create", existing});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_EQ(run.out.str(), "");
    EXPECT_EQ(run.err, "imkey: " + existing + ": exists already; a wallet file is never overwritten\n");
  }
  EXPECT_EQ(dir.Read("w.bin"), "a wallet of someone else");
}

TEST_F(WalletCliTest, PasswordsComeFromTheEnvironment) {
  struct Case {
    const char* walletEnv;
    const char* netEnv;
    std::string seedPassword, netPassword;
  };
  // An empty variable counts as unset, so the last case gets both defaults. An unset net variable
  // alone falls back to the net default, while the seed password still comes from the environment.
  const std::vector<Case> cases = {
      {"w4ll3t", "abc123", "w4ll3t", "abc123"},
      {"w4ll3t", nullptr, "w4ll3t", "qwmzrt"},
      {"", "", "907135", "qwmzrt"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.seedPassword + " " + c.netPassword);
    const std::string file = dir.File("w" + std::to_string(i) + ".bin");
    std::string created;
    {
      const ScopedEnv seedPassword("IMTEST_WALLET_PASSWORD", c.walletEnv);
      const ScopedEnv netPassword("IMTEST_NET_PASSWORD", c.netEnv);
      created = Ok({"wallet", "create", file});
    }
    const auto wallet = Loaded(file);
    Keystore& held = *store::GetKeystore(*wallet, 0).value;
    EXPECT_TRUE(store::CheckSeedPassword(held, c.seedPassword).value);
    // The two passwords differ in every case, so the seed check must reject the net one.
    EXPECT_FALSE(store::CheckSeedPassword(held, c.netPassword).value);
    const auto [net, netErr] = store::GetNetAddrKeyPair(held, c.netPassword);
    ASSERT_TRUE(netErr.CheckSuccess()) << netErr;
    EXPECT_EQ(nlohmann::json::parse(created).at("userAddr"), netid::BuildAddr(net.puk).value.B58String());
    // The net key opens only with the net password; the seed password gives
    // ERROR_code_netAddr_password_fail.
    EXPECT_EQ(store::GetNetAddrKeyPair(held, c.seedPassword).err.Code, ERROR_code_netAddr_password_fail);
    // The DH key also opens with the net password.
    EXPECT_TRUE(store::GetDhAddrKeyPair(held, c.netPassword).err.CheckSuccess());
  }
}

TEST_F(WalletCliTest, ShowRefusesWhatIsNoWholeWallet) {
  dir.Write("garbage.bin", "not a wallet\n");
  {
    // A key store without its check hash and sealed seed.
    const std::string file = dir.File("incomplete.bin");
    // A default Keystore added and saved gives a file that parses but counts as incomplete.
    Wallet wallet(file, "Test", file::NewStoreFile(file));
    wallet.AddKeystore(std::make_unique<Keystore>());
    ASSERT_TRUE(Save(wallet).CheckSuccess());
  }
  struct Case {
    std::string file, error;
  };
  const std::vector<Case> cases = {
      {path, path + ": no such wallet file"},
      {dir.File("garbage.bin"), dir.File("garbage.bin") + ": not a wallet file: "},
      {dir.File("incomplete.bin"), dir.File("incomplete.bin") + ": incomplete wallet"},
      {dir.Path(), dir.Path() + ": "},
      {"/dev/zero", "/dev/zero: incomplete wallet (/dev/zero: not a regular file)"},
  };
  // Each failure is one line that names the file. For the directory only the path is pinned, since
  // the reason follows it. /dev/zero also adds its not-a-regular-file cause in parentheses.
  for (const auto& c : cases) {
    const auto run = RunImkey({"wallet", "show", c.file});
    EXPECT_NE(run.exitCode, 0) << c.file;
    EXPECT_EQ(run.out.str(), "") << c.file;
    EXPECT_TRUE(run.err.starts_with("imkey: " + c.error)) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
}

// Show reads what a load would read and renames or removes nothing: it
// reports what a load would settle.
TEST_F(WalletCliTest, ShowTouchesNothing) {
  {
    // An empty wallet is saved and then renamed aside to path.12, leaving no file at path.
    Wallet wallet(path, "Test", file::NewStoreFile(path));
    ASSERT_TRUE(Save(wallet).CheckSuccess());
  }
  const std::string temp = path + ".12";
  std::filesystem::rename(path, temp);
  const auto adopted = RunImkey({"wallet", "show", path});
  ASSERT_EQ(adopted.exitCode, 0) << adopted.err;
  // show lists adopting the renamed file under settle, yet both names stay as they were.
  EXPECT_NE(adopted.out.str().find("\"settle\":[\"adopt " + temp + "\"]"), std::string::npos) << adopted.out.str();
  EXPECT_TRUE(std::filesystem::exists(temp));
  EXPECT_FALSE(std::filesystem::exists(path));
}

// Secrets may come from standard input instead of the command line.
TEST(ImkeyInputTest, DashReadsWordsAndPassphraseFromInput) {
  const std::string words = "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";
  const auto onLine = RunImkey({"seed", "--mnemonic", words, "--passphrase", "TREZOR"});
  ASSERT_EQ(onLine.exitCode, 0) << onLine.err;
  // Each dash reads one line from standard input, in the order of the options. The CR before the
  // first newline is dropped, so the seed equals the one from the command line.
  std::istringstream input(words + "\r\nTREZOR\n");
  const auto fromInput = RunImkey({"seed", "--mnemonic", "-", "--passphrase", "-"}, input);
  EXPECT_EQ(fromInput.out.str(), onLine.out.str());
  std::istringstream wordsOnly(words + "\n");
  // A single dash fed only the phrase line works for identity too.
  EXPECT_EQ(RunImkey({"identity", "--mnemonic", "-"}, wordsOnly).out.str(), RunImkey({"identity", "--mnemonic", words}).out.str());
}

}  // namespace
}  // namespace keystore::cli
