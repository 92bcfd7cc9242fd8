#include "keystore/common/secret_memory.h"

#include <openssl/crypto.h>
#include <sodium.h>

#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define IMTEST_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define IMTEST_LEAK_CHECKED 1
#endif
#endif
#ifdef IMTEST_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>

#include <cstdint>
#include <fstream>
#include <string>
#endif

namespace keystore {
namespace {

// Enough for every secret the programs hold at once many times over; within
// the usual 8 MiB of lockable memory.
constexpr std::size_t kArenaSize = 1u << 20;
constexpr int kArenaMinimum = 32;
// Our own buffers leave the second half to OpenSSL, whose key material
// fails rather than falling back when the arena is full.
constexpr std::size_t kOwnShare = kArenaSize / 2;

struct Arena {
  bool ready = false;
  bool locked = false;
};

#ifdef IMTEST_LEAK_CHECKED
// LeakSanitizer looks for pointers in the heap, the stacks and the globals,
// not in mapped memory. OpenSSL keeps some of its own state in the arena
// (its random generator's), and what that state points to would look
// leaked: the arena, the mapping between its guard pages, is shown to it.
void ShowToLeakSanitizer() {
  void* probe = OPENSSL_secure_malloc(1);
  const auto where = reinterpret_cast<std::uintptr_t>(probe);
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    const std::size_t dash = line.find('-');
    const std::size_t space = line.find(' ');
    if (dash == std::string::npos || space == std::string::npos) continue;
    const std::uintptr_t from = std::stoull(line.substr(0, dash), nullptr, 16);
    const std::uintptr_t to = std::stoull(line.substr(dash + 1, space - dash - 1), nullptr, 16);
    if (from <= where && where < to) {
      __lsan_register_root_region(reinterpret_cast<void*>(from), to - from);
      break;
    }
  }
  OPENSSL_secure_free(probe);
}
#endif

// Made once, by the first secret of the process.
const Arena& TheArena() {
  static const Arena arena = [] {
    Arena made;
    if (sodium_init() < 0) return made;  // no fallback pages either: plain failure below
    if (CRYPTO_secure_malloc_initialized() == 1) {
      made.ready = true;
    } else {
      // 1: locked; 2: made, but the process may not lock that much.
      const int result = CRYPTO_secure_malloc_init(kArenaSize, kArenaMinimum);
      made.ready = result != 0;
      made.locked = result == 1;
#ifdef IMTEST_LEAK_CHECKED
      if (made.ready) ShowToLeakSanitizer();
#endif
    }
    return made;
  }();
  return arena;
}

}  // namespace

void* AllocateSecret(std::size_t size) {
  if (size == 0) size = 1;
  if (TheArena().ready && CRYPTO_secure_used() + size <= kOwnShare) {
    if (void* data = OPENSSL_secure_malloc(size)) return data;
  }
  if (void* data = sodium_malloc(size)) return data;
  throw std::bad_alloc();
}

void ReleaseSecret(void* data, std::size_t size) noexcept {
  if (data == nullptr) return;
  if (size == 0) size = 1;
  if (CRYPTO_secure_allocated(data) == 1) {
    OPENSSL_secure_clear_free(data, size);
  } else {
    sodium_free(data);  // wipes before it unmaps
  }
}

SecretArena SecretArenaState() {
  const Arena& arena = TheArena();
  return {arena.ready ? kArenaSize : 0, arena.locked, arena.ready ? CRYPTO_secure_used() : 0};
}

}  // namespace keystore
