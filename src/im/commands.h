#pragma once
// The commands of imtest besides a run: --help, --version, check, tasks and
// schema.
#include <optional>
#include <string>
#include <vector>

namespace im {

inline constexpr const char* kVersion = "1.0.0";

// The exit status of the command `args` names, or none when they name a run
// (or `merge`, which the caller handles).
std::optional<int> RunCommand(const std::vector<std::string>& args);

// `imtest --help`.
std::string HelpText();

}  // namespace im
