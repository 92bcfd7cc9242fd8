#pragma once
#include <string_view>

#include "keystore/common/results.h"

namespace keystore::crypto {

// The failure of an OpenSSL call: its queued error text, or `what` when the
// queue is empty. Clears the queue.
Failure OpenSslFailure(std::string_view what);

}  // namespace keystore::crypto
