#pragma once
// The key store's names for the support layer's failure values. Steps below
// the result codes (hashing, encodings, word lists, the random source) report
// a Failure; the operations turn it into code 2 with its text (result/error.h).
#include "support/failure.h"

namespace keystore {

using support::Failure;
using support::ValueWithFailure;
using support::Wrapped;

}  // namespace keystore
