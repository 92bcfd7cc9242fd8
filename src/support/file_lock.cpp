#include "support/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace support {
namespace {

namespace fs = std::filesystem;

std::string holderOf(int fd) {
  char buf[32] = {};
  const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
  std::string pid(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
  while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
  return pid.empty() ? "unknown" : pid;
}

Failure heldBy(const std::string& path, int fd) { return Failure("lock " + path + ": held by process " + holderOf(fd)); }

// Whether the open file is still the one the path names: a holder that
// ended cleanly removes the file, and a lock on the removed one holds nothing.
bool stillNamed(int fd, const std::string& path) {
  struct stat opened {}, named {};
  return ::fstat(fd, &opened) == 0 && ::stat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
}

}  // namespace

FileLock::~FileLock() {
  // Removed while still held, so that nobody takes a lock on a file on its way out.
  if (fd_) ::unlink(path_.c_str());
}

Failure FileLock::Acquire(const std::string& path) {
  for (;;) {
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) return ErrnoFailure("lock " + path);
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK) return ErrnoFailure("lock " + path);
      return heldBy(path, fd.get());
    }
    if (!stillNamed(fd.get(), path)) continue;
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd.get(), 0) != 0 || ::pwrite(fd.get(), pid.data(), pid.size(), 0) < 0)
      return ErrnoFailure("lock " + path);
    fd_ = std::move(fd);
    path_ = path;
    return {};
  }
}

Failure LockHolder(const std::string& path) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd || ::flock(fd.get(), LOCK_SH | LOCK_NB) == 0) return {};
  return heldBy(path, fd.get());
}

Failure CheckWritable(const std::string& path, bool createsDirectories) {
  std::error_code ec;
  fs::path at = fs::absolute(path, ec);
  if (ec) return Failure(path + ": " + ec.message());
  if (fs::is_directory(at, ec)) return Failure(path + ": " + std::strerror(EISDIR));
  if (fs::exists(at, ec)) {
    if (::access(at.c_str(), W_OK) != 0) return ErrnoFailure(path);
    at = at.parent_path();
  } else {
    at = at.parent_path();
    if (!createsDirectories && !fs::exists(at, ec)) return Failure(path + ": no directory " + at.string());
    // The nearest ancestor that exists is where the first new entry goes.
    while (!fs::exists(at, ec) && at != at.root_path()) at = at.parent_path();
  }
  if (!fs::is_directory(at, ec)) return Failure(path + ": " + at.string() + " is not a directory");
  if (::access(at.c_str(), W_OK | X_OK) != 0) return ErrnoFailure(path + ": " + at.string());
  return {};
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec) && !ec;
}

}  // namespace support
