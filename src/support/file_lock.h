#pragma once
// Holding a file for a whole run: an advisory lock on a lock file beside it,
// and whether a file could be written, asked without writing anything.
#include <string>

#include "support/failure.h"
#include "support/file.h"

namespace support {

// An exclusive flock(2) on a lock file that holds its holder's pid. The
// system lets go when the process ends, however it ends; a clean end also
// removes the file.
class FileLock {
 public:
  FileLock() = default;
  ~FileLock();
  FileLock(FileLock&&) = default;
  FileLock& operator=(FileLock&&) = delete;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Takes the lock file `path` (created when missing) without waiting:
  // "lock PATH: held by process N" when another process holds it, or the
  // reason it could not be taken.
  Failure Acquire(const std::string& path);

 private:
  UniqueFd fd_;
  std::string path_;
};

// "lock PATH: held by process N" when a process holds the lock file `path`;
// asked without creating or changing it.
Failure LockHolder(const std::string& path);

// Whether `path` could be created or replaced, asked with access(2): the
// file itself when it exists, and the directory its entry goes into — with
// `createsDirectories` the nearest one that exists (the missing ones would
// be made on the way), else its own, which must exist. "PATH: reason" when not.
Failure CheckWritable(const std::string& path, bool createsDirectories);

// Whether the two paths name one existing file.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace support
