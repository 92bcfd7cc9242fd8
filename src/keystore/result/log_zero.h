#pragma once
// LogZero: the key store library's structured logger. One JSON object per
// line on standard error, written with one write call:
//   {"l":"error",<fields in order added>,"t":"2024-03-05 14:07:09.042","c":"file.cpp:42","m":"text"}
// ("m" only when the message is not empty).
#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>

#include "keystore/common/results.h"

namespace keystore {

struct ERROR;
class Logger;

// One record being assembled; nothing is written until Send or Msg.
class LogRecord {
 public:
  LogRecord(const Logger& logger, std::string_view level);
  LogRecord& Str(std::string_view key, std::string_view value);
  LogRecord& Uint(std::string_view key, std::uint64_t value);
  LogRecord& Int(std::string_view key, std::int64_t value);
  // The failure's text under the error key "e".
  LogRecord& Err(const Failure& failure);
  void Msg(std::string_view message, std::source_location caller = std::source_location::current());
  void Send(std::source_location caller = std::source_location::current()) { Msg({}, caller); }

 private:
  void Key(std::string_view key);

  const Logger& logger_;
  std::string line_;
};

class Logger {
 public:
  explicit Logger(int fd) : fd_(fd) {}
  LogRecord Error() const { return LogRecord(*this, "error"); }
  // Writes one finished line (with its line feed) in one call.
  void Write(std::string_view line) const;

 private:
  int fd_;
};

// The logger the library writes to, made on first use.
const Logger& LogZero();
Logger LogBuildDefaultConsole();

// The failure report: an error record with the single field "ERR" holding the
// result's JSON text, no message.
void ReportFailure(const ERROR& result, std::source_location caller = std::source_location::current());

// Local time to the millisecond: 2024-03-05 14:07:09.042.
std::string LogTimestamp();

}  // namespace keystore
