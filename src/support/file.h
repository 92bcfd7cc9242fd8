#pragma once
// Whole files and whole writes.
#include <string>
#include <string_view>
#include <utility>

#include "support/failure.h"

namespace support {

// "WHAT: <text of errno>", the failure of the system call that just failed.
Failure ErrnoFailure(std::string_view what);

// Reads a whole file into `out`; "open PATH: …" or "read PATH: …" on failure.
Failure ReadWholeFile(const std::string& path, std::string& out);

// Writes all of `text` to `fd`, going on after short writes and interrupts;
// false with errno set when the write fails.
[[nodiscard]] bool WriteAll(int fd, std::string_view text);

// WriteAll, then forces the bytes to the disk, so that a rename that follows
// never publishes a file whose content is still in the cache; "write PATH: …"
// or "sync PATH: …" on failure.
Failure WriteAllSynced(int fd, std::string_view text, const std::string& path);

// Writes `text` to a temporary file beside `path` (".NAME.tmp-" and six
// characters), forces it to the disk, renames it over `path` and forces the
// directory: a reader sees the old content or the new one, never a torn
// file, whenever the process dies. The temporary files that saves of `path`
// killed before their rename left behind go first; those of saves still
// running stay (each holds a lock on its own). The file gets `mode` (0600
// unless told: stores hold keys). Messages name `path`, not the temporary file.
Failure ReplaceFile(const std::string& path, std::string_view text, unsigned mode = 0600);

// Forces a directory's entries (a rename or creation in it) to the disk;
// "sync DIR: …" on failure. A file system that cannot sync a directory has
// nothing to force and succeeds.
Failure SyncDirectory(const std::string& dir);

// An open file descriptor, closed when it goes; -1 holds none.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  ~UniqueFd();
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

}  // namespace support
