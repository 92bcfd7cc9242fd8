#pragma once
// The nine published BIP-39 word lists and the process-wide selection. The
// lists are made on first use, after every stored list is checked.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "keystore/common/results.h"

namespace keystore::mnemonic {

class WordList;
using WordListRef = std::shared_ptr<const WordList>;

// 2048 words in published order, with the reverse lookup.
class WordList {
  struct Checked {
    explicit Checked() = default;
  };

 public:
  static constexpr std::size_t kSize = 2048;
  // Only a list of exactly kSize words is made: word numbers have 11 bits,
  // so a shorter list would be indexed past its end and a longer one never
  // fully used.
  static ValueWithFailure<WordListRef> Make(std::vector<std::string> words);
  WordList(Checked, std::vector<std::string> words);

  const std::vector<std::string>& Words() const { return words_; }
  // A word given twice keeps its last position. A word is found in its NFKD
  // form too.
  std::optional<std::uint16_t> Position(std::string_view word) const;

 private:
  std::vector<std::string> words_;
  std::map<std::string, std::uint16_t, std::less<>> positions_;
};

const WordListRef& ChineseSimplified();
const WordListRef& ChineseTraditional();
const WordListRef& Czech();
const WordListRef& English();
const WordListRef& French();
const WordListRef& Italian();
const WordListRef& Japanese();
const WordListRef& Korean();
const WordListRef& Spanish();

// By command-line name: english, chinese_simplified, chinese_traditional,
// czech, french, italian, japanese, korean, spanish.
WordListRef WordListByName(std::string_view name);
const std::vector<std::string_view>& WordListNames();

// The selected list (English until another is selected). Each conversion
// takes one snapshot, so a selection made meanwhile never mixes two lists.
void SetWordList(WordListRef list);
// Selects a list of texts; refused unless it holds exactly 2048 words.
[[nodiscard]] Failure SetWordList(std::vector<std::string> words);
WordListRef SelectedWordList();

// The failure that stops the process when a stored list does not match its
// CRC-32; none when it matches.
Failure ChecksumMismatch(std::string_view name, std::string_view stored);
// Checks every stored list once: when the first list is made, or earlier when
// called. A mismatch stops the process with its message.
void CheckStoredWordLists();

}  // namespace keystore::mnemonic
