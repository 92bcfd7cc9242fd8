#pragma once
// The nine published BIP-39 word lists and the process-wide selection.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace keystore::mnemonic {

// 2048 words in published order, with the reverse lookup.
class WordList {
 public:
  explicit WordList(std::vector<std::string> words);
  const std::vector<std::string>& Words() const { return words_; }
  // A word given twice keeps its last position.
  std::optional<std::uint16_t> Position(std::string_view word) const;

 private:
  std::vector<std::string> words_;
  std::map<std::string, std::uint16_t, std::less<>> positions_;
};

using WordListRef = std::shared_ptr<const WordList>;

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

// The selected list (English from start-up). Each conversion takes one
// snapshot, so a selection made meanwhile never mixes two lists.
void SetWordList(WordListRef list);
void SetWordList(std::vector<std::string> words);
WordListRef SelectedWordList();

// The message that stops start-up when a stored list does not match its
// CRC-32, or none when it matches.
std::optional<std::string> ChecksumMismatch(std::string_view name, std::string_view stored);
// Checks every stored list; a mismatch stops the process with its message.
void CheckStoredWordLists();

}  // namespace keystore::mnemonic
