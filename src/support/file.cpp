#include "support/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace support {

Failure ErrnoFailure(std::string_view what) { return Failure(std::string(what) + ": " + std::strerror(errno)); }

Failure ReadWholeFile(const std::string& path, std::string& out) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return ErrnoFailure("open " + path);
  std::string text;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // A directory opens but cannot be read: EISDIR lands here.
    if (n < 0) return ErrnoFailure("read " + path);
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  out = std::move(text);
  return {};
}

bool WriteAll(int fd, std::string_view text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

Failure WriteAllSynced(int fd, std::string_view text, const std::string& path) {
  if (!WriteAll(fd, text)) return ErrnoFailure("write " + path);
  if (::fsync(fd) != 0) return ErrnoFailure("sync " + path);
  return {};
}

Failure ReplaceFile(const std::string& path, std::string_view text, unsigned mode) {
  namespace fs = std::filesystem;
  const fs::path target(path);
  const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::string temp = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
  // mkstemp creates the file with permissions 0600; a wider mode is asked for.
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return ErrnoFailure("create " + path);
  Failure err;
  if (mode != 0600 && ::fchmod(fd, static_cast<mode_t>(mode)) != 0) err = ErrnoFailure("chmod " + path);
  if (!err) err = WriteAllSynced(fd, text, path);
  if (::close(fd) != 0 && !err) err = ErrnoFailure("close " + path);
  if (!err && ::rename(temp.c_str(), path.c_str()) != 0) err = ErrnoFailure("rename " + path);
  if (err) ::unlink(temp.c_str());
  return err;
}

Failure SyncDirectory(const std::string& dir) {
  const UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return ErrnoFailure("open " + dir);
  if (::fsync(fd.get()) != 0 && errno != EINVAL) return ErrnoFailure("sync " + dir);
  return {};
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

}  // namespace support
