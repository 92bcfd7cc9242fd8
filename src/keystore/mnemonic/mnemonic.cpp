/*
 * Converts between entropy, BIP-39 words and seeds. Entropy becomes its bits followed by a SHA-256
 * checksum, and words become the concatenated 11-bit positions they have in a list. PackNumber
 * packs ranges of those bits back into bytes. NewMnemonic, EntropyFromMnemonic and
 * MnemonicToByteArray are built from these pieces. All user text is split by SplitWords, so every
 * function agrees on what a word is. Functions that take no list read the process-wide selection
 * once per call.
 */
#include "keystore/mnemonic/mnemonic.h"

#include <algorithm>
#include <string>
#include <vector>

#include "keystore/crypto/digest.h"
#include "keystore/crypto/kdf.h"
#include "keystore/mnemonic/normalize.h"

namespace keystore::mnemonic {
namespace {

constexpr int kBitsPerWord = 11;
constexpr std::uint64_t kSeedRounds = 2048;

using Bits = std::vector<bool, WipingAllocator<bool>>;

// Most significant bit first: AppendBits(bits, 5, 3) appends 1, 0, 1.
void AppendBits(Bits& bits, std::uint32_t value, int count) {
  for (int i = count - 1; i >= 0; --i) bits.push_back(((value >> i) & 1U) != 0);
}

std::uint32_t ReadBits(const Bits& bits, std::size_t start, int count) {
  std::uint32_t value = 0;
  // The range [start, start + count) must lie within bits; count is at most 32.
  for (int i = 0; i < count; ++i) value = value << 1 | (bits[start + i] ? 1U : 0U);
  return value;
}

// The bits of [first, first + count) as a big-endian number, left-padded with
// zero bytes to `size` bytes.
SecureBytes PackNumber(const Bits& bits, std::size_t first, std::size_t count, std::size_t size) {
  SecureBytes out(size, 0);
  for (std::size_t i = 0; i < count; ++i) {
    // Example: 132 bits into 17 bytes start at bit 4, so the first four bits of byte 0 stay zero.
    const std::size_t bit = size * 8 - count + i;
    if (bits[first + i]) out[bit / 8] |= static_cast<std::uint8_t>(0x80U >> (bit % 8));
  }
  return out;
}

// Go's unicode.IsSpace, so that words joined by U+3000 (Japanese) split too.
std::size_t SpaceLength(std::string_view text, std::size_t at) {
  const auto c = static_cast<unsigned char>(text[at]);
  // ASCII blank, and tab through carriage return (tab, LF, VT, FF, CR).
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  const std::string_view rest = text.substr(at);
  // Multi-byte separators are matched by their UTF-8 bytes, and the length of the match is
  // skipped.
  for (std::string_view space : {"\u0085", "\u00a0", "\u1680", "\u2028", "\u2029", "\u202f", "\u205f", "\u3000"}) {
    if (rest.starts_with(space)) return space.size();
  }
  // U+2000 to U+200A: E2 80 80..8A.
  if (rest.size() >= 3 && c == 0xe2 && static_cast<unsigned char>(rest[1]) == 0x80 &&
      static_cast<unsigned char>(rest[2]) >= 0x80 && static_cast<unsigned char>(rest[2]) <= 0x8a) {
    return 3;
  }
  return 0;
}

std::vector<std::string_view> SplitWords(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  for (std::size_t at = 0; at < text.size();) {
    if (const std::size_t space = SpaceLength(text, at); space != 0) {
      // Leading separators and runs of separators yield no empty words.
      if (at > start) words.push_back(text.substr(start, at - start));
      at += space;
      start = at;
    } else {
      ++at;
    }
  }
  // The last word needs no trailing separator.
  if (start < text.size()) words.push_back(text.substr(start));
  return words;
}

// Only 12, 15, 18, 21 or 24 words pass.
bool ValidWordCount(std::size_t count) { return count >= 12 && count <= 24 && count % 3 == 0; }

// Entropy followed by its checksum: the first ENT/32 bits of its SHA-256.
ValueWithFailure<Bits> ChecksummedBits(ByteView entropy) {
  const std::size_t entropyBits = entropy.size() * 8;
  // That is 16 to 32 bytes in steps of 4; 16 bytes gives 128 bits and a 4-bit checksum, 132 bits
  // in all.
  if (entropyBits % 32 != 0 || entropyBits < 128 || entropyBits > 256) {
    return {{}, Failure(std::string(ErrEntropyLengthInvalid))};
  }
  auto [hash, err] = crypto::Sha256(entropy);
  if (err) return {{}, err};
  Bits bits;
  for (std::uint8_t byte : entropy) AppendBits(bits, byte, 8);
  const int checksumBits = static_cast<int>(entropyBits / 32);
  // The top checksumBits of the hash's first byte: hash[0] >> 4 for 128 bits, and the whole byte
  // for 256.
  AppendBits(bits, hash[0] >> (8 - checksumBits), checksumBits);
  return {std::move(bits), {}};
}

// The words' 11-bit numbers, concatenated.
ValueWithFailure<Bits> WordBits(const std::vector<std::string_view>& words, const WordList& list) {
  Bits bits;
  for (std::string_view word : words) {
    const auto position = list.Position(word);
    if (!position) return {{}, Failure("word `" + std::string(word) + "` not found in reverse map")};
    AppendBits(bits, *position, kBitsPerWord);
  }
  return {std::move(bits), {}};
}

}  // namespace

ValueWithFailure<SecretText> NewMnemonic(ByteView entropy) { return NewMnemonic(entropy, *SelectedWordList()); }

ValueWithFailure<SecretText> NewMnemonic(ByteView entropy, const WordList& list) {
  auto [bits, err] = ChecksummedBits(entropy);
  if (err) return {{}, err};
  SecretText words;
  // The total number of bits is always a multiple of 11, e.g. 132 = 12 * 11.
  for (std::size_t at = 0; at < bits.size(); at += kBitsPerWord) {
    if (at != 0) words.append(" ");
    words.append(list.Words().at(ReadBits(bits, at, kBitsPerWord)));
  }
  return {std::move(words), {}};
}

ValueWithFailure<SecureBytes> EntropyFromMnemonic(std::string_view mnemonic) {
  return EntropyFromMnemonic(mnemonic, *SelectedWordList());
}

ValueWithFailure<SecureBytes> EntropyFromMnemonic(std::string_view mnemonic, const WordList& list) {
  const auto words = SplitWords(mnemonic);
  if (!ValidWordCount(words.size())) return {{}, Failure(std::string(ErrInvalidMnemonic))};
  auto [bits, err] = WordBits(words, list);
  if (err) return {{}, err};
  // Example: 12 words give 132 bits, so 4 bits are checksum and 128 are entropy (16 bytes). The
  // entropy size is always a multiple of 32 bits.
  const std::size_t checksumBits = words.size() / 3;
  const std::size_t entropyBits = bits.size() - checksumBits;
  SecureBytes entropy = PackNumber(bits, 0, entropyBits, entropyBits / 8);
  auto [hash, hashErr] = crypto::Sha256(entropy);
  if (hashErr) return {{}, hashErr};
  const std::uint32_t expected = hash[0] >> (8 - checksumBits);
  if (expected != ReadBits(bits, entropyBits, static_cast<int>(checksumBits))) {
    return {{}, Failure(std::string(ErrChecksumIncorrect))};
  }
  return {std::move(entropy), {}};
}

ValueWithFailure<SecureBytes> MnemonicToByteArray(std::string_view mnemonic, bool raw) {
  return MnemonicToByteArray(mnemonic, raw, *SelectedWordList());
}

ValueWithFailure<SecureBytes> MnemonicToByteArray(std::string_view mnemonic, bool raw, const WordList& list) {
  // Any rejection by EntropyFromMnemonic, whether word count, unknown word or checksum, is
  // reported as ErrInvalidMnemonic.
  if (EntropyFromMnemonic(mnemonic, list).err) return {{}, Failure(std::string(ErrInvalidMnemonic))};
  // Split as EntropyFromMnemonic does, so that what it accepts is read alike.
  auto [bits, err] = WordBits(SplitWords(mnemonic), list);
  if (err) return {{}, err};
  // Traced: 12 words give 132 bits, 132 % 32 = 4 and fullSize = 17, so the entropy has 16 bytes.
  // 15 words give 165 bits, 5 and 21, so 20 bytes; 24 words give 264 bits, 8 and 33, so 32 bytes.
  const std::size_t checksumBits = bits.size() % 32;
  const std::size_t fullSize = (bits.size() - checksumBits) / 8 + 1;
  SecureBytes entropy = PackNumber(bits, 0, bits.size() - checksumBits, fullSize - fullSize % 4);
  auto [expected, checksumErr] = ChecksummedBits(entropy);
  if (checksumErr) return {{}, checksumErr};
  // All the bits, checksum included, are right-aligned in fullSize bytes and compared byte for
  // byte with the recomputed checksummed bits.
  SecureBytes checksummed = PackNumber(bits, 0, bits.size(), fullSize);
  if (PackNumber(expected, 0, expected.size(), fullSize) != checksummed) {
    return {{}, Failure(std::string(ErrChecksumIncorrect))};
  }
  return {raw ? std::move(entropy) : std::move(checksummed), {}};
}

ValueWithFailure<SecureBytes> NewSeedWithErrorChecking(std::string_view mnemonic, std::string_view password) {
  return NewSeedWithErrorChecking(mnemonic, password, *SelectedWordList());
}

ValueWithFailure<SecureBytes> NewSeedWithErrorChecking(std::string_view mnemonic, std::string_view password,
                                                       const WordList& list) {
  // The words are validated first; the packed bytes are dropped, and the seed hashes the words
  // themselves.
  if (auto [bytes, err] = MnemonicToByteArray(mnemonic, false, list); err) return {{}, err};
  return Bip39Seed(mnemonic, password);
}

WordListRef WordListOf(std::string_view mnemonic) {
  const auto words = SplitWords(mnemonic);
  const auto holdsAll = [&](const WordList& list) {
    return std::ranges::all_of(words, [&](std::string_view word) { return list.Position(word).has_value(); });
  };
  // Text with no words passes every test, so it gets English. When words occur in several lists,
  // the first list that holds them all wins.
  if (holdsAll(*English())) return English();
  for (std::string_view name : WordListNames()) {
    WordListRef list = WordListByName(name);
    if (holdsAll(*list)) return list;
  }
  return nullptr;
}

ValueWithFailure<SecureBytes> Bip39Seed(std::string_view mnemonic, std::string_view passphrase) {
  // The words are read at any spacing, so the same words must give the same
  // seed: BIP-39 hashes the NFKD form of words and passphrase, in which every
  // separator (U+3000 between Japanese words too) is one ASCII blank.
  SecretText phrase;
  for (std::string_view word : SplitWords(mnemonic)) {
    if (!phrase.empty()) phrase.append(" ");
    phrase.append(Nfkd(word).view());
  }
  SecretText salt("mnemonic");
  salt.append(Nfkd(passphrase).view());
  // Bip39Seed itself accepts any text; only NewSeedWithErrorChecking validates the words first.
  return crypto::Pbkdf2Sha512(phrase.bytes(), salt.bytes(), kSeedRounds, 64);
}

}  // namespace keystore::mnemonic
