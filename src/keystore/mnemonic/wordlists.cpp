/*
 * Keeps the nine published BIP-39 word lists as embedded text, each with the CRC-32 it must match,
 * and builds each lazily into a WordList with a map from word to position. The first time any list
 * is built, the CRC-32 of every stored list is checked once, and a mismatch stops the process; so
 * does a list that does not hold kSize words. A process-wide selection, with its own mutex and
 * starting as English, is what the mnemonic functions without a list argument use. SetWordList
 * replaces it, and SelectedWordList hands out a shared reference, so a list in use outlives a
 * swap.
 */
#include "keystore/mnemonic/wordlists.h"

#include <zlib.h>

#include <array>
#include <cstdio>
#include <mutex>

#include "keystore/mnemonic/normalize.h"
#include "keystore/mnemonic/wordlists_data.h"
#include "keystore/result/helpers.h"

namespace keystore::mnemonic {
namespace {

struct StoredList {
  std::string_view name;
  const std::string_view* text;
  std::string_view crc;  // lower-case hex, no leading zeros
  std::string_view mismatchMessage;
  // The accessor of the list, so WordListByName returns the same cached object as the named
  // function.
  const WordListRef& (*made)();
};

// Japanese names its computed value in the message.
constexpr std::array<StoredList, 9> kStored = {{
    {"chinese_simplified", &data::chinese_simplified, "e3721bbf", "chineseSimplified checksum invalid", ChineseSimplified},
    {"chinese_traditional", &data::chinese_traditional, "3c20b443", "chineseTraditional checksum invalid", ChineseTraditional},
    {"czech", &data::czech, "d1b5fda0", "czech checksum invalid", Czech},
    {"english", &data::english, "c1dbd296", "english checksum invalid", English},
    {"french", &data::french, "3e56b216", "french checksum invalid", French},
    {"italian", &data::italian, "2fc7d07e", "italian checksum invalid", Italian},
    {"japanese", &data::japanese, "acc1419", "japanese checksum invalid: ", Japanese},
    {"korean", &data::korean, "4ef461eb", "korean checksum invalid", Korean},
    {"spanish", &data::spanish, "266e4f3d", "spanish checksum invalid", Spanish},
}};

// Returns nullptr for an unknown name.
const StoredList* FindStored(std::string_view name) {
  for (const auto& list : kStored) {
    if (list.name == name) return &list;
  }
  return nullptr;
}

std::string Crc32Hex(std::string_view text) {
  // crc32 yields at most 32 bits, so at most eight hex digits fill hex.
  const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));
  char hex[16];
  // "%lx" writes lower case with no leading zeros, the form kept in kStored, so a plain string
  // comparison suffices.
  std::snprintf(hex, sizeof hex, "%lx", static_cast<unsigned long>(crc));
  return hex;
}

std::vector<std::string> SplitLines(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\v\f";
  const auto first = text.find_first_not_of(kSpace);
  // Text that is all blanks gives no words, and Make then rejects the count.
  if (first == std::string_view::npos) return {};
  // Only the ends of the whole text are trimmed; each line between newlines is kept as it stands.
  text = text.substr(first, text.find_last_not_of(kSpace) - first + 1);
  std::vector<std::string> words;
  for (std::size_t start = 0;;) {
    const auto end = text.find('\n', start);
    // When end is npos, the length end - start takes the rest of the text.
    words.emplace_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return words;
    start = end + 1;
  }
}

// Every stored list is checked by its CRC-32 before the first one is used.
WordListRef MakeList(std::string_view name) {
  // The check runs once per process, however many lists are built.
  CheckStoredWordLists();
  // The names passed here are those of the KEYSTORE_WORD_LIST functions, each of which appears in
  // kStored.
  auto [list, err] = WordList::Make(SplitLines(*FindStored(name)->text));
  if (err) FatalStop(std::string(name) + " " + err.Text());
  return list;
}

struct Selection {
  std::mutex lock;
  WordListRef list;
};

Selection& TheSelection() {
  // Built on first use; English() then builds its list, which runs the CRC check.
  static Selection selection{{}, English()};
  return selection;
}

}  // namespace

ValueWithFailure<WordListRef> WordList::Make(std::vector<std::string> words) {
  // Only the count is checked here.
  if (words.size() != kSize) {
    return {nullptr, Failure("word list must hold " + std::to_string(kSize) + " words, not " +
                             std::to_string(words.size()))};
  }
  return {std::make_shared<const WordList>(Checked{}, std::move(words)), {}};
}

WordList::WordList(Checked, std::vector<std::string> words) : words_(std::move(words)) {
  // When a word occurs twice, the later index overwrites the earlier one.
  for (std::size_t i = 0; i < words_.size(); ++i) positions_[words_[i]] = static_cast<std::uint16_t>(i);
}

std::optional<std::uint16_t> WordList::Position(std::string_view word) const {
  auto found = positions_.find(word);
  // The published lists are in NFKD; a word typed composed (NFC) is the same word.
  if (found == positions_.end()) found = positions_.find(Nfkd(word).view());
  if (found == positions_.end()) return std::nullopt;
  return found->second;
}

// The function-local static builds each list once, on its first call, under C++
// static-initialization rules.
#define KEYSTORE_WORD_LIST(Function, name)        \
  const WordListRef& Function() {                 \
    static const WordListRef list = MakeList(name); \
    return list;                                  \
  }
KEYSTORE_WORD_LIST(ChineseSimplified, "chinese_simplified")
KEYSTORE_WORD_LIST(ChineseTraditional, "chinese_traditional")
KEYSTORE_WORD_LIST(Czech, "czech")
KEYSTORE_WORD_LIST(English, "english")
KEYSTORE_WORD_LIST(French, "french")
KEYSTORE_WORD_LIST(Italian, "italian")
KEYSTORE_WORD_LIST(Japanese, "japanese")
KEYSTORE_WORD_LIST(Korean, "korean")
KEYSTORE_WORD_LIST(Spanish, "spanish")
#undef KEYSTORE_WORD_LIST

WordListRef WordListByName(std::string_view name) {
  const StoredList* list = FindStored(name);
  // Returns nullptr for an unknown name.
  return list == nullptr ? nullptr : list->made();
}

const std::vector<std::string_view>& WordListNames() {
  // Names appear in kStored order.
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> out;
    for (const auto& list : kStored) out.push_back(list.name);
    return out;
  }();
  return names;
}

void SetWordList(WordListRef list) {
  Selection& selection = TheSelection();
  std::lock_guard guard(selection.lock);
  // Only the pointer is replaced; holders of the old list keep it alive.
  selection.list = std::move(list);
}

Failure SetWordList(std::vector<std::string> words) {
  auto [list, err] = WordList::Make(std::move(words));
  // A word list that fails leaves the selection unchanged.
  if (err) return err;
  SetWordList(std::move(list));
  return {};
}

WordListRef SelectedWordList() {
  Selection& selection = TheSelection();
  std::lock_guard guard(selection.lock);
  // A copy of the shared pointer is taken under the lock.
  return selection.list;
}

Failure ChecksumMismatch(std::string_view name, std::string_view stored) {
  const StoredList* list = FindStored(name);
  if (list == nullptr) return Failure("unknown word list " + std::string(name));
  const std::string crc = Crc32Hex(stored);
  if (crc == list->crc) return {};
  std::string message(list->mismatchMessage);
  // Only the Japanese message, which ends in ": ", gets the computed CRC appended.
  if (name == "japanese") message += crc;
  return Failure(std::move(message));
}

void CheckStoredWordLists() {
  // The static initializer runs once, and the first mismatching list stops the process.
  [[maybe_unused]] static const bool checked = [] {
    for (const auto& list : kStored) {
      if (auto mismatch = ChecksumMismatch(list.name, *list.text)) FatalStop(mismatch.Text());
    }
    return true;
  }();
}

}  // namespace keystore::mnemonic
