#pragma once
// Start-up of the key store library, run once before main() in every program
// that uses it, each step complete before the next:
//   1. the support codes 0 to 2 are registered;
//   2. LogZero is built;
//   3. the timer task starts;
//   4. the key store codes 40001 to 40021 are registered, the coin settings
//      made and the coin builders registered;
//   5. the stored word lists are checked and English is selected.
// A failed step stops the process with its message.
namespace keystore {

void EnsureStarted();

namespace detail {
[[maybe_unused]] inline const bool started = (EnsureStarted(), true);
}  // namespace detail

}  // namespace keystore
