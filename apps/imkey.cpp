// imkey: the key store tool. The commands live in their own library.
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <span>
#include <string_view>

#include "imkey/imkey.h"
#include "keystore/runtime.h"

namespace {

// Straight to the descriptor: no stdio buffer keeps a copy of the line.
void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Seeds and private keys pass through this process: no core dump, no
  // ptrace by other processes of the user.
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  // Words and passphrases read from standard input go to secret memory a
  // character at a time, never through a stdio buffer.
  std::setvbuf(stdin, nullptr, _IONBF, 0);
  try {
    const keystore::Runtime runtime;
    const auto result = keystore::cli::RunImkey(std::span<char*>(argv + 1, argv + argc), std::cin);
    WriteAll(STDOUT_FILENO, result.out.view());
    WriteAll(STDERR_FILENO, result.err);
    return result.exitCode;
  } catch (const std::exception& e) {
    std::cerr << "imkey: " << e.what() << std::endl;
  } catch (...) {
    std::cerr << "imkey: unexpected failure" << std::endl;
  }
  return 1;
}
