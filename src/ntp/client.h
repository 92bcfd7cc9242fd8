#pragma once
// One SNTP query: the server's name resolved within the query's time, one
// request from a fresh UDP socket, and the first reply that comes from the
// address asked, checked.
#include <chrono>
#include <cstdint>
#include <stop_token>

#include "ntp/servers.h"
#include "support/failure.h"

namespace ntp {

// The offset in nanoseconds of the server's clock against the local system
// clock, or why there is none. Gives up at `deadline` or when `stop` is
// requested, whichever comes first.
support::ValueWithFailure<std::int64_t> QueryOffset(const Server& server,
                                                    std::chrono::steady_clock::time_point deadline,
                                                    std::stop_token stop);

}  // namespace ntp
