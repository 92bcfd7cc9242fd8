#pragma once
// The commands of imkey. Each prints one compact JSON object and exits 0, or
// gives a one-line error and a non-zero exit status.
#include <iosfwd>
#include <string>
#include <vector>

namespace keystore::cli {

struct CommandOutput {
  int exitCode = 0;
  std::string out;  // for standard output
  std::string err;  // for standard error
};

// Runs imkey with its arguments (the program name left out). `--mnemonic -`
// and `--passphrase -` read their text from `input`, a line each (words
// first), so that secrets need not stand on a command line that other users
// can read.
CommandOutput RunImkey(const std::vector<std::string>& args);
CommandOutput RunImkey(const std::vector<std::string>& args, std::istream& input);

}  // namespace keystore::cli
