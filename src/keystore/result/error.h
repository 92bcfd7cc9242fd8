#pragma once
// ERROR: the result record of every key store operation; code 0 is success.
// Callers test the code, never the message.
#include <cstdint>
#include <string>

#include "keystore/common/bytes.h"
#include "keystore/common/results.h"
#include "keystore/result/codes.h"

namespace keystore {

struct [[nodiscard]] ERROR {
  std::uint64_t Code = ERROR_CODE_success;
  std::string Msg;

  bool CheckSuccess() const { return Code == ERROR_CODE_success; }
  bool CheckFail() const { return !CheckSuccess(); }
  // Compact JSON {"c":code,"m":"message"}.
  std::string String() const;
  std::string Error() const { return String(); }
  // The protocol-buffers form (error.proto); fails on a message that is not UTF-8.
  ValueWithFailure<Bytes> Proto() const;

  friend bool operator==(const ERROR&, const ERROR&) = default;
  friend std::ostream& operator<<(std::ostream& out, const ERROR& err) { return out << err.String(); }
};

inline ERROR Success() { return {}; }
inline ERROR Fail(std::uint64_t code, std::string msg = {}) { return {code, std::move(msg)}; }
// An underlying fault (file system, encoder, primitive, random source).
inline ERROR SystemFail(const Failure& failure) { return {ERROR_CODE_system_error_self, failure.Text()}; }

// A value with the result of the operation that made it (`auto [v, err] = ...`).
template <class T>
struct [[nodiscard]] ValueWithError {
  T value{};
  ERROR err;
};

}  // namespace keystore
