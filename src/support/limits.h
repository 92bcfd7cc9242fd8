#pragma once
// The process's limit on open file descriptors. Every team keeps its own
// connection to the server, so a large run needs more than the usual soft
// limit of 1 024; the hard limit is what the system lets it have.
#include <cstdint>

namespace support {

// Raises the soft limit as far as the hard limit (or, when that is
// unlimited, the kernel's most per process) and answers the soft limit now
// in effect; unchanged when the system refuses.
std::uint64_t RaiseOpenFileLimit();

// The soft limit in effect.
std::uint64_t OpenFileLimit();

}  // namespace support
