// "睡眠", "循环开始", "循环结束": the framework's flow instructions under
// their names.
#include "im/test.h"

namespace im {

void RegisterTaskFlow(Test_cl& test) {
  test.Register("睡眠", {[](Test_cl& t, const TaskParam_st& p) { return t.Sleep(p); },
                         [](Task_cl& t, const TaskParam_st& p) { return t.Sleep(p); }});
  test.Register("循环开始", {[](Test_cl& t, const TaskParam_st& p) { return t.LoopBegin(p); },
                             [](Task_cl& t, const TaskParam_st& p) { return t.LoopBegin(p); }});
  test.Register("循环结束", {[](Test_cl& t, const TaskParam_st& p) { return t.LoopEnd(p); },
                             [](Task_cl& t, const TaskParam_st& p) { return t.LoopEnd(p); }});
}

}  // namespace im
