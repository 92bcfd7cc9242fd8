#pragma once
// The network identity of a peer: its address, its Ed25519 public key, and
// its X25519 key-agreement key vouched for by an Ed25519 signature.
#include <array>
#include <cstdint>
#include <string_view>

#include "netid/address_net.h"
#include "netid/keystore_interface.h"

namespace netid {

struct IdInfo {
  AddressNet Id;                        // BuildAddr(EPuk)
  Bytes EPuk;                           // Ed25519 public key
  std::array<std::uint8_t, 32> CPuk{};  // X25519 key-agreement public key
  std::uint32_t V = 0;                  // index of the key-agreement key
  Bytes Sign;                           // Ed25519 signature of V and CPuk

  // Sign = the Ed25519 signature with the 64-byte private key of V (4 bytes
  // little-endian) followed by CPuk.
  Failure SignDHPuk(ByteView prk);
};

// The identity of the key store's network address, opened with its password
// pwd. A wrong password gives the key store's failure unchanged; a key-agreement
// key that cannot be read fails too, rather than vouching for zero bytes.
ValueWithFailure<IdInfo> BuildIdinfo(KeystoreInterface& key, std::string_view pwd);

}  // namespace netid
