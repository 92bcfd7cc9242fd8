#pragma once
// The commands of imkey. Each prints one compact JSON object and exits 0, or
// gives a one-line error and a non-zero exit status.
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "keystore/common/bytes.h"

namespace keystore::cli {

struct CommandOutput {
  int exitCode = 0;
  SecretText out;   // for standard output; it may hold secrets
  std::string err;  // for standard error
};

// Runs imkey with its arguments (the program name left out). `--mnemonic -`
// and `--passphrase -` read their text from `input`, a line each (words
// first), so that secrets need not stand on a command line that other users
// can read. The words, passphrase, seed and entropy given on the command line
// go from the arguments into secret memory, never into a plain string.
CommandOutput RunImkey(std::span<const std::string_view> args, std::istream& input);
// The same on main's arguments, whose secret values are wiped once taken
// (the process's command line no longer shows them).
CommandOutput RunImkey(std::span<char*> args, std::istream& input);
// For tests and vectors.
CommandOutput RunImkey(const std::vector<std::string>& args);
CommandOutput RunImkey(const std::vector<std::string>& args, std::istream& input);

}  // namespace keystore::cli
