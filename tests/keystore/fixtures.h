#pragma once
// Helpers of the key store tests: published vectors, hex, and a key store
// sealed around a given seed.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "keystore/common/bytes.h"
#include "keystore/records/keystore.h"
#include "keystore/sealing/cbc.h"
#include "keystore/sealing/check_hash.h"
#include "support/hex.h"

namespace keystore::testing {

inline nlohmann::json ReadVectors(const std::string& name) {
  std::ifstream in(std::string(IMTEST_SOURCE_DIR) + "/tests/fixtures/keystore/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return nlohmann::json::parse(text.str()).at("vectors");
}

inline Bytes Unhex(std::string_view hex) { return support::FromHex(hex).value(); }

// A key store holding `seed` under the seed password, as a new key store is
// sealed: random salt, slow and fast check hashes, the seed sealed.
inline std::unique_ptr<Keystore> SealedKeystore(ByteView seed, std::string_view password,
                                                Bytes salt = Bytes(16, 0x5a)) {
  auto keystore = std::make_unique<Keystore>();
  keystore->Salt = std::move(salt);
  auto [slow, slowErr] = sealing::GetCheckHashForDifficult(password, keystore->Salt);
  EXPECT_FALSE(slowErr) << slowErr;
  keystore->Rounds = static_cast<std::uint64_t>(slow.rounds);
  keystore->CheckHash = ToBytes(slow.hash);
  auto [fast, fastErr] = sealing::GetCheckHashForEasy(password, keystore->Salt);
  EXPECT_FALSE(fastErr) << fastErr;
  keystore->CheckHashTemp = fast.hash;
  auto [key, keyErr] = sealing::SealingKey(password, keystore->Salt);
  EXPECT_FALSE(keyErr) << keyErr;
  auto [sealed, sealErr] = sealing::EncryptCBC(seed, key, keystore->Salt);
  EXPECT_TRUE(sealErr.CheckSuccess()) << sealErr;
  keystore->CryptedSeed = std::move(sealed);
  return keystore;
}

}  // namespace keystore::testing
