#pragma once
// The scenario as the IM test program reads it: rule, configuration and the
// task entries with the program's own fields.
#include <cstdint>
#include <string>
#include <vector>

#include "json/codec.h"
#include "logic/rule.h"

namespace im {

struct Config_st {
  std::string Resource;
  std::string ServerAddress;
  std::string Account;
  std::string Password;
};

constexpr auto jsonFields(std::type_identity<Config_st>) {
  return std::tuple{json::field("资源库", &Config_st::Resource), json::field("服务器地址", &Config_st::ServerAddress),
                    json::field("帐户", &Config_st::Account), json::field("密码", &Config_st::Password)};
}

struct TaskParam_st : logic::TaskParam_st {
  std::int64_t UserIndex = 0;
  std::int64_t TargetUser = 0;
  std::vector<std::int64_t> UserArray;
  std::string Content;
  std::int64_t Min = 0;
  std::int64_t Max = 0;
  std::int64_t Id = 0;
  std::int64_t State = 0;
  std::int64_t Version = 0;
  std::string NameEx;
  std::string DateTime;
  std::string Remove;
  std::int64_t Default = 0;
  std::vector<std::int64_t> ArrayId;
  // The task type whose last answered number in this thread stands in for
  // "编码" (or is "编码集"): records the server numbers are named without
  // knowing the number in advance.
  std::string IdFrom;
  std::string ArrayIdFrom;

  std::string ToJson() const override { return json::encode(*this); }
};

constexpr auto jsonFields(std::type_identity<TaskParam_st>) {
  using P = TaskParam_st;
  return std::tuple{json::embedBase<logic::TaskParam_st>(),
                    json::omitEmpty("用户索引", &P::UserIndex),
                    json::omitEmpty("目标用户", &P::TargetUser),
                    json::omitEmpty("用户集", &P::UserArray),
                    json::omitEmpty("内容", &P::Content),
                    json::omitEmpty("最小", &P::Min),
                    json::omitEmpty("最大", &P::Max),
                    json::omitEmpty("编码", &P::Id),
                    json::omitEmpty("状态", &P::State),
                    json::omitEmpty("版本", &P::Version),
                    json::omitEmpty("扩展名称", &P::NameEx),
                    json::omitEmpty("日期", &P::DateTime),
                    json::omitEmpty("移除", &P::Remove),
                    json::omitEmpty("默认", &P::Default),
                    json::omitEmpty("编码集", &P::ArrayId),
                    json::omitEmpty("编码来自", &P::IdFrom),
                    json::omitEmpty("编码集来自", &P::ArrayIdFrom)};
}

struct TestConfig_st {
  logic::TestRule_st Rule;
  Config_st Config;
  std::vector<TaskParam_st> Params;
  std::vector<std::string> Thresholds;  // judged at the end, beside --threshold
};

constexpr auto jsonFields(std::type_identity<TestConfig_st>) {
  return std::tuple{json::field("规则", &TestConfig_st::Rule), json::field("配置", &TestConfig_st::Config),
                    json::field("任务", &TestConfig_st::Params), json::omitEmpty("阈值", &TestConfig_st::Thresholds)};
}

}  // namespace im
