#pragma once
// RFC 4648 base32 in lower case and without padding, as Filecoin writes it.
#include <string>

#include "keystore/common/bytes.h"

namespace keystore::encoding {

std::string Base32Lower(ByteView bytes);

}  // namespace keystore::encoding
