#pragma once
// Unicode NFKD, the form in which BIP-39 compares words and hashes words and
// passphrases: "é" typed as one code point and as "e" with a combining accent
// are then the same text.
#include <string_view>

#include "keystore/common/bytes.h"

namespace keystore::mnemonic {

// The NFKD form of UTF-8 text, as secret as the text; text that is not valid
// UTF-8 comes back unchanged (it matches no word and is hashed as given).
SecretText Nfkd(std::string_view text);

}  // namespace keystore::mnemonic
