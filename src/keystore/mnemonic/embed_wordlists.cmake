# Writes OUTPUT: a C++ file holding each word list file byte for byte.
# Usage: cmake -DOUTPUT=file.cpp -DDIR=wordlists -DNAMES=english,czech,... -P embed_wordlists.cmake
string(REPLACE "," ";" NAMES "${NAMES}")
set(content "// Generated from ${DIR}; do not edit.\n#include \"keystore/mnemonic/wordlists_data.h\"\n\nnamespace keystore::mnemonic::data {\n")
foreach(name ${NAMES})
  file(READ "${DIR}/${name}.txt" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(APPEND content "namespace {\nconstexpr char k_${name}[] = {\n    ${bytes}};\n}  // namespace\n")
  string(APPEND content "constinit const std::string_view ${name}(k_${name}, sizeof k_${name});\n\n")
endforeach()
string(APPEND content "}  // namespace keystore::mnemonic::data\n")
file(WRITE "${OUTPUT}" "${content}")
