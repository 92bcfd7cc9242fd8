/*
 * Turns an ERROR into compact JSON for logs, or into its protocol-buffers encoding.
 */
#include "keystore/result/error.h"

#include "json/writer.h"
#include "keystore/proto/error.pb.h"

namespace keystore {

std::string ERROR::String() const {
  std::string out = "{\"c\":";
  json::appendUint(out, Code);
  out += ",\"m\":";
  json::appendString(out, Msg);
  out += '}';
  return out;
}

ValueWithFailure<Bytes> ERROR::Proto() const {
  // Protocol buffers string fields must be valid UTF-8, so a Msg that differs from its repaired
  // copy is refused before encoding.
  if (json::toValidUtf8(Msg) != Msg) return {{}, Failure("string field contains invalid UTF-8")};
  pb::ERROR message;
  message.set_code(Code);
  message.set_msg(Msg);
  std::string encoded;
  if (!message.SerializeToString(&encoded)) return {{}, Failure("proto: cannot encode ERROR")};
  return {Bytes(encoded.begin(), encoded.end()), {}};
}

}  // namespace keystore
