#include "support/file.h"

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

// The six characters mkstemp puts in place of "XXXXXX".
constexpr std::size_t kTempTail = 6;

// A temporary file of ReplaceFile stays locked from its creation to its rename,
// and the system drops the lock when the process ends, however it ends. The
// ones named `stem` + six characters that nobody holds were left by saves
// that died: they go.
void RemoveDeadTemps(const fs::path& dir, const std::string& stem) {
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() != stem.size() + kTempTail || !name.starts_with(stem)) continue;
    const UniqueFd fd(::open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) ::unlink(it->path().c_str());
  }
}

// A new file `prefix` + six characters, open in `fd` and locked while it is;
// messages name `path`, the file it stands in for.
Failure CreateLockedTemp(const std::string& prefix, const std::string& path, std::string& temp, UniqueFd& fd) {
  for (;;) {
    temp = prefix + std::string(kTempTail, 'X');
    fd = UniqueFd(::mkstemp(temp.data()));
    if (!fd) return ErrnoFailure("create " + path);
    struct stat info {};
    if (::flock(fd.get(), LOCK_EX) != 0 || ::fstat(fd.get(), &info) != 0) {
      const Failure err = ErrnoFailure("lock " + path);
      ::unlink(temp.c_str());
      return err;
    }
    // Another save took it for dead between its creation and the lock.
    if (info.st_nlink > 0) return {};
  }
}

}  // namespace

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
  const fs::path target(path);
  const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const std::string stem = "." + target.filename().string() + ".tmp-";
  RemoveDeadTemps(dir, stem);
  std::string temp;
  UniqueFd fd;
  if (auto err = CreateLockedTemp((dir / stem).string(), path, temp, fd)) return err;
  Failure err;
  // mkstemp creates the file with permissions 0600; a wider mode is asked for.
  if (mode != 0600 && ::fchmod(fd.get(), static_cast<mode_t>(mode)) != 0) err = ErrnoFailure("chmod " + path);
  if (!err) err = WriteAllSynced(fd.get(), text, path);
  // Renamed while still locked: an unlocked temporary file is a dead one.
  if (!err && ::rename(temp.c_str(), path.c_str()) != 0) err = ErrnoFailure("rename " + path);
  if (err) {
    ::unlink(temp.c_str());
    return err;
  }
  return SyncDirectory(dir.string());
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
