#pragma once
// Byte strings of the key store. Secrets (seeds, private keys, passwords,
// mnemonics, their hex texts) live in SecureBytes / SecretText, whose buffers
// come from secret memory (secret_memory.h): locked, out of core dumps, wiped
// whenever they are released or reallocated.
#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "keystore/common/secret_memory.h"

namespace keystore {

using ByteView = std::span<const std::uint8_t>;
using Bytes = std::vector<std::uint8_t>;

void Wipe(void* data, std::size_t size);

template <class T>
struct WipingAllocator {
  using value_type = T;
  WipingAllocator() = default;
  template <class U>
  WipingAllocator(const WipingAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > std::size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(AllocateSecret(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { ReleaseSecret(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const WipingAllocator<U>&) const noexcept {
    return true;
  }
};

using SecureBytes = std::vector<std::uint8_t, WipingAllocator<std::uint8_t>>;

// Secret text. Always on the heap (no small-string buffer), so it is wiped too.
class SecretText {
 public:
  SecretText() = default;
  explicit SecretText(std::string_view text) { append(text); }
  void append(std::string_view text) { bytes_.insert(bytes_.end(), text.begin(), text.end()); }
  SecretText& operator+=(std::string_view text) {
    append(text);
    return *this;
  }
  SecretText& operator+=(char c) {
    bytes_.push_back(static_cast<std::uint8_t>(c));
    return *this;
  }
  void reserve(std::size_t size) { bytes_.reserve(size); }
  void clear() { bytes_.clear(); }
  std::string_view view() const { return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()}; }
  std::string str() const { return std::string(view()); }
  ByteView bytes() const { return bytes_; }
  bool empty() const { return bytes_.empty(); }
  std::size_t size() const { return bytes_.size(); }
  friend bool operator==(const SecretText& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const SecretText& a, const SecretText& b) { return a.view() == b.view(); }

 private:
  SecureBytes bytes_;
};

inline ByteView AsBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}
inline std::string_view AsText(ByteView bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}
inline SecureBytes ToSecure(ByteView bytes) { return SecureBytes(bytes.begin(), bytes.end()); }
inline Bytes ToBytes(ByteView bytes) { return Bytes(bytes.begin(), bytes.end()); }

// The hexadecimal of secret bytes, kept as secret as they are.
SecretText SecretHex(ByteView bytes);

// Same length and same bytes, in time independent of where they differ.
bool ConstantTimeEqual(ByteView a, ByteView b);

}  // namespace keystore
