#pragma once
// What the fuzz targets share: the input as text, a scratch directory of the
// process's own, a console that stays quiet, and the stop on a broken rule.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "json/codec.h"

namespace fuzz {

inline std::string_view Text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// A fresh directory under $TMPDIR (else /dev/shm, else /tmp), made on first
// use and removed with its content when the process ends normally.
const std::string& ScratchDir();

// Writes `bytes` to `name` in the scratch directory, replacing it; the path.
std::string ScratchFile(std::string_view name, std::string_view bytes);

// Sends standard output, where the programs print their console lines, to
// /dev/null. libFuzzer and the sanitizers report on standard error.
void QuietConsole();

// A rule the decoders must keep, as round trips: when it does not hold, the
// input is a finding (printed with `what`, then abort()).
void Require(bool holds, std::string_view what);

// The rule of every JSON reader: what it decoded, written again, decodes to
// a value that is written the same way.
template <class T>
void RequireJsonRoundTrip(const T& decoded, std::string_view what) {
  const std::string text = json::encode(decoded);
  T again;
  Require(!json::decode(text, again) && json::encode(again) == text, what);
}

}  // namespace fuzz
