/*
 * Makes the address by checking the key, taking Hash160 of it, putting the 0x00 byte in front,
 * appending the checksum and Base58-encoding in the Ripple alphabet; each step's failure is
 * returned as it is.
 */
#include "keystore/coin/ripple.h"

#include "keystore/coin/key_schemes.h"
#include "keystore/crypto/digest.h"
#include "keystore/encoding/base58.h"

namespace keystore::coin {

ValueWithFailure<Bytes> RippleAddress(ByteView publicKey) {
  auto [key, err] = CheckedPublicKey(publicKey);
  if (err) return {{}, err};
  auto [hash, hashErr] = crypto::Hash160(key);
  if (hashErr) return {{}, hashErr};
  Bytes payload{0x00};
  payload.insert(payload.end(), hash.begin(), hash.end());
  auto [checked, checkErr] = encoding::WithChecksum(payload);
  if (checkErr) return {{}, checkErr};
  return {ToBytes(AsBytes(encoding::Base58Encode(checked, encoding::kRippleAlphabet))), {}};
}

}  // namespace keystore::coin
