// "睡眠", "循环开始", "循环结束": the framework's flow instructions under
// their names.
#include <cmath>

#include "im/tasks/register.h"
#include "im/tasks/validate.h"

namespace im {

// Sleep and LoopEnd already return awaitables and are passed on as they are. LoopBegin returns a
// plain result, so it is wrapped in a coroutine.
void RegisterTaskFlow(Test_cl& test) {
  using namespace tasks;
  RegisterAll(test, "flow",
              {
                  {"睡眠",
                   "pauses the thread",
                   {Need(
                       "时间", "seconds to sleep (more than 0)", [](const TaskParam_st& p) { return p.Time > 0; },
                       "指令睡眠的时间不正确")},
                   [](Task_cl& t, const TaskParam_st& p) { return t.Sleep(p); }},
                  {"循环开始",
                   "opens the loop \"名称\": the entries up to its \"循环结束\" run \"数量\" times",
                   {Need("名称", "the loop's name", HasName, "指令循环开始的名称不存在"),
                    Need(
                        "数量", "passes (more than 0)", [](const TaskParam_st& p) { return p.Count > 0; },
                        "指令循环开始的数量不正确"),
                    Need(
                        "速率", "passes per second of this thread's loop (fractions allowed); 0 or absent: unpaced",
                        [](const TaskParam_st& p) { return p.Rate.perSecond >= 0 && std::isfinite(p.Rate.perSecond); },
                        "指令循环开始的速率不正确")},
                   [](Task_cl& t, const TaskParam_st& p) -> logic::Awaitable<bool> { co_return t.LoopBegin(p); }},
                  {"循环结束",
                   "closes the loop \"名称\": back to its \"循环开始\" while passes are left",
                   {Need("名称", "the loop's name", HasName, "指令循环开始的名称不存在"),
                    Need(
                        "数量", "not used; must not be negative", [](const TaskParam_st& p) { return p.Count >= 0; },
                        "指令循环开始的数量不正确")},
                   [](Task_cl& t, const TaskParam_st& p) { return t.LoopEnd(p); }},
              });
}

}  // namespace im
