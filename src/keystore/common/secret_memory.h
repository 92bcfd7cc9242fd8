#pragma once
// Memory for secrets. Buffers come from one arena (OpenSSL's secure heap)
// that is locked in memory and left out of core dumps for the life of the
// process, so releasing one secret never unlocks a page that another secret
// shares; a buffer costs a few hundred nanoseconds, not a system call. When
// the arena runs short (half of it stays for OpenSSL's own key material), a
// buffer gets pages of its own (sodium_malloc: locked, between guard pages).
// Every buffer is wiped when it is released.
#include <cstddef>

namespace keystore {

// Throws std::bad_alloc when no memory is left.
void* AllocateSecret(std::size_t size);
// Wipes and releases a buffer of AllocateSecret; `size` is the size asked for.
void ReleaseSecret(void* data, std::size_t size) noexcept;

// What the arena is: its size, whether its pages are locked, and how much of
// it is in use.
struct SecretArena {
  std::size_t size = 0;
  bool locked = false;
  std::size_t used = 0;
};
SecretArena SecretArenaState();

}  // namespace keystore
