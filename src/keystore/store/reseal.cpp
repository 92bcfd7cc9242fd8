/*
 * Re-seals a Version 2 key store, but only once every old value has been opened and checked
 * against what the seed grows. ResealOlder unlocks the seed and has GrownFrom derive the words and
 * chain key pairs from it. Opener then opens each entry the older way, finding the entry's
 * password by comparing slow derivations in Candidates with the stored check hashes. NewSealing
 * derives each distinct text once under a fresh salt, and ResealEntry builds every entry's new
 * values. Take copies them in only after all are built, so a failure partway leaves the key store
 * as it was.
 */
#include "keystore/store/reseal.h"

#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "keystore/coin/coin_keys.h"
#include "keystore/keytree/hkdf_chain.h"
#include "keystore/mnemonic/mnemonic.h"
#include "keystore/records/key.h"
#include "keystore/records/key_making.h"
#include "keystore/sealing/check_hash.h"
#include "keystore/sealing/password_key.h"
#include "keystore/store/new_keystore.h"
#include "keystore/store/passwords.h"

namespace keystore::store {
namespace {

// Length in bytes of the fresh salt drawn from the wallet's random source in ResealOlder.
constexpr std::size_t kSaltSize = 16;

// What the seed grows: the words (for the coin addresses) and the chain's
// network and key-agreement keys.
struct Grown {
  SecretText words;
  crypto::Ed25519Pair net;
  KeyPair dh;
};

// Uses the key store's own word list when it has one and English otherwise. A failure of any of
// the three derivations gives nullopt, which ResealOlder reports as "not re-sealed" rather than as
// an error.
std::optional<Grown> GrownFrom(const Keystore& keystore, ByteView seed) {
  const auto& list = keystore.MnemonicLang ? *keystore.MnemonicLang : *mnemonic::English();
  auto [words, wordsErr] = mnemonic::NewMnemonic(seed, list);
  auto [net, netErr] = keytree::ChainNetKeyPair(seed);
  auto [dh, dhErr] = keytree::ChainDHKeyPair(seed);
  if (wordsErr || netErr || dhErr.CheckFail()) return std::nullopt;
  return Grown{std::move(words), std::move(net), std::move(dh)};
}

// The passwords tried on the entries' own check hashes. Under Version 2 a
// check hash is the slow derivation itself, so each text is derived once,
// when first needed, and compared with every entry's.
class Candidates {
 public:
  // Held by reference: each derivation reads the key store's old Salt and Rounds, so the key store
  // must outlive this object.
  explicit Candidates(const Keystore& keystore) : keystore_(keystore) {}

  // A text already listed is not added again, so a slow value it already has is kept. `slow` may
  // pre-fill the derivation, as Opener does for the seed password with the key store's own check
  // hash, which saves one slow derivation.
  void Add(std::string_view text, SecureBytes slow = {}) {
    for (const Candidate& each : list_) {
      if (each.text == text) return;
    }
    list_.push_back({SecretText(text), std::move(slow)});
  }

  // The text whose check hash this is; none when no candidate's is.
  ValueWithFailure<const SecretText*> Matching(ByteView checkHash) {
    // Candidates are tried in the order they were added. A hashing failure ends the search as a
    // failure, which is kept apart from "no match" (nullptr with no failure).
    for (Candidate& each : list_) {
      auto [slow, err] = SlowOf(each);
      if (err) return {nullptr, err};
      if (ConstantTimeEqual(slow, checkHash)) return {&each.text, {}};
    }
    return {nullptr, {}};
  }

  // The slow derivation of a text, tried on entries from then on too.
  ValueWithFailure<ByteView> SlowOf(std::string_view text) {
    // Adds first, so the loop below finds the text whether Add stored it now or found it already
    // listed.
    Add(text);
    for (Candidate& each : list_) {
      if (each.text == text) return SlowOf(each);
    }
    return {{}, Failure("no such text")};
  }

 private:
  struct Candidate {
    SecretText text;
    SecureBytes slow;
  };

  ValueWithFailure<ByteView> SlowOf(Candidate& each) {
    // An empty slow value means not yet derived. It is derived with the old salt and rounds and
    // cached, so each text costs at most one slow derivation.
    if (each.slow.empty()) {
      auto [slow, err] = sealing::HashPassword(each.text.view(), keystore_.Salt, keystore_.Rounds);
      if (err) return {{}, err};
      each.slow = std::move(slow);
    }
    return {each.slow, {}};
  }

  const Keystore& keystore_;
  // OpenedEntry::password points into this list, so the Opener that owns it must live while opened
  // entries are re-sealed.
  std::deque<Candidate> list_;  // the texts handed out stay where they are
};

// An entry's values opened the older way.
struct OpenedEntry {
  CoinAddressInfo* entry = nullptr;
  const SecretText* password = nullptr;  // its own, or the seed password
  SecureBytes puk;
  SecureBytes prk;
  std::optional<SecretText> sealedPassword;  // what PrkEncryptPwd holds
};

// What is missing or wrong stops the re-sealing; a failure of hashing comes
// back as such.
using Step = ValueWithFailure<bool>;

// Opens every entry of the key store and keeps the opened values. RecoverNetPasswords must run
// before OpenAll, so that the network entries' own passwords are already candidates when their
// check hashes are matched.
class Opener {
 public:
  Opener(const Keystore& keystore, std::string_view seedPassword, const Grown& grown)
      : keystore_(keystore), candidates_(keystore), grown_(grown), netHex_(SecretHex(grown.net.privateKey)) {
    // The key store's CheckHash stands in as the seed password's slow value, so entries under the
    // seed password match it without another derivation.
    candidates_.Add(seedPassword, ToSecure(keystore.CheckHash));
    seedPassword_ = SecretText(seedPassword);
  }

  void Add(std::string_view password) { candidates_.Add(password); }

  // The network entries' passwords, sealed under the network private key.
  Step RecoverNetPasswords() {
    for (const auto& entry : keystore_.NetAddrs) {
      // An entry without a sealed password is skipped. For the others, any that cannot be opened
      // stops the step with false, or with the hashing failure.
      if (entry->PrkEncryptPwd.empty()) continue;
      auto [pwd, ok] = OpenSealedPassword(*entry, netHex_);
      if (ok.err || !ok.value) return ok;
      candidates_.Add(pwd.view());
    }
    return {true, {}};
  }

  // Opens the entry; `grows` says whether its keys are what the seed grows.
  template <class Grows>
  Step Open(CoinAddressInfo& entry, Grows grows) {
    OpenedEntry opened;
    opened.entry = &entry;
    // An entry with no check hash of its own is opened under the seed password.
    if (entry.CheckHash.empty()) {
      opened.password = &seedPassword_;
    } else {
      auto [found, err] = candidates_.Matching(entry.CheckHash);
      // No matching candidate gives false without a failure, so ResealOlder reports "not
      // re-sealed".
      if (err || found == nullptr) return {false, err};
      opened.password = found;
    }
    // The older sealing key comes from the password and the old salt, and both of the entry's keys
    // are opened with it.
    auto [key, keyErr] = sealing::OlderKey(opened.password->view(), keystore_.Salt);
    if (keyErr) return {false, keyErr};
    auto [puk, pukErr] = sealing::Open(key, sealing::kSealedPuk, entry.CryptedPuk, keystore_.Salt);
    auto [prk, prkErr] = sealing::Open(key, sealing::kSealedPrk, entry.CryptedPrk, keystore_.Salt);
    // A key that fails to open, or that opens to anything other than what the seed grows, stops
    // the whole re-sealing.
    if (pukErr.CheckFail() || prkErr.CheckFail() || !grows(puk, prk)) return {false, {}};
    opened.puk = std::move(puk);
    opened.prk = std::move(prk);
    if (!entry.PrkEncryptPwd.empty()) {
      // The sealed password is opened under the hex text of the entry's own private key and kept,
      // so it can be sealed again under the new salt.
      auto [pwd, ok] = OpenSealedPassword(entry, SecretHex(opened.prk));
      if (ok.err || !ok.value) return ok;
      opened.sealedPassword = std::move(pwd);
    }
    // Only entries whose every value opened and checked out are recorded.
    opened_.push_back(std::move(opened));
    return {true, {}};
  }

  Step OpenAll() {
    const auto same = [](ByteView a, ByteView b) { return ConstantTimeEqual(a, b); };
    // Order: coin addresses, other coin addresses, network entries, key-agreement entries. The
    // first entry that does not open stops the step.
    for (CoinAddressInfo* entry : keystore_.Addrs.Items()) {
      if (auto step = OpenCoin(*entry); step.err || !step.value) return step;
    }
    for (CoinAddressInfo* entry : keystore_.AddrsOther.Items()) {
      if (auto step = OpenCoin(*entry); step.err || !step.value) return step;
    }
    for (const auto& entry : keystore_.NetAddrs) {
      auto step = Open(*entry, [&](ByteView puk, ByteView prk) {
        return same(puk, grown_.net.publicKey) && same(prk, grown_.net.privateKey);
      });
      if (step.err || !step.value) return step;
    }
    for (const auto& entry : keystore_.DHAddrs) {
      auto step = Open(*entry, [&](ByteView puk, ByteView prk) {
        return same(puk, grown_.dh.PublicKey.bytes) && same(prk, grown_.dh.PrivateKey.bytes);
      });
      if (step.err || !step.value) return step;
    }
    return {true, {}};
  }

  std::vector<OpenedEntry>& Opened() { return opened_; }
  const SecretText& SeedPassword() const { return seedPassword_; }

 private:
  Step OpenCoin(CoinAddressInfo& entry) {
    // The entry's expected keys come from the words for its coin name and index. If they cannot be
    // made, that counts as a mismatch, not as a failure.
    auto [keys, err] = coin::MnemonicCoinKeys(entry.CoinName, grown_.words.view(), entry.Index);
    if (err.CheckFail()) return {false, {}};
    return Open(entry, [&](ByteView puk, ByteView prk) {
      return ConstantTimeEqual(puk, keys.publicKey) && ConstantTimeEqual(prk, keys.privateKey);
    });
  }

  // What PrkEncryptPwd holds, once the private key's text checks out.
  std::pair<SecretText, Step> OpenSealedPassword(const CoinAddressInfo& entry, const SecretText& prkHex) {
    // The private key's hex text must have the stored PrkEncryptPwdCheckHash as its slow
    // derivation before it is used as a sealing password.
    auto [slow, err] = candidates_.SlowOf(prkHex.view());
    if (err) return {{}, {false, err}};
    if (!ConstantTimeEqual(slow, entry.PrkEncryptPwdCheckHash)) return {{}, {false, {}}};
    auto [key, keyErr] = sealing::OlderKey(prkHex.view(), keystore_.Salt);
    if (keyErr) return {{}, {false, keyErr}};
    auto [pwd, openErr] = sealing::Open(key, sealing::kSealedPwd, entry.PrkEncryptPwd, keystore_.Salt);
    if (openErr.CheckFail()) return {{}, {false, {}}};
    // The opened bytes are taken as the password's text.
    return {SecretText(AsText(pwd)), {true, {}}};
  }

  const Keystore& keystore_;
  Candidates candidates_;
  const Grown& grown_;
  SecretText netHex_;
  SecretText seedPassword_;
  std::vector<OpenedEntry> opened_;
};

// The new sealing of a key store: its new salt, its Rounds, Version 3. Each
// text is derived slowly once however many values it seals.
class NewSealing {
 public:
  // target_ is a scratch Keystore holding the wallet, the new salt, the old Rounds and Version 3.
  // The real key store is not touched until ResealOlder copies the results in.
  NewSealing(const Keystore& keystore, Bytes salt) {
    target_.wallet = keystore.wallet;  // for the wallet's random source
    target_.Salt = std::move(salt);
    target_.Rounds = keystore.Rounds;
    target_.RoundsTemp = 1;
    target_.Version = sealing::kAuthenticatedVersion;
  }

  ValueWithFailure<const NewPassword*> Of(const SecretText& text) {
    // Texts are compared in order. The first request for a text calls MakePassword, and later
    // requests return the same cached result, whose address stays valid because made_ is a deque.
    for (const auto& [known, made] : made_) {
      if (known == text) return {&made, {}};
    }
    auto [made, err] = MakePassword(target_, text.view());
    if (err) return {nullptr, err};
    made_.emplace_back(text, std::move(made));
    return {&made_.back().second, {}};
  }

  ValueWithError<Bytes> Seal(const NewPassword& password, std::string_view name, ByteView plain) const {
    return SealValue(target_, password.key, name, plain);
  }

  const Bytes& Salt() const { return target_.Salt; }

 private:
  Keystore target_;
  std::deque<std::pair<SecretText, NewPassword>> made_;
};

// An entry's new values, set only once every value of the key store is made.
struct ResealedEntry {
  CoinAddressInfo* entry = nullptr;
  Bytes puk, prk;
  const NewPassword* own = nullptr;  // null for an entry under the seed password
  const NewPassword* prkText = nullptr;
  Bytes sealedPassword;
};

// Builds an entry's new values without changing the entry. `own` is set only when the entry had a
// check hash, so an entry under the seed password keeps none of its own. A failure from Of is
// wrapped as SystemFail.
ValueWithError<ResealedEntry> ResealEntry(NewSealing& sealing, const OpenedEntry& opened) {
  ResealedEntry out;
  out.entry = opened.entry;
  auto [password, err] = sealing.Of(*opened.password);
  if (err) return {{}, SystemFail(err)};
  if (!opened.entry->CheckHash.empty()) out.own = password;
  auto [puk, pukErr] = sealing.Seal(*password, sealing::kSealedPuk, opened.puk);
  if (pukErr.CheckFail()) return {{}, pukErr};
  auto [prk, prkErr] = sealing.Seal(*password, sealing::kSealedPrk, opened.prk);
  if (prkErr.CheckFail()) return {{}, prkErr};
  out.puk = std::move(puk);
  out.prk = std::move(prk);
  if (opened.sealedPassword) {
    // The sealed password is sealed again under the hex text of the entry's private key, derived
    // once through NewSealing like any other text.
    auto [prkText, textErr] = sealing.Of(SecretHex(opened.prk));
    if (textErr) return {{}, SystemFail(textErr)};
    auto [sealed, sealErr] = sealing.Seal(*prkText, sealing::kSealedPwd, opened.sealedPassword->bytes());
    if (sealErr.CheckFail()) return {{}, sealErr};
    out.prkText = prkText;
    out.sealedPassword = std::move(sealed);
  }
  return {std::move(out), Success()};
}

// Writes the values built by ResealEntry into the entry. For an entry under the seed password,
// CheckHash stays as it was and both temporary fields are cleared. The PrkEncryptPwd fields change
// only for an entry that had a sealed password.
void Take(const ResealedEntry& made) {
  CoinAddressInfo& entry = *made.entry;
  entry.CryptedPuk = made.puk;
  entry.CryptedPrk = made.prk;
  if (made.own != nullptr) {
    entry.CheckHash = made.own->checkHash;
    entry.CheckHashTemp = made.own->fastHash;
    entry.SlowKeyTemp = made.own->slowKey;
  } else {
    entry.CheckHashTemp.clear();
    entry.SlowKeyTemp.clear();
  }
  if (made.prkText != nullptr) {
    entry.PrkEncryptPwd = made.sealedPassword;
    entry.PrkEncryptPwdCheckHash = made.prkText->checkHash;
    entry.PrkEncryptPwdCheckHashTemp = made.prkText->fastHash;
    entry.PrkEncryptPwdSlowKeyTemp = made.prkText->slowKey;
  }
}

}  // namespace

ValueWithError<bool> ResealOlder(Keystore& keystore, std::string_view seedPassword,
                                 std::span<const std::string_view> passwords) {
  // Any other Version is left alone, and the call returns false without a failure.
  if (keystore.Version != kKeystoreVersionSealedOlder) return {false, Success()};
  auto [unlocked, err] = UnlockSeed(keystore, seedPassword);
  if (err) return {false, SystemFail(err)};
  // A wrong seed password gives false without a failure.
  if (!unlocked) return {false, Success()};
  auto [seed, seedErr] = sealing::Open(*unlocked, sealing::kSealedSeed, keystore.CryptedSeed, keystore.Salt);
  if (seedErr.CheckFail()) return {false, Success()};
  const std::optional<Grown> grown = GrownFrom(keystore, seed);
  if (!grown) return {false, Success()};

  Opener opener(keystore, seedPassword, *grown);
  for (std::string_view password : passwords) opener.Add(password);
  // The two steps run in this order, so network passwords recovered in the first can match network
  // entries in the second.
  for (Step (Opener::*step)() : {&Opener::RecoverNetPasswords, &Opener::OpenAll}) {
    auto [ok, stepErr] = (opener.*step)();
    if (stepErr) return {false, SystemFail(stepErr)};
    if (!ok) return {false, Success()};
  }

  // The salt is drawn only after every entry has opened, so a key store that cannot be re-sealed
  // draws nothing.
  auto [salt, saltErr] = RandomOf(MakingOf(keystore), kSaltSize);
  if (saltErr) return {false, SystemFail(saltErr)};
  NewSealing sealing(keystore, ToBytes(salt));
  auto [seedKey, keyErr] = sealing.Of(opener.SeedPassword());
  if (keyErr) return {false, SystemFail(keyErr)};
  auto [sealedSeed, sealErr] = sealing.Seal(*seedKey, sealing::kSealedSeed, seed);
  if (sealErr.CheckFail()) return {false, sealErr};
  // Every entry is re-sealed into `entries` before anything is written, so an error here still
  // leaves the key store unchanged.
  std::vector<ResealedEntry> entries;
  for (const OpenedEntry& opened : opener.Opened()) {
    auto [made, madeErr] = ResealEntry(sealing, opened);
    if (madeErr.CheckFail()) return {false, madeErr};
    entries.push_back(std::move(made));
  }

  // No step from here on can fail, so the key store goes from wholly old to wholly new.
  keystore.Salt = sealing.Salt();
  keystore.Version = sealing::kAuthenticatedVersion;
  keystore.CheckHash = seedKey->checkHash;
  keystore.CheckHashTemp = seedKey->fastHash;
  keystore.SlowKeyTemp = seedKey->slowKey;
  keystore.CryptedSeed = std::move(sealedSeed);
  for (const ResealedEntry& made : entries) Take(made);
  return {true, Success()};
}

}  // namespace keystore::store
