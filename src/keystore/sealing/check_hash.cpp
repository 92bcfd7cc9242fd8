/*
 * Derives password check hashes and sealing keys with PBKDF2-HMAC-SHA256 to 32 bytes, and picks
 * the round count of the slow hash by timing. GetCheckHashForDifficult times 10000 rounds,
 * CalibratedRounds scales that to the target from KdfTargetNanoseconds, and a second hash is made
 * only when more rounds are needed. CompactDuration and Fixed format the timing for the note line.
 * ValidateCheckHash re-derives with the stored rounds and compares in constant time.
 */
#include "keystore/sealing/check_hash.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include <unistd.h>

#include "keystore/crypto/kdf.h"
#include "support/file.h"

namespace keystore::sealing {
namespace {

constexpr std::size_t kCheckHashSize = 32;
// A target beyond an hour is a typo, not a wish.
constexpr std::int64_t kMaxKdfTargetMs = 3'600'000;

// The value/10^digits with its fraction, trailing zeros dropped: 12500,3 -> 12.5.
std::string Fixed(std::uint64_t value, int digits) {
  // Fixed(12500, 3): scale 1000, whole part "12", fraction "500" trimmed to "5", giving 12.5;
  // Fixed(1050, 3) pads "50" to "050", then trims it to 1.05.
  std::uint64_t scale = 1;
  for (int i = 0; i < digits; ++i) scale *= 10;
  std::string text = std::to_string(value / scale);
  std::string fraction = std::to_string(value % scale);
  fraction.insert(0, static_cast<std::size_t>(digits) - fraction.size(), '0');
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  if (!fraction.empty()) text += "." + fraction;
  return text;
}

}  // namespace

ValueWithFailure<SecureBytes> HashPassword(std::string_view text, ByteView salt, std::uint64_t rounds) {
  return crypto::Pbkdf2Sha256(AsBytes(text), salt, rounds, kCheckHashSize);
}

ValueWithFailure<SecureBytes> SealingKey(std::string_view password, ByteView salt) {
  return HashPassword(password, salt, 1);
}

std::int64_t CalibratedRounds(std::int64_t elapsedNs, std::int64_t targetNs) {
  // Clamped to 1 so the division below is never by zero.
  if (elapsedNs < 1) elapsedNs = 1;
  if (elapsedNs >= targetNs) return kCalibrationRounds;
  // For 100 ms elapsed against 500 ms, factor = 5 + 1 = 6, giving 60000 rounds; the +1 rounds the
  // truncated quotient up.
  const std::int64_t factor = targetNs / elapsedNs + 1;
  // PBKDF2 takes at most INT_MAX rounds.
  if (factor > INT_MAX / static_cast<std::int64_t>(kCalibrationRounds)) return INT_MAX;
  return factor * static_cast<std::int64_t>(kCalibrationRounds);
}

std::int64_t KdfTargetNanoseconds(std::int64_t defaultMs) {
  std::int64_t ms = defaultMs;
  if (const char* text = std::getenv("IMTEST_KDF_TARGET_MS"); text != nullptr && *text != '\0') {
    char* end = nullptr;
    const long long parsed = std::strtoll(text, &end, 10);
    // Only a fully numeric, non-negative value counts; trailing text or a negative number keeps
    // the default, and anything above an hour is cut to one hour.
    if (*end == '\0' && parsed >= 0) ms = parsed > kMaxKdfTargetMs ? kMaxKdfTargetMs : parsed;
  }
  return ms * 1'000'000;
}

std::string CompactDuration(std::int64_t nanoseconds) {
  if (nanoseconds == 0) return "0s";
  const std::string sign = nanoseconds < 0 ? "-" : "";
  // Negated in unsigned arithmetic, which also holds for the most negative int64.
  const std::uint64_t ns = nanoseconds < 0 ? 0 - static_cast<std::uint64_t>(nanoseconds) : nanoseconds;
  if (ns < 1'000) return sign + std::to_string(ns) + "ns";
  if (ns < 1'000'000) return sign + Fixed(ns, 3) + "µs";
  if (ns < 1'000'000'000) return sign + Fixed(ns, 6) + "ms";
  constexpr std::uint64_t kMinute = 60'000'000'000;
  // Beyond a second, 62.5 s is 62500000000 ns: 1 minute and a remainder of 2500000000 ns, giving
  // "1m2.5s"; the hours part appears only from 60 minutes.
  std::string text = Fixed(ns % kMinute, 9) + "s";
  const std::uint64_t minutes = ns / kMinute;
  if (minutes == 0) return sign + text;
  text = std::to_string(minutes % 60) + "m" + text;
  if (minutes >= 60) text = std::to_string(minutes / 60) + "h" + text;
  return sign + text;
}

ValueWithFailure<RoundsAndHash> GetCheckHashForDifficult(std::string_view plantText, ByteView salt,
                                                         const SlowHashSettings& settings) {
  // One sample is at the mercy of whatever else the machine does at that
  // moment; the fastest of a few is the machine's own speed. A sample that
  // reaches the target already fixes the rounds at the floor.
  SecureBytes first;
  std::int64_t elapsed = std::numeric_limits<std::int64_t>::max();
  // Sampling goes on only while every sample so far is slower than the target; with a target of 0,
  // all five samples run.
  for (int sample = 0; sample < kCalibrationSamples && elapsed > settings.targetNs; ++sample) {
    const auto start = std::chrono::steady_clock::now();
    auto [hash, err] = HashPassword(plantText, salt, kCalibrationRounds);
    const std::int64_t took = std::max<std::int64_t>(
        1, std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
    if (err) return {{}, err};
    // Keeps the fastest time and the latest hash; every sample hashes the same input with the same
    // rounds, so any of them would serve.
    elapsed = std::min(elapsed, took);
    first = std::move(hash);
  }
  if (settings.note) settings.note("x: " + CompactDuration(elapsed));
  const std::int64_t rounds = CalibratedRounds(elapsed, settings.targetNs);
  // At the floor, the sample's hash is reused instead of hashing again.
  if (rounds == static_cast<std::int64_t>(kCalibrationRounds)) return {{rounds, std::move(first)}, {}};
  auto [second, secondErr] = HashPassword(plantText, salt, static_cast<std::uint64_t>(rounds));
  if (secondErr) return {{}, secondErr};
  return {{rounds, std::move(second)}, {}};
}

ValueWithFailure<RoundsAndHash> GetCheckHashForEasy(std::string_view plantText, ByteView salt) {
  auto [hash, err] = HashPassword(plantText, salt, 1);
  if (err) return {{}, err};
  return {{1, std::move(hash)}, {}};
}

ValueWithFailure<bool> ValidateCheckHash(std::string_view passwordHash, ByteView checkHash, ByteView salt,
                                         std::uint64_t rounds) {
  auto [hash, err] = HashPassword(passwordHash, salt, rounds);
  if (err) return {false, err};
  // Constant-time comparison, so the time taken does not depend on how many bytes agree.
  return {ConstantTimeEqual(hash, checkHash), {}};
}

}  // namespace keystore::sealing
