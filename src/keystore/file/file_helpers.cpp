#include "keystore/file/file_helpers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <vector>

#include "support/file.h"

namespace keystore::file {
namespace {

namespace fs = std::filesystem;
using support::ErrnoFailure;

bool IsTempSuffix(std::string_view suffix) {
  return !suffix.empty() && std::all_of(suffix.begin(), suffix.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The temporary files of `name` as paths beside it, in byte order.
ValueWithFailure<std::vector<std::string>> TempFilesOf(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  const std::string prefix = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
  const std::string stem = name.substr(prefix.size()) + ".";
  std::vector<std::string> found;
  if (stem == ".") return {found, {}};
  const std::string dir = prefix.empty() ? "." : prefix;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string file = it->path().filename().string();
    if (file.starts_with(stem) && IsTempSuffix(std::string_view(file).substr(stem.size()))) {
      found.push_back(prefix + file);
    }
  }
  // No directory, no temporary file: the load then finds no file either.
  if (ec && ec != std::errc::no_such_file_or_directory) return {{}, Failure("list " + dir + ": " + ec.message())};
  std::sort(found.begin(), found.end());
  return {std::move(found), {}};
}

}  // namespace

std::string DirOf(const std::string& path) {
  const fs::path parent = fs::path(path).parent_path();
  return parent.empty() ? "." : parent.string();
}

ValueWithFailure<bool> PathExists(const std::string& path) {
  struct stat info {};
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

Failure SaveFile(const std::string& name, ByteView bytes) {
  const std::string temp = name + "." + std::to_string(std::time(nullptr));
  support::UniqueFd fd(::open(temp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!fd) return ErrnoFailure("open " + temp);
  // A temporary file left by an earlier save keeps its mode through O_CREAT.
  if (::fchmod(fd.get(), 0600) != 0) return ErrnoFailure("chmod " + temp);
  if (auto err = support::WriteAllSynced(fd.get(), AsText(bytes), temp)) return err;
  fd = support::UniqueFd();
  if (::rename(temp.c_str(), name.c_str()) != 0) return ErrnoFailure("rename " + temp + " " + name);
  return support::SyncDirectory(DirOf(name));
}

Failure RenameTempFile(const std::string& name) {
  auto [exists, existsErr] = PathExists(name);
  if (existsErr) return existsErr;
  auto [temps, listErr] = TempFilesOf(name);
  if (listErr) return listErr;
  if (exists) {
    for (const std::string& temp : temps) {
      if (::unlink(temp.c_str()) != 0) return ErrnoFailure("remove " + temp);
    }
    return {};
  }
  if (temps.empty()) return {};
  if (::rename(temps.front().c_str(), name.c_str()) != 0) return ErrnoFailure("rename " + temps.front() + " " + name);
  return support::SyncDirectory(DirOf(name));
}

}  // namespace keystore::file
