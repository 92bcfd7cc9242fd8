// The flow instructions "睡眠", "循环开始", "循环结束" and the "动态" text builder.
#include <cmath>
#include <optional>

#include "logic/test.h"

namespace logic {

Awaitable<bool> Task_cl::Sleep(const ITaskParam& param) {
  Log(LOG_DEBUG, "睡眠开始");
  co_await testBase->SleepFor(*this, SecondsToDuration(param.GetTime()));
  Log(LOG_DEBUG, "睡眠结束");
  co_return true;
}

namespace {

// When pass `pass` of a loop started at `start` with `rate` passes a second
// is due; the farthest instant when that is beyond what the clock holds.
ntp::Clock::TimePoint DueOf(ntp::Clock::TimePoint start, std::int64_t pass, double rate) {
  const double ns = static_cast<double>(pass) * 1e9 / rate;
  const double room = static_cast<double>((ntp::Clock::TimePoint::max() - start).count());
  if (!(ns < room)) return ntp::Clock::TimePoint::max();
  return start + std::chrono::nanoseconds(static_cast<std::int64_t>(ns));
}

}  // namespace

bool Task_cl::LoopBegin(const ITaskParam& param) {
  if (param.GetCount() <= 0) return true;
  if (testBase->WouldLog(LOG_DEBUG))
    Log(LOG_DEBUG, "循环开始[" + param.GetName() + "][" + std::to_string(param.GetCount()) + "]");
  TaskLoop loop{GetTaskIndex(), param.GetCount()};
  std::lock_guard lock(loopMutex_);
  if (const double rate = param.GetRate(); rate > 0) {
    const std::int64_t outer = passLatenessNs_.load();
    const std::int64_t inherited = std::max<std::int64_t>(outer, 0);
    loop.rate = rate;
    loop.outerLatenessNs = outer;
    loop.start = testBase->WaitClock().Now() - std::chrono::nanoseconds(inherited);
    passLatenessNs_.store(inherited);
  }
  Loop[param.GetName()] = loop;
  return true;
}

Awaitable<void> Task_cl::startPass(ntp::Clock::TimePoint due) {
  const ntp::Clock::TimePoint now = testBase->WaitClock().Now();
  if (now < due) {
    co_await testBase->WaitUntil(*this, due);
    passLatenessNs_.store(0);
    co_return;
  }
  const std::int64_t lateness = std::chrono::duration_cast<std::chrono::nanoseconds>(now - due).count();
  passLatenessNs_.store(lateness);
  if (lateness > 0) testBase->Records().RecordLatePass(lateness);
}

Awaitable<bool> Task_cl::LoopEnd(const ITaskParam& param) {
  std::int64_t level = LOG_DEBUG;
  std::int64_t passesLeft = 0;
  std::optional<ntp::Clock::TimePoint> due;
  {
    // Parallel and detached runs of the same loop end take their turns here;
    // each consumes one pass.
    std::lock_guard lock(loopMutex_);
    const auto found = Loop.find(param.GetName());
    if (found == Loop.end()) co_return true;
    TaskLoop& loop = found->second;
    passesLeft = --loop.Count;
    if (passesLeft <= 0) {
      if (loop.rate > 0) passLatenessNs_.store(loop.outerLatenessNs);
      Loop.erase(found);
    } else {
      SetTaskIndex(loop.TaskIndex);
      level = LOG_DETAIL;
      if (loop.rate > 0) due = DueOf(loop.start, ++loop.pass, loop.rate);
    }
  }
  if (testBase->WouldLog(level))
    Log(level, passesLeft <= 0 ? "循环结束[" + param.GetName() + "]"
                               : "循环跳转[" + param.GetName() + "][" + std::to_string(passesLeft) + "]");
  // Outside the loop table's lock: the thread's other runs go on meanwhile.
  if (due) co_await startPass(*due);
  co_return true;
}

std::string Task_cl::GetDynamic(const std::vector<std::string>& pieces) {
  std::string out;
  for (const auto& piece : pieces) {
    if (piece == "#Date#") {
      out += GetDateString();
    } else if (piece == "#Time#") {
      out += GetTimeString();
    } else if (piece == "#DateTime#") {
      out += GetDateTimeString();
    } else if (piece == "#Team#") {
      out += std::to_string(TeamID);
    } else if (piece == "#Thread#") {
      out += std::to_string(ThreadID);
    } else if (piece == "#Increment#") {
      out += std::to_string(Increment.fetch_add(1) + 1);
    } else if (piece == "#GlobalIncrement#") {
      out += std::to_string(testBase->Increment.fetch_add(1) + 1);
    } else {
      out += piece;
    }
  }
  return out;
}

}  // namespace logic
