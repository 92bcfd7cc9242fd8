#pragma once
// The scenario's rule and the base fields of every task entry.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "json/codec.h"

namespace logic {

struct TestRule_st {
  std::int64_t FileLogLevel = 0;
  std::int64_t PrintLogLevel = 0;
  std::string LogDirectory;
  float Timeout = 0;
  std::int64_t TeamCount = 0;
  std::int64_t MemberCount = 0;
  std::int64_t StartTeam = 0;
  std::int64_t WorkPool = 0;
  bool Concurrent = false;
  bool ContinueWhenFail = false;
};

constexpr auto jsonFields(std::type_identity<TestRule_st>) {
  using R = TestRule_st;
  return std::tuple{json::field("文本日志等级", &R::FileLogLevel), json::field("界面日志等级", &R::PrintLogLevel),
                    json::field("日志目录", &R::LogDirectory),     json::field("超时时间", &R::Timeout),
                    json::field("组数量", &R::TeamCount),          json::field("组人数", &R::MemberCount),
                    json::field("起始组", &R::StartTeam),          json::field("工作池", &R::WorkPool),
                    json::field("并发", &R::Concurrent),           json::field("失败时继续", &R::ContinueWhenFail)};
}

// The most user slots a run may ask for: empty slots alone take 16 bytes
// each, so this bounds the store at 2 GiB before any user is created.
inline constexpr std::int64_t kMaxUserSlots = std::int64_t{1} << 27;

// Whether the rule's teams are too many or too large to number or to hold:
// the last thread number, the team slots and the user slots (all of them
// products and sums of the rule's values) must fit, and the user slots must
// stay within kMaxUserSlots. Expects positive counts and a non-negative start.
inline bool TeamsTooLarge(const TestRule_st& r) {
  std::int64_t threadEnd = 0;
  std::int64_t userSlots = 0;
  if (__builtin_add_overflow(r.StartTeam, r.TeamCount, &threadEnd)) return true;
  const std::int64_t teamSlots = r.Concurrent ? r.StartTeam + 1 : threadEnd;
  if (__builtin_mul_overflow(r.MemberCount, teamSlots, &userSlots)) return true;
  return userSlots > kMaxUserSlots;
}

// "速率" as the scenario gave it: passes per second, or, for a value that is
// no number, NaN (validation refuses it) and the value's JSON kept so that
// the entry reads back as written.
struct PassRate {
  double perSecond = 0;
  std::string notANumber;
};

}  // namespace logic

namespace json {

template <>
struct Codec<logic::PassRate> {
  static std::string name() { return "float64"; }
  static bool empty(const logic::PassRate& v) { return v.perSecond == 0 && v.notANumber.empty(); }
  static void write(std::string& out, const logic::PassRate& v) {
    if (v.notANumber.empty()) {
      appendFloat(out, v.perSecond, 64);
    } else {
      out += v.notANumber;
    }
  }
  static void read(const Document& j, logic::PassRate& out, std::string_view) {
    if (j.is_null()) return;
    if (j.is_number()) {
      out = {j.get<double>(), {}};
    } else {
      out = {std::numeric_limits<double>::quiet_NaN(), j.dump()};
    }
  }
};

}  // namespace json

namespace logic {

// How the engine sees a task entry.
class ITaskParam {
 public:
  virtual ~ITaskParam() = default;
  virtual std::int64_t GetConcurrent() const = 0;
  virtual std::int64_t GetCount() const = 0;
  // Passes per second of a paced loop; 0 unpaced, NaN when no number.
  virtual double GetRate() const { return 0; }
  virtual const std::string& GetName() const = 0;
  virtual float GetTime() const = 0;
  virtual const std::string& GetType() const = 0;
  // The whole entry as JSON, for messages about it.
  virtual std::string ToJson() const = 0;
};

// The base fields of a task entry; a program's entry record derives from it
// and adds its own fields to the same JSON object.
struct TaskParam_st : ITaskParam {
  std::string TaskType;
  std::string Name;
  std::int64_t Count = 0;
  float Time = 0;
  std::vector<std::string> Dynamic;
  std::int64_t Concurrent = 0;
  PassRate Rate;

  std::int64_t GetConcurrent() const override { return Concurrent; }
  std::int64_t GetCount() const override { return Count; }
  double GetRate() const override { return Rate.perSecond; }
  const std::string& GetName() const override { return Name; }
  float GetTime() const override { return Time; }
  const std::string& GetType() const override { return TaskType; }
  std::string ToJson() const override { return json::encode(*this); }
};

constexpr auto jsonFields(std::type_identity<TaskParam_st>) {
  using P = TaskParam_st;
  return std::tuple{json::field("操作", &P::TaskType), json::field("名称", &P::Name),
                    json::field("数量", &P::Count),    json::field("时间", &P::Time),
                    json::field("动态", &P::Dynamic),  json::field("并发", &P::Concurrent),
                    json::omitEmpty("速率", &P::Rate)};
}

// Seconds as a 32-bit float to nanoseconds, the product taken in 32-bit
// float arithmetic and truncated toward zero; durations past the range of
// 64-bit nanoseconds (about 292 years) are held at its ends.
inline std::chrono::nanoseconds SecondsToDuration(float seconds) {
  const float nanos = seconds * 1000000000.0f;
  constexpr float kLimit = 9.2e18f;
  if (nanos >= kLimit) return std::chrono::nanoseconds::max();
  if (nanos <= -kLimit) return std::chrono::nanoseconds::min();
  return std::chrono::nanoseconds(static_cast<std::int64_t>(nanos));
}

}  // namespace logic
