// imtest SCENARIO.json: runs one scenario against an IM server's test endpoint.
#include <cstdio>
#include <string>
#include <vector>

#include "im/test.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  int status;
  {
    im::Test_cl test;
    status = test.Run(args);
  }
  std::fflush(stdout);
  return status;
}
