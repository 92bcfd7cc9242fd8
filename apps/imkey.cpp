// imkey: the key store tool. The commands live in their own library.
#include <iostream>
#include <string>
#include <vector>

#include "imkey/imkey.h"
#include "keystore/runtime.h"

int main(int argc, char** argv) {
  const keystore::Runtime runtime;
  const std::vector<std::string> args(argv + 1, argv + argc);
  const auto result = keystore::cli::RunImkey(args);
  std::cout << result.out << std::flush;
  std::cerr << result.err << std::flush;
  return result.exitCode;
}
