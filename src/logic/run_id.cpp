/*
 * Makes a run id from 8 random bytes as 16 hex digits, falling back to std::random_device when
 * OpenSSL's generator fails, and hashes scenario text with SHA-256 into hex.
 */
#include "logic/run_id.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cstdint>
#include <random>
#include <span>

#include "support/hex.h"

namespace logic {

std::string NewRunId() {
  std::array<std::uint8_t, 8> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    // An id tells runs apart; it guards nothing, so any randomness serves.
    std::random_device device;
    for (auto& b : bytes) b = static_cast<std::uint8_t>(device());
  }
  return support::Hex(bytes);
}

std::string ScenarioDigest(std::string_view text) {
  std::array<std::uint8_t, EVP_MAX_MD_SIZE> digest{};
  unsigned size = 0;
  // A failed digest yields an empty string rather than an error.
  if (EVP_Digest(text.data(), text.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1) return {};
  return support::Hex(std::span<const std::uint8_t>(digest.data(), size));
}

}  // namespace logic
