#pragma once
// What ties the shards of one run together: the run's id, shared by every
// shard, and the digest of the scenario they all ran.
#include <string>
#include <string_view>

namespace logic {

// 16 random hexadecimal digits.
std::string NewRunId();

// The SHA-256 of the scenario file's bytes, hexadecimal.
std::string ScenarioDigest(std::string_view text);

}  // namespace logic
