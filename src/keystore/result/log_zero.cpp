/*
 * Assembles each log record as one JSON object string in memory and writes it to the logger's
 * descriptor in a single call. A LogRecord starts with the level and gathers fields in the order
 * they are chained. Msg then appends the time, the caller and any message, closes the object and
 * passes the line to Logger::Write. LogZero is the lazily made standard-error logger used by
 * ReportFailure and the code catalogue.
 */
#include "keystore/result/log_zero.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>

#include "json/writer.h"
#include "keystore/result/error.h"
#include "support/dates.h"
#include "support/file.h"

namespace keystore {
namespace {

// Key names of every record.
constexpr std::string_view kTimeKey = "t";
constexpr std::string_view kLevelKey = "l";
constexpr std::string_view kMessageKey = "m";
constexpr std::string_view kCallerKey = "c";
constexpr std::string_view kErrorKey = "e";

std::string CallerText(const std::source_location& caller) {
  std::string_view file = caller.file_name();
  if (const auto slash = file.find_last_of('/'); slash != std::string_view::npos) file.remove_prefix(slash + 1);
  return std::string(file) + ":" + std::to_string(caller.line());
}

}  // namespace

std::string LogTimestamp() {
  return support::LocalDateTime(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
}

LogRecord::LogRecord(const Logger& logger, std::string_view level) : logger_(logger) {
  // The lone brace lets Key tell the first field from later ones.
  line_ = "{";
  Str(kLevelKey, level);
}

void LogRecord::Key(std::string_view key) {
  // A size above 1 means a field is already written, so after {"l":"error" the next key gets a
  // comma.
  if (line_.size() > 1) line_ += ',';
  json::appendString(line_, key);
  line_ += ':';
}

LogRecord& LogRecord::Str(std::string_view key, std::string_view value) {
  Key(key);
  json::appendString(line_, value);
  return *this;
}

LogRecord& LogRecord::Uint(std::string_view key, std::uint64_t value) {
  Key(key);
  json::appendUint(line_, value);
  return *this;
}

LogRecord& LogRecord::Int(std::string_view key, std::int64_t value) {
  Key(key);
  json::appendInt(line_, value);
  return *this;
}

LogRecord& LogRecord::Err(const Failure& failure) { return Str(kErrorKey, failure.Text()); }

void LogRecord::Msg(std::string_view message, std::source_location caller) {
  // The time and caller are added when the record is sent, which is why they follow every field
  // the caller chained.
  Str(kTimeKey, LogTimestamp());
  Str(kCallerKey, CallerText(caller));
  if (!message.empty()) Str(kMessageKey, message);
  // The line feed goes into the same string, so the record and its newline leave in one Write
  // call.
  line_ += "}\n";
  logger_.Write(line_);
}

void Logger::Write(std::string_view line) const {
  // A logger that cannot write has nowhere to say so: the line is dropped.
  (void)support::WriteAll(fd_, line);
}

Logger LogBuildDefaultConsole() { return Logger(STDERR_FILENO); }

const Logger& LogZero() {
  // A function-local static made once, holding STDERR_FILENO, so there is no descriptor to open or
  // close.
  static const Logger logger = LogBuildDefaultConsole();
  return logger;
}

void ReportFailure(const ERROR& result, std::source_location caller) {
  // The result's own JSON goes in as the value of a single ERR field, and Send records this
  // function's caller, not ReportFailure itself.
  LogZero().Error().Str("ERR", result.String()).Send(caller);
}

}  // namespace keystore
