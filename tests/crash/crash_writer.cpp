// Saves one file over and over until it is killed: the resource store or a
// wallet file, generation after generation from FIRST on, each through the
// program's own save. It touches READY once it has started (a kill from then on
// lands in a save or between two) and then says nothing, so that the time
// between two saves is the saves' own.
//
//   crash_writer store|wallet FILE FIRST READY
#include <fcntl.h>

#include <cstdint>
#include <iostream>
#include <string>

#include "crash/generations.h"
#include "support/file.h"

int main(int argc, char** argv) {
  const std::string kind = argc == 5 ? argv[1] : "";
  if (kind != "store" && kind != "wallet") {
    std::cerr << "usage: crash_writer store|wallet FILE FIRST READY\n";
    return 2;
  }
  const std::string file = argv[2];
  std::uint64_t generation = std::stoull(argv[3]);
  const auto save = kind == "store" ? crashtest::SaveStore : crashtest::SaveWallet;
  if (!support::UniqueFd(::open(argv[4], O_WRONLY | O_CREAT | O_CLOEXEC, 0600))) {
    std::cerr << "cannot create " << argv[4] << "\n";
    return 1;
  }
  for (;;) {
    if (const std::string err = save(file, generation++); !err.empty()) {
      std::cerr << err << "\n";
      return 1;
    }
  }
}
