/*
 * Writes a line to standard output.
 */
#include "support/print.h"

#include <unistd.h>

#include <string>

#include "support/file.h"

namespace support {

void PrintLine(std::string_view text) {
  std::string line;
  // The text and its newline share one buffer, so one WriteAll sends both.
  line.reserve(text.size() + 1);
  line.append(text);
  line += '\n';
  (void)WriteAll(STDOUT_FILENO, line);
}

}  // namespace support
