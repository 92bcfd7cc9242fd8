// imkey: the key store tool. The commands live in their own library.
#include <sys/prctl.h>

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "imkey/imkey.h"
#include "keystore/runtime.h"

int main(int argc, char** argv) {
  // Seeds and private keys pass through this process: no core dump, no
  // ptrace by other processes of the user.
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  try {
    const keystore::Runtime runtime;
    const std::vector<std::string> args(argv + 1, argv + argc);
    const auto result = keystore::cli::RunImkey(args);
    std::cout << result.out << std::flush;
    std::cerr << result.err << std::flush;
    return result.exitCode;
  } catch (const std::exception& e) {
    std::cerr << "imkey: " << e.what() << std::endl;
  } catch (...) {
    std::cerr << "imkey: unexpected failure" << std::endl;
  }
  return 1;
}
