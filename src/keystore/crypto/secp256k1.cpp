/*
 * Wraps libsecp256k1 for public keys: making them from 32-byte scalars, parsing and reserialising
 * them, and the Taproot output key. Steps on secret scalars or tweaks use one context made on
 * first use and randomised with 32 random bytes; parsing and serialising use the library's static
 * context.
 */
#include "keystore/crypto/secp256k1.h"

#include <secp256k1.h>
#include <secp256k1_extrakeys.h>
#include <secp256k1_schnorrsig.h>

#include <memory>
#include <string_view>

#include "keystore/crypto/kdf.h"

namespace keystore::crypto {
namespace {

struct ContextFree {
  void operator()(secp256k1_context* ctx) const { secp256k1_context_destroy(ctx); }
};

constexpr std::string_view kTapTweakTag = "TapTweak";

Bytes Serialize(const secp256k1_pubkey& point, bool compressed) {
  // The buffer is sized for the chosen form, so serialisation fills it exactly.
  Bytes out(compressed ? kCompressedKeySize : kUncompressedKeySize);
  std::size_t size = out.size();
  secp256k1_ec_pubkey_serialize(secp256k1_context_static, out.data(), &size, &point,
                                compressed ? SECP256K1_EC_COMPRESSED : SECP256K1_EC_UNCOMPRESSED);
  return out;
}

ValueWithFailure<secp256k1_pubkey> Parse(ByteView key) {
  secp256k1_pubkey point;
  // Only the two serialised sizes are tried; libsecp256k1 then rejects bytes that are not a point
  // on the curve.
  if ((key.size() != kCompressedKeySize && key.size() != kUncompressedKeySize) ||
      secp256k1_ec_pubkey_parse(secp256k1_context_static, &point, key.data(), key.size()) != 1) {
    return {{}, Failure("malformed public key")};
  }
  return {point, {}};
}

}  // namespace

const secp256k1_context* Secp256k1Context() {
  static const std::unique_ptr<secp256k1_context, ContextFree> context = [] {
    std::unique_ptr<secp256k1_context, ContextFree> made(secp256k1_context_create(SECP256K1_CONTEXT_NONE));
    // If the random source fails, the context stays unrandomised but still works; the
    // randomisation result is ignored too.
    if (auto [blind, err] = RandomBytes(32); !err) {
      [[maybe_unused]] const int randomised = secp256k1_context_randomize(made.get(), blind.data());
    }
    return made;
  }();
  return context.get();
}

ValueWithFailure<Bytes> Secp256k1PublicKey(ByteView scalar, bool compressed) {
  secp256k1_pubkey point;
  // Besides wrong lengths, libsecp256k1 rejects a zero scalar and one not below the group order.
  if (scalar.size() != 32 || secp256k1_ec_pubkey_create(Secp256k1Context(), &point, scalar.data()) != 1) {
    return {{}, Failure("invalid secp256k1 private key")};
  }
  return {Serialize(point, compressed), {}};
}

ValueWithFailure<Bytes> Secp256k1ParsePublicKey(ByteView key, bool compressed) {
  auto [point, err] = Parse(key);
  if (err) return {{}, err};
  // Parsing then reserialising turns either input form into the requested one.
  return {Serialize(point, compressed), {}};
}

ValueWithFailure<XOnlyKey> TaprootOutputKey(ByteView key) {
  auto [point, err] = Parse(key);
  if (err) return {{}, err};
  secp256k1_xonly_pubkey internal;
  XOnlyKey internalX{};
  if (secp256k1_xonly_pubkey_from_pubkey(secp256k1_context_static, &internal, nullptr, &point) != 1) {
    return {{}, Failure("malformed public key")};
  }
  secp256k1_xonly_pubkey_serialize(secp256k1_context_static, internalX.data(), &internal);
  XOnlyKey tweak{};
  // The tweak is the tagged hash "TapTweak" of the 32-byte x coordinate alone, so no script tree
  // is committed.
  if (secp256k1_tagged_sha256(secp256k1_context_static, tweak.data(),
                              reinterpret_cast<const unsigned char*>(kTapTweakTag.data()), kTapTweakTag.size(),
                              internalX.data(), internalX.size()) != 1) {
    return {{}, Failure("tagged hash failed")};
  }
  secp256k1_pubkey tweaked;
  if (secp256k1_xonly_pubkey_tweak_add(Secp256k1Context(), &tweaked, &internal, tweak.data()) != 1) {
    return {{}, Failure("tweaked pubkey is point at infinity")};
  }
  secp256k1_xonly_pubkey output;
  // The tweaked point is reduced to x-only again and its parity is dropped.
  if (secp256k1_xonly_pubkey_from_pubkey(secp256k1_context_static, &output, nullptr, &tweaked) != 1) {
    return {{}, Failure("tweaked pubkey is point at infinity")};
  }
  ValueWithFailure<XOnlyKey> out;
  secp256k1_xonly_pubkey_serialize(secp256k1_context_static, out.value.data(), &output);
  return out;
}

}  // namespace keystore::crypto
