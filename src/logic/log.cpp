#include "logic/log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "json/utf8.h"
#include "logic/text.h"
#include "support/file.h"

namespace logic {

void PrintLine(std::string_view text) {
  std::string line;
  line.reserve(text.size() + 1);
  line.append(text);
  line += '\n';
  // Straight to the descriptor: a line must show at once (and survive a
  // crash) also when the console is a pipe or a file.
  // A console that is gone loses the line; nothing else is to be done.
  (void)support::WriteAll(STDOUT_FILENO, line);
}

Log_cl::~Log_cl() { Close(); }

void Log_cl::SetConfig(const LogConfig_st& config) {
  std::lock_guard lock(fileMutex_);
  config_ = config;
}

void Log_cl::Write(std::int64_t level, const LogValue& value) {
  const bool toConsole = level >= config_.PrintLogLevel;
  const bool toFile = level >= config_.FileLogLevel;
  if (!toConsole && !toFile) return;
  std::string line = "[" + GetDateTimeString() + "]";
  if (level == LOG_WARN || level == LOG_ERROR) line += "▲";
  // Replies and error texts may carry bytes that are not UTF-8; a log line
  // never does.
  if (json::isValidUtf8(value.Text())) {
    line += value.Text();
  } else {
    line += json::toValidUtf8(value.Text());
  }
  if (toConsole) PrintLine(line);
  if (toFile) writeToFile(line);
}

void Log_cl::writeToFile(const std::string& text) {
  std::lock_guard lock(fileMutex_);
  if (closed_ || !openFile()) return;
  if (!support::WriteAll(fd_, text + "\n")) PrintLine(std::string("写入日志失败: ") + std::strerror(errno));
}

bool Log_cl::openFile() {
  if (fd_ >= 0) return true;
  namespace fs = std::filesystem;
  fs::path path = config_.ProcessName + ".log";
  if (!config_.LogDirectory.empty()) {
    std::error_code ec;
    fs::create_directories(config_.LogDirectory, ec);
    if (ec) {
      PrintLine("创建日志目录失败: " + ec.message());
      return false;
    }
    path = fs::path(config_.LogDirectory) / path;
  }
  if (!config_.AppendLog) {
    std::error_code ignored;
    fs::remove(path, ignored);
  }
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (config_.AppendLog ? O_APPEND : 0);
  fd_ = ::open(path.c_str(), flags, 0644);
  if (fd_ < 0) {
    PrintLine("创建日志文件失败[" + path.string() + "]: " + std::strerror(errno));
    return false;
  }
  return true;
}

void Log_cl::Close() {
  std::lock_guard lock(fileMutex_);
  closed_ = true;
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

}  // namespace logic
