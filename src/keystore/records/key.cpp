/*
 * Builds a Key from bytes; the min caps the copy at 32.
 */
#include "keystore/records/key.h"

#include <algorithm>

namespace keystore {

Key::Key(ByteView from) { std::copy_n(from.begin(), std::min(from.size(), bytes.size()), bytes.begin()); }

}  // namespace keystore
