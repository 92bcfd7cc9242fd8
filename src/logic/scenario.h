#pragma once
// Loading the scenario file named on the command line.
#include <string>
#include <vector>

#include "logic/run_id.h"
#include "logic/test.h"
#include "support/file.h"

namespace logic {

// Checks the command line (exactly one argument), names the run after the
// file and decodes the file into `config`, a program's scenario record.
template <class Config>
bool ReadTestConfig(Test_cl& test, Config& config, const std::vector<std::string>& args) {
  if (args.size() != 2) {
    test.Log(LOG_ERROR, List("测试失败，参数不足", static_cast<std::int64_t>(args.size())));
    return false;
  }
  const std::string& path = args[1];
  test.processName = GetFileTitle(path);
  std::string text;
  if (auto err = support::ReadWholeFile(path, text)) {
    test.Log(LOG_ERROR, List("测试失败，读取配置文件失败", path, *err));
    return false;
  }
  test.scenarioDigest = ScenarioDigest(text);
  if (auto err = json::decode(text, config)) {
    test.Log(LOG_ERROR, List("测试失败，解析配置文件失败", path, *err));
    return false;
  }
  return true;
}

}  // namespace logic
