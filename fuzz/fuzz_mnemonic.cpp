// Mnemonic words in every word list. The first byte chooses what the rest
// is: words (0) to their entropy, entropy (1) to words and back, or words (2)
// to their seed. Words that give entropy give it again through the checksum
// form, and the words of that entropy give the same entropy.
#include <algorithm>
#include <cstdint>
#include <string>

#include "harness.h"
#include "keystore/mnemonic/mnemonic.h"
#include "keystore/runtime.h"

namespace {

namespace mnemonic = keystore::mnemonic;
using keystore::AsBytes;

void WordsOfEntropy(const mnemonic::WordList& list, keystore::ByteView entropy) {
  auto [words, err] = mnemonic::NewMnemonic(entropy, list);
  if (err) return;
  auto [back, backErr] = mnemonic::EntropyFromMnemonic(words.view(), list);
  fuzz::Require(!backErr && std::ranges::equal(back, entropy), "the words of entropy give it back");
}

void EntropyOfWords(const mnemonic::WordList& list, std::string_view words) {
  auto [entropy, err] = mnemonic::EntropyFromMnemonic(words, list);
  auto [raw, rawErr] = mnemonic::MnemonicToByteArray(words, true, list);
  fuzz::Require(!err == !rawErr, "the two readings of words accept the same words");
  if (err) return;
  fuzz::Require(raw == entropy, "the two readings of words give the same entropy");
  auto [checksummed, checksummedErr] = mnemonic::MnemonicToByteArray(words, false, list);
  fuzz::Require(!checksummedErr && checksummed.size() > entropy.size(), "valid words have a checksum form");
  WordsOfEntropy(list, entropy);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static const keystore::Runtime runtime;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest = fuzz::Text(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0:
      for (std::string_view name : mnemonic::WordListNames()) EntropyOfWords(*mnemonic::WordListByName(name), rest);
      (void)mnemonic::WordListOf(rest);
      break;
    case 1:
      for (std::string_view name : mnemonic::WordListNames())
        WordsOfEntropy(*mnemonic::WordListByName(name), AsBytes(rest));
      break;
    case 2:
      // As imkey seed does: the list that holds every word.
      if (const auto list = mnemonic::WordListOf(rest)) (void)mnemonic::NewSeedWithErrorChecking(rest, "", *list);
      break;
  }
  return 0;
}
