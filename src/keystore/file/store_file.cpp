/*
 * Loads and saves one wallet file for the Store interface. Load first settles leftover temporary
 * files, or in look mode only plans that settling, then reads the resulting path through
 * ReadWalletFile, which refuses files that are not regular, are too large or grow while read. Save
 * creates the directory and then writes. After the first success firstSave_ becomes Replace, so
 * only the first save can fail on a file that already exists.
 */
#include "keystore/file/store_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "support/file.h"

namespace keystore::file {
namespace {

// The whole file, when it is a regular file of a size a wallet can have.
// Opened without blocking, so that a pipe or a device is refused, not waited on.
ValueWithError<Bytes> ReadWalletFile(const std::string& path) {
  const support::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return {{}, SystemFail(support::ErrnoFailure("open " + path))};
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return {{}, SystemFail(support::ErrnoFailure("stat " + path))};
  if (S_ISDIR(info.st_mode)) {
    // errno is set by hand so that a directory is reported as a system failure, the same way as
    // other read errors.
    errno = EISDIR;
    return {{}, SystemFail(support::ErrnoFailure("read " + path))};
  }
  if (!S_ISREG(info.st_mode)) return {{}, Fail(ERROR_code_wallet_incomplete, path + ": not a regular file")};
  if (static_cast<std::uint64_t>(info.st_size) > kMaxWalletFileSize) {
    return {{}, Fail(ERROR_code_wallet_incomplete, path + ": larger than a wallet file can be")};
  }
  Bytes content(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  // One byte more than the size seen: a file that grows meanwhile is refused too.
  content.resize(content.size() + 1);
  for (;;) {
    const ssize_t n = ::read(fd.get(), content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {{}, SystemFail(support::ErrnoFailure("read " + path))};
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
    // Example: fstat reports 100 bytes, so the buffer holds 101. A read total reaching 101 means
    // the file grew and is refused. A file that shrank to 80 stops at end of file with done at 80
    // and is trimmed below.
    if (done == content.size()) return {{}, Fail(ERROR_code_wallet_incomplete, path + ": changed while read")};
  }
  content.resize(done);
  return {std::move(content), Success()};
}

}  // namespace

ValueWithError<Bytes> StoreFile::Load() {
  std::string readPath = filePath;
  if (loadMode_ == LoadMode::Settle) {
    if (auto err = RenameTempFile(filePath)) return {{}, SystemFail(err)};
  } else {
    auto [plan, err] = PlanSettle(filePath);
    if (err) return {{}, SystemFail(err)};
    // A non-empty adopt path is the file a settling load would end with, so look mode reads that
    // file without renaming anything.
    if (!plan.adopt.empty()) readPath = plan.adopt;
  }
  auto [exists, err] = PathExists(readPath);
  if (err) return {{}, SystemFail(err)};
  if (!exists) return {{}, Fail(ERROR_code_wallet_file_not_exist)};
  return ReadWalletFile(readPath);
}

ERROR StoreFile::Save(ByteView bytes) {
  if (auto err = CheckCreateDir(DirOf(filePath))) return SystemFail(err);
  if (auto err = SaveFile(filePath, bytes, firstSave_)) {
    // The create failed. If the path exists by now, that is reported as its own code instead of as
    // a system failure.
    if (firstSave_ == SaveMode::CreateOnly && PathExists(filePath).value) {
      return Fail(ERROR_code_wallet_file_exist, filePath + ": exists already");
    }
    return SystemFail(err);
  }
  firstSave_ = SaveMode::Replace;
  return Success();
}

std::unique_ptr<StoreFile> NewStoreFile(std::string filePath) {
  return std::make_unique<StoreFile>(std::move(filePath));
}

}  // namespace keystore::file
