#pragma once
// Loading the scenario file named on the command line.
#include <string>
#include <vector>

#include "logic/run_id.h"
#include "logic/test.h"
#include "support/file.h"

namespace logic {

// Checks the command line (exactly one argument), names the run after the
// file and decodes the file into `config`, a program's scenario record;
// the file's text goes to `text` when given.
template <class Config>
bool ReadTestConfig(Test_cl& test, Config& config, const std::vector<std::string>& args, std::string* text = nullptr) {
  if (args.size() != 2) {
    test.Log(LOG_ERROR, List("测试失败，参数不足", static_cast<std::int64_t>(args.size())));
    return false;
  }
  const std::string& path = args[1];
  test.processName = GetFileTitle(path);
  std::string read;
  if (auto err = support::ReadWholeFile(path, read)) {
    test.Log(LOG_ERROR, List("测试失败，读取配置文件失败", path, *err));
    return false;
  }
  test.scenarioDigest = ScenarioDigest(read);
  if (auto err = json::decode(read, config)) {
    test.Log(LOG_ERROR, List("测试失败，解析配置文件失败", path, *err));
    return false;
  }
  if (text) *text = std::move(read);
  return true;
}

}  // namespace logic
