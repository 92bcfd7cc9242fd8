// The program's tables as a reference: the task types with their keys, the
// scenario's JSON Schema, and the warnings for keys that nothing reads.
#include <algorithm>

#include "im/test.h"

namespace im {
namespace {

using logic::KeyDoc;

// One meaning per top-level section key, looked up by sections(); a section with no row here gets
// an empty meaning.
constexpr std::string_view kSectionMeaning[][2] = {
    {"规则", "how the run goes: logging, time-out, teams, pool, failure policy"},
    {"配置", "the program's configuration: resource store and server"},
    {"任务", "the task entries, run in order by every thread"},
    {"阈值", "pass/fail thresholds judged at the end, beside --threshold: [OPERATION:]METRIC<LIMIT or "
             "[OPERATION:]rate>LIMIT; a failed one gives exit status 3"},
};

// What each key of the rule and the configuration means.
constexpr std::string_view kFieldMeaning[][2] = {
    {"文本日志等级", "lowest level of a line written to the log file (0 traffic … 5 run lines)"},
    {"界面日志等级", "lowest level of a line printed on the console"},
    {"日志目录", "directory of the log, summary and report; empty: the working directory"},
    {"超时时间", "seconds one HTTP exchange may take (more than 0)"},
    {"组数量", "number of teams, one run thread each (more than 0)"},
    {"组人数", "users per team; user indexes run from 0 to 组人数 − 1 (more than 0)"},
    {"起始组", "number of the first team (0 or more)"},
    {"工作池", "pool workers for entries with a positive \"并发\" (0 or more)"},
    {"并发", "true: every thread works on the one team \"起始组\""},
    {"失败时继续", "true: a failure stops only its thread"},
    {"资源库", "the resource store file; empty: none is read or saved"},
    {"服务器地址", "host and port of the server's test endpoint"},
    {"帐户", "an account name; kept, never sent"},
    {"密码", "the account's password; kept, never sent"},
};

// Element strips one vector level so that a list section, such as the task entries, is described
// by its element type.
template <class T>
struct Element {
  using type = T;
};
template <class T>
struct Element<std::vector<T>> {
  using type = T;
};

// The scenario's sections with the fields of the record each holds.
std::vector<logic::SectionDoc> sections() {
  std::vector<logic::SectionDoc> out;
  const TestConfig_st zero{};
  // A value-initialised scenario is walked only for its keys and member types.
  json::forEachField(zero, [&](std::string_view key, const auto& member, bool) {
    using M = typename Element<std::remove_cvref_t<decltype(member)>>::type;
    // The last value is true when the element type is not a record, as for the list of threshold
    // strings; only record sections get field lists.
    logic::SectionDoc section{std::string(key), "", {}, !json::Record<M>};
    if constexpr (json::Record<M>) section.fields = logic::RecordKeys<M>();
    for (const auto& [k, meaning] : kSectionMeaning)
      if (k == key) section.meaning = meaning;
    // Field meanings are matched by exact key in every section, so a key that appears in two
    // sections gets the same text in both.
    for (auto& f : section.fields)
      for (const auto& [k, meaning] : kFieldMeaning)
        if (k == f.key) f.meaning = meaning;
    out.push_back(std::move(section));
  });
  return out;
}

// The keys every task entry may carry, whatever its type.
std::vector<KeyDoc> commonKeys() { return logic::CommonEntryKeys(logic::RecordKeys<logic::TaskParam_st>()); }

bool hasKey(const std::vector<KeyDoc>& keys, std::string_view key) {
  // Keys compare through equalFoldAscii, the same comparison the resource store uses for its own
  // keys.
  return std::any_of(keys.begin(), keys.end(), [&](const KeyDoc& k) { return json::equalFoldAscii(k.key, key); });
}

std::vector<std::string> names(const std::vector<KeyDoc>& keys) {
  std::vector<std::string> out;
  for (const auto& k : keys) out.push_back(k.key);
  return out;
}

// A warning for `key`, which `known` lacks; `allFields` are the keys the
// record has at all, so that a key of the record that this place does not
// read is told from a misspelt one.
logic::Problem unknownKey(std::string where, const std::string& key, const std::vector<KeyDoc>& known,
                          const std::vector<KeyDoc>& allFields, std::string_view taskType = {}) {
  // Nearest names are drawn only from the keys valid at this place.
  const auto nearest = logic::NearestNames(key, names(known));
  // Three cases: in a task entry, a key the entry record has but this type does not read;
  // otherwise a misspelling listed with the nearest keys when any are close; otherwise a bare
  // unknown-key warning.
  logic::LogValue value = !taskType.empty() && hasKey(allFields, key) ? logic::List("警告，任务类型不读取这个键", taskType)
                          : nearest.empty()                          ? logic::List("警告，未知的键")
                                                                     : logic::List("警告，未知的键", "最接近的键", nearest);
  // The place is `where` with the key in brackets, e.g. "规则" and "foo" give "规则[foo]".
  return {logic::LOG_WARN, std::move(where) + "[" + key + "]", std::move(value)};
}

}  // namespace

std::vector<logic::TaskDoc> Test_cl::TaskDocs() const {
  std::vector<logic::TaskDoc> docs;
  // Only registered names are listed, in the order of registered_; each must be in taskType, or
  // at() throws.
  for (const auto& name : registered_) {
    const TaskFunc_st& func = taskType.at(name);
    docs.push_back({name, std::string(func.Area), std::string(func.Summary), logic::DocumentKeys(func.Read)});
  }
  return docs;
}

std::string Test_cl::TaskReference(std::string_view name) const {
  return logic::TaskReferenceText(TaskDocs(), commonKeys(), name);
}

std::string Test_cl::TaskReferenceMarkdown() const { return logic::TaskReferenceMarkdown(TaskDocs(), commonKeys()); }

// The schema is built from the same sections and task tables as the reference text, with "任务"
// named as the list of entries.
std::string Test_cl::Schema() const { return logic::ScenarioSchema(sections(), "任务", TaskDocs(), commonKeys()); }

std::vector<logic::Problem> Test_cl::UnknownKeys(const nlohmann::ordered_json& document) const {
  std::vector<logic::Problem> warnings;
  // A document that is not an object gets no key warnings.
  if (!document.is_object()) return warnings;
  const auto all = sections();
  // "$schema" is accepted at the top level besides the sections.
  std::vector<KeyDoc> sectionKeys{{"$schema", "string", "", ""}};
  for (const auto& s : all) sectionKeys.push_back({s.key, "", "", ""});
  const auto entryFields = logic::RecordKeys<TaskParam_st>();
  for (const auto& [key, value] : document.items()) {
    const auto section = std::find_if(all.begin(), all.end(), [&](const auto& s) { return s.key == key; });
    if (section == all.end()) {
      if (!hasKey(sectionKeys, key)) warnings.push_back(unknownKey("场景", key, sectionKeys, sectionKeys));
    } else if (value.is_object()) {
      for (const auto& [field, ignored] : value.items())
        if (!hasKey(section->fields, field))
          warnings.push_back(unknownKey(section->key, field, section->fields, section->fields));
    } else if (value.is_array() && section->key == "任务") {
      for (std::size_t i = 0; i < value.size(); ++i) {
        const auto& entry = value[i];
        // Entries without a string "操作" are skipped, as are unknown types, since which keys are
        // read depends on the type.
        if (!entry.is_object() || !entry.contains("操作") || !entry["操作"].is_string()) continue;
        const std::string type = entry["操作"].get<std::string>();
        const TaskFunc_st* func = Find(type);
        if (!func) continue;  // an error of its own
        // An entry may carry the common keys and the keys its type reads; entryFields lets
        // unknownKey tell a key the type does not read from a misspelt one.
        auto known = commonKeys();
        const auto read = logic::DocumentKeys(func->Read);
        known.insert(known.end(), read.begin(), read.end());
        for (const auto& [field, ignored] : entry.items())
          if (!hasKey(known, field))
            warnings.push_back(
                unknownKey(logic::EntryPlace(static_cast<std::int64_t>(i) + 1), field, known, entryFields, type));
      }
    }
  }
  return warnings;
}

}  // namespace im
