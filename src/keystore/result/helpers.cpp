/*
 * Implements the small helpers: random bytes, fixed-width encoding of integers, and an immediate
 * exit.
 */
#include "keystore/result/helpers.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "keystore/crypto/kdf.h"

namespace keystore {

ValueWithFailure<SecureBytes> Rand16Byte() { return crypto::RandomBytes(16); }

std::array<std::uint8_t, 8> Uint64ToBytes(std::uint64_t n) {
  std::array<std::uint8_t, 8> out{};
  // Byte i takes bits 8i to 8i+7, so 0x0102 gives 02 01 00 00 00 00 00 00.
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(n >> (8 * i));
  return out;
}

std::array<std::uint8_t, 8> Uint64ToBytesByBigEndian(std::uint64_t n) {
  std::array<std::uint8_t, 8> out{};
  // The same bytes written from the end, so 0x0102 gives 00 00 00 00 00 00 01 02.
  for (std::size_t i = 0; i < out.size(); ++i) out[out.size() - 1 - i] = static_cast<std::uint8_t>(n >> (8 * i));
  return out;
}

void FatalStop(std::string_view message) {
  const std::string line = std::string(message) + "\n";
  // A raw, unbuffered write is used because _Exit flushes no stdio buffers and runs no destructors
  // or atexit handlers; a failed write is ignored.
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
  std::_Exit(1);
}

}  // namespace keystore
