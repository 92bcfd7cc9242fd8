/*
 * Absorbs input into a 25-lane Keccak-f[1600] state 136 bytes at a time, pads with 0x01 and a
 * final 0x80, permutes once more and reads 32 bytes from the first lanes. Permute runs the five
 * steps of each of the 24 rounds in place. XorByte maps a byte position to its lane and shift.
 */
#include "keystore/encoding/keccak256.h"

#include <bit>

namespace keystore::encoding {
namespace {

constexpr std::size_t kRate = 136;  // bytes absorbed per permutation: 1600 - 2 * 256 bits
constexpr int kRounds = 24;

constexpr std::array<std::uint64_t, kRounds> kRoundConstants = {
    0x0000000000000001, 0x0000000000008082, 0x800000000000808a, 0x8000000080008000, 0x000000000000808b,
    0x0000000080000001, 0x8000000080008081, 0x8000000000008009, 0x000000000000008a, 0x0000000000000088,
    0x0000000080008009, 0x000000008000000a, 0x000000008000808b, 0x800000000000008b, 0x8000000000008089,
    0x8000000000008003, 0x8000000000008002, 0x8000000000000080, 0x000000000000800a, 0x800000008000000a,
    0x8000000080008081, 0x8000000000008080, 0x0000000080000001, 0x8000000080008008};

// Rotation offsets and lane order of the combined rho and pi steps.
constexpr std::array<int, 24> kRotations = {1,  3,  6,  10, 15, 21, 28, 36, 45, 55, 2,  14,
                                            27, 41, 56, 8,  25, 43, 62, 18, 39, 61, 20, 44};
constexpr std::array<int, 24> kPiLanes = {10, 7,  11, 17, 18, 3, 5,  16, 8,  21, 24, 4,
                                          15, 23, 19, 13, 12, 2, 20, 14, 22, 9,  6,  1};

using State = std::array<std::uint64_t, 25>;

void Permute(State& a) {
  for (int round = 0; round < kRounds; ++round) {
    // theta
    std::array<std::uint64_t, 5> c{};
    for (int x = 0; x < 5; ++x) c[x] = a[x] ^ a[x + 5] ^ a[x + 10] ^ a[x + 15] ^ a[x + 20];
    for (int x = 0; x < 5; ++x) {
      // Each column is XORed with the parity of its left neighbour and the rotated parity of its
      // right neighbour.
      const std::uint64_t d = c[(x + 4) % 5] ^ std::rotl(c[(x + 1) % 5], 1);
      for (int y = 0; y < 25; y += 5) a[y + x] ^= d;
    }
    // rho and pi
    std::uint64_t carried = a[1];
    for (int i = 0; i < 24; ++i) {
      const std::uint64_t next = a[kPiLanes[i]];
      a[kPiLanes[i]] = std::rotl(carried, kRotations[i]);
      carried = next;
    }
    // chi
    for (int y = 0; y < 25; y += 5) {
      // The row is copied first because each new lane reads two old neighbours that the loop would
      // otherwise have already changed.
      const std::array<std::uint64_t, 5> row = {a[y], a[y + 1], a[y + 2], a[y + 3], a[y + 4]};
      for (int x = 0; x < 5; ++x) a[y + x] = row[x] ^ (~row[(x + 1) % 5] & row[(x + 2) % 5]);
    }
    // iota
    a[0] ^= kRoundConstants[round];
  }
}

// Lanes are little-endian.
void XorByte(State& state, std::size_t position, std::uint8_t byte) {
  state[position / 8] ^= std::uint64_t{byte} << (8 * (position % 8));
}

}  // namespace

std::array<std::uint8_t, 32> Keccak256(ByteView data) {
  State state{};
  std::size_t position = 0;
  for (std::uint8_t byte : data) {
    XorByte(state, position++, byte);
    if (position == kRate) {
      Permute(state);
      position = 0;
    }
  }
  // At 135 bytes both padding bytes fall in the last byte and combine to 0x81; empty input pads at
  // position 0.
  XorByte(state, position, 0x01);
  XorByte(state, kRate - 1, 0x80);
  Permute(state);
  std::array<std::uint8_t, 32> digest{};
  // Digest byte i is byte i % 8 of lane i / 8, so lanes 0 to 3 supply the digest.
  for (std::size_t i = 0; i < digest.size(); ++i) digest[i] = static_cast<std::uint8_t>(state[i / 8] >> (8 * (i % 8)));
  return digest;
}

}  // namespace keystore::encoding
