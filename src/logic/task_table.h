#pragma once
// What a task type reads from its entry, as a table the program hands to the
// framework: each key with its meaning, whether it names users of the team,
// and a condition the entry must meet. Validation runs through the table, and
// the task reference, the scenario's JSON Schema and the unknown-key warnings
// come from it too, so that what is checked and what is documented agree.
// Key types and defaults come from the entry record's own field table.
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "json/codec.h"
#include "logic/log.h"

namespace logic {

enum class KeyRole {
  Value,
  User,            // a user index of the team, read at run time
  Users,           // a list of user indexes
  UserUnlessZero,  // a user index, where 0 stands for none
  FetchedUser,     // the user this entry fetches or creates
};

// How a failed condition is logged: [message, entry], the message alone, or [message].
enum class Say { WithEntry, Alone, AsList };

template <class Param>
struct TaskKey {
  std::string_view key;
  std::string_view meaning;
  KeyRole role = KeyRole::Value;
  bool (*ok)(const Param&) = nullptr;  // a condition on the entry, checked at this key
  std::string_view problem = {};       // its failure's message
  Say say = Say::WithEntry;
  // For user keys: whether the run reads the users for this entry (none: always).
  bool (*readsUsers)(const Param&) = nullptr;
};

// One problem found before the run: where ("任务[3][用户索引]") and what.
struct Problem {
  std::int64_t level = LOG_ERROR;
  std::string where;
  LogValue value;
  std::string Line() const { return where + value.Text(); }
};

// "任务[n]" and, when given, "[key]".
inline std::string EntryPlace(std::int64_t number, std::string_view key = {}) {
  std::string place = "任务[" + std::to_string(number) + "]";
  if (!key.empty()) place += "[" + std::string(key) + "]";
  return place;
}

// "不能为负", "超过组人数" or none.
inline const char* UserIndexProblem(std::int64_t index, std::int64_t memberCount) {
  return index < 0 ? "不能为负" : index >= memberCount ? "超过组人数" : nullptr;
}

// The user indexes the entry gives under `key`: one for an integer field,
// all for a list of them.
template <class Param>
std::vector<std::int64_t> UserIndexes(const Param& param, std::string_view key) {
  std::vector<std::int64_t> indexes;
  json::forEachField(param, [&](std::string_view fieldKey, const auto& member, bool) {
    using M = std::remove_cvref_t<decltype(member)>;
    if (fieldKey != key) return;
    if constexpr (std::is_same_v<M, std::int64_t>) {
      indexes.push_back(member);
    } else if constexpr (std::is_same_v<M, std::vector<std::int64_t>>) {
      indexes = member;
    }
  });
  return indexes;
}

inline bool IsUserRole(KeyRole role) { return role != KeyRole::Value; }

// Checks one entry against its keys in table order: user indexes within the
// team (when memberCount is positive), then each key's condition. Stops at
// the first problem unless `all`. True when none was found.
template <class Param>
bool CheckEntryKeys(const std::vector<TaskKey<Param>>& keys, const Param& param, std::int64_t number,
                    std::int64_t memberCount, bool all, std::vector<Problem>& problems) {
  const std::size_t before = problems.size();
  const auto entry = [&] { return json::RawText{param.ToJson()}; };
  for (const auto& k : keys) {
    if (IsUserRole(k.role) && memberCount > 0) {
      for (const std::int64_t index : UserIndexes(param, k.key)) {
        if (k.role == KeyRole::UserUnlessZero && index == 0) continue;
        const char* problem = UserIndexProblem(index, memberCount);
        if (!problem) continue;
        problems.push_back({LOG_ERROR, EntryPlace(number, k.key), List(std::string(k.key) + problem, entry())});
        if (!all) return false;
        break;
      }
    }
    if (k.ok && !k.ok(param)) {
      LogValue value = k.say == Say::WithEntry ? List(k.problem, entry())
                       : k.say == Say::AsList  ? List(k.problem)
                                               : LogValue(k.problem);
      problems.push_back({LOG_ERROR, EntryPlace(number, k.key), std::move(value)});
      if (!all) return false;
    }
  }
  return problems.size() == before;
}

// ---- the reference, generated from the tables ------------------------------

struct KeyDoc {
  std::string key;
  std::string type;          // the codec's name of the field's type: int64, float32, string, []int64 …
  std::string defaultValue;  // JSON text of the value an absent key reads as
  std::string meaning;
};

struct TaskDoc {
  std::string name;
  std::string area;
  std::string summary;
  std::vector<KeyDoc> keys;
};

// The keys of a record's field table (embedded records flattened) with their
// types and defaults; meanings empty.
template <class R>
std::vector<KeyDoc> RecordKeys() {
  std::vector<KeyDoc> keys;
  const R zero{};
  json::forEachField(zero, [&](std::string_view key, const auto& member, bool) {
    using M = std::remove_cvref_t<decltype(member)>;
    keys.push_back({std::string(key), json::Codec<M>::name(), json::encode(member), ""});
  });
  return keys;
}

// The documents of a task type's keys: type and default from the entry
// record's fields, meaning from the table. A key the record lacks has an
// empty type (a test keeps the tables to the record).
template <class Param>
std::vector<KeyDoc> DocumentKeys(const std::vector<TaskKey<Param>>& keys) {
  const auto fields = RecordKeys<Param>();
  std::vector<KeyDoc> docs;
  for (const auto& k : keys) {
    bool seen = false;
    for (const auto& d : docs) seen = seen || d.key == k.key;
    if (seen) continue;
    KeyDoc doc{std::string(k.key), "", "", std::string(k.meaning)};
    for (const auto& f : fields) {
      if (f.key == k.key) {
        doc.type = f.type;
        doc.defaultValue = f.defaultValue;
      }
    }
    docs.push_back(std::move(doc));
  }
  return docs;
}

// The keys every entry may carry whatever its type ("操作", "并发").
std::vector<KeyDoc> CommonEntryKeys(const std::vector<KeyDoc>& baseFields);

// `imtest tasks`: every task type with its keys, or only `name`'s; empty
// when there is no such type.
std::string TaskReferenceText(const std::vector<TaskDoc>& tasks, const std::vector<KeyDoc>& common,
                              std::string_view name = {});
// The README's "Task reference" section, in Markdown.
std::string TaskReferenceMarkdown(const std::vector<TaskDoc>& tasks, const std::vector<KeyDoc>& common);

// The scenario's sections for the schema: a key and its fields.
struct SectionDoc {
  std::string key;
  std::string meaning;
  std::vector<KeyDoc> fields;
  bool texts = false;  // a list of texts, not a record
};

// A JSON Schema (draft 2020-12) of the scenario file: its sections, and task
// entries whose "操作" selects the keys they may carry.
std::string ScenarioSchema(const std::vector<SectionDoc>& sections, std::string_view tasksKey,
                           const std::vector<TaskDoc>& tasks, const std::vector<KeyDoc>& common);

// Up to `count` of `names` nearest to `text` by edit distance over code
// points, nearest first; none farther than about a third of the text.
std::vector<std::string> NearestNames(std::string_view text, const std::vector<std::string>& names,
                                      std::size_t count = 3);

}  // namespace logic
