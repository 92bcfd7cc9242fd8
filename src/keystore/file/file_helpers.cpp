/*
 * Saves a file by writing to a fresh sibling named name.digits, forcing it to disk and renaming it
 * into place, and settles such siblings left behind by an interrupted save. SaveFile goes through
 * CreateTemp, a synced write, then rename or PublishNew, and finally a directory sync.
 * RenameTempFile goes through PlanSettle and TempFilesOf. With the default suffixes, both sides
 * share one naming rule, a dot and decimal digits as IsTempSuffix accepts. Only regular files of
 * the effective user are removed or renamed when settling.
 */
#include "keystore/file/file_helpers.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "keystore/crypto/kdf.h"
#include "support/file.h"

namespace keystore::file {
namespace {

namespace fs = std::filesystem;
using support::ErrnoFailure;

// Attempts at a free temporary name before giving up: a taken one is an
// accident at first, an attack after a few.
constexpr int kTempAttempts = 16;

bool IsTempSuffix(std::string_view suffix) {
  // An empty suffix is refused, so `name.` itself is never taken for a temporary file.
  return !suffix.empty() && std::all_of(suffix.begin(), suffix.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A regular file of this user, looked at without following a link.
bool IsOwnRegularFile(const std::string& path) {
  struct stat info {};
  // lstat judges a symbolic link itself, so a link pointing to a regular file is not taken.
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
}

// The temporary files of `name` as paths beside it, in byte order.
ValueWithFailure<std::vector<std::string>> TempFilesOf(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  const std::string prefix = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
  const std::string stem = name.substr(prefix.size()) + ".";
  std::vector<std::string> found;
  // A name ending in '/' leaves the stem as "." alone, and nothing is listed.
  if (stem == ".") return {found, {}};
  const std::string dir = prefix.empty() ? "." : prefix;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string file = it->path().filename().string();
    if (file.starts_with(stem) && IsTempSuffix(std::string_view(file).substr(stem.size())) &&
        IsOwnRegularFile(prefix + file)) {
      found.push_back(prefix + file);
    }
  }
  // No directory, no temporary file: the load then finds no file either.
  if (ec && ec != std::errc::no_such_file_or_directory) return {{}, Failure("list " + dir + ": " + ec.message())};
  // Directory iteration order is unspecified; sorting fixes which file gets adopted.
  std::sort(found.begin(), found.end());
  return {std::move(found), {}};
}

// A new temporary file of `name`, open for writing.
Failure CreateTemp(const std::string& name, const TempSuffixes& suffixes, std::string& temp, support::UniqueFd& fd) {
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    temp = name + "." + suffixes();
    fd = support::UniqueFd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd) return {};
    // A taken name (EEXIST) moves on to the next suffix; any other error ends the search at once.
    if (errno != EEXIST) return ErrnoFailure("open " + temp);
  }
  return Failure("open " + name + ".*: no free temporary name after " + std::to_string(kTempAttempts) + " attempts");
}

// Renames without replacing: fails with EEXIST when `name` exists. File
// systems without RENAME_NOREPLACE get a hard link, which refuses alike.
Failure PublishNew(const std::string& temp, const std::string& name) {
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) return {};
  // EINVAL or ENOSYS mean the call or its flag is unsupported here; other errors, EEXIST among
  // them, are final.
  if (errno != EINVAL && errno != ENOSYS) return ErrnoFailure("create " + name);
  if (::link(temp.c_str(), name.c_str()) != 0) return ErrnoFailure("create " + name);
  ::unlink(temp.c_str());
  return {};
}

}  // namespace

std::string DirOf(const std::string& path) {
  const fs::path parent = fs::path(path).parent_path();
  // Example: "wallet" has an empty parent and gives "."; "/wallet" gives "/".
  return parent.empty() ? "." : parent.string();
}

ValueWithFailure<bool> PathExists(const std::string& path) {
  struct stat info {};
  // stat follows links, so a dangling link counts as missing.
  if (::stat(path.c_str(), &info) == 0) return {true, {}};
  if (errno == ENOENT) return {false, {}};
  return {false, ErrnoFailure("stat " + path)};
}

Failure CheckCreateDir(const std::string& dir) {
  auto [exists, err] = PathExists(dir);
  if (err) return err;
  if (exists) return {};
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return Failure("mkdir " + dir + ": " + ec.message());
  return {};
}

std::string RandomDigits() {
  auto [bytes, err] = crypto::RandomBytes(8);
  std::uint64_t value = 0;
  for (std::uint8_t b : bytes) value = value << 8 | b;
  // A failed random source still gives digits; O_EXCL keeps the name safe.
  if (err) value ^= static_cast<std::uint64_t>(::getpid()) << 32 ^ static_cast<std::uint64_t>(std::time(nullptr));
  // The remainder is below 10^19, so it has at most 19 digits, and it is zero-padded on the left
  // to exactly 19.
  std::string digits = std::to_string(value % 10'000'000'000'000'000'000ULL);
  digits.insert(0, 19 - digits.size(), '0');
  return digits;
}

Failure SaveFile(const std::string& name, ByteView bytes, SaveMode mode, const TempSuffixes& suffixes) {
  std::string temp;
  support::UniqueFd fd;
  if (auto err = CreateTemp(name, suffixes, temp, fd)) return err;
  Failure err = support::WriteAllSynced(fd.get(), AsText(bytes), temp);
  fd = support::UniqueFd();
  if (!err) {
    if (mode == SaveMode::CreateOnly) {
      err = PublishNew(temp, name);
    } else if (::rename(temp.c_str(), name.c_str()) != 0) {
      err = ErrnoFailure("rename " + temp + " " + name);
    }
  }
  // Only a failure reaches this removal; once the file is published, the temporary name no longer
  // exists.
  if (err) {
    ::unlink(temp.c_str());
    return err;
  }
  // The directory is forced after the rename so that the new entry itself survives a crash.
  return support::SyncDirectory(DirOf(name));
}

ValueWithFailure<SettlePlan> PlanSettle(const std::string& name) {
  auto [exists, existsErr] = PathExists(name);
  if (existsErr) return {{}, existsErr};
  auto [temps, listErr] = TempFilesOf(name);
  if (listErr) return {{}, listErr};
  SettlePlan plan;
  if (exists) {
    // When `name` is present, every temporary file is a leftover and is removed.
    plan.remove = std::move(temps);
  } else if (!temps.empty()) {
    // Without `name`, the first temporary file is adopted; the rest stay until the next load,
    // which then finds `name` and removes them.
    plan.adopt = temps.front();
  }
  return {std::move(plan), {}};
}

Failure RenameTempFile(const std::string& name) {
  auto [plan, err] = PlanSettle(name);
  if (err) return err;
  for (const std::string& temp : plan.remove) {
    // The first failed removal stops the loop, leaving the later files in place.
    if (::unlink(temp.c_str()) != 0) return ErrnoFailure("remove " + temp);
  }
  if (plan.adopt.empty()) return {};
  if (::rename(plan.adopt.c_str(), name.c_str()) != 0) return ErrnoFailure("rename " + plan.adopt + " " + name);
  return support::SyncDirectory(DirOf(name));
}

}  // namespace keystore::file
