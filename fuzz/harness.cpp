/*
 * Gives the fuzz targets one scratch directory per process, made on first use by a function-local
 * static and removed by its destructor at normal exit. ScratchFile writes into that directory,
 * QuietConsole points standard output at /dev/null, and Require aborts on a broken rule.
 */
#include "harness.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "support/file.h"

namespace fuzz {
namespace {

class Scratch {
 public:
  Scratch() {
    namespace fs = std::filesystem;
    const char* tmp = std::getenv("TMPDIR");
    // A non-empty TMPDIR wins, then /dev/shm if it is a directory, else /tmp.
    const fs::path base = tmp && *tmp ? fs::path(tmp) : fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : "/tmp";
    std::string pattern = (base / "imtest-fuzz-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX inside pattern's own buffer, so pattern holds the new
    // path afterwards.
    if (::mkdtemp(pattern.data()) == nullptr)
      throw std::runtime_error("cannot make a scratch directory in " + base.string());
    path_ = pattern;
  }
  ~Scratch() {
    // The error_code overload keeps the destructor from throwing at process exit when removal
    // fails.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

// The local static is created on the first call only, so every target and every input shares one
// directory.
const std::string& ScratchDir() {
  static const Scratch scratch;
  return scratch.path();
}

std::string ScratchFile(std::string_view name, std::string_view bytes) {
  const std::string path = ScratchDir() + "/" + std::string(name);
  // O_TRUNC makes each call replace the previous content of the same name.
  const support::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  Require(fd && support::WriteAll(fd.get(), bytes), "the scratch file can be written");
  return path;
}

void QuietConsole() {
  const support::UniqueFd null(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  // On failure the error is reported on standard error and the run goes on with the console
  // unchanged.
  if (!null || ::dup2(null.get(), STDOUT_FILENO) < 0) std::perror("fuzz: standard output stays on the console");
}

void Require(bool holds, std::string_view what) {
  if (holds) return;
  std::fprintf(stderr, "fuzz: broken: %.*s\n", static_cast<int>(what.size()), what.data());
  // abort() makes libFuzzer treat the input as a crash and keep it.
  std::abort();
}

}  // namespace fuzz
