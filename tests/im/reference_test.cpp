// The task reference, the schema and the unknown-key warnings come from the
// tables validation uses: the committed schema and the README's reference
// are what those tables give now, every key a table names is a key of the
// entry record, and keys nothing reads are warned about where they stand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "im/test.h"

namespace {

const std::string kSource = IMTEST_SOURCE_DIR;
constexpr std::string_view kBegin = "<!-- task reference: made by the task tables; a test keeps it current -->\n";
constexpr std::string_view kEnd = "<!-- end of task reference -->";

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// IMTEST_UPDATE_DOCS=1 writes the current text instead of comparing.
bool updating() { return std::getenv("IMTEST_UPDATE_DOCS") != nullptr; }

TEST(Reference, TheCommittedSchemaIsCurrent) {
  const im::Test_cl test;
  const std::string path = kSource + "/docs/scenario.schema.json";
  if (updating()) writeFile(path, test.Schema());
  EXPECT_EQ(readFile(path), test.Schema()) << "regenerate with IMTEST_UPDATE_DOCS=1 build/bin/im_front_tests";
}

TEST(Reference, TheReadmesTaskReferenceIsCurrent) {
  const im::Test_cl test;
  const std::string path = kSource + "/README.md";
  const std::string current = test.TaskReferenceMarkdown();
  std::string readme = readFile(path);
  const auto section = [&] {
    const auto begin = readme.find(kBegin);
    const auto end = readme.find(kEnd);
    EXPECT_TRUE(begin != std::string::npos && end != std::string::npos && begin < end) << "no markers";
    return std::pair{begin + kBegin.size(), end};
  };
  if (updating()) {
    const auto [from, to] = section();
    readme.replace(from, to - from, current);
    writeFile(path, readme);
  }
  const auto [from, to] = section();
  EXPECT_EQ(readme.substr(from, to - from), current)
      << "regenerate with IMTEST_UPDATE_DOCS=1 build/bin/im_front_tests";
}

TEST(Reference, EveryTaskTypeIsDocumentedWithKeysOfTheEntryRecord) {
  const im::Test_cl test;
  const auto docs = test.TaskDocs();
  EXPECT_EQ(docs.size(), test.TaskTypes().size());
  for (const auto& doc : docs) {
    SCOPED_TRACE(doc.name);
    EXPECT_FALSE(doc.summary.empty());
    EXPECT_FALSE(doc.area.empty());
    for (const auto& key : doc.keys) {
      EXPECT_FALSE(key.type.empty()) << key.key << " is no key of a task entry";
      EXPECT_FALSE(key.meaning.empty()) << key.key;
    }
  }
  // One type, with the keys every entry carries; none for an unknown name.
  const std::string one = test.TaskReference("发送单聊消息");
  EXPECT_NE(one.find("发送单聊消息 (messages): "), std::string::npos) << one;
  EXPECT_NE(one.find("    内容  string = \"\"  the message's text"), std::string::npos) << one;
  EXPECT_NE(one.find("    并发  int64 = 0  "), std::string::npos) << one;
  EXPECT_EQ(one.find("发送群聊消息"), std::string::npos);
  EXPECT_EQ(test.TaskReference("没有这个"), "");
}

TEST(Reference, KeysThatNothingReadsAreWarnedWhereTheyStand) {
  const im::Test_cl test;
  const struct {
    const char* scenario;
    std::vector<std::string> lines;
  } cases[] = {
      {R"({"规则":{"超时时间":1},"配置":{},"任务":[{"操作":"应答测试","并发":2}]})", {}},
      // Letter case does not count for ASCII keys, as the reader has it.
      {R"({"$schema":"x","规则":{},"配置":{},"任务":[{"操作":"获取用户","用户索引":1}]})", {}},
      {R"({"任务":[{"操作":"应答测试","并法":4}]})", {R"(任务[1][并法]["警告，未知的键","最接近的键",["并发"]])"}},
      {R"({"任务":[{"操作":"睡眠","时间":1},{"操作":"应答测试","用户索引":3}]})",
       {R"(任务[2][用户索引]["警告，任务类型不读取这个键","应答测试"])"}},
      {R"({"规则":{"超时时问":5},"配制":{}})",
       {R"(规则[超时时问]["警告，未知的键","最接近的键",["超时时间"]])", R"(场景[配制]["警告，未知的键","最接近的键",["配置"]])"}},
      {R"({"任务":[{"操作":"没有这个","x":1},{"操作":1}]})", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scenario);
    std::vector<std::string> lines;
    for (const auto& warning : test.UnknownKeys(json::parseDocument(c.scenario))) {
      EXPECT_EQ(warning.level, logic::LOG_WARN);
      lines.push_back(warning.Line());
    }
    EXPECT_EQ(lines, c.lines);
  }
}

TEST(Reference, NearestNamesAreFewAndClose) {
  const std::vector<std::string> names{"发送单聊消息", "发送群聊消息", "获取用户", "并发"};
  EXPECT_EQ(logic::NearestNames("发送单聊消", names), (std::vector<std::string>{"发送单聊消息", "发送群聊消息"}));
  EXPECT_EQ(logic::NearestNames("获取用护", names), std::vector<std::string>{"获取用户"});
  EXPECT_EQ(logic::NearestNames("并法", names), std::vector<std::string>{"并发"});
  EXPECT_EQ(logic::NearestNames("完全不同的名字", names), std::vector<std::string>{});
}

}  // namespace
