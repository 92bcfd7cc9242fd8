#pragma once
// BIP-39 mnemonic words. Each conversion uses the process-wide selected word
// list, or the list it is given.
#include <string_view>

#include "keystore/common/bytes.h"
#include "keystore/common/results.h"
#include "keystore/mnemonic/wordlists.h"

namespace keystore::mnemonic {

inline constexpr std::string_view ErrInvalidMnemonic = "Invalid mnenomic";
inline constexpr std::string_view ErrEntropyLengthInvalid = "Entropy length must be [128, 256] and a multiple of 32";
inline constexpr std::string_view ErrChecksumIncorrect = "Checksum incorrect";

// Entropy sizes in bits; key store seeds have 128 bits (12 words).
inline constexpr int MnemonicSize128 = 128;
inline constexpr int MnemonicSize256 = 256;

// Entropy of 16 to 32 bytes (a multiple of 4) to its words, joined by blanks.
ValueWithFailure<SecretText> NewMnemonic(ByteView entropy);
ValueWithFailure<SecretText> NewMnemonic(ByteView entropy, const WordList& list);

// Words (split at any run of white space) back to their entropy; checks the
// word count, every word and the checksum.
ValueWithFailure<SecureBytes> EntropyFromMnemonic(std::string_view mnemonic);
ValueWithFailure<SecureBytes> EntropyFromMnemonic(std::string_view mnemonic, const WordList& list);

// The entropy followed by its checksum bits (17 bytes for 12 words), or the
// bare entropy when `raw`.
ValueWithFailure<SecureBytes> MnemonicToByteArray(std::string_view mnemonic, bool raw = false);
ValueWithFailure<SecureBytes> MnemonicToByteArray(std::string_view mnemonic, bool raw, const WordList& list);

// The 64-byte BIP-39 seed of valid words and a passphrase.
ValueWithFailure<SecureBytes> NewSeedWithErrorChecking(std::string_view mnemonic, std::string_view password);
ValueWithFailure<SecureBytes> NewSeedWithErrorChecking(std::string_view mnemonic, std::string_view password,
                                                       const WordList& list);

// The published list that holds every word (English first), or none.
WordListRef WordListOf(std::string_view mnemonic);

// The BIP-39 seed of words at any spacing: PBKDF2-HMAC-SHA512(the words
// joined by single blanks, "mnemonic" + passphrase, 2048, 64).
ValueWithFailure<SecureBytes> Bip39Seed(std::string_view mnemonic, std::string_view passphrase);

}  // namespace keystore::mnemonic
