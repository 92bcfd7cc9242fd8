#pragma once
#include <string_view>

namespace support {

// Prints one line on standard output in a single write, straight to the
// descriptor: a line must show at once (and survive a crash) also when the
// console is a pipe or a file. A console that is gone loses the line.
void PrintLine(std::string_view text);

}  // namespace support
