#pragma once
// The stored word lists, byte for byte as published (generated at build time).
#include <string_view>

namespace keystore::mnemonic::data {

extern const std::string_view chinese_simplified;
extern const std::string_view chinese_traditional;
extern const std::string_view czech;
extern const std::string_view english;
extern const std::string_view french;
extern const std::string_view italian;
extern const std::string_view japanese;
extern const std::string_view korean;
extern const std::string_view spanish;

}  // namespace keystore::mnemonic::data
