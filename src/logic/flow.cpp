// The flow instructions "睡眠", "循环开始", "循环结束" and the "动态" text builder.
#include <thread>

#include "logic/test.h"

namespace logic {

bool Task_cl::Sleep(const ITaskParam& param) {
  Log(LOG_DEBUG, "睡眠开始");
  std::this_thread::sleep_for(SecondsToDuration(param.GetTime()));
  Log(LOG_DEBUG, "睡眠结束");
  return true;
}

bool Task_cl::LoopBegin(const ITaskParam& param) {
  if (param.GetCount() <= 0) return true;
  if (testBase->WouldLog(LOG_DEBUG))
    Log(LOG_DEBUG, "循环开始[" + param.GetName() + "][" + std::to_string(param.GetCount()) + "]");
  std::lock_guard lock(loopMutex_);
  Loop[param.GetName()] = TaskLoop{GetTaskIndex(), param.GetCount()};
  return true;
}

bool Task_cl::LoopEnd(const ITaskParam& param) {
  std::int64_t level = LOG_DEBUG;
  std::int64_t passesLeft = 0;
  {
    // Parallel and detached runs of the same loop end take their turns here;
    // each consumes one pass.
    std::lock_guard lock(loopMutex_);
    const auto found = Loop.find(param.GetName());
    if (found == Loop.end()) return true;
    TaskLoop& loop = found->second;
    passesLeft = --loop.Count;
    if (passesLeft <= 0) {
      Loop.erase(found);
    } else {
      SetTaskIndex(loop.TaskIndex);
      level = LOG_DETAIL;
    }
  }
  if (!testBase->WouldLog(level)) return true;
  Log(level, passesLeft <= 0 ? "循环结束[" + param.GetName() + "]"
                             : "循环跳转[" + param.GetName() + "][" + std::to_string(passesLeft) + "]");
  return true;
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
