#pragma once
// Password check hashes: PBKDF2-HMAC-SHA256 of the password and the key
// store's salt, 32 bytes. The slow one is calibrated so that one check costs
// about IMTEST_KDF_TARGET_MS (default 500 ms) on this machine, with at least
// 10000 rounds; the fast one uses one round.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "keystore/common/bytes.h"
#include "keystore/common/results.h"
#include "support/print.h"

namespace keystore::sealing {

inline constexpr std::uint64_t kCalibrationRounds = 10000;
// Calibration runs taken at most; the fastest counts.
inline constexpr int kCalibrationSamples = 5;
inline constexpr std::int64_t kDefaultKdfTargetMs = 500;

struct RoundsAndHash {
  std::int64_t rounds = 0;
  SecureBytes hash;
};

// The target of the slow hash from IMTEST_KDF_TARGET_MS (else the default),
// in nanoseconds.
std::int64_t KdfTargetNanoseconds(std::int64_t defaultMs = kDefaultKdfTargetMs);

using support::PrintLine;

// How hard the slow check hash is, and where its "x:" line goes. A target of
// 0 keeps the 10000 calibration rounds, whatever the machine.
struct SlowHashSettings {
  std::int64_t targetNs = KdfTargetNanoseconds();
  std::function<void(std::string_view line)> note = PrintLine;
};

// Times 10000 rounds, the fastest of up to kCalibrationSamples runs (noting
// "x: <duration>"), and, when that took less than the target, hashes again
// with the calibrated rounds.
ValueWithFailure<RoundsAndHash> GetCheckHashForDifficult(std::string_view plantText, ByteView salt,
                                                         const SlowHashSettings& settings = {});
ValueWithFailure<RoundsAndHash> GetCheckHashForEasy(std::string_view plantText, ByteView salt);

// True when the password hashes to exactly checkHash (compared in constant time).
ValueWithFailure<bool> ValidateCheckHash(std::string_view passwordHash, ByteView checkHash, ByteView salt,
                                         std::uint64_t rounds);

// PBKDF2-HMAC-SHA256(text, salt, rounds, 32).
ValueWithFailure<SecureBytes> HashPassword(std::string_view text, ByteView salt, std::uint64_t rounds);
// The AES-256 key sealing under a password: one round.
ValueWithFailure<SecureBytes> SealingKey(std::string_view password, ByteView salt);

// Rounds for a calibration run of `elapsedNs` against `targetNs`:
// 10000 when it reached the target, else (target / elapsed + 1) * 10000.
std::int64_t CalibratedRounds(std::int64_t elapsedNs, std::int64_t targetNs);
// A duration in its compact form with unit: 850ns, 1.5µs, 12.5ms, 1m2.5s.
std::string CompactDuration(std::int64_t nanoseconds);

}  // namespace keystore::sealing
