#pragma once
// A test that runs in a fresh working directory: user creation writes its
// temporary wallet files there.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "helpers/process.h"

namespace testsupport {

class InTempDir : public ::testing::Test {
 protected:
  InTempDir() : before_(std::filesystem::current_path()) { std::filesystem::current_path(dir.Path()); }
  ~InTempDir() override { std::filesystem::current_path(before_); }

  // Names in the working directory.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(".")) names.push_back(e.path().filename().string());
    return names;
  }

  TempDir dir;

 private:
  std::filesystem::path before_;
};

}  // namespace testsupport
