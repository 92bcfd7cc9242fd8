#include <gtest/gtest.h>

#include "im/task_cases.h"

namespace {

using namespace testsupport;

}  // namespace
