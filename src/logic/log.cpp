#include "logic/log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "json/utf8.h"
#include "logic/helpers.h"
#include "support/file.h"

namespace logic {

namespace {

constexpr int kSpinRounds = 200;

// The lock is held for a few instructions at a time: trying again for a
// moment costs less than sleeping in the kernel.
std::unique_lock<std::mutex> lockSoon(std::mutex& m) {
  std::unique_lock lock(m, std::try_to_lock);
  for (int i = 0; i < kSpinRounds && !lock.owns_lock(); ++i) {
    std::this_thread::yield();
    lock.try_lock();
  }
  if (!lock.owns_lock()) lock.lock();
  return lock;
}

}  // namespace

Log_cl::~Log_cl() { Close(); }

void Log_cl::SetConfig(const LogConfig_st& config) {
  std::lock_guard lock(fileMutex_);
  config_ = config;
}

void Log_cl::SetCompanions(std::vector<std::string> suffixes) {
  std::lock_guard lock(fileMutex_);
  companions_ = std::move(suffixes);
}

std::string Log_cl::OpenedPath() const {
  std::lock_guard lock(fileMutex_);
  return openedPath_;
}

std::string RunFilePath(const std::string& directory, const std::string& name, std::string_view suffix) {
  const std::string file = name + std::string(suffix);
  return directory.empty() ? file : (std::filesystem::path(directory) / file).string();
}

void Log_cl::Write(std::int64_t level, const LogValue& value) {
  const bool toConsole = level >= config_.PrintLogLevel;
  const bool toFile = level >= config_.FileLogLevel;
  if (!toConsole && !toFile) return;
  const std::string& text = value.Text();
  std::string line;
  line.reserve(text.size() + 32);  // "[timestamp]", the mark and the line break
  line += '[';
  AppendDateTime(line, Now());
  line += ']';
  if (level == LOG_WARN || level == LOG_ERROR) line += "▲";
  // Replies and error texts may carry bytes that are not UTF-8; a log line
  // never does.
  if (json::isValidUtf8(text)) {
    line += text;
  } else {
    line += json::toValidUtf8(text);
  }
  if (toConsole) PrintLine(line);
  if (toFile) {
    line += '\n';
    writeToFile(line);
  }
}

// Group commit: a line joins the queue, and a caller that finds no write
// under way writes the whole queue with one write(2). Callers wait until the
// write that took their line has ended, so with writers queueing while one
// writes, a write(2) carries many lines instead of each paying its own.
void Log_cl::writeToFile(std::string_view line) {
  std::unique_lock lock = lockSoon(fileMutex_);
  if (closed_) return;
  pending_ += line;
  const std::uint64_t mine = ++queued_;
  // A write takes a microsecond or two: staying awake through it costs far
  // less than sleeping and being woken, and lets its writer return at once.
  int rounds = kSpinRounds;
  while (finished_ < mine) {
    if (!writing_) {
      writePending(lock);
    } else if (rounds > 0) {
      lock.unlock();
      while (rounds-- > 0 && writing_ && finished_ < mine) std::this_thread::yield();
      if (finished_ >= mine) return;
      lock = lockSoon(fileMutex_);
    } else {
      written_.wait(lock);
    }
  }
}

// Writes (or, once closed, drops) every queued line; called and returns
// with the lock held, but writes without it.
void Log_cl::writePending(std::unique_lock<std::mutex>& lock) {
  const std::uint64_t last = queued_;
  batch_.swap(pending_);
  bool ok = true;
  int error = 0;
  if (!closed_ && openFile()) {
    writing_ = true;
    const int fd = fd_;
    lock.unlock();
    ok = support::WriteAll(fd, batch_);
    error = errno;
    lock = lockSoon(fileMutex_);
    writing_ = false;
  }
  batch_.clear();
  finished_ = last;
  written_.notify_all();
  if (!ok) PrintLine(std::string("写入日志失败: ") + std::strerror(error));
}

bool Log_cl::openFile() {
  if (fd_ >= 0) return true;
  namespace fs = std::filesystem;
  const fs::path path = RunFilePath(config_.LogDirectory, config_.ProcessName, ".log");
  if (!config_.LogDirectory.empty()) {
    std::error_code ec;
    fs::create_directories(config_.LogDirectory, ec);
    if (ec) {
      PrintLine("创建日志目录失败[" + config_.LogDirectory + "]: " + ec.message());
      return false;
    }
  }
  if (!config_.AppendLog) {
    std::error_code ignored;
    fs::remove(path, ignored);
    for (const auto& suffix : companions_)
      fs::remove(RunFilePath(config_.LogDirectory, config_.ProcessName, suffix), ignored);
  }
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (config_.AppendLog ? O_APPEND : 0);
  fd_ = ::open(path.c_str(), flags, 0644);
  if (fd_ < 0) {
    PrintLine("创建日志文件失败[" + path.string() + "]: " + std::strerror(errno));
    return false;
  }
  openedPath_ = path.string();
  return true;
}

void Log_cl::Close() {
  std::unique_lock lock(fileMutex_);
  closed_ = true;
  // A write under way ends first: its descriptor must not be closed, or
  // reused by another file, under it. Lines still queued are dropped by
  // their writers once they see closed_.
  written_.wait(lock, [this] { return !writing_; });
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

}  // namespace logic
