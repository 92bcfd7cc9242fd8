/*
 * Checks mnemonic creation, decoding and seed making against published BIP-39 vectors for each
 * stored word list. It covers entropy sizes, checksums, any run of white space between words, and
 * NFKD of words and passphrases. Some calls take no list argument and use a global selected list;
 * SetWordList changes that selection, so the fixture puts English back after each test. It also
 * checks that only lists of exactly 2048 words can be selected, and that the stored list texts
 * match their checksums.
 */
#include <gtest/gtest.h>

#include "fixtures.h"
#include "keystore/mnemonic/mnemonic.h"
#include "keystore/mnemonic/normalize.h"
#include "keystore/mnemonic/wordlists.h"
#include "keystore/mnemonic/wordlists_data.h"

namespace keystore::mnemonic {
namespace {

using testing::ReadVectors;
using testing::Unhex;

const std::string kZeroWords =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";

// Restores the start-up selection after tests that change it.
class MnemonicTest : public ::testing::Test {
 protected:
  // Tests below select Italian or a custom list. Without this reset, later tests that call
  // NewMnemonic with no list would get words from that list.
  void TearDown() override { SetWordList(English()); }
};

TEST_F(MnemonicTest, PublishedVectorsHold) {
  for (const auto& v : ReadVectors("bip39-english.json")) {
    const Bytes entropy = Unhex(v.at("entropy").get<std::string>());
    const std::string words = v.at("mnemonic");
    auto [made, err] = NewMnemonic(entropy);
    ASSERT_FALSE(err) << err.Text();
    // NewMnemonic returns secret text, so it is compared through its view.
    EXPECT_EQ(made.view(), words);
    // Decoding the published words must give back the same entropy.
    EXPECT_EQ(ToBytes(EntropyFromMnemonic(words).value), entropy) << words;
    auto [seed, seedErr] = NewSeedWithErrorChecking(words, v.at("passphrase").get<std::string>());
    ASSERT_FALSE(seedErr) << seedErr.Text();
    EXPECT_EQ(support::Hex(seed), v.at("seed").get<std::string>()) << words;
  }
}

TEST_F(MnemonicTest, EveryListRoundTripsEverySize) {
  for (std::string_view name : WordListNames()) {
    const WordList& list = *WordListByName(name);
    ASSERT_EQ(list.Words().size(), 2048u) << name;
    // Sizes 16, 20, 24, 28 and 32 bytes give 12, 15, 18, 21 and 24 words.
    for (std::size_t size = 16; size <= 32; size += 4) {
      Bytes entropy(size);
      // Adding the size and the name length makes the entropy differ between sizes and between
      // lists.
      for (std::size_t i = 0; i < size; ++i) entropy[i] = static_cast<std::uint8_t>(i * 37 + size + name.size());
      auto [words, err] = NewMnemonic(entropy, list);
      ASSERT_FALSE(err) << name;
      auto [back, backErr] = EntropyFromMnemonic(words.view(), list);
      ASSERT_FALSE(backErr) << name << " " << size << ": " << backErr.Text();
      EXPECT_EQ(ToBytes(back), entropy) << name;
      // With raw set to true, the byte array holds only the entropy, without the checksum bits.
      EXPECT_EQ(ToBytes(MnemonicToByteArray(words.view(), true, list).value), entropy) << name;
      // The first and last words of each list reach the right positions.
      EXPECT_EQ(list.Position(list.Words().front()), 0) << name;
      EXPECT_EQ(list.Position(list.Words().back()), 2047) << name;
    }
  }
}

TEST_F(MnemonicTest, EdgeEntropies) {
  EXPECT_EQ(NewMnemonic(Bytes(16, 0)).value.view(), kZeroWords);
  std::string zoo;
  for (int i = 0; i < 23; ++i) zoo += "zoo ";
  // All bits set: 23 words at position 2047, then "vote", whose low bits hold the checksum.
  EXPECT_EQ(NewMnemonic(Bytes(32, 0xff)).value.view(), zoo + "vote");
  // 12 bytes and 36 bytes fall outside the range of 16 to 32 bytes; 15 bytes and 17 bytes are not
  // multiples of 4 bytes.
  for (std::size_t size : {0u, 12u, 15u, 17u, 33u, 36u}) {
    EXPECT_EQ(NewMnemonic(Bytes(size, 1)).err, ErrEntropyLengthInvalid) << size;
  }
  // 160 bits are a multiple of 32 in range: 15 words.
  const auto fifteen = NewMnemonic(Bytes(20, 1)).value;
  EXPECT_EQ(std::count(fifteen.view().begin(), fifteen.view().end(), ' '), 14);
}

TEST_F(MnemonicTest, EntropyFromMnemonicFailures) {
  // Eleven words: the first word is dropped.
  const std::string eleven = kZeroWords.substr(kZeroWords.find(' ') + 1);
  EXPECT_EQ(EntropyFromMnemonic(eleven).err, ErrInvalidMnemonic);
  // Thirteen words are refused like eleven; only 12, 15, 18, 21 and 24 words are valid.
  EXPECT_EQ(EntropyFromMnemonic(kZeroWords + " abandon").err, ErrInvalidMnemonic);
  EXPECT_EQ(EntropyFromMnemonic("").err, ErrInvalidMnemonic);
  // "zoo" is a list word with a wrong checksum; "qwerty" is not a word.
  const std::string lastChanged = kZeroWords.substr(0, kZeroWords.rfind(' ')) + " zoo";
  EXPECT_EQ(EntropyFromMnemonic(lastChanged).err, ErrChecksumIncorrect);
  const std::string unknown = "qwerty" + kZeroWords.substr(kZeroWords.find(' '));
  // An unknown word is reported by name, not as a checksum error.
  EXPECT_EQ(EntropyFromMnemonic(unknown).err, "word `qwerty` not found in reverse map");
}

TEST_F(MnemonicTest, AnyRunOfWhiteSpaceSeparatesWords) {
  std::string spaced = "  " + kZeroWords + "\n";
  // The blank after the first word is at index 9, after the two leading blanks and "abandon". It
  // becomes a mixed run of four white-space characters.
  spaced.replace(spaced.find(' ', 3), 1, " \n\t ");
  EXPECT_EQ(ToBytes(EntropyFromMnemonic(spaced).value), Bytes(16, 0));
  // What EntropyFromMnemonic accepts, the byte array and the seed accept too.
  EXPECT_EQ(ToBytes(MnemonicToByteArray(spaced, true).value), Bytes(16, 0));
  EXPECT_FALSE(NewSeedWithErrorChecking(spaced, "").err);
  // Japanese words are joined by the ideographic space.
  auto [words, err] = NewMnemonic(Bytes(16, 0x7f), *Japanese());
  std::string ideographic(words.view());
  // Each ASCII blank becomes U+3000, which is 3 bytes in UTF-8 and holds no ASCII blank, so the
  // loop ends.
  for (std::size_t at; (at = ideographic.find(' ')) != std::string::npos;) ideographic.replace(at, 1, "\u3000");
  EXPECT_EQ(ToBytes(EntropyFromMnemonic(ideographic, *Japanese()).value), Bytes(16, 0x7f));
}

TEST_F(MnemonicTest, ByteArrayCarriesTheChecksumUnlessRaw) {
  const Bytes entropy = Unhex("7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f");
  const std::string words(NewMnemonic(entropy).value.view());
  auto [withChecksum, err] = MnemonicToByteArray(words);
  ASSERT_FALSE(err);
  // 132 bits: the entropy shifted left by the 4 checksum bits, in 17 bytes.
  ASSERT_EQ(withChecksum.size(), 17u);
  // The 4 zero pad bits come first: 0000 0111 is 0x07, then the rest of 0x7f and the next high
  // nibble give 0xf7.
  EXPECT_EQ(withChecksum[0], 0x07);
  EXPECT_EQ(withChecksum[1], 0xf7);
  EXPECT_EQ(withChecksum[16], 0xf8);  // last entropy half-byte, then the checksum 8
  EXPECT_EQ(ToBytes(MnemonicToByteArray(words, true).value), entropy);
  EXPECT_EQ(MnemonicToByteArray("abandon about").err, ErrInvalidMnemonic);
  // A wrong checksum is reported here as ErrInvalidMnemonic, while EntropyFromMnemonic reports
  // ErrChecksumIncorrect.
  EXPECT_EQ(MnemonicToByteArray(kZeroWords.substr(0, kZeroWords.rfind(' ')) + " zoo").err, ErrInvalidMnemonic);
  EXPECT_EQ(NewSeedWithErrorChecking("abandon about", "").err, ErrInvalidMnemonic);
}

// Replaces every single blank between words by `separator`.
std::string Respaced(std::string_view words, std::string_view separator) {
  std::string out;
  // The replacement works byte by byte. UTF-8 multibyte characters hold no 0x20 byte, so only real
  // blanks are replaced.
  for (char c : words) {
    if (c == ' ') {
      out += separator;
    } else {
      out += c;
    }
  }
  return out;
}

TEST_F(MnemonicTest, SpacingNeverChangesTheSeed) {
  for (const auto& v : ReadVectors("bip39-english.json")) {
    const std::string words = v.at("mnemonic");
    const std::string passphrase = v.at("passphrase");
    // Doubled blanks, a trailing newline, a leading tab with CRLF between words, and U+3000 must
    // all give the published seed, so the seed step brings the spacing back to the published form
    // before hashing.
    for (const std::string& variant : {Respaced(words, "  "), words + "\n", " \t" + Respaced(words, "\r\n") + " ",
                                       Respaced(words, "\u3000")}) {
      auto [seed, err] = NewSeedWithErrorChecking(variant, passphrase);
      ASSERT_FALSE(err) << err.Text();
      EXPECT_EQ(support::Hex(seed), v.at("seed").get<std::string>()) << variant;
    }
  }
  // Japanese words joined by U+3000 give the seed of their NFKD form.
  auto [words, err] = NewMnemonic(Bytes(16, 0), *Japanese());
  ASSERT_FALSE(err);
  const std::string ideographic = Respaced(words.view(), "\u3000");
  auto [seed, seedErr] = NewSeedWithErrorChecking(ideographic, "", *Japanese());
  ASSERT_FALSE(seedErr) << seedErr.Text();
  EXPECT_EQ(support::Hex(seed),
            "646f1a38134c556e948e6daef213609a62915ef568edb07ffa6046c87638b4b1"
            "40fef2e0c6d7233af640c4a63de6d1a293288058c8ac1d113255d0504e63f301");
}

TEST_F(MnemonicTest, OnlyListsOf2048WordsCanBeSelected) {
  const std::vector<std::string>& english = English()->Words();
  std::vector<std::string> tooMany = english;
  // The list grows past 65536 entries and stops at 65537, the count that the last case's message
  // names.
  for (int i = 0; tooMany.size() <= 65536; ++i) tooMany.push_back("w" + std::to_string(i));
  const struct {
    std::vector<std::string> words;
    std::string error;
  } cases[] = {
      {{"one", "two"}, "word list must hold 2048 words, not 2"},
      {{}, "word list must hold 2048 words, not 0"},
      {std::vector<std::string>(english.begin(), english.end() - 1), "word list must hold 2048 words, not 2047"},
      {tooMany, "word list must hold 2048 words, not 65537"},
  };
  // Italian is selected first, so the check below can show that each refused list left it in
  // place.
  SetWordList(Italian());
  for (const auto& c : cases) {
    // SetWordList returns the same error text that WordList::Make gives for the list.
    EXPECT_EQ(SetWordList(c.words), c.error);
    EXPECT_EQ(WordList::Make(c.words).err, c.error);
  }
  EXPECT_EQ(SelectedWordList(), Italian()) << "a refused list leaves the selection alone";
  EXPECT_FALSE(NewMnemonic(Bytes(16, 0)).err);
}

TEST_F(MnemonicTest, SelectionDecidesTheWordsOfCallsWithoutAList) {
  SetWordList(Italian());
  auto [words, err] = NewMnemonic(Bytes(16, 0));
  ASSERT_FALSE(err);
  EXPECT_TRUE(words.view().starts_with(Italian()->Words()[0])) << words.view();
  // With Italian selected, English words are refused by a call that takes no list.
  EXPECT_TRUE(EntropyFromMnemonic(kZeroWords).err);
  // A list of texts selects too; a word given twice keeps its last position.
  std::vector<std::string> custom = English()->Words();
  // "abandon" now appears at positions 0 and 5; the list is still accepted, and the lookup gives
  // 5.
  custom[5] = "abandon";
  EXPECT_FALSE(SetWordList(custom));
  EXPECT_EQ(SelectedWordList()->Position("abandon"), 5);
  SetWordList(English());
  EXPECT_EQ(NewMnemonic(Bytes(16, 0)).value.view(), kZeroWords);
}

TEST_F(MnemonicTest, WordListOfFindsTheListHoldingEveryWord) {
  EXPECT_EQ(WordListOf(kZeroWords), English());
  auto [words, err] = NewMnemonic(Bytes(16, 9), *Korean());
  EXPECT_EQ(WordListOf(words.view()), Korean());
  // One word found in no list is enough to give nullptr.
  EXPECT_EQ(WordListOf("abandon qwerty"), nullptr);
}

// BIP-39 compares words and hashes words and passphrase in NFKD. The
// Japanese case is the first published Japanese vector (words joined by
// U+3000, a passphrase full of compatibility characters); the others were
// computed with Python's unicodedata and hashlib.
TEST_F(MnemonicTest, WordsAndPassphraseCountInNfkd) {
  const std::string japanese = "あいこくしん　あいこくしん　あいこくしん　あいこくしん　あいこくしん　あいこくしん　"
                               "あいこくしん　あいこくしん　あいこくしん　あいこくしん　あいこくしん　あおぞら";
  // Eleven of the first word and a last word chosen by the checksum decode to 16 zero bytes, as
  // the English zero mnemonic does.
  EXPECT_EQ(EntropyFromMnemonic(japanese, *Japanese()).value, SecureBytes(16, 0));
  EXPECT_EQ(support::Hex(NewSeedWithErrorChecking(japanese, "㍍ガバヴァぱばぐゞちぢ十人十色", *Japanese()).value),
            "a262d6fb6122ecf45be09c50492b31f92e9beb7d9a845987a02cefda57a15f9c467a17872029a9e92299b5cbdf306e3a0ee620"
            "245cbd508959b6cb7ca637bd55");
  // An accented passphrase typed composed (NFC) and decomposed gives one seed.
  const std::string words = "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";
  const std::string expected =
      "2a16f273f7d2e022aa8647c7cefe41d71d4725b62de53a73a6d46f3e14ddda956b251e4541d8a431472a9310c84661ec4d08966a200c8d5e"
      "89965e62255671bc";
  // The first form uses precomposed letters and the ligature U+FB01. The second uses combining
  // marks and a plain "fi". NFKD maps both to one text, hence one seed.
  for (const std::string passphrase : {"Cr\u00e8me br\u00fbl\u00e9e \ufb01", "Cre\u0300me bru\u0302le\u0301e fi"}) {
    EXPECT_EQ(support::Hex(Bip39Seed(words, passphrase).value), expected) << passphrase;
  }
  // French words typed composed are the list's decomposed words.
  const std::string nfc = "acad\u00e9mie acqu\u00e9rir ad\u00e9quat";
  const std::string nfd = "acade\u0301mie acque\u0301rir ade\u0301quat";
  EXPECT_EQ(French()->Position("acad\u00e9mie"), 18);
  EXPECT_EQ(French()->Position("acade\u0301mie"), 18);
  EXPECT_EQ(Nfkd(nfc).view(), nfd);
  // Bytes that are not valid UTF-8 pass through Nfkd unchanged.
  EXPECT_EQ(Nfkd("\xff\xfe").view(), "\xff\xfe");
  // "problème gélatine …" as a keyboard types it.
  std::string typed = NewMnemonic(Bytes(16, 7), *French()).value.str();
  for (const auto& [decomposed, composed] : {std::pair{"e\u0301", "\u00e9"}, std::pair{"e\u0300", "\u00e8"}}) {
    // The decomposed form is 3 bytes, "e" plus a 2-byte combining mark. It is replaced by the
    // 2-byte precomposed letter.
    for (std::size_t at; (at = typed.find(decomposed)) != std::string::npos;) typed.replace(at, 3, composed);
  }
  // This makes sure the chosen words hold an "è", so the grave-accent case is actually tested.
  ASSERT_NE(typed.find("\u00e8"), std::string::npos) << typed;
  EXPECT_EQ(EntropyFromMnemonic(typed, *French()).value, SecureBytes(16, 7));
  // Bip39Seed, called without a list, gives the same seed for the typed form and for the list's
  // own form.
  EXPECT_EQ(Bip39Seed(typed, "").value, Bip39Seed(NewMnemonic(Bytes(16, 7), *French()).value.view(), "").value);
}

TEST(WordListChecksumTest, StoredListsMatchAndDamageIsNamed) {
  // The stored English text is 13116 bytes long.
  EXPECT_EQ(data::english.size(), 13116u);
  EXPECT_FALSE(ChecksumMismatch("english", data::english));
  EXPECT_FALSE(ChecksumMismatch("japanese", data::japanese));
  std::string damaged(data::english);
  damaged[0] = 'b';
  EXPECT_EQ(ChecksumMismatch("english", damaged), "english checksum invalid");
  // The message uses the list's own display name, so "chinese_simplified" is reported as
  // "chineseSimplified".
  EXPECT_EQ(ChecksumMismatch("chinese_simplified", damaged), "chineseSimplified checksum invalid");
  // Japanese names the computed value, lower-case hex without leading zeros.
  EXPECT_EQ(ChecksumMismatch("japanese", ""), "japanese checksum invalid: 0");
  EXPECT_EQ(ChecksumMismatch("japanese", "a"), "japanese checksum invalid: e8b7be43");
}

}  // namespace
}  // namespace keystore::mnemonic
