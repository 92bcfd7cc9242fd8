#pragma once
// The run log: every message of a run, routed by level to the console and to
// one log file. File lines reach the file by write(2) in the order they are
// handed over; lines handed over while a write is under way go out together
// in the next one.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "json/codec.h"
#include "support/print.h"

namespace logic {

enum LogLevel : std::int64_t {
  LOG_DEBUG = 0,    // traffic and flow detail
  LOG_DETAIL = 1,   // steps
  LOG_INFO = 2,     // a task type's summary of its operation
  LOG_WARN = 3,     // marked
  LOG_ERROR = 4,    // marked; through a thread it also stops the thread
  LOG_CRUCIAL = 5,  // the run itself
};

// One logged value: a text, or any value already written as JSON.
class LogValue {
 public:
  LogValue(const char* text) : text_(text), isText_(true) {}
  LogValue(std::string_view text) : text_(text), isText_(true) {}
  LogValue(std::string text) : text_(std::move(text)), isText_(true) {}

  static LogValue FromJson(std::string jsonText) {
    LogValue v{std::move(jsonText)};
    v.isText_ = false;
    return v;
  }

  // The text of a log line: a text as it is, anything else as its JSON.
  const std::string& Text() const { return text_; }
  // The JSON of the value: a text is quoted.
  std::string Json() const { return isText_ ? json::encode(text_) : text_; }

 private:
  std::string text_;
  bool isText_;
};

// A list value [a, b, ...] written as a JSON array.
template <class... A>
LogValue List(const A&... values) {
  return LogValue::FromJson(json::encodeList(values...));
}

// Any value written as JSON (a record becomes an object).
template <class T>
LogValue Json(const T& value) {
  return LogValue::FromJson(json::encode(value));
}

// The path of a run's file: "NAME" + suffix in `directory` (empty: the
// working directory).
std::string RunFilePath(const std::string& directory, const std::string& name, std::string_view suffix);

struct LogConfig_st {
  std::string ProcessName;
  std::int64_t PrintLogLevel = 0;
  std::int64_t FileLogLevel = 0;
  std::string LogDirectory;
  bool AppendLog = false;
};

constexpr auto jsonFields(std::type_identity<LogConfig_st>) {
  return std::tuple{json::omitEmpty("项目名称", &LogConfig_st::ProcessName),
                    json::omitEmpty("界面日志等级", &LogConfig_st::PrintLogLevel),
                    json::omitEmpty("文本日志等级", &LogConfig_st::FileLogLevel),
                    json::omitEmpty("日志目录", &LogConfig_st::LogDirectory),
                    json::omitEmpty("日志追加", &LogConfig_st::AppendLog)};
}

class Log_cl {
 public:
  Log_cl() = default;
  ~Log_cl();
  Log_cl(const Log_cl&) = delete;
  Log_cl& operator=(const Log_cl&) = delete;

  void SetConfig(const LogConfig_st& config);
  const std::string& GetProcessName() const { return config_.ProcessName; }
  // Files of the same run beside the log, by the suffix after the run's
  // name: a log that replaces an earlier one removes them too, so that no
  // earlier run's results sit beside the new log.
  void SetCompanions(std::vector<std::string> suffixes);
  // The log file's path once it is open; empty before.
  std::string OpenedPath() const;

  // Formats one line "[timestamp]mark text" and routes it by level. A file
  // line is in the file when this returns.
  void Write(std::int64_t level, const LogValue& value);

  // Writes nothing more to the file and closes it; later lines reach only
  // the console.
  void Close();

 private:
  void writeToFile(std::string_view line);
  void writePending(std::unique_lock<std::mutex>& lock);
  bool openFile();

  LogConfig_st config_;
  std::vector<std::string> companions_;
  std::string openedPath_;
  mutable std::mutex fileMutex_;
  std::condition_variable written_;  // a write ended: finished_ moved on
  std::string pending_;              // lines queued for the next write
  std::string batch_;                // the lines of the write under way
  std::uint64_t queued_ = 0;         // lines queued so far
  // Changed under the lock, read also without it by callers awaiting a write.
  std::atomic<std::uint64_t> finished_ = 0;  // lines written or dropped so far
  std::atomic<bool> writing_ = false;        // a writer holds batch_ and fd_ outside the lock
  int fd_ = -1;
  bool closed_ = false;
};

using support::PrintLine;

}  // namespace logic
