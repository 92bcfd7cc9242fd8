// The task reference, the scenario's schema and the nearest names, all made
// from the tables the task types are validated with.
#include "logic/task_table.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "json/utf8.h"

namespace logic {
namespace {

using Doc = nlohmann::ordered_json;

// Pairs of a common key and its meaning. CommonEntryKeys keeps this order and takes each key's
// type and default from the base record's fields, so a key listed here but absent from those
// fields is left out.
constexpr std::string_view kCommonMeaning[][2] = {
    {"操作", "the task type: one of the names below"},
    {"并发", "how the entry runs: 0 in the thread, N > 0 as N parallel runs on the worker pool that the thread "
             "waits for, −N as N detached runs"},
};

// Gives "key  type = default", leaving out " = default" when the default text is empty. For
// example, key 并发 with type int64 and default 0 gives "并发  int64 = 0".
std::string columns(const KeyDoc& k) {
  return k.key + "  " + k.type + (k.defaultValue.empty() ? "" : " = " + k.defaultValue);
}

std::string keyLines(const std::vector<KeyDoc>& keys) {
  std::string out;
  for (const auto& k : keys) out += "    " + columns(k) + "  " + k.meaning + "\n";
  return out;
}

// Gives a heading line of name, area and summary, then one indented line per key, or a single line
// saying the type has no keys of its own.
std::string taskText(const TaskDoc& t) {
  std::string out = t.name + " (" + t.area + "): " + t.summary + "\n";
  out += t.keys.empty() ? "    no keys of its own\n" : keyLines(t.keys);
  return out;
}

// A Markdown table cell: its bars escaped, its line breaks gone.
std::string cell(std::string text) {
  // Each bar becomes "\|" so that it cannot close the cell early. Each newline becomes a space
  // because a table row must stay on one line.
  std::string out;
  for (const char c : text) {
    if (c == '|') out += "\\|";
    else if (c == '\n') out += ' ';
    else out += c;
  }
  return out;
}

// The schema of a field from the codec's name of its type.
Doc typeSchema(std::string_view type) {
  // Recurses once for each "[]" prefix, so "[][]string" gives an array of arrays of strings. Any
  // name not matched below gives an empty schema, which accepts any value.
  if (type.starts_with("[]")) return {{"type", "array"}, {"items", typeSchema(type.substr(2))}};
  if (type.starts_with("int") || type.starts_with("uint")) return {{"type", "integer"}};
  if (type.starts_with("float")) return {{"type", "number"}};
  if (type == "bool") return {{"type", "boolean"}};
  if (type == "string") return {{"type", "string"}};
  return Doc::object();
}

Doc keySchema(const KeyDoc& k) {
  Doc schema = typeSchema(k.type);
  if (!k.meaning.empty()) schema["description"] = k.meaning;
  // The default is JSON text, so it is parsed to put the value itself into the schema rather than
  // a quoted string.
  if (!k.defaultValue.empty()) schema["default"] = Doc::parse(k.defaultValue);
  return schema;
}

Doc objectSchema(const std::vector<KeyDoc>& keys) {
  Doc properties = Doc::object();
  for (const auto& k : keys) properties[k.key] = keySchema(k);
  // Closing the object makes an editor flag any key the table does not list.
  return {{"type", "object"}, {"properties", properties}, {"additionalProperties", false}};
}

// Decodes UTF-8 so that distances count characters rather than bytes: a three-byte Chinese
// character counts as one. A byte that starts no valid sequence becomes U+FFFD and the scan moves
// on by one byte.
std::u32string codePoints(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    char32_t rune = 0;
    const std::size_t n = json::utf8SequenceLength(text, i, rune);
    out += n ? rune : U'\uFFFD';
    i += n ? n : 1;
  }
  return out;
}

// Levenshtein distance kept in one row. Before inner step j, row[j] still holds the previous row's
// value and diagonal holds the previous row's j-1 value. For example, "abc" against "abd" gives 1.
std::size_t editDistance(const std::u32string& a, const std::u32string& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

std::vector<KeyDoc> CommonEntryKeys(const std::vector<KeyDoc>& baseFields) {
  std::vector<KeyDoc> common;
  for (const auto& [key, meaning] : kCommonMeaning) {
    for (const auto& f : baseFields) {
      if (f.key == key) common.push_back({f.key, f.type, f.defaultValue, std::string(meaning)});
    }
  }
  return common;
}

std::string TaskReferenceText(const std::vector<TaskDoc>& tasks, const std::vector<KeyDoc>& common,
                              std::string_view name) {
  std::string out;
  for (const auto& t : tasks) {
    if (name.empty() || t.name == name) out += taskText(t);
  }
  // When no task type matches `name`, the result is empty even though the common lines exist, so a
  // caller can tell that the name is unknown.
  if (out.empty()) return out;
  return "Every entry may carry:\n" + keyLines(common) + "\n" + out;
}

std::string TaskReferenceMarkdown(const std::vector<TaskDoc>& tasks, const std::vector<KeyDoc>& common) {
  std::string out = "Every entry may carry:\n\n| key | type | default | meaning |\n|---|---|---|---|\n";
  const auto rows = [](const std::vector<KeyDoc>& keys) {
    std::string table;
    for (const auto& k : keys)
      table += "| \"" + k.key + "\" | " + k.type + " | `" + cell(k.defaultValue) + "` | " + cell(k.meaning) + " |\n";
    return table;
  };
  out += rows(common);
  std::string area;
  for (const auto& t : tasks) {
    // A heading is written whenever the area differs from the previous task's. Tasks must
    // therefore come grouped by area, or the same area gets a heading twice.
    if (t.area != area) {
      area = t.area;
      out += "\n#### " + area + "\n";
    }
    out += "\n**\"" + t.name + "\"**: " + t.summary + "\n";
    if (t.keys.empty()) continue;
    out += "\n| key | type | default | meaning |\n|---|---|---|---|\n" + rows(t.keys);
  }
  return out;
}

std::string ScenarioSchema(const std::vector<SectionDoc>& sections, std::string_view tasksKey,
                           const std::vector<TaskDoc>& tasks, const std::vector<KeyDoc>& common) {
  Doc names = Doc::array();
  Doc branches = Doc::array();
  for (const auto& t : tasks) {
    names.push_back(t.name);
    // Each branch allows the common keys plus the type's own keys. Since every branch is closed, a
    // key from another task type fails validation.
    std::vector<KeyDoc> keys = common;
    keys.insert(keys.end(), t.keys.begin(), t.keys.end());
    Doc then = objectSchema(keys);
    then["description"] = t.summary;
    // The branch's "then" applies only to entries whose 操作 equals this task type's name.
    branches.push_back({{"if", {{"properties", {{"操作", {{"const", t.name}}}}}}}, {"then", then}});
  }
  Doc entry = {{"type", "object"},
                {"required", {"操作"}},
                {"properties", {{"操作", {{"enum", names}}}}},
                {"allOf", branches}};
  // "$schema" is listed so that a file can name its schema despite "additionalProperties" being
  // false.
  Doc properties = {{"$schema", {{"type", "string"}, {"description", "this schema, for editors"}}}};
  for (const auto& s : sections) {
    if (s.key == tasksKey) {
      properties[s.key] = {{"type", "array"}, {"description", s.meaning}, {"items", entry}};
    } else if (s.texts) {
      properties[s.key] = {{"type", "array"}, {"description", s.meaning}, {"items", {{"type", "string"}}}};
    } else {
      properties[s.key] = objectSchema(s.fields);
      properties[s.key]["description"] = s.meaning;
    }
  }
  const Doc schema = {{"$schema", "https://json-schema.org/draft/2020-12/schema"},
                       {"title", "imtest scenario"},
                       {"type", "object"},
                       {"properties", properties},
                       {"additionalProperties", false}};
  return schema.dump(2) + "\n";
}

std::vector<std::string> NearestNames(std::string_view text, const std::vector<std::string>& names,
                                      std::size_t count) {
  const std::u32string wanted = codePoints(text);
  // The limit is a third of the text's length, rounded up, and never less than 1. For example, 2
  // code points give (2+2)/3 = 1, and 7 code points give 3.
  const std::size_t limit = std::max<std::size_t>(1, (wanted.size() + 2) / 3);
  std::vector<std::pair<std::size_t, std::string>> near;
  for (const auto& name : names) {
    const std::size_t d = editDistance(wanted, codePoints(name));
    if (d <= limit) near.emplace_back(d, name);
  }
  // A stable sort keeps names at equal distance in the order given.
  std::stable_sort(near.begin(), near.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> out;
  for (std::size_t i = 0; i < near.size() && i < count; ++i) out.push_back(near[i].second);
  return out;
}

}  // namespace logic
